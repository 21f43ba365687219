#include "reporter/reporter_texts.h"

#include "platform/errorchain/errorchain.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/err.h"

namespace reporter {

// ---- Texts ----

std::string oneLine(std::string_view text)
{
    std::string line(text);
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return line;
}

std::string printedNumber(int32_t value)
{
    std::string text = value < 0 ? "-" : " ";
    // The magnitude of the most negative number does not fit a 32-bit value.
    const int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    text += std::to_string(magnitude);
    text += ' ';
    return text;
}

std::string errorLine(std::string_view program, const Captured& error, std::string_view module,
                      std::string_view procedure)
{
    std::string line = "[";
    line += program;
    line += "] ERROR ";
    line += vb::CStr(error.number);
    line += " \"";
    line += oneLine(error.description);
    line += "\" at ";
    line += module;
    line += " : ";
    line += procedure;
    line += " : ";
    line += vb::CStr(error.line);
    line += "\r\n";
    return line;
}

std::string logRecord(const Captured& error, std::string_view module, std::string_view procedure)
{
    std::string record = "Error ";
    record += printedNumber(error.number);
    record += ", '";
    record += oneLine(error.description);
    record += "' occurred in ";
    record += oneLine(module);
    record += ", ";
    record += oneLine(procedure);
    record += ", line ";
    record += printedNumber(error.line);
    record += "\r\n";
    return record;
}

std::string boxPrompt(std::string_view program, const Captured& error, std::string_view module,
                      std::string_view procedure)
{
    std::string prompt = "Tarnwick Bulwark reports ";
    prompt += program;
    prompt += " program error #";
    prompt += vb::CStr(error.number);
    prompt += " (";
    prompt += vb::ErrorText(error.number);
    prompt += ") occured in module ";
    prompt += module;
    prompt += ", ";
    prompt += procedure;
    prompt += ", line ";
    prompt += vb::CStr(error.line);
    // A description that begins with a number is taken for a chain that came back from a
    // component (the second revision writes its chain into the description).
    if (errorchain::leadingValue(error.description) == 0) {
        prompt += ".";
    } else {
        prompt += ". This error was generated remotely by a component of ";
        prompt += program;
        prompt += ".";
    }
    return prompt;
}

std::string componentHint(std::string_view source, std::string_view programPath)
{
    const double value = errorchain::leadingValue(source);
    const size_t mark = source.find(errorchain::kFieldMark);
    // No chain, or one whose first link cannot be cut out: nothing to name.
    if (value == 0 || mark == std::string_view::npos) return ".";
    // The first link's source follows the hop count: one digit in every chain of up to 9 hops,
    // more beyond.
    size_t from = 1;
    const std::string digits = std::to_string(static_cast<int64_t>(value));
    if (value > 0 && source.starts_with(digits)) from = digits.size();
    const std::string_view component =
        from <= mark ? source.substr(from, mark - from) : std::string_view{};
    std::string hint = ". This error was generated remotely by ";
    hint += component;
    hint += ", a component of ";
    hint += programPath;
    hint += ".";
    return hint;
}

std::string reportText(std::string_view programPath, const Captured& error,
                       std::string_view module, std::string_view procedure)
{
    std::string text = "Tarnwick Bulwark reports ";
    text += programPath;
    text += " program error #";
    text += vb::CStr(error.number);
    text += " (";
    text += vb::ErrorText(error.number);
    text += ") occured in module ";
    text += module;
    text += ", ";
    text += procedure;
    text += ", line ";
    text += vb::CStr(error.line);
    text += componentHint(error.source, programPath);
    // The text is a log record: a component's name comes from whoever raised the error, and a
    // line break in it (or in any other piece) would let it write lines of its own into the log.
    return oneLine(text);
}

std::string mailNote(std::string_view program, const Captured& error)
{
    std::string note = "Tarnwick Bulwark reports error ";
    note += vb::CStr(error.number);
    note += " (";
    note += error.description;
    note += ") occured in ";
    note += program;
    note += ". The attached log file has complete details.";
    return note;
}

// ---- Remote error chain ----

std::string chainField(std::string_view text)
{
    std::string field(text);
    for (char& c : field)
        if (c == errorchain::kFieldMark) c = '|';
    return field;
}

std::string chainAfterHop(std::string_view source, std::string_view startSource,
                          std::string_view ownName, std::string_view module,
                          std::string_view procedure, int32_t line, int32_t number)
{
    std::string safeStart = chainField(startSource);
    // Without a chain the start source follows the new count directly; the reader must find the
    // count "1" there and not a longer number.
    if (errorchain::leadingValue(source) == 0 && errorchain::leadingValue("1" + safeStart) != 1)
        safeStart.insert(0, 1, '~');
    const std::string safeModule = chainField(module);
    const std::string safeProcedure = chainField(procedure);
    return errorchain::addHop(source, safeStart, chainField(ownName),
                              {safeModule, safeProcedure, line, number});
}

std::string remoteTail()
{
    return "\r\n" + std::string(errorchain::kHandledRemotely);
}

}  // namespace reporter
