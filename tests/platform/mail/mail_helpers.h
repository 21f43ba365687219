#pragma once
// Helpers of the mail tests: temp folders, environment variables set for one test, and a reader
// that takes a mail message apart again the way a mail program would.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace mailtest {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "mail-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Sets (or with no value unsets) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : m_name(std::move(name))
    {
        if (const char* old = std::getenv(m_name.c_str()))
            m_old = old;
        if (value)
            ::setenv(m_name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

inline void writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0600)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(path.c_str(), mode);
}

inline std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    return names;
}

inline std::string decodeBase64(std::string_view text)
{
    static const std::string table =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const auto at = table.find(c);
        if (at == std::string::npos)
            continue;  // line ends and padding
        bits = (bits << 6) | uint32_t(at);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xff);
        }
    }
    return out;
}

inline std::string decodeQuotedPrintable(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
        } else if (text.substr(i + 1, 2) == "\r\n") {
            i += 2;  // soft line break
        } else {
            out += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// "=?UTF-8?B?...?=" words separated by folding white space, or plain text.
inline std::string decodeHeaderText(const std::string& value)
{
    if (value.rfind("=?UTF-8?B?", 0) != 0)
        return value;
    std::string out;
    std::size_t pos = 0;
    while ((pos = value.find("=?UTF-8?B?", pos)) != std::string::npos) {
        const auto end = value.find("?=", pos + 10);
        out += decodeBase64(value.substr(pos + 10, end - pos - 10));
        pos = end + 2;
    }
    return out;
}

struct Part {
    std::map<std::string, std::string> headers;  // lower-case names, unfolded values
    std::string body;
};

// Headers up to the first empty line; folded lines joined; names in lower case. A name seen
// twice keeps both values, joined by "\n", so that a smuggled header shows.
inline Part splitHeaders(const std::string& text)
{
    Part part;
    const auto end = text.find("\r\n\r\n");
    const std::string head = text.substr(0, end);
    part.body = end == std::string::npos ? std::string() : text.substr(end + 4);
    std::string unfolded;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (head.compare(i, 2, "\r\n") == 0 && i + 2 < head.size() &&
            (head[i + 2] == ' ' || head[i + 2] == '\t')) {
            i += 2;  // folding: the blank stays
            unfolded += head[i];
            continue;
        }
        unfolded += head[i];
    }
    std::istringstream lines(unfolded);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        auto& slot = part.headers[name];
        slot = slot.empty() ? value : slot + "\n" + value;
    }
    return part;
}

// A parameter of a header value: name="quoted" or name=token.
inline std::string parameter(const std::string& value, const std::string& name)
{
    const auto at = value.find(name + "=");
    if (at == std::string::npos)
        return {};
    std::size_t pos = at + name.size() + 1;
    std::string out;
    if (value[pos] == '"') {
        for (++pos; pos < value.size() && value[pos] != '"'; ++pos) {
            if (value[pos] == '\\')
                ++pos;
            out += value[pos];
        }
        return out;
    }
    const auto end = value.find(';', pos);
    return value.substr(pos, end == std::string::npos ? end : end - pos);
}

struct Mail {
    Part top;
    std::vector<Part> parts;
};

// Takes a multipart message apart; failures are test failures.
inline Mail parseMail(const std::string& text)
{
    Mail mail;
    mail.top = splitHeaders(text);
    const std::string boundary = parameter(mail.top.headers["content-type"], "boundary");
    EXPECT_FALSE(boundary.empty()) << text;
    if (boundary.empty())
        return mail;
    const std::string open = "--" + boundary + "\r\n";
    const std::string close = "--" + boundary + "--\r\n";
    const std::string& body = mail.top.body;
    const auto closeAt = body.find(close);
    EXPECT_NE(closeAt, std::string::npos) << "no closing boundary";
    EXPECT_EQ(closeAt + close.size(), body.size()) << "text after the closing boundary";
    std::size_t pos = body.find(open);
    while (pos != std::string::npos && pos < closeAt) {
        const std::size_t start = pos + open.size();
        std::size_t next = body.find("\r\n" + open, start);
        const std::size_t end = next == std::string::npos || next > closeAt ? closeAt - 2 : next;
        mail.parts.push_back(splitHeaders(body.substr(start, end - start)));
        pos = next == std::string::npos ? next : next + 2;
    }
    return mail;
}

// Every line ends in CR LF and is at most 78 characters long.
inline ::testing::AssertionResult wellFormedLines(const std::string& text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        const auto lf = text.find('\n', start);
        if (lf == std::string::npos)
            return ::testing::AssertionFailure() << "last line has no line end";
        if (lf == start || text[lf - 1] != '\r')
            return ::testing::AssertionFailure() << "bare LF at " << lf;
        const std::string line = text.substr(start, lf - 1 - start);
        if (line.find('\r') != std::string::npos)
            return ::testing::AssertionFailure() << "bare CR in: " << line;
        if (line.size() > 78)
            return ::testing::AssertionFailure() << "line of " << line.size() << ": " << line;
        start = lf + 1;
    }
    return ::testing::AssertionSuccess();
}

// Line ends as CR LF, the form a mail note arrives in.
inline std::string withCrLf(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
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

}  // namespace mailtest
