#pragma once
// Sending one mail message with one attached file, the only thing the suite asks of mail: the
// error reports of the interception client and the reporter. A sender's failure is reported as
// false; callers that must not be held up by mail ignore it.

#include <memory>
#include <string>

namespace mail {

struct Message {
    std::string subject;
    std::string note;            // the body text
    std::string recipient;       // one address
    std::string attachmentPath;  // the file sent; empty: no attachment
    std::string attachmentName;  // the name the recipient sees for it
};

// Sends the message the way the user's settings say; false when it could not be sent or kept.
bool sendMail(const Message& message);

class MailBackend {
public:
    virtual ~MailBackend() = default;
    virtual bool send(const Message& message) = 0;
};

// Installs a backend (nullptr restores the real one) and returns the one in use before.
std::unique_ptr<MailBackend> setMailBackend(std::unique_ptr<MailBackend> backend);

}  // namespace mail
