/*
 * Dispatches on the alternative a Variant holds through std::visit with a set of lambdas. kind()
 * names the alternative, while CStr and CDbl convert it. CInt and CLng go through CDbl, so they
 * share its rules for Empty, Boolean and text. Text that numberFromText cannot parse raises
 * run-time error 13 in CDbl.
 */
#include "platform/runtime/variant.h"

#include "platform/runtime/convert.h"
#include "platform/runtime/err.h"

namespace vb {

namespace {

constexpr int32_t kTypeMismatch = 13;

// Inherits every lambda's call operator so std::visit picks the one matching the held type; the
// deduction guide below lets Overloaded{...} be written without template arguments.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

VarKind Variant::kind() const
{
    return std::visit(Overloaded{
                          [](std::monostate) { return VarKind::Empty; },
                          [](int16_t) { return VarKind::Integer; },
                          [](int32_t) { return VarKind::Long; },
                          [](double) { return VarKind::Double; },
                          [](bool) { return VarKind::Boolean; },
                          [](const std::string&) { return VarKind::String; },
                      },
                      m_value);
}

bool IsNumeric(const Variant& value)
{
    // Only text can fail to be numeric; Empty, Boolean and every number count as numeric, as CDbl
    // converts all of them.
    if (const std::string* text = value.text()) {
        return numberFromText(*text).has_value();
    }
    return true;
}

std::string CStr(const Variant& value)
{
    return std::visit(Overloaded{
                          [](std::monostate) { return std::string{}; },
                          [](int16_t n) { return CStr(n); },
                          [](int32_t n) { return CStr(n); },
                          [](double n) { return CStr(n); },
                          [](bool b) { return CStr(b); },
                          [](const std::string& s) { return s; },
                      },
                      value.m_value);
}

double CDbl(const Variant& value)
{
    return std::visit(Overloaded{
                          [](std::monostate) { return 0.0; },
                          [](int16_t n) { return static_cast<double>(n); },
                          [](int32_t n) { return static_cast<double>(n); },
                          [](double n) { return n; },
                          [](bool b) { return b ? -1.0 : 0.0; },
                          [](const std::string& s) {
                              const std::optional<double> number = numberFromText(s);
                              if (!number) {
                                  raiseError(kTypeMismatch);
                              }
                              return *number;
                          },
                      },
                      value.m_value);
}

// The value goes through CDbl first: "3" becomes 3.0 and then CInt(double) applies, while text
// that is no number raises 13 before any integer conversion.
int16_t CInt(const Variant& value) { return CInt(CDbl(value)); }

int32_t CLng(const Variant& value) { return CLng(CDbl(value)); }

}  // namespace vb
