#pragma once
// A mail sender that records every message instead of sending it. The attached file is read at
// the time of the send, because callers delete it as soon as the send returns.

#include <optional>
#include <string>
#include <vector>

#include "platform/mail/mail.h"
#include "tests/support/backend_scope.h"

namespace testsupport {

struct SentMail {
    mail::Message message;
    std::optional<std::string> attachment;  // the file's bytes; none when it could not be read
    std::string folder;                     // the current folder at the send
};

class RecordingMail : public mail::MailBackend {
public:
    std::vector<SentMail> sent;  // every send, also those answered false
    bool fail = false;           // answer every send with false

    // False when told to fail or when a named attachment cannot be read, as the real sender.
    bool send(const mail::Message& message) override;
};

using RecordingMailScope = BackendScope<RecordingMail, mail::MailBackend, &mail::setMailBackend>;

}  // namespace testsupport
