// The mailed error report: what the message says and to whom, that its attachment is one report
// of the error log's format, that the attachment's file goes and the log path comes back, and that
// a mail that can't go holds nothing up.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "interceptor/bulwark_state.h"
#include "platform/mail/mail.h"
#include "platform/runtime/err.h"
#include "tests/interceptor/client_fixture.h"
#include "tests/support/fake_mail.h"
#include "tests/support/temp_folder.h"

namespace {

using clienttest::ClientTest;
using clienttest::readFile;
using clienttest::writeFile;

// Records, besides the message, the log path at the send and whether the file was there.
class WatchingMail : public testsupport::RecordingMail {
public:
    // One entry per send call: the log path the client held at that moment, read before the base
    // class records the message. The path test compares it with the attachment path.
    std::vector<std::string> logPathAtSend;
    // When set, send records the message first and then throws. The message is therefore still in
    // sent, so the throwing case can inspect its attachment path.
    bool throwInstead = false;

    // The log path is captured before the base send, so it shows the path in force while the
    // report was being mailed. The base result is returned only when no throw is asked for. A
    // refusal through the base class's fail flag still leaves the message recorded.
    bool send(const mail::Message& message) override
    {
        logPathAtSend.push_back(bulwark::client().logFile);
        const bool sentOk = RecordingMail::send(message);
        if (throwInstead) throw std::runtime_error("mail system gone");
        return sentOk;
    }
};
using WatchingMailScope =
    testsupport::BackendScope<WatchingMail, mail::MailBackend, &mail::setMailBackend>;

using testsupport::CurrentFolder;

// Points the temp folder elsewhere for a test and back afterwards.
class TempFolderVariable {
public:
    // Keeps any existing TMPDIR value before overwriting it; the final argument of 1 makes setenv
    // replace a value that is already there.
    explicit TempFolderVariable(const std::string& value)
    {
        if (const char* old = ::getenv("TMPDIR")) m_saved = old;
        ::setenv("TMPDIR", value.c_str(), 1);
    }
    // Restores the earlier value, or removes TMPDIR if it was unset, so later tests see the
    // environment as it was.
    ~TempFolderVariable()
    {
        if (m_saved)
            ::setenv("TMPDIR", m_saved->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    // Copies are deleted, so the restore in the destructor runs exactly once for each change.
    TempFolderVariable(const TempFolderVariable&) = delete;
    TempFolderVariable& operator=(const TempFolderVariable&) = delete;

private:
    // nullopt means TMPDIR was unset beforehand. An engaged empty string means it was set but
    // empty, and is restored as such.
    std::optional<std::string> m_saved;
};

class MailReport : public ClientTest {
protected:
    MailReport()
    {
        // One zeroed count for each level from 0 through kMaxLevel.
        state().codePointers.assign(bulwark::kMaxLevel + 1, 0);
        // Element 0 holds the depth as text, " 1", and each later element holds one level's line.
        state().traceSnapshot = {" 1", " 1 : bulwshow : Sub Command3_Click : ()"};
        state().errors[0] = {"bulwshow32 (local)", "bulwshow", "Sub Command3_Click", 320, 53,
                             "File not found", "File System (disk, directory or file) access error",
                             "", 0};
        // Zero hops, so the chain is local; the remote test raises this to 1 and fills errors[1].
        state().hopCount = 0;
        // A non-empty address is what lets a mail go at all; the last test clears it.
        state().address = "support@example.com";
        // Fixed texts, so a report written by oneReport and the mailed attachment come from the
        // same inputs and can be compared byte for byte.
        state().keptSystemText = "System information not available.\r\n";
        state().keptUserText = "Opened a file.";
    }

    // One report of the current error as the error log writes it, into a file of its own.
    std::string oneReport()
    {
        // The log path is swapped to a file of its own and put back afterwards. The test's own
        // logFile setting is then unchanged and its log gets nothing.
        const std::string saved = state().logFile;
        state().logFile = path("reference.log");
        bulwark::pfLogError();
        state().logFile = saved;
        return readFile(path("reference.log"));
    }

    // Throws rather than asserting, because a reference must be returned. The uncaught exception
    // fails the test.
    const testsupport::SentMail& onlyMail() const
    {
        if (mailer->sent.size() != 1) throw std::runtime_error("expected one mail");
        return mailer->sent.front();
    }

    // The test folder becomes the working folder, so relative names such as "!error!.log" and
    // "bwerror.log" resolve under path().
    CurrentFolder current{folder()};
    // Installs WatchingMail as the mail backend for the life of the fixture.
    WatchingMailScope mailer;
};

// The subject and note take the program name from EXEName. The recipient sees the attachment as
// bwerror.log, though the file on disk is named !error!.log.
TEST_F(MailReport, MessageNamesTheErrorAndTheProgramAndGoesToTheReportAddress)
{
    vb::App().EXEName = "ledger";
    bulwark::pfMailReport();

    const mail::Message& message = onlyMail().message;
    EXPECT_EQ(message.subject, "Remote Error Report From ledger");
    EXPECT_EQ(message.note,
              "Tarnwick Bulwark reports error 53 (File not found) occured in ledger. The attached "
              "log file has complete details.");
    EXPECT_EQ(message.recipient, "support@example.com");
    EXPECT_EQ(message.attachmentName, "bwerror.log");
    EXPECT_EQ(std::filesystem::path(message.attachmentPath).filename(), "!error!.log");
}

// With one hop, the note still gives entry 0's number and description, 440, not the remote 53. The
// attachment carries a section for hop entry 1.
TEST_F(MailReport, RemoteChainIsNamedByItsEntryZero)
{
    state().errors[0].number = 440;
    state().errors[0].description = "Remote Automation error";
    state().errors[1] = {"StoreSrv (remote)", "STORE", "Save", 10, 53, "File not found", "", "", 0};
    state().hopCount = 1;

    bulwark::pfMailReport();

    EXPECT_EQ(onlyMail().message.note,
              "Tarnwick Bulwark reports error 440 (Remote Automation error) occured in bulwshow32. "
              "The attached log file has complete details.");
    ASSERT_TRUE(onlyMail().attachment.has_value());
    EXPECT_NE(onlyMail().attachment->find("Error 1\r\n"), std::string::npos);
}

// With errors written to disk as well, the log receives its report after the mail, and the
// attachment holds that one report only, not the log.
TEST_F(MailReport, AttachmentIsExactlyOneReportOfTheLogsFormat)
{
    // Earlier log content, used to show that the mail step neither appends to the log nor copies
    // it into the attachment.
    writeFile(path("error.log"), "older reports\r\n");
    state().logFile = path("error.log");

    bulwark::pfMailReport();

    ASSERT_TRUE(onlyMail().attachment.has_value());
    EXPECT_EQ(*onlyMail().attachment, oneReport());
    EXPECT_EQ(readFile(path("error.log")), "older reports\r\n");
}

TEST_F(MailReport, TheAttachmentsFileAndFolderAreGoneAfterTheSend)
{
    // A file already sitting under the attachment's name in the working folder. With a usable temp
    // folder the attachment goes elsewhere, so this file must stay untouched.
    writeFile(path("!error!.log"), "left behind by another program\r\n");

    bulwark::pfMailReport();

    const std::string attachment = onlyMail().message.attachmentPath;
    EXPECT_FALSE(std::filesystem::exists(attachment));
    // The attachment lived in a folder of its own, and that folder is removed along with it.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(attachment).parent_path()));
    // A file of the same name in the current folder is neither sent nor removed.
    EXPECT_EQ(onlyMail().attachment->find("left behind"), std::string::npos);
    EXPECT_EQ(readFile(path("!error!.log")), "left behind by another program\r\n");
}

// With TMPDIR naming a missing folder, the attachment falls back to the relative name
// "!error!.log" in the working folder, and it is still deleted after the send.
TEST_F(MailReport, WithoutATempFolderTheAttachmentLiesInTheCurrentFolderAndIsRemoved)
{
    TempFolderVariable noTemp{path("no-such-folder")};

    bulwark::pfMailReport();

    EXPECT_EQ(onlyMail().message.attachmentPath, "!error!.log");
    ASSERT_TRUE(onlyMail().attachment.has_value());
    EXPECT_EQ(*onlyMail().attachment, oneReport());
    EXPECT_FALSE(std::filesystem::exists(path("!error!.log")));
}

// For each kind of name planted at "!error!.log", the mail step must write nothing through it,
// create nothing, and send no mail.
TEST_F(MailReport, WithoutATempFolderNothingPlantedInTheCurrentFolderIsWrittenThrough)
{
    TempFolderVariable noTemp{path("no-such-folder")};
    struct Case {
        std::string what;
        void (*plant)(const std::string& victim, const std::string& planted);
    };
    const std::vector<Case> cases = {
        {"link to another file",
         [](const std::string& victim, const std::string& planted) {
             std::filesystem::create_symlink(victim, planted);
         }},
        {"dangling link",
         [](const std::string& victim, const std::string& planted) {
             std::filesystem::create_symlink(victim + ".new", planted);
         }},
        {"second name of another file",
         [](const std::string& victim, const std::string& planted) {
             std::filesystem::create_hard_link(victim, planted);
         }},
    };
    // Each case starts with an empty sent list and a fresh victim file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mailer->sent.clear();
        writeFile(path("victim.txt"), "the user's own text\n");
        c.plant(path("victim.txt"), path("!error!.log"));

        bulwark::pfMailReport();

        EXPECT_EQ(readFile(path("victim.txt")), "the user's own text\n");
        EXPECT_FALSE(std::filesystem::exists(path("victim.txt.new")));
        EXPECT_TRUE(mailer->sent.empty());
        // Removes the planted name, and not its target, so the next case can create its own.
        // create_symlink and create_hard_link throw if the name already exists.
        std::filesystem::remove(path("!error!.log"));
    }
}

struct PathCase {
    const char* name;
    std::string logFile;  // "@" stands for the executable's folder
    // failing drives the base class's refusal; throwing makes WatchingMail throw after recording.
    bool failing;
    bool throwing;
};

// Whether the send succeeds, is refused, or throws, and whether the log path is empty, set or
// unwritable, the mail step restores the log path. It also deletes the attachment, writes no log,
// keeps Err().Number and shows no box.
TEST_F(MailReport, TheLogPathIsBackAfterTheSendHoweverTheSendEnds)
{
    const std::vector<PathCase> cases = {
        {"empty path, mail sent", "", false, false},
        {"set path, mail sent", "@/error.log", false, false},
        {"empty path, mail refused", "", true, false},
        {"set path, mail refused", "@/error.log", true, false},
        {"set path, mail system throws", "@/error.log", false, true},
        {"unwritable path, mail sent", "@/nowhere/error.log", false, false},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string logFile = c.logFile;
        // For example, "@/error.log" becomes folder() + "/error.log".
        if (logFile.starts_with("@")) logFile = folder() + logFile.substr(1);
        state().logFile = logFile;
        mailer->sent.clear();
        mailer->logPathAtSend.clear();
        mailer->fail = c.failing;
        mailer->throwInstead = c.throwing;
        // A marker error number, 57, which must survive the report even when the mail system
        // throws.
        vb::Err().Number = 57;

        EXPECT_NO_THROW(bulwark::pfMailReport());

        EXPECT_EQ(state().logFile, logFile);
        ASSERT_EQ(mailer->logPathAtSend.size(), 1u);
        // While the report was written and sent the log path named the attachment.
        EXPECT_EQ(mailer->logPathAtSend.front(), mailer->sent.front().message.attachmentPath);
        // The attachment is gone in every case, including the refused and throwing ones.
        EXPECT_FALSE(std::filesystem::exists(mailer->sent.front().message.attachmentPath));
        // Neither the configured log nor the default bwerror.log was written, because during the
        // send the log path named the attachment.
        EXPECT_FALSE(std::filesystem::exists(path("error.log")));
        EXPECT_FALSE(std::filesystem::exists(path("bwerror.log")));
        EXPECT_EQ(vb::Err().Number, 57);
        EXPECT_TRUE(boxes->shown().empty());
    }
}

// An empty path comes back empty from the mail step. The later log step then uses "bwerror.log"
// and writes the same single report that was mailed.
TEST_F(MailReport, AnEmptyLogPathStillGivesBwerrorLogToTheLogStepAfterTheMail)
{
    state().logFile.clear();

    bulwark::pfMailReport();
    bulwark::pfLogError();

    EXPECT_EQ(state().logFile, "bwerror.log");
    EXPECT_EQ(readFile(path("bwerror.log")), *onlyMail().attachment);
}

// With no address the step stops before writing anything. The log path is unchanged and the test
// folder holds no file, not even a reference report.
TEST_F(MailReport, WithoutAnAddressNothingIsWrittenOrSent)
{
    state().address.clear();
    state().logFile = path("error.log");

    bulwark::pfMailReport();

    EXPECT_TRUE(mailer->sent.empty());
    EXPECT_EQ(state().logFile, path("error.log"));
    EXPECT_TRUE(std::filesystem::is_empty(folder()));
}

}  // namespace
