#include "platform/mail/mail.h"

#include <cstdio>
#include <exception>
#include <mutex>

#include "platform/mail/delivery.h"
#include "platform/mail/mime.h"
#include "platform/mail/settings.h"

namespace mail {
namespace {

// Reads the settings at every send, so that a user's change counts without a restart.
class RealMailBackend : public MailBackend {
public:
    bool send(const Message& message) override
    {
        std::string error;
        try {
            const SettingsRead read = loadMailSettings(mailSettingsPath());
            error = read.error;
            if (error.empty() && sendWithSettings(message, read.settings, error))
                return true;
            // Settings that cannot be used lose no report: it waits in the outbox for the user.
            if (!read.error.empty())
                keepInOutbox(message, read.settings, error);
        } catch (const std::exception& e) {
            // Callers are error handlers themselves: a fault of the mail must not reach them.
            error = std::string("unexpected failure: ") + e.what();
        }
        std::fprintf(stderr, "mail: %s\n", error.c_str());
        return false;
    }
};

std::mutex& backendMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<MailBackend>& currentBackend()
{
    static std::unique_ptr<MailBackend> backend = std::make_unique<RealMailBackend>();
    return backend;
}

}  // namespace

bool keepInOutbox(const Message& message, const MailSettings& settings, std::string& error)
{
    Envelope envelope;
    envelope.from = settings.from;
    const Composed composed = composeMessage(message, envelope);
    std::string path;
    std::string spoolError;
    if (!composed.text) {
        error += "; the message cannot be kept either: " + composed.error;
        return false;
    }
    if (!spoolMessage(*composed.text, settings.outbox, path, spoolError)) {
        error += "; the message cannot be kept either: " + spoolError;
        return false;
    }
    error += "; the message is kept in " + path;
    return true;
}

bool sendWithSettings(const Message& message, const MailSettings& settings, std::string& error)
{
    Envelope envelope;
    envelope.from = settings.from;
    const Composed composed = composeMessage(message, envelope);
    if (!composed.text) {
        error = composed.error;
        return false;
    }
    if (settings.server.empty()) {
        std::string path;
        return spoolMessage(*composed.text, settings.outbox, path, error);
    }
    if (smtpDeliver(*composed.text, settings.from, message.recipient, settings, error))
        return true;
    // The report is not lost with the server: a copy waits in the outbox for the user.
    std::string path;
    std::string spoolError;
    if (spoolMessage(*composed.text, settings.outbox, path, spoolError))
        error += "; the message is kept in " + path;
    else
        error += "; the message cannot be kept either: " + spoolError;
    return false;
}

bool sendMail(const Message& message)
{
    // One send at a time: the backend in use cannot be swapped away under a send.
    std::lock_guard lock(backendMutex());
    return currentBackend()->send(message);
}

std::unique_ptr<MailBackend> setMailBackend(std::unique_ptr<MailBackend> backend)
{
    std::lock_guard lock(backendMutex());
    if (!backend)
        backend = std::make_unique<RealMailBackend>();
    std::swap(backend, currentBackend());
    return backend;
}

}  // namespace mail
