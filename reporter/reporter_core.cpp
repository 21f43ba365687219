#include "reporter/reporter_core.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/desktop/viewer_search.h"
#include "platform/errorchain/errorchain.h"
#include "platform/kernel/mmtimer.h"
#include "platform/kernel/sysinfo.h"
#include "platform/mail/mail.h"
#include "platform/runtime/app.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/err.h"
#include "platform/runtime/format.h"
#include "platform/runtime/own_file.h"
#include "platform/runtime/private_folder.h"
#include "platform/ui/msgbox.h"
#include "reporter/reporter.h"

int16_t bwcWriteToDisk = 0;
std::string bwcLogFile;
std::string bwcAddress;
int16_t bwcAbort = 0;
int16_t bwcRemote = 0;

namespace reporter {

namespace {

constexpr std::string_view kAttachmentFile = "!error!.log";
constexpr std::string_view kShownName = "bwerror.log";

}  // namespace

TraceState& traceState()
{
    static TraceState state;
    return state;
}

void resetReporter()
{
    bwcWriteToDisk = 0;
    bwcLogFile.clear();
    bwcAddress.clear();
    bwcAbort = 0;
    bwcRemote = 0;
    traceState() = TraceState{};
}

Captured captureError()
{
    const vb::ErrObject& err = vb::Err();
    return {err.Number, vb::Erl(), err.Description, err.Source, err.HelpFile, err.HelpContext};
}

void ignoringFailures(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception&) {
        // The reporter reports nothing about its own failures; the next step still runs.
    }
}

void raiseAgain(const Captured& error, const std::string& source, const std::string& description)
{
    vb::Err().Clear();
    vb::Err().Raise(error.number, source, description, error.helpFile, error.helpContext);
}

// ---- Roads ----

void sendToViewer(win::Hwnd viewer, const std::string& line)
{
    (void)win::SendMessage(viewer, win::WM_SETTEXT, static_cast<int32_t>(line.size()), line);
}

void appendRecord(const std::string& path, std::string_view record)
{
    // The log's folder may be shared (the current folder): a link or another user's file there
    // must not take the record, and a pipe must not hold up the error routine.
    const vb::OwnFileResult log = vb::openOwnFile(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (!log.ok()) return;
    const int fd = log.fd.get();
    // One write per record, so that two writers never interleave inside a line; a short write
    // (a full disk) goes on with what is left.
    while (!record.empty()) {
        const ssize_t written = ::write(fd, record.data(), record.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            break;
        }
        record.remove_prefix(static_cast<size_t>(written));
    }
}

void logStep(std::string_view record)
{
    if (bwcLogFile.empty()) bwcLogFile = kDefaultLogFile;
    appendRecord(bwcLogFile, record);
}

void mailStep(std::string_view program, std::string_view note, std::string_view record)
{
    mail::Message message;
    message.subject = "Remote Error Report From " + std::string(program);
    message.note = note;
    message.recipient = bwcAddress;

    const vb::PrivateFolder folder;
    std::string attachment;
    if (!folder.empty()) {
        attachment = folder.file(kAttachmentFile);
        const int fd = ::open(attachment.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            appendRecord(attachment, record);
            message.attachmentPath = attachment;
            message.attachmentName = std::string(kShownName);
        }
    }
    // Without a private folder the note still goes, without its attachment: the fixed name must
    // not be written where another user could have planted it.
    ignoringFailures([&] { (void)mail::sendMail(message); });
    if (!attachment.empty()) {
        std::error_code ignored;
        std::filesystem::remove(attachment, ignored);
    }
}

int16_t askUnexpectedError(const std::string& prompt)
{
    int16_t reply = 0;
    ignoringFailures([&] { reply = ui::MsgBox(prompt, kBoxStyle, std::string(kBoxTitle)); });
    switch (reply) {
    case ui::vbAbort: return kAbort;
    case ui::vbRetry: return kRetry;
    case ui::vbIgnore: return kIgnore;
    default: return kNothing;
    }
}

// ---- Trace lines ----

std::string traceLine(std::string_view program, int32_t count, std::string_view time, bool exit,
                      int32_t depth, std::string_view module, std::string_view procedure,
                      std::string_view arguments)
{
    std::string line = "[";
    line += program;
    line += "] [";
    line += vb::Format(count, "00000");
    line += "] [";
    line += time;
    line += exit ? "] <-" : "] ->";
    // An exit without its entry (depth 0) stands at the left margin.
    if (depth > 1) line.append(static_cast<size_t>(depth - 1), '\t');
    line += module;
    line += " : ";
    line += procedure;
    line += " : ";
    line += arguments;
    line += "\r\n";
    return line;
}

void traceStep(bool exit, std::string_view module, std::string_view procedure,
               std::string_view arguments, const std::function<std::string()>& timeText)
{
    TraceState& state = traceState();
    if (state.viewer == 0) return;
    ignoringFailures([&] {
        // A count that cannot go on (after 2^31 - 1 lines) fails as the original's overflow did:
        // the line is skipped.
        if (state.lineCount == INT32_MAX) return;
        ++state.lineCount;
        if (!exit && state.depth < INT32_MAX) ++state.depth;
        sendToViewer(state.viewer, traceLine(vb::App().EXEName, state.lineCount, timeText(), exit,
                                             state.depth, module, procedure, arguments));
    });
    if (exit) state.depth = state.depth > 0 ? state.depth - 1 : 0;
}

bool findViewer()
{
    TraceState& state = traceState();
    const win::Hwnd found = win::findTraceViewer();
    if (found != 0) state.viewer = found;
    if (state.viewer <= 0) return false;
    win::SetErrorMode(kErrorMode);
    (void)win::timeBeginPeriod(1);
    return true;
}

}  // namespace reporter
