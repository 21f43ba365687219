/*
 * Locates and reads the current user's mail settings and SMTP password. loadMailSettings gets the
 * file text through readSettingsText, which refuses a file, or its folder, that another user may
 * change. It fills MailSettings from the smtp and outbox sections, supplies defaults for the
 * sender, outbox and TLS, and checks Server, From, TLS and Timeout. loginPassword takes the
 * password from an environment variable first, then from PasswordFile, which readPasswordFile
 * accepts only when no one but the owner can read it. Default paths follow the XDG base folders,
 * under the home folder when those are unset.
 */
#include "platform/mail/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/kernel/profile.h"
#include "platform/mail/mime.h"

namespace mail {
namespace {

constexpr std::string_view kAppFolder = "tarnwick-bulwark";
constexpr std::size_t kMaxPasswordBytes = 4096;
constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;

// HOME is used only when it is absolute; otherwise the password database entry for the effective
// user, and finally "/".
std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/";
}

// An XDG base folder: the variable when it holds an absolute path (others are to be ignored),
// else the fallback under the home folder.
std::string xdgFolder(const char* variable, std::string_view fallbackUnderHome)
{
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/')
        return value;
    return homeFolder() + "/" + std::string(fallbackUnderHome);
}

// Characters pass through unsigned char, so bytes above 0x7f reach tolower without a negative
// value.
std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Only the permission bits are kept, so a regular file's mode 0100664 gives "0664".
std::string octalMode(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// "/a/b" gives "/a", "/b" gives "/", and "b" gives ".".
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why a settings file or its folder cannot be trusted, empty when it can: whoever may change
// either decides where the password goes, so it must be the user alone.
std::string ownershipFault(const struct stat& st, const std::string& what)
{
    // Write permission for group or others is refused; read permission alone is not a fault for
    // the settings file or its folder.
    if (st.st_uid != ::geteuid())
        return what + " is not owned by this user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return what + " has mode " + octalMode(st.st_mode) +
               " and can be changed by others (chmod go-w it)";
    return {};
}

std::string folderFault(const std::string& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return "cannot check its folder " + folder + ": " + std::strerror(errno);
    return ownershipFault(st, "its folder " + folder);
}

// The settings file's text, read through one descriptor that has passed the checks; none with
// no fault when there is no file (the defaults count), none with the fault when it is refused.
std::optional<std::string> readSettingsText(const std::string& iniPath, std::string& fault)
{
    // O_NONBLOCK keeps open from hanging on a FIFO, and O_NOCTTY keeps a terminal from becoming
    // the controlling one; the fstat check below then refuses anything that is not a regular file.
    const int fd = ::open(iniPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // A missing file, or a path part that is not a folder, means there is no file: no fault is
        // set, and the defaults apply.
        if (errno != ENOENT && errno != ENOTDIR)
            fault = std::string("cannot read it: ") + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fault = "it is not a regular file";
        return std::nullopt;
    }
    // The file is checked first, then its folder, and later checks run only while no fault has
    // been found.
    fault = ownershipFault(st, "the file");
    if (fault.empty())
        fault = folderFault(folderOf(iniPath));
    // Through a link the file's own folder counts as well: whoever may write there may swap it.
    if (fault.empty()) {
        // realpath resolves every link; if it fails, no extra folder is checked.
        if (char* real = ::realpath(iniPath.c_str(), nullptr)) {
            const std::string target = real;
            std::free(real);
            if (folderOf(target) != folderOf(iniPath))
                fault = folderFault(folderOf(target));
        }
    }
    std::string text;
    if (fault.empty()) {
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                fault = std::string("cannot read it: ") + std::strerror(errno);
                break;
            }
            if (got == 0)
                break;
            text.append(buffer, std::size_t(got));
            // The 1 MiB limit is checked after each chunk, so the text holds at most one buffer
            // beyond it.
            if (text.size() > kMaxSettingsBytes) {
                fault = "it is larger than 1 MiB";
                break;
            }
        }
    }
    ::close(fd);
    if (!fault.empty())
        return std::nullopt;
    return text;
}

std::string profileValue(std::string_view section, std::string_view key,
                         const std::optional<std::string>& text)
{
    // An absent key yields the empty default, which the callers treat as not set.
    return win::readProfileString(text, section, key, "", 4096).text;
}

// "~/x" from the home folder, a relative path from the settings file's folder.
std::string resolvePath(const std::string& value, const std::string& iniPath)
{
    // Empty and absolute values are returned unchanged. "pw" with iniPath "/h/c/mail.ini" gives
    // "/h/c/pw".
    if (value.empty() || value.front() == '/')
        return value;
    if (value == "~")
        return homeFolder();
    if (value.rfind("~/", 0) == 0)
        return homeFolder() + value.substr(1);
    const auto slash = iniPath.rfind('/');
    return (slash == std::string::npos ? std::string(".") : iniPath.substr(0, slash)) + "/" + value;
}

// The Server value's fault, empty when it is a usable smtp:// or smtps:// URL.
std::string serverFault(const std::string& server)
{
    const std::string scheme = lower(server.substr(0, server.find("://")));
    if (server.find("://") == std::string::npos || (scheme != "smtp" && scheme != "smtps"))
        return "Server must begin with smtp:// or smtps://";
    const std::size_t start = server.find("://") + 3;
    const std::size_t end = server.find_first_of("/?#", start);
    const std::string authority = server.substr(start, end == std::string::npos ? end : end - start);
    // Credentials inside the URL are refused, so a login can only come from User and the password
    // sources.
    if (authority.find('@') != std::string::npos)
        return "Server must not hold a user name or password; use User, and BULWARK_SMTP_PASSWORD "
               "or PasswordFile";
    // An authority such as ":587" names a port but no host.
    if (authority.empty() || authority.front() == ':')
        return "Server names no host";
    for (unsigned char c : server) {
        if (c <= 0x20 || c >= 0x7f)
            return "Server holds blanks or control characters";
    }
    return {};
}

}  // namespace

std::string mailSettingsPath()
{
    // With XDG_CONFIG_HOME unset or relative, the path falls under .config in the home folder.
    return xdgFolder("XDG_CONFIG_HOME", ".config") + "/" + std::string(kAppFolder) + "/mail.ini";
}

std::string defaultOutboxFolder()
{
    return xdgFolder("XDG_DATA_HOME", ".local/share") + "/" + std::string(kAppFolder) + "/outbox";
}

std::string defaultFromAddress()
{
    std::string user;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name != nullptr)
        user = entry->pw_name;
    char host[256] = {};
    // One byte less than the array is passed, and the array starts zeroed, so the name always ends
    // in '\0'.
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0')
        std::strcpy(host, "localhost");
    std::string address = user + "@" + host;
    // If the host name makes the address unfit, user@localhost is tried; if the user name is unfit
    // too, a fixed local part is used.
    if (!isPlainAddress(address))
        address = (isPlainAddress(user + "@localhost") ? user : std::string("bulwark")) +
                  "@localhost";
    return address;
}

SettingsRead loadMailSettings(const std::string& iniPath)
{
    SettingsRead read;
    MailSettings& s = read.settings;
    auto fail = [&](std::string why) {
        read.error = "mail settings " + iniPath + ": " + why;
        return read;
    };
    std::string fault;
    const std::optional<std::string> text = readSettingsText(iniPath, fault);
    // A fault is set only when the file is refused; a missing file gives no fault and no text.
    if (!fault.empty()) {
        // Nothing of a refused file is used, not even its outbox: the defaults take the message.
        s.from = defaultFromAddress();
        s.outbox = defaultOutboxFolder();
        // The error is returned with an empty Server and the default sender and outbox.
        return fail(fault + "; refused");
    }
    s.server = profileValue("smtp", "Server", text);
    s.from = profileValue("smtp", "From", text);
    s.user = profileValue("smtp", "User", text);
    s.passwordFile = resolvePath(profileValue("smtp", "PasswordFile", text), iniPath);
    s.outbox = resolvePath(profileValue("outbox", "Folder", text), iniPath);
    if (s.outbox.empty())
        s.outbox = defaultOutboxFolder();
    // An empty From takes the default without complaint; an unfit From also takes the default, but
    // loading fails.
    if (s.from.empty()) {
        s.from = defaultFromAddress();
    } else if (!isPlainAddress(s.from)) {
        s.from = defaultFromAddress();
        return fail("From must be one plain mail address");
    }

    // An empty Server passes without checks.
    if (!s.server.empty()) {
        if (std::string serverError = serverFault(s.server); !serverError.empty())
            return fail(serverError);
    }
    const std::string tls = lower(profileValue("smtp", "TLS", text));
    // An absent TLS key means required.
    if (tls.empty() || tls == "required")
        s.tls = TlsMode::Required;
    else if (tls == "optional")
        s.tls = TlsMode::Optional;
    else if (tls == "none")
        s.tls = TlsMode::None;
    else
        return fail("TLS must be required, optional or none");
    const std::string timeout = profileValue("smtp", "Timeout", text);
    if (!timeout.empty()) {
        // With at most 3 digits, atoi cannot overflow. "0" and "601" fail the range check, while
        // "+5" and " 5" fail the digit test and become 0.
        const bool digits = timeout.size() <= 3 &&
                            std::all_of(timeout.begin(), timeout.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
        const int seconds = digits ? std::atoi(timeout.c_str()) : 0;
        if (seconds < 1 || seconds > 600)
            return fail("Timeout must be a number of seconds from 1 to 600");
        s.timeoutSeconds = seconds;
    }
    return read;
}

std::optional<std::string> readPasswordFile(const std::string& path, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot open the password file " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "the password file " + path + " is not a regular file";
        return std::nullopt;
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        error = "the password file " + path + " is not owned by this user; refused";
        return std::nullopt;
    }
    // Any permission bit for group or others, read included, is refused: stricter than for the
    // settings file.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        error = "the password file " + path + " has mode " + octalMode(st.st_mode) +
                " and can be read or changed by others; refused (chmod 600 it)";
        return std::nullopt;
    }
    // One byte beyond the limit lets an overlong first line be detected instead of being cut short
    // silently.
    char buffer[kMaxPasswordBytes + 1];
    std::size_t size = 0;
    // Reading ends when the buffer is full, at end of file, or on an error; an error is not
    // reported, and whatever was read is checked below.
    while (size < sizeof buffer) {
        const ssize_t got = ::read(fd, buffer + size, sizeof buffer - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        size += std::size_t(got);
    }
    ::close(fd);
    std::string_view content(buffer, size);
    // Only the first line counts, and the CR of a CR LF ending is dropped.
    content = content.substr(0, content.find('\n'));
    if (!content.empty() && content.back() == '\r')
        content.remove_suffix(1);
    std::optional<std::string> password;
    // The first line may hold at most kMaxPasswordBytes - 2 bytes. The stack buffer is wiped
    // afterwards on every outcome, since it held the file's bytes.
    if (content.empty())
        error = "the password file " + path + " holds no password on its first line";
    else if (content.size() > kMaxPasswordBytes - 2)
        error = "the password file " + path + " holds a first line that is too long";
    else
        password = std::string(content);
    ::explicit_bzero(buffer, sizeof buffer);
    return password;
}

std::optional<std::string> loginPassword(const MailSettings& settings, std::string& error)
{
    // A non-empty environment variable wins over PasswordFile; an empty one is treated as unset.
    if (const char* fromEnvironment = std::getenv("BULWARK_SMTP_PASSWORD");
        fromEnvironment != nullptr && fromEnvironment[0] != '\0')
        return std::string(fromEnvironment);
    if (settings.passwordFile.empty()) {
        error = "the login " + settings.user +
                " needs a password: set BULWARK_SMTP_PASSWORD or PasswordFile in the mail "
                "settings";
        return std::nullopt;
    }
    return readPasswordFile(settings.passwordFile, error);
}

}  // namespace mail
