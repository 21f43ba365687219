#pragma once
// The user's mail settings (documented in mail.h) and the SMTP password, read when a message is
// sent so that a changed file counts at once.

#include <optional>
#include <string>

namespace mail {

enum class TlsMode { Required, Optional, None };

struct MailSettings {
    std::string server;        // smtp:// or smtps:// URL; empty: the outbox folder
    std::string from;          // empty: login name @ host name
    std::string user;          // empty: no login
    TlsMode tls = TlsMode::Required;
    int timeoutSeconds = 30;
    std::string passwordFile;  // made absolute
    std::string outbox;        // the folder for .eml files
};

// The settings file's path: $XDG_CONFIG_HOME/tarnwick-bulwark/mail.ini (~/.config when unset).
std::string mailSettingsPath();

// The settings read from a profile file, defaults for every key the file lacks (also when there
// is no file). The file decides where the password goes, so it is refused, with the reason in
// error and default settings, when it or its folder is not the user's or may be changed by group
// or others (or it cannot be read). A value that makes no sense (unknown TLS word, timeout out of
// range, a From that is no plain address) is put in error as well; the settings are then not to
// be used for a send, but their outbox and sender still serve to keep the message.
struct SettingsRead {
    MailSettings settings;
    std::string error;
};
SettingsRead loadMailSettings(const std::string& iniPath);

// The default outbox: $XDG_DATA_HOME/tarnwick-bulwark/outbox (~/.local/share when unset).
std::string defaultOutboxFolder();

// The default sender: login name @ host name.
std::string defaultFromAddress();

// The password read from a file that only its owner, the user, can read: the first line without
// its line end. None, with the reason in error, when the file is missing, not a regular file,
// owned by someone else, open to group or others, or empty. The error never holds the password.
std::optional<std::string> readPasswordFile(const std::string& path, std::string& error);

// The login password: BULWARK_SMTP_PASSWORD when set and not empty, else the settings' file.
std::optional<std::string> loginPassword(const MailSettings& settings, std::string& error);

}  // namespace mail
