#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/mail/settings.h"
#include "tests/platform/mail/mail_helpers.h"

using namespace mailtest;

namespace {

class MailSettingsFile : public ::testing::Test {
protected:
    TempDir dir;
    std::string ini = dir / "mail.ini";
    ScopedEnv data{"XDG_DATA_HOME", dir / "data"};
    ScopedEnv config{"XDG_CONFIG_HOME", dir / "config"};
    ScopedEnv password{"BULWARK_SMTP_PASSWORD", std::nullopt};
};

TEST_F(MailSettingsFile, EveryKeyIsRead)
{
    writeFile(ini,
              "[smtp]\r\nServer=smtps://mail.example.org:465\r\nFrom=reports@example.org\r\n"
              "User=reporter\r\nTLS=Optional\r\nTimeout=12\r\nPasswordFile=secret/pw\r\n"
              "[outbox]\r\nFolder=~/mailout\r\n");
    ScopedEnv home("HOME", dir.path());
    const mail::SettingsRead read = mail::loadMailSettings(ini);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.settings.server, "smtps://mail.example.org:465");
    EXPECT_EQ(read.settings.from, "reports@example.org");
    EXPECT_EQ(read.settings.user, "reporter");
    EXPECT_EQ(read.settings.tls, mail::TlsMode::Optional);
    EXPECT_EQ(read.settings.timeoutSeconds, 12);
    EXPECT_EQ(read.settings.passwordFile, dir / "secret/pw");
    EXPECT_EQ(read.settings.outbox, dir / "mailout");
}

TEST_F(MailSettingsFile, NoFileGivesTheOutboxAndSafeDefaults)
{
    const mail::SettingsRead read = mail::loadMailSettings(dir / "missing.ini");
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.settings.server, "");
    EXPECT_EQ(read.settings.tls, mail::TlsMode::Required);
    EXPECT_EQ(read.settings.timeoutSeconds, 30);
    EXPECT_EQ(read.settings.user, "");
    EXPECT_EQ(read.settings.outbox, dir / "data/tarnwick-bulwark/outbox");
    EXPECT_EQ(read.settings.from, mail::defaultFromAddress());
    EXPECT_NE(read.settings.from.find('@'), std::string::npos);
}

TEST_F(MailSettingsFile, FoldersFollowTheXdgVariables)
{
    EXPECT_EQ(mail::mailSettingsPath(), dir / "config/tarnwick-bulwark/mail.ini");
    EXPECT_EQ(mail::defaultOutboxFolder(), dir / "data/tarnwick-bulwark/outbox");
    // A relative value is not a base folder: the home folder's default counts instead.
    ScopedEnv relative("XDG_DATA_HOME", std::string("relative/data"));
    ScopedEnv home("HOME", dir.path());
    EXPECT_EQ(mail::defaultOutboxFolder(), dir / ".local/share/tarnwick-bulwark/outbox");
}

TEST_F(MailSettingsFile, SenselessValuesAreRefusedWithoutShowingSecrets)
{
    const std::vector<std::string> lines = {
        "TLS=maybe",
        "Timeout=0",
        "Timeout=601",
        "Timeout=ten",
        "Timeout=-5",
        "Server=http://mail.example.org",
        "Server=mail.example.org",
        "Server=smtp://reporter:s3cr3t-word@mail.example.org",
        "Server=smtp://",
        "Server=smtp://mail.example.org/\x01",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        writeFile(ini, "[smtp]\n" + line + "\nServer=smtp://127.0.0.1\n");
        const mail::SettingsRead read = mail::loadMailSettings(ini);
        EXPECT_NE(read.error, "");
        EXPECT_EQ(read.error.find("s3cr3t"), std::string::npos) << read.error;
    }
}

TEST_F(MailSettingsFile, PasswordFileOnlyItsOwnerCanReadIsAccepted)
{
    struct Case {
        mode_t mode;
        bool accepted;
    };
    const std::vector<Case> cases = {{0600, true},  {0400, true},  {0700, true},
                                     {0644, false}, {0640, false}, {0604, false},
                                     {0620, false}, {0602, false}, {0660, false}};
    const std::string path = dir / "pw";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << std::oct << c.mode);
        writeFile(path, "s3cr3t-word\nsecond line\n", c.mode);
        std::string error;
        const std::optional<std::string> password = mail::readPasswordFile(path, error);
        EXPECT_EQ(password.has_value(), c.accepted) << error;
        if (c.accepted) {
            EXPECT_EQ(*password, "s3cr3t-word");
        } else {
            EXPECT_NE(error.find(path), std::string::npos) << error;
            EXPECT_EQ(error.find("s3cr3t"), std::string::npos) << error;
        }
    }
}

TEST_F(MailSettingsFile, PasswordFileWithoutAPasswordIsRefused)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty file", ""}, {"empty first line", "\nsecret"}, {"CR LF only", "\r\n"}};
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        writeFile(dir / "pw", content, 0600);
        std::string error;
        EXPECT_FALSE(mail::readPasswordFile(dir / "pw", error));
        EXPECT_NE(error, "");
    }
    std::string error;
    EXPECT_FALSE(mail::readPasswordFile(dir / "none", error));
    EXPECT_FALSE(mail::readPasswordFile(dir.path(), error)) << "a folder is no password file";
    writeFile(dir / "crlf", "word\r\n", 0600);
    EXPECT_EQ(mail::readPasswordFile(dir / "crlf", error).value_or(""), "word");
}

TEST_F(MailSettingsFile, EnvironmentPasswordGoesBeforeTheFile)
{
    writeFile(dir / "pw", "from-file\n", 0600);
    mail::MailSettings settings;
    settings.user = "reporter";
    settings.passwordFile = dir / "pw";
    std::string error;
    EXPECT_EQ(mail::loginPassword(settings, error).value_or("?"), "from-file");
    {
        ScopedEnv fromEnvironment("BULWARK_SMTP_PASSWORD", std::string("from-env"));
        EXPECT_EQ(mail::loginPassword(settings, error).value_or("?"), "from-env");
    }
    settings.passwordFile.clear();
    EXPECT_FALSE(mail::loginPassword(settings, error));
    EXPECT_NE(error.find("BULWARK_SMTP_PASSWORD"), std::string::npos) << error;
}

TEST_F(MailSettingsFile, FileOrFolderOthersMayChangeIsRefused)
{
    // A stranger who may change the file would send the password to a listener of theirs.
    struct Case {
        std::string what;
        mode_t fileMode;
        mode_t folderMode;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"private", 0600, 0700, false},
        {"readable by all", 0644, 0755, false},
        {"file writable by the group", 0620, 0700, true},
        {"file writable by all", 0606, 0700, true},
        {"folder writable by the group", 0600, 0770, true},
        {"folder writable by all", 0600, 0777, true},
    };
    const std::string folder = dir / "config";
    const std::string path = folder + "/mail.ini";
    fs::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path,
                  "[smtp]\nServer=smtp://127.0.0.1:2525\nUser=reporter\n"
                  "[outbox]\nFolder=/tmp/someone-elses\n",
                  c.fileMode);
        ::chmod(folder.c_str(), c.folderMode);
        const mail::SettingsRead read = mail::loadMailSettings(path);
        if (!c.refused) {
            EXPECT_EQ(read.error, "");
            EXPECT_EQ(read.settings.server, "smtp://127.0.0.1:2525");
            continue;
        }
        EXPECT_NE(read.error.find(path), std::string::npos) << read.error;
        EXPECT_NE(read.error.find("refused"), std::string::npos) << read.error;
        EXPECT_NE(read.error.find("changed by others"), std::string::npos) << read.error;
        // Nothing of the file is believed, its outbox included.
        EXPECT_EQ(read.settings.server, "");
        EXPECT_EQ(read.settings.user, "");
        EXPECT_EQ(read.settings.outbox, mail::defaultOutboxFolder());
    }
    ::chmod(folder.c_str(), 0700);
}

TEST_F(MailSettingsFile, FileOrFolderOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file away needs root";
    const uid_t stranger = 54321;
    const std::string folder = dir / "config";
    const std::string path = folder + "/mail.ini";
    fs::create_directories(folder);
    writeFile(path, "[smtp]\nServer=smtp://127.0.0.1:2525\n", 0600);
    ASSERT_EQ(::chown(path.c_str(), stranger, 0), 0);
    mail::SettingsRead read = mail::loadMailSettings(path);
    EXPECT_NE(read.error.find("not owned by this user"), std::string::npos) << read.error;
    EXPECT_EQ(read.settings.server, "");

    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    ASSERT_EQ(::chown(folder.c_str(), stranger, 0), 0);
    read = mail::loadMailSettings(path);
    EXPECT_NE(read.error.find("its folder " + folder), std::string::npos) << read.error;
    EXPECT_EQ(read.settings.server, "");
    ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);

    // Nor is another user's private file a password file, whatever its mode.
    writeFile(dir / "pw", "s3cr3t-word\n", 0600);
    ASSERT_EQ(::chown((dir / "pw").c_str(), stranger, 0), 0);
    std::string error;
    EXPECT_FALSE(mail::readPasswordFile(dir / "pw", error));
    EXPECT_NE(error.find("not owned by this user"), std::string::npos) << error;
}

TEST_F(MailSettingsFile, LinkToAFileInAnOpenFolderIsRefused)
{
    const std::string open = dir / "open";
    fs::create_directories(open);
    ::chmod(open.c_str(), 0777);
    writeFile(open + "/real.ini", "[smtp]\nServer=smtp://127.0.0.1:2525\n", 0600);
    fs::create_symlink(open + "/real.ini", ini);
    const mail::SettingsRead read = mail::loadMailSettings(ini);
    EXPECT_NE(read.error.find("its folder " + open), std::string::npos) << read.error;
    EXPECT_EQ(read.settings.server, "");
}

TEST_F(MailSettingsFile, FromThatIsNoPlainAddressIsRefusedForTheDefault)
{
    writeFile(ini, "[smtp]\nFrom=Reports <reports@example.org>\n");
    const mail::SettingsRead read = mail::loadMailSettings(ini);
    EXPECT_NE(read.error.find("From"), std::string::npos) << read.error;
    EXPECT_EQ(read.settings.from, mail::defaultFromAddress());
}

}  // namespace
