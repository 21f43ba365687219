#include "platform/runtime/trap.h"

#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <utility>

#include "platform/runtime/app.h"

namespace vb {

namespace {

// A statement's failure: the run-time error a trap sees, and the exception as it was thrown, so
// that an untrapped one leaves the procedure unchanged.
struct Failure {
    RuntimeError error;
    std::exception_ptr thrown;
};

template <typename Statement>
std::optional<Failure> attempt(const Statement& statement)
{
    try {
        statement();
        return std::nullopt;
    } catch (...) {
        std::exception_ptr thrown = std::current_exception();
        std::optional<RuntimeError> error = runtimeErrorOf(thrown);
        if (!error) throw;
        return Failure{std::move(*error), std::move(thrown)};
    }
}

void writeToStandardError(const RuntimeError& error)
{
    const std::string text = unhandledErrorText(error) + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

UnhandledErrorBox& unhandledErrorBox()
{
    static UnhandledErrorBox box;
    return box;
}

// A box when the user interface can show one, standard error otherwise.
void boxOrStandardError(const RuntimeError& error)
{
    const UnhandledErrorBox box = unhandledErrorBox();
    if (box && box(error)) return;
    writeToStandardError(error);
}

UnhandledErrorReport& unhandledErrorReport()
{
    static UnhandledErrorReport report = boxOrStandardError;
    return report;
}

}  // namespace

std::optional<RuntimeError> runtimeErrorOf(const std::exception_ptr& thrown)
{
    if (!thrown) return std::nullopt;
    try {
        std::rethrow_exception(thrown);
    } catch (const RuntimeError& error) {
        return error;
    } catch (const std::bad_alloc&) {
        return standardError(7);
    } catch (const std::exception&) {
        return standardError(51);
    } catch (...) {
        return std::nullopt;
    }
}

TrapRunner::TrapRunner(Handler handler)
{
    onErrorGoTo(std::move(handler));
}

void TrapRunner::onErrorGoTo(Handler handler)
{
    Err().Clear();
    m_handler = std::move(handler);
    m_kept = nullptr;
    m_mode = m_handler ? Mode::Handler : Mode::Unarmed;
}

void TrapRunner::onErrorResumeNext()
{
    Err().Clear();
    m_handler = nullptr;
    m_kept = nullptr;
    m_mode = Mode::IgnoreErrors;
}

void TrapRunner::onErrorGoTo0()
{
    Err().Clear();
    m_handler = nullptr;
    m_kept = nullptr;
    m_mode = Mode::Unarmed;
}

void TrapRunner::run(std::span<const Statement> body)
{
    std::size_t next = 0;
    while (next < body.size()) {
        const Statement& statement = body[next];
        if (statement.line != 0) m_lastLine = statement.line;
        if (!statement.run) {
            ++next;
            continue;
        }

        std::optional<Failure> failure = attempt(statement.run);
        if (!failure) {
            ++next;
            continue;
        }

        // The mode is read after the failure: the failing statement may have changed it itself.
        if (m_mode == Mode::Unarmed) std::rethrow_exception(failure->thrown);
        Err().take(failure->error);
        SetErl(m_lastLine);
        if (m_mode == Mode::IgnoreErrors) {
            ++next;
            continue;
        }

        // The handler runs outside any trap of this procedure: an error it raises leaves. An
        // owned one runs from a copy, since it may re-arm or disarm this very trap while it runs;
        // a kept one lives on in its procedure whatever the trap does.
        Resume decision;
        if (m_kept) {
            const KeptHandler kept = m_kept;
            decision = kept();
        } else {
            const Handler handler = m_handler;
            decision = handler();
        }
        Err().Clear();
        switch (decision) {
        case Resume::Retry:
            break;
        case Resume::Next:
            ++next;
            break;
        case Resume::ExitPart:
            return;
        }
    }
}

UnhandledErrorReport setUnhandledErrorReport(UnhandledErrorReport report)
{
    if (!report) report = boxOrStandardError;
    return std::exchange(unhandledErrorReport(), std::move(report));
}

UnhandledErrorBox setUnhandledErrorBox(UnhandledErrorBox box)
{
    return std::exchange(unhandledErrorBox(), std::move(box));
}

std::string unhandledErrorText(const RuntimeError& error)
{
    std::string number = std::to_string(error.number());
    if (error.number() < 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " (%08x)", static_cast<uint32_t>(error.number()));
        number += hex;
    }
    return "Run-time error '" + number + "':\n\n" + error.description();
}

void runEventHandler(const std::function<void()>& handler)
{
    std::optional<Failure> failure = attempt(handler);
    if (!failure) return;
    Err().take(failure->error);
    // The report is a courtesy before the end; whatever it does, an unhandled error is fatal.
    const UnhandledErrorReport report = unhandledErrorReport();
    if (attempt([&] { report(failure->error); })) writeToStandardError(failure->error);
    endProgram(1);
}

}  // namespace vb
