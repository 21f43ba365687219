#pragma once
// The stored trace entry: the text the entry call keeps for its level while the procedure runs,
//   " L : " & (L - 1 tabs) & module & " : " & procedure & " : " & arguments
// with L the level in decimal. It is written here and read back only through the readers here:
// the trace lines, the code-pointer line, the exit's balance test, the error routine and the
// call trees of the report dialog and the error log.
//
// The writer and the readers the entry and exit calls use are inline, as those run on every
// call of the host.

#include <charconv>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>

namespace bulwark::traceentry {

// Between the level number, the module, the procedure and the arguments.
inline constexpr std::string_view kSeparator = " : ";
// Where the arguments begin: the separator and the arguments' opening parenthesis.
inline constexpr std::string_view kArgumentsStart = " : (";

// Writes the entry of a level into text, in place, so that the level's string keeps its
// capacity from one call to the next.
inline void store(std::string& text, int16_t level, std::string_view module,
                  std::string_view procedure, std::string_view arguments)
{
    const size_t tabs = static_cast<size_t>(level > 1 ? level - 1 : 0);
    char digits[8];
    // Nearly every level has one digit, which needs no conversion routine.
    const size_t digitCount =
        level >= 0 && level < 10
            ? (digits[0] = static_cast<char>('0' + level), size_t{1})
            : static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, level).ptr - digits);
    // Sized once to the exact length: growing a string fills what it adds, so a second cut
    // would pay for filling places that are then given back.
    text.resize(1 + digitCount + kSeparator.size() * 3 + tabs + module.size() + procedure.size() +
                arguments.size());
    char* at = text.data();
    const auto put = [&at](std::string_view piece) {
        std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
    };
    *at++ = ' ';
    put({digits, digitCount});
    put(kSeparator);
    // Most entries are at level 1 and have no tabs.
    if (tabs != 0) std::memset(at, '\t', tabs);
    at += tabs;
    put(module);
    put(kSeparator);
    put(procedure);
    put(kSeparator);
    put(arguments);
}

// The entry without its level number: indentation, module, " : ", procedure, " : ", arguments.
// Empty for an empty entry.
inline std::string_view afterLevel(std::string_view stored)
{
    const size_t at = stored.find(kSeparator);
    return at == std::string_view::npos ? std::string_view{}
                                        : stored.substr(at + kSeparator.size());
}

// What a code-pointer line names: indentation, module, " : ", procedure and the blank before the
// arguments. Empty when the entry holds no arguments' start.
inline std::string_view codeLocation(std::string_view stored)
{
    const std::string_view text = afterLevel(stored);
    const size_t at = text.find(kArgumentsStart);
    return at == std::string_view::npos ? std::string_view{} : text.substr(0, at + 1);
}

// Whether the entry holds module & " : " & procedure anywhere (letter case counting), without
// building that needle: the exit of a procedure whose text begins another's balances the longer
// one's entry.
inline bool holdsLocation(std::string_view stored, std::string_view module,
                          std::string_view procedure)
{
    const size_t needed = module.size() + kSeparator.size() + procedure.size();
    if (stored.size() < needed) return false;
    for (size_t at = stored.find(module);
         at != std::string_view::npos && at + needed <= stored.size();
         at = stored.find(module, at + 1)) {
        const std::string_view rest = stored.substr(at + module.size());
        if (rest.starts_with(kSeparator) && rest.substr(kSeparator.size()).starts_with(procedure))
            return true;
    }
    return false;
}

// The same test for the entry of level, looked for first where that level's own entry put the
// names (after the level number and its tabs), which is where an exit almost always finds them.
inline bool holdsLocation(std::string_view stored, int16_t level, std::string_view module,
                          std::string_view procedure)
{
    const size_t tabs = static_cast<size_t>(level > 1 ? level - 1 : 0);
    const size_t digits = level >= 10000 ? 5 : level >= 1000 ? 4 : level >= 100 ? 3 : level >= 10 ? 2 : 1;
    const size_t at = 1 + digits + kSeparator.size() + tabs;
    // The names and the separator between them stand together there, so they are held against
    // the text in place, without the bounds checks of cutting it up piece by piece.
    if (level >= 0 && at + module.size() + kSeparator.size() + procedure.size() <= stored.size()) {
        const char* there = stored.data() + at;
        if (std::memcmp(there, module.data(), module.size()) == 0 &&
            std::string_view(there + module.size(), kSeparator.size()) == kSeparator &&
            std::memcmp(there + module.size() + kSeparator.size(), procedure.data(),
                        procedure.size()) == 0)
            return true;
    }
    return holdsLocation(stored, module, procedure);
}

// The entry as a call tree shows it: module, " : ", procedure, " : ", arguments, with every tab
// a blank and no blanks around.
std::string location(std::string_view stored);

// The traced module and procedure an entry names, as the error routine relates them to the
// procedure reporting an error.
struct Place {
    std::string module;
    std::string procedure;
};

// The entry past its level number with its leading blanks cut: the indentation comes first.
std::string withoutLevel(std::string_view stored);

// The module and procedure of a text that withoutLevel gave: everything up to the last tab and
// the blanks after it go; the module is the text before the first ":", the procedure the text
// from two characters after it up to the next ":", both trimmed of blanks. A part the text does
// not hold (no ":", or no second one) is empty.
Place place(std::string_view text);

}  // namespace bulwark::traceentry
