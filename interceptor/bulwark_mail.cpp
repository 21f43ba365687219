// The mailed error report: the report of the current error, written in the error log's format to
// a file of its own, sent to the report e-mail address and deleted again.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "interceptor/bulwark_state.h"
#include "interceptor/steps.h"
#include "platform/mail/mail.h"
#include "platform/runtime/app.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/private_folder.h"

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

// The attachment goes into a private folder of its own (platform/runtime/private_folder.h); when
// none can be made it lies in the current directory, see attachmentMayBeWritten.
using vb::PrivateFolder;

// Whether the report may be written to the attachment's path. In the current directory, which
// others may share, the name may already stand for something planted there: a link would carry
// the report into (and append it to) whatever file it points at. So the file is made there
// without following anything, or, when one is left over, it must be this user's own plain file.
bool attachmentMayBeWritten(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    struct stat entry {};
    if (errno != EEXIST || ::lstat(path.c_str(), &entry) != 0) return false;
    return S_ISREG(entry.st_mode) && entry.st_uid == ::geteuid() && entry.st_nlink == 1;
}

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
    if (folder.empty() && !attachmentMayBeWritten(attachment)) {
        ignoringErrors([&] {
            std::fprintf(stderr, "bulwark: %s in the current folder is not this user's own file; "
                                 "no report is mailed\n",
                         attachment.c_str());
        });
        return;
    }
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
