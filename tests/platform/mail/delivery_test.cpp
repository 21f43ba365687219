/*
 * Tests mail delivery through mail::sendMail and mail::sendWithSettings. Each test builds a
 * MailWorld, which redirects the XDG config and data homes into a temp folder and writes a binary
 * attachment. Without a server setting, the message is written whole as an .eml file into the
 * outbox. With one, it goes to a scripted local SmtpServer, and refusals or unusable settings
 * leave it kept in the outbox. Stored or received text is parsed with parseMail and decoded part
 * by part; further tests cover password files, TLS rules for non-loopback hosts, timeouts and a
 * recording fake backend.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "platform/mail/delivery.h"
#include "platform/mail/mail.h"
#include "tests/platform/mail/mail_helpers.h"
#include "tests/platform/mail/smtp_server.h"
#include "tests/support/fake_mail.h"

using namespace mailtest;

namespace {

// The tests search stderr, error texts and outbox files for this exact text to show the password
// never leaks.
const std::string kPassword = "s3cr3t-word";

// A port on 127.0.0.1 that nothing listens on.
int closedPort()
{
    // Binding to port 0 lets the kernel choose a free loopback port; reading it back and closing
    // the socket leaves a port with no listener.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string attachmentBytes()
{
    // Holds every byte value from 0 to 255 plus lines made of a single dot. This shows the
    // attachment survives base64 unchanged and that dot lines, which end SMTP DATA, cannot cut the
    // message short.
    std::string bytes = "Error 53 (File not found) at line 0\r\n";
    for (int c = 0; c < 256; ++c)
        bytes += char(c);
    return bytes + "\r\n.\r\n..\r\nend";
}

// The user's world for one send: settings, data folder and the attachment in a temp folder.
struct MailWorld {
    // dir is declared first because the environment guards and outbox below are built from it.
    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir / "config"};
    ScopedEnv data{"XDG_DATA_HOME", dir / "data"};
    ScopedEnv password{"BULWARK_SMTP_PASSWORD", std::nullopt};
    std::string outbox = dir / "data/tarnwick-bulwark/outbox";

    MailWorld() { writeFile(dir / "!error!.log", attachmentBytes()); }

    void settings(const std::string& text)
    {
        fs::create_directories(dir / "config/tarnwick-bulwark");
        writeFile(dir / "config/tarnwick-bulwark/mail.ini", text);
    }

    // The default note contains a line holding only ".", which must reach the server doubled and
    // come back as a single dot.
    mail::Message message(const std::string& note = "Tarnwick Bulwark reports error 53.\n.\nend")
    {
        return {"Remote Error Report From ledger", note, "support@example.com",
                dir / "!error!.log", "bwerror.log"};
    }

    std::vector<std::string> outboxFiles() const { return filesIn(outbox); }
};

// The message checked as it should arrive: headers, note and attachment.
void expectWholeMessage(const std::string& text, const std::string& note)
{
    // The note is compared after its LF line ends become CRLF, and the attachment is compared
    // after base64 decoding against the original bytes.
    EXPECT_TRUE(wellFormedLines(text));
    Mail parsed = parseMail(text);
    EXPECT_EQ(parsed.top.headers["to"], "support@example.com");
    EXPECT_EQ(parsed.top.headers["subject"], "Remote Error Report From ledger");
    ASSERT_EQ(parsed.parts.size(), 2u) << text;
    EXPECT_EQ(decodeQuotedPrintable(parsed.parts[0].body), withCrLf(note));
    EXPECT_EQ(parameter(parsed.parts[1].headers["content-disposition"], "filename"), "bwerror.log");
    EXPECT_EQ(decodeBase64(parsed.parts[1].body), attachmentBytes());
}

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Masking with 07777 keeps only the permission and special bits, so results compare directly
    // with 0600 or 0700.
    return st.st_mode & 07777;
}

// Two sends give two files, each ending in .eml, none left with a leading dot as a temporary name,
// each of mode 0600. The outbox and its parent folder are 0700, and the notes return with LF
// turned into CRLF.
TEST(MailOutbox, WithoutServerEachMessageLandsWholeInItsOwnFile)
{
    MailWorld world;
    ASSERT_TRUE(mail::sendMail(world.message("first")));
    ASSERT_TRUE(mail::sendMail(world.message("second\nnote")));

    const std::vector<std::string> files = world.outboxFiles();
    ASSERT_EQ(files.size(), 2u);
    std::set<std::string> notes;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name.substr(name.size() - 4), ".eml");
        EXPECT_NE(name.front(), '.') << "temporary file left behind";
        EXPECT_EQ(modeOf(world.outbox + "/" + name), 0600u);
        const std::string text = readFile(world.outbox + "/" + name);
        Mail parsed = parseMail(text);
        ASSERT_EQ(parsed.parts.size(), 2u);
        notes.insert(decodeQuotedPrintable(parsed.parts[0].body));
        EXPECT_EQ(decodeBase64(parsed.parts[1].body), attachmentBytes());
    }
    EXPECT_EQ(notes, (std::set<std::string>{"first", "second\r\nnote"}));
    EXPECT_EQ(modeOf(world.outbox), 0700u);
    EXPECT_EQ(modeOf(world.dir / "data/tarnwick-bulwark"), 0700u);
}

TEST(MailOutbox, FolderFromTheSettingsIsUsed)
{
    MailWorld world;
    world.settings("[outbox]\nFolder=" + world.dir / "mine" + "\n");
    ASSERT_TRUE(mail::sendMail(world.message()));
    EXPECT_EQ(filesIn(world.dir / "mine").size(), 1u);
    EXPECT_TRUE(world.outboxFiles().empty());
}

// Neither a plain file nor a path below one can serve as the outbox. The send fails, and the plain
// file's content is left exactly as written.
TEST(MailOutbox, UnusableFolderFailsAndLeavesNothing)
{
    for (const std::string& folder : {std::string("plain-file"), std::string("plain-file/below")}) {
        SCOPED_TRACE(folder);
        MailWorld world;
        writeFile(world.dir / "plain-file", "not a folder");
        world.settings("[outbox]\nFolder=" + world.dir / folder + "\n");
        EXPECT_FALSE(mail::sendMail(world.message()));
        EXPECT_EQ(readFile(world.dir / "plain-file"), "not a folder");
    }
}

TEST(MailOutbox, UnfitMessageIsNeitherSentNorKept)
{
    struct Case {
        std::string what;
        void (*spoil)(mail::Message&, const MailWorld&);
    };
    // A missing attachment, or a CR LF inside the recipient or the attachment name, which would
    // begin a new header line, must be refused before anything reaches the outbox.
    const std::vector<Case> cases = {
        {"attachment missing", [](mail::Message& m, const MailWorld& w) { m.attachmentPath = w.dir / "gone.log"; }},
        {"recipient smuggles a header",
         [](mail::Message& m, const MailWorld&) { m.recipient += "\r\nBcc: victim@example.net"; }},
        {"attachment name smuggles a header",
         [](mail::Message& m, const MailWorld&) { m.attachmentName += "\r\nX-Evil: 1"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MailWorld world;
        mail::Message m = world.message();
        c.spoil(m, world);
        EXPECT_FALSE(mail::sendMail(m));
        EXPECT_TRUE(world.outboxFiles().empty());
    }
}

TEST(MailOutbox, UnusableSettingsKeepTheMessageInTheOutbox)
{
    struct Case {
        std::string what;
        std::string settings;
        mode_t mode;
        // When the settings file is mode 0666, its own Folder is not used and the message lands in
        // the default outbox instead.
        bool ownOutbox;  // the file's own outbox is used, not the default one
    };
    const std::vector<Case> cases = {
        {"TLS word misspelt", "[smtp]\nServer=smtp://127.0.0.1:1\nTLS=requried\n", 0600, true},
        {"timeout out of range", "[smtp]\nServer=smtp://127.0.0.1:1\nTimeout=0\n", 0600, true},
        {"server without scheme", "[smtp]\nServer=mail.example.org\n", 0600, true},
        {"sender no address", "[smtp]\nServer=smtp://127.0.0.1:1\nFrom=me at home\n", 0600, true},
        {"file others may change", "[smtp]\nServer=smtp://127.0.0.1:1\n", 0666, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MailWorld world;
        world.settings(c.settings + "[outbox]\nFolder=" + world.dir / "own" + "\n");
        ::chmod((world.dir / "config/tarnwick-bulwark/mail.ini").c_str(), c.mode);
        // stderr is captured so the test can check that the user is told the message was "kept in"
        // a folder.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(mail::sendMail(world.message()));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("kept in"), std::string::npos) << said;
        const std::string kept = c.ownOutbox ? world.dir / "own" : world.outbox;
        const std::string unused = c.ownOutbox ? world.outbox : world.dir / "own";
        const std::vector<std::string> files = filesIn(kept);
        ASSERT_EQ(files.size(), 1u);
        expectWholeMessage(readFile(kept + "/" + files[0]),
                           "Tarnwick Bulwark reports error 53.\n.\nend");
        EXPECT_TRUE(filesIn(unused).empty());
    }
}

TEST(MailSmtp, ServerReceivesTheWholeMessage)
{
    MailWorld world;
    SmtpServer server;
    // No User is set, so no AUTH command may appear; From sets both the envelope sender and the
    // From header.
    world.settings("[smtp]\nServer=" + server.url() +
                   "\nTLS=none\nFrom=reports@example.org\nTimeout=10\n");
    const std::string note = "Tarnwick Bulwark reports error 53.\n.\n..\nend";

    EXPECT_TRUE(mail::sendMail(world.message(note)));

    const SmtpRecord& record = server.finish();
    // rfind with position 0 matches only at the start, so this tests whether any recorded command
    // begins with the given text.
    auto command = [&](const std::string& start) {
        return std::any_of(record.commands.begin(), record.commands.end(),
                           [&](const std::string& c) { return c.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(command("MAIL FROM:<reports@example.org>"));
    EXPECT_TRUE(command("RCPT TO:<support@example.com>"));
    EXPECT_FALSE(command("AUTH")) << "no login was asked for";
    ASSERT_TRUE(record.dataComplete);
    expectWholeMessage(record.data, note);
    EXPECT_EQ(parseMail(record.data).top.headers["from"], "reports@example.org");
    EXPECT_TRUE(world.outboxFiles().empty());
}

TEST(MailSmtp, RefusedSendFailsButTheMessageIsKeptInTheOutbox)
{
    struct Case {
        std::string what;
        SmtpScript script;
        std::string tls;
    };
    // Builds a default script with one field changed, so each case refuses at exactly one step.
    auto with = [](void (*change)(SmtpScript&)) {
        SmtpScript script;
        change(script);
        return script;
    };
    const std::vector<Case> cases = {
        {"greeting refused", with([](SmtpScript& s) { s.greeting = "554 no service"; }), "none"},
        {"sender refused", with([](SmtpScript& s) { s.mailReply = "451 try later"; }), "none"},
        {"recipient refused", with([](SmtpScript& s) { s.rcptReply = "550 no such user"; }), "none"},
        {"data refused", with([](SmtpScript& s) { s.dataReply = "554 no data"; }), "none"},
        {"message refused", with([](SmtpScript& s) { s.endReply = "554 spam"; }), "none"},
        {"TLS required, server offers none", SmtpScript{}, "required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MailWorld world;
        SmtpServer server(c.script);
        world.settings("[smtp]\nServer=" + server.url() + "\nTLS=" + c.tls + "\nTimeout=10\n");
        EXPECT_FALSE(mail::sendMail(world.message()));
        const SmtpRecord& record = server.finish();
        // With TLS required and no TLS offered by the server, the message must never be sent in
        // clear.
        if (c.tls == "required") {
            EXPECT_EQ(record.data, "") << "the message went out in clear";
        }
        const std::vector<std::string> kept = world.outboxFiles();
        ASSERT_EQ(kept.size(), 1u);
        expectWholeMessage(readFile(world.outbox + "/" + kept[0]),
                           "Tarnwick Bulwark reports error 53.\n.\nend");
    }
}

TEST(MailSmtp, LoginUsesThePasswordFileAndNeverShowsThePassword)
{
    MailWorld world;
    // The password file is written 0600, readable by its owner only, so it passes the mode check
    // tested below.
    writeFile(world.dir / "config-pw", kPassword + "\n", 0600);
    const std::string settings = "\nTLS=none\nUser=reporter\nPasswordFile=" + world.dir / "config-pw" + "\n";
    {
        SmtpScript script;
        script.ehlo = "250-test.local\r\n250 AUTH PLAIN";
        SmtpServer server(script);
        world.settings("[smtp]\nServer=" + server.url() + settings);
        EXPECT_TRUE(mail::sendMail(world.message()));
        // AUTH PLAIN carries NUL, user, NUL, password; the explicit length 10 keeps the embedded
        // NULs that a plain literal would end at.
        EXPECT_EQ(decodeBase64(server.finish().authentication), std::string("\0reporter\0", 10) + kPassword);
    }
    {
        SmtpScript script;
        script.ehlo = "250-test.local\r\n250 AUTH PLAIN";
        // A 535 reply must fail the send, print an error that leaves out the password, and send no
        // data.
        script.authReply = "535 5.7.8 authentication failed";
        SmtpServer server(script);
        world.settings("[smtp]\nServer=" + server.url() + settings);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(mail::sendMail(world.message()));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said, "");
        EXPECT_EQ(said.find(kPassword), std::string::npos) << said;
        EXPECT_TRUE(server.finish().data.empty());
    }
    // Neither the successful send nor the refused one may leave the password inside a kept
    // message.
    for (const std::string& name : world.outboxFiles())
        EXPECT_EQ(readFile(world.outbox + "/" + name).find(kPassword), std::string::npos);
}

TEST(MailSmtp, PasswordFileOpenToOthersStopsTheSend)
{
    MailWorld world;
    // Mode 0644 lets others read the password; the send must stop and name the mode and the path,
    // but never the password. The closed port means nothing would answer even if the send went
    // ahead.
    writeFile(world.dir / "pw", kPassword + "\n", 0644);
    world.settings("[smtp]\nServer=smtp://127.0.0.1:" + std::to_string(closedPort()) +
                   "\nTLS=none\nUser=reporter\nPasswordFile=" + world.dir / "pw" + "\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(mail::sendMail(world.message()));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("0644"), std::string::npos) << said;
    EXPECT_NE(said.find(world.dir / "pw"), std::string::npos) << said;
    EXPECT_EQ(said.find(kPassword), std::string::npos) << said;
}

TEST(MailSmtp, LoginWithoutTlsIsRefusedBeyondThisMachine)
{
    MailWorld world;
    ScopedEnv password("BULWARK_SMTP_PASSWORD", kPassword);
    mail::MailSettings settings;
    settings.from = "reports@example.org";
    settings.user = "reporter";
    settings.outbox = world.outbox;
    // 0.0.0.0 is not a loopback name, yet a faulty client would only reach this machine.
    settings.server = "smtp://0.0.0.0:" + std::to_string(closedPort());
    // Both None and Optional send the login unencrypted, so both must be refused for a host that
    // is not loopback.
    for (mail::TlsMode tls : {mail::TlsMode::None, mail::TlsMode::Optional}) {
        settings.tls = tls;
        std::string error;
        EXPECT_FALSE(mail::sendWithSettings(world.message(), settings, error));
        EXPECT_NE(error.find("without TLS is refused"), std::string::npos) << error;
        EXPECT_EQ(error.find(kPassword), std::string::npos) << error;
    }
}

TEST(MailSmtp, OnlyLiteralLoopbackAddressesCountAsThisMachine)
{
    MailWorld world;
    ScopedEnv password("BULWARK_SMTP_PASSWORD", kPassword);
    mail::MailSettings settings;
    settings.from = "reports@example.org";
    settings.user = "reporter";
    settings.outbox = world.outbox;
    settings.tls = mail::TlsMode::None;
    settings.timeoutSeconds = 3;
    struct Case {
        std::string host;
        bool local;
    };
    const std::string port = ":" + std::to_string(closedPort());
    const std::vector<Case> cases = {
        {"127.0.0.1", true},         {"127.8.9.10", true},
        {"localhost", true},         {"LocalHost", true},
        {"[::1]", true},             {"127.evil.example", false},
        {"127.0.0.1.example", false}, {"localhost.example", false},
        // Short and octal forms are read as the address 127.0.0.1 itself.
        {"127.1", true},             {"0177.0.0.1", true},
        {"[::ffff:10.0.0.1]", false}, {"10.0.0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        settings.server = "smtp://" + c.host + port;
        std::string error;
        EXPECT_FALSE(mail::sendWithSettings(world.message(), settings, error));
        // A loopback host gets past the TLS check and then fails on the closed port, so its error
        // lacks the refusal text; every other host must carry that text.
        EXPECT_EQ(error.find("without TLS is refused") == std::string::npos, c.local) << error;
        EXPECT_EQ(error.find(kPassword), std::string::npos) << error;
    }
}

// A refused connection must fail in under 5 seconds despite Timeout=20, and the message is kept in
// the outbox.
TEST(MailSmtp, UnreachableServerFailsQuickly)
{
    MailWorld world;
    world.settings("[smtp]\nServer=smtp://127.0.0.1:" + std::to_string(closedPort()) +
                   "\nTLS=none\nTimeout=20\n");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(mail::sendMail(world.message()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(world.outboxFiles().size(), 1u);
}

TEST(MailSmtp, SilentServerIsGivenUpAtTheTimeout)
{
    MailWorld world;
    SmtpScript script;
    // The silent server never replies, so only the 1-second timeout can end the send; the measured
    // time must be at least 900 ms and under 6 seconds.
    script.silent = true;
    SmtpServer server(script);
    world.settings("[smtp]\nServer=" + server.url() + "\nTLS=none\nTimeout=1\n");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(mail::sendMail(world.message()));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(6));
}

TEST(MailBackendSwap, FakeTakesTheSendsAndReadsTheAttachmentAtOnce)
{
    MailWorld world;
    // While the scope lives, sends go to the recording fake instead of the real sender, as the
    // empty outbox at the end shows.
    testsupport::RecordingMailScope fake;
    EXPECT_TRUE(mail::sendMail(world.message()));
    // The attachment is read when each send happens, so after it is removed the second send fails;
    // it is still recorded, with no attachment bytes.
    fs::remove(world.dir / "!error!.log");
    EXPECT_FALSE(mail::sendMail(world.message())) << "attachment gone";
    // Setting fail makes the fake report failure, so the third send, which has no attachment at
    // all, returns false but is recorded.
    fake->fail = true;
    mail::Message plain = world.message();
    plain.attachmentPath.clear();
    EXPECT_FALSE(mail::sendMail(plain));

    ASSERT_EQ(fake->sent.size(), 3u);
    EXPECT_EQ(fake->sent[0].message.recipient, "support@example.com");
    EXPECT_EQ(fake->sent[0].attachment, attachmentBytes());
    EXPECT_FALSE(fake->sent[1].attachment);
    EXPECT_TRUE(world.outboxFiles().empty()) << "the real sender was used";
}

}  // namespace
