#pragma once
// Sending one mail message with one attached file, the only thing the suite asks of mail: the
// error reports of the interception client and the reporter. A sender's failure is reported as
// false; callers that must not be held up by mail ignore it.
//
// The real sender builds a MIME message (mime.h) and, when the user's mail settings name an SMTP
// server, delivers it there; otherwise it drops the message as a .eml file into the outbox
// folder, from where the user's own mail program can send it. A message the server does not
// take is kept in the outbox as well, and the send reports false. The send blocks the caller, at
// most for the settings' timeout.
//
// Mail settings: the profile file $XDG_CONFIG_HOME/tarnwick-bulwark/mail.ini (XDG_CONFIG_HOME
// defaults to ~/.config). Every key is optional.
//   [smtp]
//   Server=smtps://mail.example.org        smtp://host[:port] or smtps://host[:port]; empty or
//                                          missing: no SMTP, messages go to the outbox folder
//   From=reports@example.org               sender address; default: login name @ host name
//   User=reports                           login name; empty: no login
//   TLS=required                           smtp:// only: "required" (default; STARTTLS or no
//                                          send), "optional" (STARTTLS when offered), "none"
//   Timeout=30                             whole send, in seconds (1 to 600)
//   PasswordFile=~/.config/tarnwick-bulwark/smtp-password
//                                          file holding the login's password on its first line;
//                                          must be a regular file owned by the user and not
//                                          readable or writable by group or others; a relative
//                                          path is taken from the settings file's folder
//   [outbox]
//   Folder=/some/where                     where messages go without SMTP; default
//                                          $XDG_DATA_HOME/tarnwick-bulwark/outbox
//                                          (XDG_DATA_HOME defaults to ~/.local/share)
// The password is never kept in the settings file: it comes from the environment variable
// BULWARK_SMTP_PASSWORD when that is set and not empty, otherwise from PasswordFile. A Server URL
// carrying a password is refused. A login over a connection without TLS is refused unless the
// server is on this machine: a literal loopback address (127.x.y.z or ::1) or "localhost".
// The settings file and its folder must be the user's and not writable by group or others, or
// the file is refused. A message that could not be sent for any reason the settings or the
// server give is kept in the outbox. No password appears in any message, log line or error text.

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
