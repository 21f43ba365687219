// The mailed error report: the report of the current error, written in the error log's format to
// a file of its own, sent to the report e-mail address and deleted again.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "interceptor/bulwark_state.h"
#include "interceptor/steps.h"
#include "platform/mail/mail.h"
#include "platform/runtime/app.h"
#include "platform/runtime/convert.h"

namespace bulwark {

namespace {

constexpr std::string_view kAttachmentFile = "!error!.log";
constexpr std::string_view kShownName = "bwerror.log";

// Puts the log path back however the sending ends, so the error log never goes on into the
// attachment's file.
class LogPathRestore {
public:
    explicit LogPathRestore(ClientState& c) : m_client(c), m_saved(c.logFile) {}
    ~LogPathRestore() { m_client.logFile = m_saved; }
    LogPathRestore(const LogPathRestore&) = delete;
    LogPathRestore& operator=(const LogPathRestore&) = delete;

private:
    ClientState& m_client;
    std::string m_saved;
};

// A folder only this user can enter, made afresh for one mail: the attachment's fixed name can
// then be neither planted nor pointed elsewhere by another user, and no report of an earlier mail
// whose file could not be deleted is sent again. Empty when no such folder can be made; the
// attachment then lies in the current directory.
class PrivateFolder {
public:
    PrivateFolder()
    {
        std::error_code error;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
        if (error) return;
        std::string pattern = (temp / "bulwark-mail-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~PrivateFolder()
    {
        if (m_path.empty()) return;
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    std::string file(std::string_view name) const
    {
        return m_path.empty() ? std::string(name) : m_path + "/" + std::string(name);
    }

private:
    std::string m_path;
};

mail::Message reportMessage(const ClientState& c, const std::string& attachment)
{
    const std::string& program = vb::App().EXEName;
    const ErrorEntry& error = c.errors[0];
    mail::Message message;
    message.subject = "Remote Error Report From " + program;
    message.note = "Tarnwick Bulwark reports error " + vb::CStr(error.number) + " (" +
                   error.description + ")" + " occured in " + program +
                   ". The attached log file has complete details.";
    message.recipient = c.address;
    message.attachmentPath = attachment;
    message.attachmentName = std::string(kShownName);
    return message;
}

}  // namespace

void pfMailReport()
{
    KeepHostError keep;
    ClientState& c = client();
    // Nobody to send to: no report file is written either.
    if (c.address.empty()) return;
    const PrivateFolder folder;
    const std::string attachment = folder.file(kAttachmentFile);
    const LogPathRestore restore(c);
    c.logFile = attachment;
    ignoringErrors([] { pfLogError(); });
    // Whether the mail went is not asked: a report that can't be mailed must not hold up the
    // program, which goes on to its own log step.
    ignoringErrors([&] { (void)mail::sendMail(reportMessage(c, attachment)); });
    std::error_code ignored;
    std::filesystem::remove(attachment, ignored);
}

}  // namespace bulwark
