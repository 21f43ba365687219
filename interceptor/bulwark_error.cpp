// The error routine. An instrumented procedure's trap hands it the error while it is current; the
// routine fills the error tables, writes the error line, lets the host's hook or the user decide
// how the procedure goes on, logs and mails the report, and clears the error.
//
// Once the tables are being filled, every step runs with its failure ignored: a report that
// lacks one part is worth more than no report, and the trap must get its action code whatever
// happens in here.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "interceptor/bulwark_state.h"
#include "interceptor/errcategory.h"
#include "interceptor/frmbulwark.h"
#include "interceptor/steps.h"
#include "interceptor/trace_entry.h"
#include "platform/errorchain/errorchain.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/err.h"
#include "platform/runtime/text.h"
#include "platform/ui/screen.h"

namespace bulwark {

namespace {

constexpr std::string_view kLocalTag = " (local)";
constexpr std::string_view kRemoteTag = " (remote)";
constexpr std::string_view kUnknown = "<unknown>";
// A remote chain reaches this program as an automation error.
constexpr int32_t kAutomationError = 440;
constexpr int kLastEntry = kErrorEntries - 1;
// The action codes the host's hook may choose without a dialog; -1 asks for no dialog either.
constexpr int16_t kFirstAction = 1;
constexpr int16_t kLastAction = 5;
constexpr int16_t kNoDialog = -1;

// The error as the trap handed it over, read before any step of the routine can disturb it.
struct ReceivedError {
    int32_t number = 0;
    int32_t line = 0;
    // The run time's own message for the number: what the report shows, whatever text the
    // raiser gave.
    std::string message;
    std::string source;
    std::string helpFile;
    int32_t helpContext = 0;
};

ReceivedError readCurrentError()
{
    const vb::ErrObject& err = vb::Err();
    ReceivedError received;
    received.number = err.Number;
    // Kept whole: a line number above 32767 is still the line that failed.
    received.line = vb::Erl();
    received.message = vb::ErrorText(err.Number);
    received.source = err.Source;
    received.helpFile = err.HelpFile;
    received.helpContext = err.HelpContext;
    return received;
}

// An entry of a per-level table; outside the table, the run time's "subscript out of range".
template <class T>
T& levelEntry(std::vector<T>& table, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= table.size()) vb::raiseError(9);
    return table[static_cast<size_t>(index)];
}

const traceentry::StoredText& levelEntry(const traceentry::LevelTexts& table, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= table.size()) vb::raiseError(9);
    return table[static_cast<size_t>(index)];
}

std::string categoryOf(int32_t number)
{
    return pfCategoryName(pfErrCategory(number));
}

// The help the run time gives an error number, learnt the way the run time tells it: by raising
// the number and reading what the raised error carries. No number has no help.
void learnHelp(ErrorEntry& entry, int32_t number)
{
    if (number == 0) {
        entry.helpFile.clear();
        entry.helpContext = 0;
        return;
    }
    try {
        vb::Err().Raise(number);
    } catch (const vb::RuntimeError& raised) {
        entry.helpFile = raised.helpFile();
        entry.helpContext = raised.helpContext();
    }
}

// The innermost traced procedure's stored text, from the current level down to level 1, without
// its level number and the blanks after it; empty when no level holds a text. Levels above the
// stack's tables hold none.
std::string innermostTraced(ClientState& c)
{
    std::string text;
    for (int k = std::min<int>(c.level, kMaxLevel); k >= 1; --k) {
        const traceentry::StoredText& stored = levelEntry(c.levelText, k);
        if (!stored.empty()) {
            text = stored.str();
            break;
        }
    }
    return traceentry::withoutLevel(text);
}

// The reporting text for entry 0: the traced text alone when the trap belongs to the innermost
// traced procedure, else the given text, " << " and the traced one.
std::string callerAndTraced(std::string_view given, const std::string& traced)
{
    if (vb::UCase(vb::Trim(traced)) == vb::UCase(vb::Trim(given))) return traced;
    return std::string(given) + std::string(errorchain::kJoint) + traced;
}

// One link of the chain into its entry: the fields the link carries, "<unknown>" for a module
// or procedure it lacks; category, description and help follow from the numbers.
void fillLink(ErrorEntry& entry, const errorchain::Link& link, int32_t received)
{
    if (link.source) entry.source = *link.source + std::string(kRemoteTag);
    entry.module = link.module.value_or(std::string(kUnknown));
    entry.procedure = link.procedure.value_or(std::string(kUnknown));
    entry.line = link.line;
    entry.number = link.number;
    ignoringErrors([&] { entry.category = categoryOf(received); });
    ignoringErrors([&] { entry.description = vb::ErrorText(entry.number); });
    ignoringErrors([&] { learnHelp(entry, entry.number); });
}

// The remote error chain in source(0). The first link, where the error was first handed on, lands
// in the entry of the hop count, the last, nearest to this program, in entry 1; entry 0 becomes
// this program's automation error, its sources, modules and procedures followed by all deeper
// ones. The tables hold ten links: links beyond them, the ones farthest from this program, are
// read past and dropped, so that the hop count never leads a reader outside the tables.
void readRemoteChain(ClientState& c, int32_t received)
{
    ErrorEntry& first = c.errors[0];
    ignoringErrors([&] {
        first.description = "Remote " + vb::ErrorText(kAutomationError);
        first.category = categoryOf(kAutomationError);
    });
    errorchain::Chain chain;
    ignoringErrors([&] { chain = errorchain::read(first.source, kLastEntry); });
    for (size_t i = chain.links.size(); i >= 1; --i)
        ignoringErrors([&] { fillLink(c.errors[i], chain.links[i - 1], received); });
    c.hopCount = std::clamp<int16_t>(chain.hopCount, 0, kLastEntry);

    ignoringErrors([&] { first.source = c.projectName + std::string(kLocalTag); });
    first.number = kAutomationError;
    ignoringErrors([&] { learnHelp(first, kAutomationError); });

    for (int a = c.hopCount - 1; a >= 0; --a) {
        ErrorEntry& entry = c.errors[static_cast<size_t>(a)];
        const ErrorEntry& deeper = c.errors[static_cast<size_t>(a + 1)];
        ignoringErrors([&] {
            entry.source += std::string(errorchain::kJoint) + deeper.source;
            entry.module += std::string(errorchain::kJoint) + deeper.module;
            entry.procedure += std::string(errorchain::kJoint) + deeper.procedure;
        });
    }
}

// The snapshot of the trace stack that the dialog, the log and the mail show: text 0 the level,
// then the stored text of every level up to it (no deeper than the stack's tables).
void takeSnapshot(ClientState& c)
{
    const int level = std::clamp<int>(c.level, 0, kMaxLevel);
    levelEntry(c.traceSnapshot, 0) = vb::Str(level);
    for (int k = 1; k <= level; ++k) levelEntry(c.traceSnapshot, k) = levelEntry(c.levelText, k).str();
}

std::string errorLine(const ClientState& c)
{
    const ErrorEntry& first = c.errors[0];
    return c.prefix + vb::UCase(vb::Trim(pfText(16))) + " " + vb::CStr(first.number) + " at " +
           first.module + " : " + first.procedure + " " + ": Line " + vb::CStr(first.line) +
           " : " + first.description + "\r\n";
}

// The report dialog, with the default pointer over it whatever the host had set; the error log
// follows it at once unless errors go to disk anyway.
int16_t askTheUser(const ClientState& c)
{
    int16_t choice = 0;
    int16_t pointer = 0;
    ignoringErrors([&] { pointer = ui::Screen().MousePointer(); });
    ignoringErrors([] { ui::Screen().setMousePointer(ui::vbDefault); });
    ignoringErrors([&] { choice = pfShowDialog(); });
    if (c.writeToDisk == False) ignoringErrors([] { pfLogError(); });
    ignoringErrors([&] { ui::Screen().setMousePointer(pointer); });
    return choice;
}

// How the failing procedure goes on: the host's hook first, then the user, unless the run is
// silent or the hook wants no dialog.
int16_t decide(const ClientState& c)
{
    int16_t hook = 0;
    ignoringErrors([&] { hook = bwUSERACTION(); });
    const bool hookDecided = hook >= kFirstAction && hook <= kLastAction;
    if (c.silentRun == False && hook != kNoDialog) return hookDecided ? hook : askTheUser(c);
    return hookDecided ? hook : int16_t{0};
}

void cleanUp(ClientState& c)
{
    ignoringErrors([] { reportDialog().reset(); });
    vb::Err().Clear();
    c.dialogUp = False;
}

}  // namespace

}  // namespace bulwark

using namespace bulwark;

int16_t bwERROR(std::string_view module, std::string_view procedure)
{
    const ReceivedError received = readCurrentError();
    if (bwDisabled != False) return 0;
    completeArguments();

    ClientState& c = client();
    ErrorEntry& first = c.errors[0];
    first.source = received.source;

    // A failure here, before the tables are being filled, is the client's own: it says so and
    // lets the procedure leave.
    std::string traced;
    const auto failed = failureOf([&] {
        waitWhileDialogUp();
        if (!c.started) bwSTART();
        // Tagged once the client has started: before the start the project name is not known yet,
        // and the host's own first error would pass for a component's.
        first.source += received.source == c.projectName ? kLocalTag : kRemoteTag;
        c.codePointerAtError =
            c.level > kMaxLevel ? int16_t{0} : levelEntry(c.codePointers, c.level);
        first.category = categoryOf(received.number) + pfText(16);
        traced = innermostTraced(c);
    });
    if (failed) {
        pfErr(static_cast<int16_t>(*failed), "bwERROR()");
        cleanUp(c);
        return 0;
    }

    traceentry::Place place;
    ignoringErrors([&] { place = traceentry::place(traced); });
    ignoringErrors([&] { first.module = callerAndTraced(module, place.module); });
    ignoringErrors([&] { first.procedure = callerAndTraced(procedure, place.procedure); });

    first.line = received.line;
    first.number = received.number;
    for (ErrorEntry& entry : c.errors) entry.description.clear();
    // The links of an earlier error go: a chain that names more hops than it carries leaves
    // entries unfilled, and no report may show another error's texts in them.
    std::fill(c.errors.begin() + 1, c.errors.end(), ErrorEntry{});
    c.hopCount = 0;

    if (first.source.find('!') == std::string::npos) {
        first.helpFile = received.helpFile;
        first.helpContext = received.helpContext;
        first.description = received.message;
    } else {
        readRemoteChain(c, received.number);
    }
    if (received.number < 0) {
        // Components number their errors from the object-error base; the report shows the
        // number within the component and says which message the run time has for it.
        ignoringErrors([&] {
            first.number = received.number - vb::vbObjectError;
            first.description = vb::ErrorText(first.number) + " : " + first.description;
        });
    }

    ignoringErrors([&] { pfWriteLine(errorLine(c)); });
    ignoringErrors([&] { takeSnapshot(c); });

    const int16_t action = decide(c);
    if (!c.address.empty()) ignoringErrors([] { pfMailReport(); });
    if (c.writeToDisk != False) ignoringErrors([] { pfLogError(); });
    cleanUp(c);
    return action;
}
