#pragma once
// The remote error chain: the source text a component hands its caller when it passes an error
// on. A hop count at the very start, then one link per hop, the first link written by the first
// hop; each link has five fields (source, module, procedure, line, error number) and every field
// is joined to the next by "!". Fields are neither quoted nor escaped, so a "!" inside a field
// reads as a separator; a writer may put a tail after a link's number, which the reader ignores
// as it reads only the leading digits of that field.
//
// Everything here is a pure function of its arguments: no client or reporter state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace errorchain {

// Between the fields of a link and between links.
inline constexpr char kFieldMark = '!';
// Source, module, procedure, line, error number.
inline constexpr size_t kLinkFields = 5;
// How a report joins the texts of the hops into one: "this program << nearest << ... << origin".
inline constexpr std::string_view kJoint = " << ";
// What a reporter's remote description ends with, after CR LF; the second revision also puts
// it after each link it writes.
inline constexpr std::string_view kHandledRemotely = "(handled remotely by Tarnwick Bulwark)";

// One link as read. A field the link does not carry is absent (texts) or 0 (numbers); a number
// field counts only when its leading number is above 0.
struct Link {
    std::optional<std::string> source;
    std::optional<std::string> module;
    std::optional<std::string> procedure;
    int32_t line = 0;
    int32_t number = 0;

    bool operator==(const Link&) const = default;
};

// A chain as read: the hop count the text begins with, and the links nearest to the reader.
struct Chain {
    // The leading number of the text made a 16-bit integer; 0 when there is none or it does not
    // fit. A count above the links the text carries is read as it stands.
    int16_t hopCount = 0;
    // links[0] is the last link of the text, nearest to the reader (the hop count's last pass),
    // links[1] the one before it, and so on: min(hopCount, keep) links, none for a count below 1.
    // A pass that finds no "!" left reads a link with no fields.
    std::vector<Link> links;
};

// Reads the chain in a source text, keeping at most `keep` links nearest to the reader; the
// links beyond them, farthest from the reader, are read past. One pass over the text, so the
// time is linear in its length whatever the hop count says.
//
// The passes follow the client's rule to the letter, including texts that are not well formed:
// the count's digits (as many characters as the count has decimal digits) are cut off the
// front; each pass takes, from the text left, the source before the first "!" and the module,
// procedure, line and number between the following ones; a field missing because the text holds
// fewer "!" is absent, and the line and number then read the text after the last "!". The text
// left for the next pass begins after the fifth "!", or after the last one when there are
// fewer; a pass that finds no "!" leaves it as it was.
Chain read(std::string_view source, size_t keep);

// The leading number of a source as the run time's text-to-number conversion reads it; 0 when
// the text does not begin with a number or the number cannot be read. A source whose leading
// number is not 0 is taken to carry a chain.
double leadingValue(std::string_view source);

// The five fields a hop adds, less its source, which the writing rule decides.
struct Hop {
    std::string_view module;
    std::string_view procedure;
    int32_t line = 0;
    int32_t number = 0;
};

// The writing rule: the source an error is handed on with after one more hop. A source that
// carries no chain yet becomes "0" and startSource; one that does gets "!" and ownName after
// it. The hop count then goes up by one, and the new link follows: "!" module "!" procedure
// "!" line "!" number. A count of 9 becomes 10: the reader takes a count of any width.
std::string addHop(std::string_view source, std::string_view startSource,
                   std::string_view ownName, const Hop& hop);

}  // namespace errorchain
