#pragma once
// INIMGR: ClassINImanager reads and writes single values of a settings (INI) file. Every reading
// or writing member takes the entry (key), section and file as optional arguments and falls back
// to the object's Entry, Section and FileName for a missing one; the arguments never change them.
// A file argument without a folder is taken under the executable's folder.
//
// Every member but the three public fields reports a run-time error to the reporter
// (INIMGR, member) and gives what it held when the error struck (0, "" or False).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime/variant.h"

class ClassINImanager {
public:
    using Arg = std::optional<vb::Variant>;

    ClassINImanager();

    // What GetInt gives for an absent entry.
    int16_t DefaultInteger = -1;
    // The buffer GetStr reads into, in characters: a value is cut to one less. A negative size
    // is error 5.
    int16_t MaxStringLength = 1024;
    // What GetStr gives for an absent entry.
    std::string DefaultString;

    // The current settings file: at first the executable's folder, its name and ".ini".
    std::string FileName();
    void setFileName(const std::string& value);
    // The number at the start of the value (at most 7 characters are read), rounded halves to
    // even; a number outside 16 bits is error 6 and gives 0.
    int16_t GetInt(const Arg& Entry = std::nullopt, const Arg& Section = std::nullopt,
                   const Arg& FileName = std::nullopt);
    // The value; "" for an empty one, DefaultString for an absent one.
    std::string GetStr(const Arg& Entry = std::nullopt, const Arg& Section = std::nullopt,
                       const Arg& FileName = std::nullopt);
    std::string Section();
    void setSection(const std::string& value);
    void PutStr(const std::string& Text, const Arg& Entry = std::nullopt, const Arg& Section = std::nullopt,
                const Arg& FileName = std::nullopt);
    std::string Entry();
    void setEntry(const std::string& value);
    // Writes a 16-bit number; any other is error 6 and nothing is written.
    void PutInt(int32_t intv, const Arg& Entry = std::nullopt, const Arg& Section = std::nullopt,
                const Arg& FileName = std::nullopt);
    // Deletes the entry, and nothing else of the section.
    void RemoveItem(const Arg& Entry = std::nullopt, const Arg& Section = std::nullopt,
                    const Arg& FileName = std::nullopt);
    // Writes a value of any kind as text.
    void AddItem(const vb::Variant& vNewItem, const Arg& Entry = std::nullopt, const Arg& Section = std::nullopt,
                 const Arg& FileName = std::nullopt);
    // True (-1) when GetInt gives a number other than 0, else False (0).
    int16_t HasOption(const Arg& Entry = std::nullopt, const Arg& Section = std::nullopt,
                      const Arg& FileName = std::nullopt);

private:
    struct Names {
        std::optional<std::string> section;
        std::optional<std::string> entry;
        std::string file;
    };
    Names resolve(const Arg& Entry, const Arg& Section, const Arg& FileName) const;

    std::string m_fileName;
    std::optional<std::string> m_section;
    std::optional<std::string> m_entry;
};
