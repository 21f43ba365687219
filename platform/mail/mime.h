#pragma once
// The text of one mail message as it travels: RFC 5322 headers and a MIME multipart/mixed body
// (the note as UTF-8 text, the attachment in base64), every line ended by CR LF and no line
// longer than 78 characters. Nothing a caller passes can add a header line: line breaks in the
// subject become blanks, and a recipient, sender or attachment name that could break a header
// is refused.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/mail/mail.h"

namespace mail {

// What the message carries besides the caller's fields; empty fields are made up when composing
// (the date now, a random message id and boundary).
struct Envelope {
    std::string from;        // sender address
    std::optional<std::time_t> date;
    std::string messageId;   // without the angle brackets
    std::string boundary;
};

// A composed message, or why there is none.
struct Composed {
    std::optional<std::string> text;
    std::string error;
};

// The whole message text; none when an address or the attachment name is unfit for a header or
// the attachment file cannot be read.
Composed composeMessage(const Message& message, const Envelope& envelope);

// True for one plain address (local@domain) of printable ASCII without blanks, quotes, brackets,
// commas or semicolons.
bool isPlainAddress(std::string_view address);

// The Subject header's value: the text itself when it is short printable ASCII, otherwise
// UTF-8 encoded words on folded lines; control characters become blanks.
std::string encodeSubject(std::string_view subject);

// Standard base64 of bytes, in lines of 76 characters each ended by CR LF.
std::string base64Lines(std::string_view bytes);

// Quoted-printable of text whose line ends (CR LF, LF or CR) become CR LF.
std::string quotedPrintable(std::string_view text);

// The date as RFC 5322 writes it, in local time with its offset.
std::string rfc5322Date(std::time_t when);

// Random letters and digits, for message ids, boundaries and file names.
std::string randomToken(std::size_t length);

}  // namespace mail
