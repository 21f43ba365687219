/*
 * Records each send with a copy of the message, the working folder and the attachment's bytes.
 */
#include "tests/support/fake_mail.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

bool RecordingMail::send(const mail::Message& message)
{
    SentMail mailSent;
    mailSent.message = message;
    // getcwd with a null buffer allocates one that must be freed; on failure the folder stays
    // empty.
    if (char* cwd = ::getcwd(nullptr, 0); cwd != nullptr) {
        mailSent.folder = cwd;
        ::free(cwd);
    }
    if (!message.attachmentPath.empty()) {
        std::error_code ignored;
        std::ifstream file(message.attachmentPath, std::ios::binary);
        // A path that is not a regular file, or that cannot be opened, leaves attachment empty, so
        // the send answers false.
        if (std::filesystem::is_regular_file(message.attachmentPath, ignored) && file) {
            std::ostringstream bytes;
            bytes << file.rdbuf();
            mailSent.attachment = bytes.str();
        }
    }
    const bool readable = message.attachmentPath.empty() || mailSent.attachment.has_value();
    sent.push_back(std::move(mailSent));
    return !fail && readable;
}

}  // namespace testsupport
