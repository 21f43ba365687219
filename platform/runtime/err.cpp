/*
 * Holds the run time's error state: the project name errors take as their default source, the Erl
 * line, and the Err object's fields. Raise fills in missing parts, copies the error into Err with
 * take, then throws it; toError turns the fields back into an exception, and clearAll resets them
 * together with Erl.
 */
#include "platform/runtime/err.h"

#include <utility>

namespace vb {

namespace {

struct RuntimeState {
    std::string projectName = "Project1";
};

RuntimeState& state()
{
    // A function-local static, built on first call, so callers before main still find the default.
    static RuntimeState s;
    return s;
}

}  // namespace

RuntimeError::RuntimeError(int32_t number, std::string description, std::string source,
                           std::string helpFile, int32_t helpContext)
    : m_number(number),
      m_description(std::move(description)),
      m_source(std::move(source)),
      m_helpFile(std::move(helpFile)),
      m_helpContext(helpContext)
{
}

const std::string& ProjectName() { return state().projectName; }
void SetProjectName(std::string name) { state().projectName = std::move(name); }

RuntimeError standardError(int32_t number)
{
    const ErrorHelp help = ErrorHelpFor(number);
    return RuntimeError(number, ErrorText(number), ProjectName(), help.file, help.context);
}

// constinit makes it zero before any dynamic initialization, so early readers see no line.
constinit int32_t detail::g_erl = 0;

void ErrObject::clearAll()
{
    detail::g_erl = 0;
    Number = 0;
    Description.clear();
    Source.clear();
    HelpFile.clear();
    HelpContext = 0;
}

void ErrObject::Raise(int32_t number, std::optional<std::string> source,
                      std::optional<std::string> description, std::optional<std::string> helpFile,
                      std::optional<int32_t> helpContext)
{
    if (number == 0) {
        // "Raise 0" is itself an invalid call; its own parts are dropped with it.
        const RuntimeError invalid = standardError(5);
        take(invalid);
        throw invalid;
    }
    const ErrorHelp help = ErrorHelpFor(number);
    // Each missing part falls back on its own: a given description still gets the project name as
    // source.
    RuntimeError error(number, description ? *description : ErrorText(number),
                       source ? *source : ProjectName(), helpFile ? *helpFile : help.file,
                       helpContext ? *helpContext : help.context);
    // Copied into Err before throwing, so the catching trap finds these parts already current.
    take(error);
    throw error;
}

void ErrObject::take(const RuntimeError& error)
{
    Number = error.number();
    Description = error.description();
    Source = error.source();
    HelpFile = error.helpFile();
    HelpContext = error.helpContext();
}

RuntimeError ErrObject::toError() const
{
    return RuntimeError(Number, Description, Source, HelpFile, HelpContext);
}

int32_t Erl() { return detail::g_erl; }
void SetErl(int32_t line) { detail::g_erl = line; }

void raiseError(int32_t number) { Err().Raise(number); }

}  // namespace vb
