#pragma once
// Run-time errors as the original run time knows them: a number, a description, a source and
// help, thrown from the failing statement and caught by the trap of the procedure it belongs to.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace vb {

// Components number their errors from this base; the client turns such numbers back into the
// run time's range by adding its magnitude.
inline constexpr int32_t vbObjectError = -2147221504;

// An error in flight from a failing statement to the nearest armed trap.
class RuntimeError : public std::exception {
public:
    RuntimeError(int32_t number, std::string description, std::string source,
                 std::string helpFile = {}, int32_t helpContext = 0);

    int32_t number() const noexcept { return m_number; }
    const std::string& description() const noexcept { return m_description; }
    const std::string& source() const noexcept { return m_source; }
    const std::string& helpFile() const noexcept { return m_helpFile; }
    int32_t helpContext() const noexcept { return m_helpContext; }
    const char* what() const noexcept override { return m_description.c_str(); }

private:
    int32_t m_number;
    std::string m_description;
    std::string m_source;
    std::string m_helpFile;
    int32_t m_helpContext;
};

// The run time's standard message for a number (Error$): empty for 0, and "Application-defined or
// object-defined error" for a number the run time has no text of its own for.
std::string ErrorText(int32_t number);

// The help file and context the run time attaches to one of its own error numbers: "VB.HLP" at
// 1000000 + number for a number with a text of its own, at the topic of the generic message
// (1000095) for any other non-zero number, nothing for 0.
struct ErrorHelp {
    std::string file;
    int32_t context = 0;
};
ErrorHelp ErrorHelpFor(int32_t number);

// The run time's own error n with its standard parts (project name as source, standard message,
// help), ready to throw; what a failing built-in statement raises.
RuntimeError standardError(int32_t number);

// The name the program was built under; errors raised by its own code carry it as their source.
const std::string& ProjectName();
void SetProjectName(std::string name);

// The current error (Err): set when a trap catches an error, readable and writable by the code
// in the handler, cleared by Clear.
class ErrObject {
public:
    int32_t Number = 0;
    std::string Description;
    std::string Source;
    std::string HelpFile;
    int32_t HelpContext = 0;

    // Clears the current error and Erl, as Resume, Exit Sub and every On Error statement do.
    // Every trap arms itself with it, nearly always with nothing to clear, so that is asked first.
    void Clear()
    {
        if (Number != 0 || HelpContext != 0 || !Description.empty() || !Source.empty() ||
            !HelpFile.empty() || erlSet())
            clearAll();
    }
    // Raises an error; every part not given takes the run time's default: the project name as
    // source, the standard message as description, the run time's help file and context. Raising
    // number 0 raises 5, as the original does, so that a trap never sees "no error".
    [[noreturn]] void Raise(int32_t number, std::optional<std::string> source = {},
                            std::optional<std::string> description = {},
                            std::optional<std::string> helpFile = {},
                            std::optional<int32_t> helpContext = {});
    // Makes a caught error the current one.
    void take(const RuntimeError& error);
    // The current error as an exception, to pass it on unchanged.
    RuntimeError toError() const;

private:
    static bool erlSet();
    void clearAll();
};

namespace detail {
// Erl, read where it stands, as every trap does on entry.
extern int32_t g_erl;
}  // namespace detail

// The current error of the user-interface thread: made on first use, so that code run before
// main finds it too, and reached without a call, as every trap reaches it on entry.
inline ErrObject& Err()
{
    static ErrObject err;
    return err;
}

inline bool ErrObject::erlSet()
{
    return detail::g_erl != 0;
}

// The line number of the statement that failed last (Erl), 0 when it carried none; cleared with Err.
int32_t Erl();
void SetErl(int32_t line);

// Raises one of the run time's own errors, as a failing built-in statement does.
[[noreturn]] void raiseError(int32_t number);

}  // namespace vb
