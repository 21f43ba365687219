/*
 * Builds the complete text of one outgoing message. composeMessage checks the recipient, sender,
 * message id, boundary and attachment name, then reads the attachment. It encodes the note as
 * quoted-printable and the attachment as base64 lines, and joins them under the headers into a
 * multipart/mixed body with CR LF line ends. The encoders for base64, the subject,
 * quoted-printable and the date keep no state and are also called on their own. randomToken draws
 * from std::random_device to supply ids, boundaries and file names. Each failure returns a
 * Composed holding an error and no text.
 */
#include "platform/mail/mime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace mail {
namespace {

constexpr std::string_view kCrLf = "\r\n";
// A log that has grown past this is not worth a mail server's refusal; the sender says so.
constexpr off_t kMaxAttachmentBytes = 20 * 1024 * 1024;
constexpr std::size_t kMaxNameBytes = 200;

// Covers C0 controls and DEL only; bytes above 0x7f, as in UTF-8, are not controls.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool isPrintableAscii(std::string_view text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

// Gives "=" followed by two upper-case hex digits, so 0xC3 becomes "=C3"; fileNameParameter keeps
// only the two digits.
std::string hexByte(unsigned char c)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    return {'=', digits[c >> 4], digits[c & 0x0f]};
}

// Every 3 bytes become 4 characters. A tail of 1 byte gives two characters and "==", a tail of 2
// bytes gives three and "=". For "Ma" (0x4D 0x61), n is 0x4D6100, and indexes 19, 22 and 4 give
// "TWE=".
std::string base64(std::string_view bytes)
{
    static constexpr char table[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounded up to whole groups of four characters, the exact output length.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) |
                           (uint32_t(uint8_t(bytes[i + 1])) << 8) | uint8_t(bytes[i + 2]);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += table[(n >> 6) & 63];
        out += table[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2)
            n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += rest == 2 ? table[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Control characters (line breaks among them) become one blank per run.
std::string withoutControls(std::string_view text)
{
    // For example, "a\r\nb" becomes "a b", and a leading tab becomes a leading blank.
    std::string out;
    bool inRun = false;
    for (unsigned char c : text) {
        if (isControl(c)) {
            if (!inRun)
                out += ' ';
            inRun = true;
        } else {
            out += char(c);
            inRun = false;
        }
    }
    return out;
}

// Letters, digits and the few marks a boundary may hold, 1 to 70 of them, not ending in a blank:
// nothing a quoted parameter would have to escape.
bool isFitBoundary(std::string_view boundary)
{
    // 70 characters is the MIME limit for a boundary; a trailing blank is refused.
    if (boundary.empty() || boundary.size() > 70 || boundary.back() == ' ')
        return false;
    for (unsigned char c : boundary) {
        // '\0' is refused first, because strchr would find the string's own terminator for it.
        if (c == '\0' || (!std::isalnum(c) && std::strchr("'()+_,-./:=? ", c) == nullptr))
            return false;
    }
    return true;
}

// An attachment name is a file name: no line breaks or other controls, no folder part.
bool isFitFileName(std::string_view name)
{
    // "." and ".." name folders rather than files, so they are refused like an empty or overlong
    // name.
    if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..")
        return false;
    for (unsigned char c : name) {
        if (isControl(c) || c == '/')
            return false;
    }
    return true;
}

// The filename parameter: a quoted string for ASCII names, RFC 2231 UTF-8 otherwise.
std::string fileNameParameter(std::string_view attribute, std::string_view name)
{
    // A printable ASCII name is quoted, with a backslash before each quote and backslash, so a"b
    // gives name="a\"b".
    if (isPrintableAscii(name)) {
        std::string quoted;
        for (char c : name) {
            if (c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        return std::string(attribute) + "=\"" + quoted + "\"";
    }
    // Any other name is percent-encoded byte by byte, so "é" (0xC3 0xA9) gives
    // filename*=UTF-8''%C3%A9.
    std::string encoded;
    for (unsigned char c : name) {
        if (std::isalnum(c) || std::strchr("!#$&+-.^_`|~", c) != nullptr) {
            encoded += char(c);
        } else {
            encoded += '%';
            encoded += hexByte(c).substr(1);
        }
    }
    return std::string(attribute) + "*=UTF-8''" + encoded;
}

std::string baseName(std::string_view path)
{
    // Keeps what follows the last slash; a path without a slash is returned whole.
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The whole file, or none with the reason.
std::optional<std::string> readAttachment(const std::string& path, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open the attachment " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    // fstat runs on the open descriptor, so the file checked here is the same file that is read
    // below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "the attachment " + path + " is not a file";
        return std::nullopt;
    }
    // An oversized file is refused before any byte is read.
    if (st.st_size > kMaxAttachmentBytes) {
        ::close(fd);
        error = "the attachment " + path + " is larger than 20 MiB";
        return std::nullopt;
    }
    std::string bytes;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = "cannot read the attachment " + path + ": " + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        bytes.append(buffer.data(), std::size_t(got));
        // Reading stops once the limit is passed, so at most one 64 KiB buffer beyond the limit is
        // ever held.
        if (bytes.size() > std::size_t(kMaxAttachmentBytes)) {
            error = "the attachment " + path + " is larger than 20 MiB";
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return bytes;
}

}  // namespace

// Limits are 254 bytes overall and 64 for the local part. There must be exactly one '@', with at
// least one byte before it.
bool isPlainAddress(std::string_view address)
{
    const auto at = address.find('@');
    if (address.size() > 254 || at == std::string_view::npos || at == 0 || at > 64 ||
        address.find('@', at + 1) != std::string_view::npos)
        return false;
    const std::string_view local = address.substr(0, at);
    const std::string_view domain = address.substr(at + 1);
    for (unsigned char c : local) {
        // The local part may not hold blanks, controls, non-ASCII bytes, or the special characters
        // that would need quoting in a header.
        if (c <= 0x20 || c >= 0x7f || std::strchr("\"(),:;<>[\\]", c) != nullptr)
            return false;
    }
    // The domain holds only letters, digits, hyphens and dots, and has no empty label at either
    // end or between two dots.
    if (domain.empty() || domain.front() == '.' || domain.back() == '.' ||
        domain.find("..") != std::string_view::npos)
        return false;
    for (unsigned char c : domain) {
        if (!std::isalnum(c) && c != '-' && c != '.')
            return false;
    }
    return true;
}

std::string encodeSubject(std::string_view subject)
{
    const std::string text = withoutControls(subject);
    // 78 minus the 9 characters of "Subject: " leaves 69 for text sent as is.
    constexpr std::size_t kHeaderRoom = 78 - std::string_view("Subject: ").size();
    // Text that contains "=?" is encoded too, so a reader never takes plain text for an encoded
    // word.
    if (isPrintableAscii(text) && text.size() <= kHeaderRoom &&
        text.find("=?") == std::string::npos)
        return text;
    // 39 bytes make 52 base64 characters: with "=?UTF-8?B?" and "?=" and the header name or the
    // folding blank every line stays within 78. A cut never splits a UTF-8 character.
    constexpr std::size_t kChunk = 39;
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = std::min(text.size(), pos + kChunk);
        // The cut moves back while the byte at the cut is a UTF-8 continuation byte (10xxxxxx),
        // but each chunk keeps at least one byte. If bytes 38 and 39 continue a character that
        // starts at 37, end goes from 39 to 37, and the next chunk starts at 37.
        while (end < text.size() && end > pos + 1 && (uint8_t(text[end]) & 0xc0) == 0x80)
            --end;
        // Each later encoded word goes on a continuation line: CR LF and a blank fold the header.
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + base64(std::string_view(text).substr(pos, end - pos)) + "?=";
        pos = end;
    }
    return out;
}

// Every line holds 76 characters except possibly the last; empty input gives an empty string with
// no line end.
std::string base64Lines(std::string_view bytes)
{
    const std::string flat = base64(bytes);
    std::string out;
    for (std::size_t pos = 0; pos < flat.size(); pos += 76) {
        out += flat.substr(pos, 76);
        out += kCrLf;
    }
    return out;
}

std::string quotedPrintable(std::string_view text)
{
    std::string out;
    std::size_t lineLength = 0;
    // Adds one literal character or one "=XX" token, and never splits a token across a soft break.
    auto put = [&](std::string token) {
        // A soft break keeps every line within 76 characters including its "=".
        if (lineLength + token.size() > 75) {
            out += "=\r\n";
            lineLength = 0;
        }
        // A dot that starts a line is encoded, so that no transport's dot rule touches the note.
        if (lineLength == 0 && token == ".")
            token = hexByte('.');
        out += token;
        lineLength += token.size();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // CR LF, a lone LF and a lone CR each become one CR LF; a CR LF pair is consumed as one
        // break.
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += kCrLf;
            lineLength = 0;
            continue;
        }
        // A blank or tab right before a line end is encoded instead, since a transport may strip
        // trailing whitespace.
        const bool atLineEnd =
            i + 1 == text.size() || text[i + 1] == '\r' || text[i + 1] == '\n';
        // Printable ASCII other than "=" goes as is; "=" becomes "=3D", and every other byte
        // becomes its own "=XX".
        const bool literal = (c >= 33 && c <= 126 && c != '=') ||
                             ((c == ' ' || c == '\t') && !atLineEnd);
        put(literal ? std::string(1, char(c)) : hexByte(c));
    }
    return out;
}

std::string rfc5322Date(std::time_t when)
{
    static constexpr std::array<const char*, 7> days = {"Sun", "Mon", "Tue", "Wed",
                                                        "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm local {};
    localtime_r(&when, &local);
    // tm_gmtoff counts seconds east of UTC. For example, -19800 seconds gives -330 minutes, which
    // is written "-0530".
    long offset = local.tm_gmtoff / 60;
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0)
        offset = -offset;
    char buffer[64];
    // The "% 7" and "% 12" keep both array indexes in range.
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  days[std::size_t(local.tm_wday) % 7], local.tm_mday,
                  months[std::size_t(local.tm_mon) % 12], local.tm_year + 1900, local.tm_hour,
                  local.tm_min, local.tm_sec, sign, offset / 60, offset % 60);
    return buffer;
}

std::string randomToken(std::size_t length)
{
    static constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    // sizeof counts the terminating '\0', hence the minus 2: indexes 0 to 35 over 36 characters.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string out;
    for (std::size_t i = 0; i < length; ++i)
        out += alphabet[pick(device)];
    return out;
}

Composed composeMessage(const Message& message, const Envelope& envelope)
{
    Composed result;
    if (!isPlainAddress(message.recipient)) {
        result.error = "the recipient is not one plain mail address";
        return result;
    }
    if (!isPlainAddress(envelope.from)) {
        result.error = "the sender is not one plain mail address";
        return result;
    }
    // Fixed pieces given by a caller must not break the lines they stand on either.
    const std::string id = envelope.messageId.empty()
                               ? randomToken(24) + "@" + envelope.from.substr(envelope.from.find('@') + 1)
                               : envelope.messageId;
    const std::string boundary =
        envelope.boundary.empty() ? "=_bulwark_" + randomToken(24) : envelope.boundary;
    // A generated id joins random characters to the sender's domain. Supplied and generated ids
    // alike must pass as one plain address, and the boundary must be fit, before the attachment is
    // read.
    if (!isPlainAddress(id) || !isFitBoundary(boundary)) {
        result.error = "unfit message id or boundary";
        return result;
    }

    std::optional<std::string> attachment;
    std::string shownName;
    if (!message.attachmentPath.empty()) {
        // Without an explicit name, the attachment is shown under the last part of its path.
        shownName = message.attachmentName.empty() ? baseName(message.attachmentPath)
                                                   : message.attachmentName;
        if (!isFitFileName(shownName)) {
            result.error = "the attachment's name is not a plain file name";
            return result;
        }
        // readAttachment writes its reason straight into result.error, so returning result here
        // carries it.
        attachment = readAttachment(message.attachmentPath, result.error);
        if (!attachment)
            return result;
    }

    // A part that held the boundary would end early for the reader, and the rest of it would
    // count as parts of their own. Made-up boundaries ("=_" and "_") never occur in the encodings.
    const std::string note = quotedPrintable(message.note);
    const std::string attached = attachment ? base64Lines(*attachment) : std::string();
    // The check runs on the encoded text, since that is what is sent. For a generated boundary it
    // never matches; only a boundary given in the envelope can.
    if (note.find(boundary) != std::string::npos ||
        attached.find(boundary) != std::string::npos) {
        result.error = "unfit message id or boundary";
        return result;
    }

    std::string text;
    // Each header line ends in CR LF; the values are checked or encoded before they get here.
    auto header = [&](std::string_view name, std::string_view value) {
        text.append(name).append(": ").append(value).append(kCrLf);
    };
    header("From", envelope.from);
    header("To", message.recipient);
    header("Subject", encodeSubject(message.subject));
    // When the envelope carries no date, the current time is used.
    header("Date", rfc5322Date(envelope.date.value_or(std::time(nullptr))));
    header("Message-ID", "<" + id + ">");
    header("MIME-Version", "1.0");
    // The boundary parameter is folded onto its own line so the header stays short even with a
    // 70-character boundary.
    header("Content-Type", "multipart/mixed;\r\n boundary=\"" + boundary + "\"");
    text += kCrLf;
    text += "This is a multi-part message in MIME format.\r\n";

    // Each part opens with "--" and the boundary; the closing delimiter below adds a final "--".
    text += "--" + boundary + "\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    text += note;
    // This CR LF belongs to the next delimiter, so the note's own last line end, if any, is kept
    // in the part.
    text += kCrLf;

    if (attachment) {
        text += "--" + boundary + "\r\n";
        text += "Content-Type: application/octet-stream;\r\n " +
                fileNameParameter("name", shownName) + "\r\n";
        text += "Content-Transfer-Encoding: base64\r\n";
        text += "Content-Disposition: attachment;\r\n " +
                fileNameParameter("filename", shownName) + "\r\n\r\n";
        text += attached;
    }
    text += "--" + boundary + "--\r\n";
    result.text = std::move(text);
    return result;
}

}  // namespace mail
