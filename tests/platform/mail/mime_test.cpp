#include <gtest/gtest.h>

#include <regex>

#include "platform/mail/delivery.h"
#include "platform/mail/mime.h"
#include "tests/platform/mail/mail_helpers.h"

using namespace mailtest;

namespace {

const std::string kNote =
    "Tarnwick Bulwark reports error 53 (File not found) occured in ledger. The attached log file "
    "has complete details.";

std::string everyByte()
{
    std::string bytes;
    for (int round = 0; round < 3; ++round) {
        for (int c = 0; c < 256; ++c)
            bytes += char(c);
    }
    return bytes + "Error 53 at line 0\r\n";
}

mail::Envelope envelope()
{
    mail::Envelope e;
    e.from = "reports@example.org";
    return e;
}

class Compose : public ::testing::Test {
protected:
    TempDir dir;
    std::string logPath = dir / "!error!.log";

    mail::Message message(const std::string& note = kNote)
    {
        return {"Remote Error Report From ledger", note, "support@example.com", logPath,
                "bwerror.log"};
    }
};

TEST_F(Compose, MessageParsesBackWithHeadersNoteAndAttachment)
{
    writeFile(logPath, everyByte());
    mail::Envelope e = envelope();
    e.date = std::time_t(1700000000);

    const mail::Composed composed = mail::composeMessage(message(), e);
    ASSERT_TRUE(composed.text) << composed.error;
    const std::string& text = *composed.text;
    EXPECT_TRUE(wellFormedLines(text));

    Mail parsed = parseMail(text);
    auto& h = parsed.top.headers;
    EXPECT_EQ(h["from"], "reports@example.org");
    EXPECT_EQ(h["to"], "support@example.com");
    EXPECT_EQ(h["subject"], "Remote Error Report From ledger");
    EXPECT_EQ(h["date"], mail::rfc5322Date(1700000000));
    EXPECT_TRUE(std::regex_match(h["date"], std::regex(R"([A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} 2023 \d\d:\d\d:\d\d [+-]\d{4})")))
        << h["date"];
    EXPECT_TRUE(std::regex_match(h["message-id"], std::regex(R"(<[0-9a-z]+@example\.org>)")))
        << h["message-id"];
    EXPECT_EQ(h["mime-version"], "1.0");
    EXPECT_EQ(h["content-type"].rfind("multipart/mixed;", 0), 0u) << h["content-type"];

    ASSERT_EQ(parsed.parts.size(), 2u);
    Part& note = parsed.parts[0];
    EXPECT_EQ(note.headers["content-type"], "text/plain; charset=UTF-8");
    EXPECT_EQ(note.headers["content-transfer-encoding"], "quoted-printable");
    EXPECT_EQ(decodeQuotedPrintable(note.body), kNote);

    Part& file = parsed.parts[1];
    EXPECT_EQ(file.headers["content-transfer-encoding"], "base64");
    EXPECT_EQ(file.headers["content-disposition"].rfind("attachment;", 0), 0u);
    EXPECT_EQ(parameter(file.headers["content-disposition"], "filename"), "bwerror.log");
    EXPECT_EQ(parameter(file.headers["content-type"], "name"), "bwerror.log");
    EXPECT_EQ(decodeBase64(file.body), everyByte());
}

TEST_F(Compose, TwoMessagesGetDifferentIdsAndBoundaries)
{
    writeFile(logPath, "x");
    const auto first = parseMail(*mail::composeMessage(message(), envelope()).text);
    auto second = parseMail(*mail::composeMessage(message(), envelope()).text);
    auto firstHeaders = first.top.headers;
    EXPECT_NE(firstHeaders["message-id"], second.top.headers["message-id"]);
    EXPECT_NE(parameter(firstHeaders["content-type"], "boundary"),
              parameter(second.top.headers["content-type"], "boundary"));
}

TEST_F(Compose, NoteArrivesUnchangedButForItsLineEnds)
{
    const std::vector<std::string> notes = {
        "",
        "one\ntwo\n",
        "crlf\r\nand cr\rmixed\n\nblank line above",
        ".\n.. two dots\n.leading dot\n.",
        "trailing blanks   \nand a tab\t\n \t",
        "Übersicht: Größe 5 € — 日本語 😀",
        "equals = sign and =3D already encoded",
        std::string(300, 'x') + " " + std::string(200, '.'),
        "From the start of a line\nFrom again",
        std::string("nul \0 and del \x7f and bell \a", 26),
    };
    writeFile(logPath, "x");
    for (const std::string& note : notes) {
        SCOPED_TRACE("note: " + note);
        const mail::Composed composed = mail::composeMessage(message(note), envelope());
        ASSERT_TRUE(composed.text) << composed.error;
        EXPECT_TRUE(wellFormedLines(*composed.text));
        Mail parsed = parseMail(*composed.text);
        ASSERT_EQ(parsed.parts.size(), 2u);
        EXPECT_EQ(decodeQuotedPrintable(parsed.parts[0].body), withCrLf(note));
        // No line of the note can be taken for the end of the data by an SMTP server.
        EXPECT_EQ(composed.text->find("\r\n."), std::string::npos);
    }
}

TEST_F(Compose, SubjectsOfAnyTextStayOnFittingLinesAndDecodeBack)
{
    struct Case {
        std::string subject;
        std::string shown;  // what a reader decodes
        bool plain;         // sent as it stands
    };
    const std::vector<Case> cases = {
        {"Remote Error Report From ledger", "Remote Error Report From ledger", true},
        {"Remote Error Report From Übersicht", "Remote Error Report From Übersicht", false},
        {"日本語のプログラム 😀 " + std::string(60, 'y'), "日本語のプログラム 😀 " + std::string(60, 'y'),
         false},
        {std::string(150, 'a'), std::string(150, 'a'), false},
        {"looks =?UTF-8?B?encoded?=", "looks =?UTF-8?B?encoded?=", false},
        {"split\r\nBcc: victim@example.net", "split Bcc: victim@example.net", true},
        {"tab\tand\nline", "tab and line", true},
    };
    writeFile(logPath, "x");
    for (const Case& c : cases) {
        SCOPED_TRACE("subject: " + c.subject);
        mail::Message m = message();
        m.subject = c.subject;
        const mail::Composed composed = mail::composeMessage(m, envelope());
        ASSERT_TRUE(composed.text) << composed.error;
        EXPECT_TRUE(wellFormedLines(*composed.text));
        Mail parsed = parseMail(*composed.text);
        const std::string value = parsed.top.headers["subject"];
        EXPECT_EQ(decodeHeaderText(value), c.shown);
        EXPECT_EQ(value == c.shown, c.plain) << value;
        EXPECT_EQ(parsed.top.headers.count("bcc"), 0u);
    }
}

TEST_F(Compose, EncodedWordsNeverSplitACharacter)
{
    std::string subject = "abcdefg";
    for (int i = 0; i < 30; ++i)
        subject += "é";
    for (int i = 0; i < 8; ++i)
        subject += "😀";
    const std::string text = mail::encodeSubject(subject);
    std::size_t pos = 0;
    int words = 0;
    while ((pos = text.find("=?UTF-8?B?", pos)) != std::string::npos) {
        const auto end = text.find("?=", pos);
        const std::string bytes = decodeBase64(text.substr(pos + 10, end - pos - 10));
        ASSERT_FALSE(bytes.empty());
        EXPECT_NE(uint8_t(bytes.front()) & 0xc0, 0x80) << "word starts inside a character";
        pos = end + 2;
        ++words;
    }
    EXPECT_GE(words, 3);
    EXPECT_EQ(decodeHeaderText(text), subject);
}

TEST_F(Compose, UnfitAddressesAndNamesAreRefused)
{
    writeFile(logPath, "x");
    const std::vector<std::pair<std::string, std::string>> recipients = {
        {"header smuggled after CR LF", "a@example.com\r\nBcc: victim@example.net"},
        {"bare LF", "a@example.com\nBcc: victim@example.net"},
        {"two addresses", "a@example.com, b@example.com"},
        {"two addresses by semicolon", "a@example.com;b@example.com"},
        {"display name form", "Support <a@example.com>"},
        {"no address", ""},
        {"no at sign", "support"},
        {"blank inside", "sup port@example.com"},
        {"empty domain", "a@"},
        {"NUL", std::string("a@example.com\0x", 15)},
    };
    for (const auto& [what, recipient] : recipients) {
        SCOPED_TRACE("recipient: " + what);
        mail::Message m = message();
        m.recipient = recipient;
        const mail::Composed composed = mail::composeMessage(m, envelope());
        EXPECT_FALSE(composed.text);
        EXPECT_FALSE(composed.error.empty());
    }
    const std::vector<std::pair<std::string, std::string>> names = {
        {"header smuggled after CR LF", "bwerror.log\r\nContent-Type: text/html"},
        {"folder part", "../bwerror.log"},
        {"absolute path", "/etc/passwd"},
        {"tab", "bw\terror.log"},
        {"dot dot", ".."},
    };
    for (const auto& [what, name] : names) {
        SCOPED_TRACE("attachment name: " + what);
        mail::Message m = message();
        m.attachmentName = name;
        EXPECT_FALSE(mail::composeMessage(m, envelope()).text);
    }
    mail::Envelope badFrom = envelope();
    badFrom.from = "me@example.org\r\nBcc: victim@example.net";
    EXPECT_FALSE(mail::composeMessage(message(), badFrom).text);
}

TEST_F(Compose, BoundaryThatCouldEndAPartEarlyIsRefused)
{
    writeFile(logPath, "plain log text");
    struct Case {
        std::string what;
        std::string boundary;
        std::string note;
        bool fit;
    };
    const std::vector<Case> cases = {
        {"ordinary", "frontier-42", "a note", true},
        {"in the note", "frontier-42", "see\n--frontier-42\nContent-Type: text/html\n", false},
        {"inside a note line", "frontier", "no frontier here", false},
        {"in the attachment's base64", "cGxhaW4", "a note", false},
        {"quote", "a\"b", "a note", false},
        {"backslash", "a\\b", "a note", false},
        {"semicolon", "a;b", "a note", false},
        {"trailing blank", "ab ", "a note", false},
        {"NUL", std::string("a\0b", 3), "a note", false},
        {"too long", std::string(71, 'b'), "a note", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mail::Envelope e = envelope();
        e.boundary = c.boundary;
        const mail::Composed composed = mail::composeMessage(message(c.note), e);
        EXPECT_EQ(composed.text.has_value(), c.fit) << composed.error;
        if (c.fit) {
            EXPECT_EQ(parseMail(*composed.text).parts.size(), 2u);
        }
    }
}

TEST_F(Compose, NamesThatNeedQuotingOrUtf8DecodeBack)
{
    const std::vector<std::string> names = {"bwerror.log", "Fehler \"alt\" \\ 2.log",
                                            "Übersicht – Fehler.log", "ログ.txt"};
    writeFile(logPath, "x");
    for (const std::string& name : names) {
        SCOPED_TRACE("name: " + name);
        mail::Message m = message();
        m.attachmentName = name;
        const mail::Composed composed = mail::composeMessage(m, envelope());
        ASSERT_TRUE(composed.text) << composed.error;
        Mail parsed = parseMail(*composed.text);
        ASSERT_EQ(parsed.parts.size(), 2u);
        const std::string disposition = parsed.parts[1].headers["content-disposition"];
        std::string shown = parameter(disposition, "filename");
        if (shown.empty()) {
            const std::string encoded = parameter(disposition, "filename*");
            ASSERT_EQ(encoded.rfind("UTF-8''", 0), 0u) << disposition;
            shown.clear();
            for (std::size_t i = 7; i < encoded.size(); ++i) {
                if (encoded[i] == '%') {
                    shown += char(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    shown += encoded[i];
                }
            }
        }
        EXPECT_EQ(shown, name);
    }
}

TEST_F(Compose, MissingOrUnreadableAttachmentFailsTheMessage)
{
    mail::Message missing = message();
    const mail::Composed composed = mail::composeMessage(missing, envelope());
    EXPECT_FALSE(composed.text);
    EXPECT_NE(composed.error.find(logPath), std::string::npos) << composed.error;

    mail::Message folder = message();
    folder.attachmentPath = dir.path();
    EXPECT_FALSE(mail::composeMessage(folder, envelope()).text);
}

TEST_F(Compose, NoAttachmentGivesTheNoteAlone)
{
    mail::Message m = message();
    m.attachmentPath.clear();
    const mail::Composed composed = mail::composeMessage(m, envelope());
    ASSERT_TRUE(composed.text) << composed.error;
    Mail parsed = parseMail(*composed.text);
    ASSERT_EQ(parsed.parts.size(), 1u);
    EXPECT_EQ(decodeQuotedPrintable(parsed.parts[0].body), kNote);
}

TEST_F(Compose, AttachmentShownUnderItsOwnNameWhenNoneGiven)
{
    writeFile(logPath, "report");
    mail::Message m = message();
    m.attachmentName.clear();
    Mail parsed = parseMail(*mail::composeMessage(m, envelope()).text);
    ASSERT_EQ(parsed.parts.size(), 2u);
    EXPECT_EQ(parameter(parsed.parts[1].headers["content-disposition"], "filename"), "!error!.log");
}

TEST(MailBase64, LinesOfAnyLengthDecodeBack)
{
    for (std::size_t size : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 1000u}) {
        SCOPED_TRACE(size);
        std::string bytes;
        for (std::size_t i = 0; i < size; ++i)
            bytes += char(i * 37 + 11);
        const std::string lines = mail::base64Lines(bytes);
        EXPECT_TRUE(lines.empty() || wellFormedLines(lines));
        EXPECT_EQ(decodeBase64(lines), bytes);
    }
    EXPECT_EQ(mail::base64Lines("Man"), "TWFu\r\n");
    EXPECT_EQ(mail::base64Lines("Ma"), "TWE=\r\n");
}

}  // namespace
