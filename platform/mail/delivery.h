#pragma once
// The two ways a composed message leaves: dropped into the outbox folder, or handed to an SMTP
// server. Each reports failure as false with a reason that holds no secret.

#include <string>

#include "platform/mail/mail.h"
#include "platform/mail/settings.h"

namespace mail {

// Writes the message as a new .eml file of the folder (created, mode 0700, when missing): first
// under a hidden temporary name, then linked to a unique name, so that a reader of the folder
// sees either the whole message or none. The file is readable by the user only.
// On success path holds the new file's path.
bool spoolMessage(const std::string& text, const std::string& folder, std::string& path,
                  std::string& error);

// Sends the message text from the sender to the one recipient through the settings' server,
// within the settings' timeout.
bool smtpDeliver(const std::string& text, const std::string& from, const std::string& recipient,
                 const MailSettings& settings, std::string& error);

// Keeps a message that was not sent in the settings' outbox; error gets where it lies or why
// it could not be kept. False when it could not be kept.
bool keepInOutbox(const Message& message, const MailSettings& settings, std::string& error);

// Sends a message with the given settings: composed, then to the SMTP server when one is set,
// else into the outbox folder. A message the server did not take is still kept in the outbox,
// but the send counts as failed. What sendMail does after reading the settings file.
bool sendWithSettings(const Message& message, const MailSettings& settings,
                      std::string& error);

}  // namespace mail
