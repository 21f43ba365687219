#pragma once
// A value of any of the kinds the original's option and optional-argument routines take: empty,
// a 16-bit or 32-bit integer, a double, a boolean or a text, with the original's conversions.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vb {

// The original's type codes (VarType).
enum class VarKind : int16_t {
    Empty = 0,
    Integer = 2,
    Long = 3,
    Double = 5,
    String = 8,
    Boolean = 11,
};

class Variant {
public:
    Variant() = default;
    Variant(int16_t value) : m_value(value) {}
    Variant(int32_t value) : m_value(value) {}
    Variant(double value) : m_value(value) {}
    Variant(bool value) : m_value(value) {}
    Variant(std::string value) : m_value(std::move(value)) {}
    Variant(std::string_view value) : m_value(std::string(value)) {}
    // Spelled out so that a literal text is not taken as a boolean.
    Variant(const char* value) : m_value(std::string(value)) {}

    VarKind kind() const;
    bool isEmpty() const { return kind() == VarKind::Empty; }
    // The text held, for a String variant; nullptr for any other kind.
    const std::string* text() const { return std::get_if<std::string>(&m_value); }

    bool operator==(const Variant&) const = default;

private:
    std::variant<std::monostate, int16_t, int32_t, double, bool, std::string> m_value;

    friend double CDbl(const Variant& value);
    friend std::string CStr(const Variant& value);
};

// VarType: the kind of value held.
inline VarKind VarType(const Variant& value) { return value.kind(); }

// IsEmpty: nothing was ever assigned.
inline bool IsEmpty(const Variant& value) { return value.isEmpty(); }

// IsNumeric: a number, a boolean, Empty (which counts as 0), or a text that converts as a whole
// to a number (" 12 ", "1e9", "&H10", "-3.5", digits with the locale's separators). "GET", "" and
// "12abc" are not numeric.
bool IsNumeric(const Variant& value);

// The value as text: "" for Empty, numbers as CStr writes them, "True"/"False".
std::string CStr(const Variant& value);

// The value as a number: 0 for Empty, -1/0 for True/False, a text converted as a whole
// (numberFromText); error 13 (type mismatch) for a text that is not a number.
double CDbl(const Variant& value);

// As CDbl, then rounded halves to even into 16 or 32 bits; error 6 on overflow.
int16_t CInt(const Variant& value);
int32_t CLng(const Variant& value);

}  // namespace vb
