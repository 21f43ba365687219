// Feeds arbitrary bytes to the mail settings reader, the password file reader and the message
// builder together. The input is split at 0x1E bytes into: settings text, password file text,
// subject, note, recipient, attachment name, attachment bytes and boundary (missing fields are
// empty). Whatever the fields hold, a built message must keep its shape: only the builder's own
// header lines, every line ended by CR LF, no line starting with the boundary but the builder's
// delimiters, the boundary in no part's body, and note, subject and attachment decoding back.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "platform/mail/mail.h"
#include "platform/mail/mime.h"
#include "platform/mail/settings.h"

namespace {

using fuzzing::require;

const std::string& folder()
{
    static const std::string path = [] {
        const std::string pattern = fuzzing::scratchFolder("mail-fuzz");
        ::setenv("HOME", pattern.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
        ::unsetenv("BULWARK_SMTP_PASSWORD");
        return pattern;
    }();
    return path;
}

using fuzzing::writeFile;

std::vector<std::string_view> fields(std::string_view data, size_t count)
{
    std::vector<std::string_view> out;
    while (out.size() + 1 < count) {
        const size_t cut = data.find('\x1e');
        if (cut == std::string_view::npos)
            break;
        out.push_back(data.substr(0, cut));
        data.remove_prefix(cut + 1);
    }
    out.push_back(data);
    out.resize(count);
    return out;
}

bool startsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return out;
}

void checkSettings(const std::string& ini, const mail::SettingsRead& read)
{
    const mail::MailSettings& s = read.settings;
    require(mail::isPlainAddress(s.from));
    require(!s.outbox.empty() && s.outbox.front() == '/');
    if (!read.error.empty()) {
        require(read.error.find(ini) != std::string::npos);
        return;
    }
    const std::string scheme = lower(s.server.substr(0, 8));
    require(s.server.empty() || startsWith(scheme, "smtp://") || startsWith(scheme, "smtps://"));
    // No user or password in the server's authority (up to the first "/", "?" or "#").
    if (!s.server.empty()) {
        const size_t start = s.server.find("://") + 3;
        const std::string authority = s.server.substr(start, s.server.find_first_of("/?#", start) - start);
        require(!authority.empty() && authority.find('@') == std::string::npos);
    }
    require(s.timeoutSeconds >= 1 && s.timeoutSeconds <= 600);
    require(s.passwordFile.empty() || s.passwordFile.front() == '/');
}

void checkPassword(const std::string& path, std::string_view content)
{
    std::string error;
    const std::optional<std::string> password = mail::readPasswordFile(path, error);
    std::string_view first = content.substr(0, content.find('\n'));
    if (!first.empty() && first.back() == '\r')
        first.remove_suffix(1);
    if (password) {
        require(*password == first);
        require(!password->empty());
        return;
    }
    require(!error.empty());
    // A first line too long to be a password is still never repeated in the reason.
    if (first.size() > 200)
        require(error.find(first) == std::string::npos);
}

// ---- Taking the message apart as a mail reader does ----

std::vector<std::string_view> crlfLines(std::string_view text)
{
    require(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n");
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        const std::string_view line = text.substr(start, end - start);
        // No bare CR or LF: each could end a header line for some reader.
        require(line.find('\r') == std::string_view::npos);
        require(line.find('\n') == std::string_view::npos);
        require(line.size() <= 998);
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string decodeQuotedPrintable(const std::vector<std::string_view>& lines)
{
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        require(line.size() <= 76);
        // "=XX" ends in a hex digit, so a line ending in "=" has a soft break.
        const bool soft = !line.empty() && line.back() == '=';
        if (soft)
            line.remove_suffix(1);
        for (size_t k = 0; k < line.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(line[k]);
            if (c == '=') {
                require(k + 2 < line.size());
                const int high = hexValue(line[k + 1]);
                const int low = hexValue(line[k + 2]);
                require(high >= 0 && low >= 0);
                out += char(high * 16 + low);
                k += 2;
                continue;
            }
            require((c >= 33 && c <= 126) || c == ' ' || c == '\t');
            out += char(c);
        }
        if (!soft && i + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

std::string decodeBase64(const std::vector<std::string_view>& lines)
{
    static constexpr std::string_view table =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string flat;
    for (std::string_view line : lines) {
        require(line.size() <= 76);
        flat += line;
    }
    require(flat.size() % 4 == 0);
    std::string out;
    for (size_t i = 0; i < flat.size(); i += 4) {
        uint32_t n = 0;
        int pad = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = flat[i + k];
            if (c == '=') {
                require(i + 4 == flat.size() && k >= 2);
                ++pad;
                n <<= 6;
                continue;
            }
            require(pad == 0);
            const size_t value = table.find(c);
            require(value != std::string_view::npos);
            n = (n << 6) | uint32_t(value);
        }
        out += char((n >> 16) & 0xff);
        if (pad < 2)
            out += char((n >> 8) & 0xff);
        if (pad < 1)
            out += char(n & 0xff);
    }
    return out;
}

// The note as it must arrive: every line end CR LF.
std::string withCrLf(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

// The subject as it must arrive: each run of control characters one blank.
std::string withoutControls(std::string_view text)
{
    std::string out;
    bool inRun = false;
    for (unsigned char c : text) {
        const bool control = c < 0x20 || c == 0x7f;
        if (control && !inRun)
            out += ' ';
        if (!control)
            out += char(c);
        inRun = control;
    }
    return out;
}

std::string decodeSubject(const std::vector<std::string_view>& lines)
{
    std::string joined;
    bool encoded = startsWith(lines.front(), "=?UTF-8?B?");
    if (!encoded) {
        require(lines.size() == 1);
        return std::string(lines.front());
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view word = lines[i];
        if (i > 0) {
            require(startsWith(word, " "));
            word.remove_prefix(1);
        }
        require(startsWith(word, "=?UTF-8?B?") && word.size() >= 12 &&
                word.substr(word.size() - 2) == "?=");
        word = word.substr(10, word.size() - 12);
        joined += decodeBase64({word});
    }
    return joined;
}

void checkMessage(const std::string& text, const mail::Message& message,
                  const std::string& envelopeFrom, std::string_view attachment,
                  const std::string& boundary)
{
    const std::vector<std::string_view> lines = crlfLines(text);
    // The header block: the builder's own headers, in its order, each once; any other line
    // continues the one before and starts with a blank.
    static const std::vector<std::string> names = {"From: ",       "To: ",
                                                   "Subject: ",    "Date: ",
                                                   "Message-ID: ", "MIME-Version: ",
                                                   "Content-Type: "};
    size_t at = 0;
    std::vector<std::string_view> subject;
    for (const std::string& name : names) {
        require(at < lines.size() && startsWith(lines[at], name));
        if (name == "Subject: ")
            subject.push_back(lines[at].substr(name.size()));
        ++at;
        while (at < lines.size() && startsWith(lines[at], " ")) {
            require(name == "Subject: " || name == "Content-Type: ");
            if (name == "Subject: ")
                subject.push_back(lines[at]);
            ++at;
        }
    }
    require(at < lines.size() && lines[at].empty());
    require(lines[0] == "From: " + envelopeFrom);
    require(lines[1] == "To: " + message.recipient);
    require(decodeSubject(subject) == withoutControls(message.subject));
    require(lines[at - 1] == " boundary=\"" + boundary + "\"");

    // The body: parts between delimiter lines; only the builder's delimiters start with one.
    const std::string delimiter = "--" + boundary;
    std::vector<std::vector<std::string_view>> parts;
    bool closed = false;
    for (++at; at < lines.size(); ++at) {
        const std::string_view line = lines[at];
        if (startsWith(line, delimiter)) {
            require(!closed);
            if (line == delimiter + "--") {
                closed = true;
                require(at + 1 == lines.size());
                continue;
            }
            require(line == delimiter);
            parts.emplace_back();
            continue;
        }
        require(!closed);
        if (!parts.empty())
            parts.back().push_back(line);
    }
    require(closed);
    require(parts.size() == (message.attachmentPath.empty() ? 1u : 2u));

    // Each part: its headers, a blank line, then a body in which the boundary never occurs.
    std::vector<std::vector<std::string_view>> bodies;
    for (const std::vector<std::string_view>& part : parts) {
        size_t blank = 0;
        while (blank < part.size() && !part[blank].empty())
            ++blank;
        require(blank < part.size());
        std::vector<std::string_view> body(part.begin() + long(blank) + 1, part.end());
        for (std::string_view line : body)
            require(line.find(boundary) == std::string_view::npos);
        bodies.push_back(body);
    }
    require(parts[0][0] == "Content-Type: text/plain; charset=UTF-8");
    require(decodeQuotedPrintable(bodies[0]) == withCrLf(message.note));
    if (!message.attachmentPath.empty()) {
        require(parts[1][0] == "Content-Type: application/octet-stream;");
        require(decodeBase64(bodies[1]) == attachment);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string_view> f =
        fields(std::string_view(reinterpret_cast<const char*>(data), size), 8);
    const std::string ini = folder() + "/mail.ini";
    const std::string passwordPath = folder() + "/password";
    const std::string attachmentPath = folder() + "/!error!.log";

    writeFile(ini, f[0]);
    const mail::SettingsRead read = mail::loadMailSettings(ini);
    checkSettings(ini, read);

    writeFile(passwordPath, f[1]);
    checkPassword(passwordPath, f[1]);

    writeFile(attachmentPath, f[6]);
    mail::Message message;
    message.subject = std::string(f[2]);
    message.note = std::string(f[3]);
    message.recipient = std::string(f[4]);
    message.attachmentName = std::string(f[5]);
    // An empty attachment field stands for a message without one.
    if (!f[6].empty())
        message.attachmentPath = attachmentPath;
    mail::Envelope envelope;
    envelope.from = read.settings.from;
    envelope.date = std::time_t(1700000000);
    envelope.messageId = "fuzz@example.org";
    envelope.boundary = std::string(f[7]);

    const mail::Composed composed = mail::composeMessage(message, envelope);
    if (!composed.text) {
        require(!composed.error.empty());
        return 0;
    }
    std::string boundary = envelope.boundary;
    if (boundary.empty()) {
        // The header's own parameter line: a subject may hold "boundary=\"" too.
        const std::string_view parameter = "\r\n boundary=\"";
        const size_t start = composed.text->find(parameter);
        require(start != std::string::npos);
        const size_t from = start + parameter.size();
        boundary = composed.text->substr(from, composed.text->find('"', from) - from);
    }
    checkMessage(*composed.text, message, envelope.from, f[6], boundary);
    return 0;
}
