// The report dialog's driver: the call tree it builds from the trace snapshot, the header and the
// error list, what it offers inside and outside the development environment, the modal showing
// and what it hands back and puts back afterwards.

#include <gtest/gtest.h>

#include <QLineEdit>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "interceptor/bulwark_state.h"
#include "interceptor/frmbulwark.h"
#include "interceptor/sysinfo.h"
#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/ui/twips.h"
#include "tests/interceptor/client_fixture.h"

namespace {

using bulwark::ClientState;
using bulwark::ErrorEntry;
using bulwark::False;
using bulwark::True;
using clienttest::ClientTest;

// Text the driver is expected to keep when the system information panel was never chosen; the
// first showing in TheSystemTextIsKeptAsTheDialogHeldIt compares against it.
constexpr const char* kNotCollected = "System information not available.\r\n";

// A trace-stack entry as the entry routine stores it: level, " : ", indentation, location.
std::string stackEntry(int level, const std::string& location)
{
    // Level 3 at "X" gives " 3 : \t\tX", so one tab for each level below the first. level must be
    // at least 1, because level - 1 is cast to size_t; fillTables only passes 1 upward.
    return " " + std::to_string(level) + " : " + std::string(static_cast<size_t>(level - 1), '\t') +
           location;
}

// One traced call: the location goes into the snapshot string, and codePointers goes into the
// parallel codePointers array at the same level.
struct Level {
    std::string location;      // module : procedure : arguments
    // Zero is the default, and no level with zero gets a Code row in the call-tree cases; level 1
    // with 4 gives " 2 : Code\tCode Pointer = 4".
    int16_t codePointers = 0;  // of the level, on the live trace stack
};

// The inputs one test hands to fillTables: the traced levels, the error as received, the remote
// chain behind it and the code pointer used when the received line is 0.
struct Tables {
    std::vector<Level> trace;
    // Goes to errors[0], the error that reached the local trap, with every hop of the chain joined
    // into its fields by " << ".
    ErrorEntry received;
    std::vector<ErrorEntry> chain;  // entries 1 .. hop count
    int16_t codePointerAtError = 0;
};

// Every entry gets the same category and help file, and helpContext is 1000000 plus the number (53
// gives 1000053), so the help check in DialogHeader can tell which entry's help was made current.
ErrorEntry entry(std::string source, std::string module, std::string procedure, int32_t line,
                 int32_t number, std::string description)
{
    ErrorEntry e;
    e.source = std::move(source);
    e.module = std::move(module);
    e.procedure = std::move(procedure);
    e.line = line;
    e.number = number;
    e.description = std::move(description);
    e.category = "File System (disk, directory or file) access error";
    e.helpFile = "VB.HLP";
    e.helpContext = 1000000 + number;
    return e;
}

// What the error routine leaves for the driver.
void fillTables(const Tables& t)
{
    // Everything is written into the shared client state the driver reads, so each test must call
    // this before showing the dialog.
    ClientState& c = bulwark::client();
    // assign resizes and blanks the whole snapshot and pointer arrays, so levels left by an
    // earlier test cannot show up as extra rows.
    c.traceSnapshot.assign(bulwark::kMaxLevel + 1, std::string());
    c.codePointers.assign(bulwark::kMaxLevel + 1, 0);
    // Slot 0 holds the level count with a leading space, " 3" for three levels; the levels take
    // slots 1 to n.
    c.traceSnapshot[0] = " " + std::to_string(t.trace.size());
    for (size_t k = 1; k <= t.trace.size(); ++k) {
        c.traceSnapshot[k] = stackEntry(static_cast<int>(k), t.trace[k - 1].location);
        c.codePointers[k] = t.trace[k - 1].codePointers;
    }
    // Only errors[0 .. chain size] are written; hopCount below tells how many chain slots the
    // driver reads.
    c.errors[0] = t.received;
    for (size_t j = 0; j < t.chain.size(); ++j) c.errors[j + 1] = t.chain[j];
    c.hopCount = static_cast<int16_t>(t.chain.size());
    c.codePointerAtError = t.codePointerAtError;
}

// "File not found" raised in a routine without a trap and reported by its caller's.
Tables trapAboveTheError()
{
    Tables t;
    t.trace = {{"bulwshow : Sub Command4_Click : ()"},
               {"BULWSHOW : Sub RemoteProc : ()"},
               {"BULWSHOW : Function IsRemote : ()"}};
    t.received = entry("bulwshow32 (local)", "BULWSHOW", "Sub RemoteProc << Function IsRemote", 20,
                       53, "File not found");
    return t;
}

// A chain of two links, reported with tracing off.
Tables twoLinksWithoutTrace()
{
    // No trace at all, and two hops. The received fields join the local part with both remote
    // entries, and each chain entry holds its own part and the parts further down.
    Tables t;
    t.received = entry("bulwshow32 (local) << BizSrvr (remote) << DataSrv (remote)",
                       "bulwshow <<  << clsServer << DBMOD", "Sub Command6_Click <<  << test << Sub Open",
                       0, 440, "Remote Automation error");
    t.chain = {entry("BizSrvr (remote) << DataSrv (remote)", "clsServer << DBMOD",
                     "test << Sub Open", 60, 91, "Object variable not set"),
               entry("DataSrv (remote)", "DBMOD", "Sub Open", 0, 3024, "Couldn't find file")};
    return t;
}

// ---- call-tree rows -----------------------------------------------------------------------------

struct CallTreeCase {
    // Used both as the generated test name, through the lambda given to INSTANTIATE_TEST_SUITE_P,
    // and by operator<< below.
    const char* name;
    Tables tables;
    // The exact strings expected from callTreeRows, tabs included.
    std::vector<std::string> rows;
};

// Without this, gtest prints a failing parameter as raw bytes; with it, the case name is printed.
std::ostream& operator<<(std::ostream& out, const CallTreeCase& c) { return out << c.name; }

std::vector<CallTreeCase> callTreeCases()
{
    std::vector<CallTreeCase> cases;

    Tables own;
    own.trace = {{"bulwshow : Sub Command1_Click : ()"},
                 {"bulwshow : Sub Initialize : (Title$=bulwshow32)"},
                 {"bulwshow : Function GetFirstFile : (Drive$=4:)"}};
    own.received = entry("bulwshow32 (local)", "bulwshow", "Function GetFirstFile", 530, 68,
                         "Device unavailable");
    cases.push_back({"ThreeLevelsTheInnermostTrapsItsOwnError", own,
                     {" 1 : Call\tbulwshow : Sub Command1_Click : ()",
                      " 2 : Call\t\tbulwshow : Sub Initialize : (Title$=bulwshow32)",
                      " 3 : Call\t\t\tbulwshow : Function GetFirstFile : (Drive$=4:)",
                      " 4 : Trap\t\t\tRuntime error 68, Device unavailable on line 530"}});

    // The trap sits in level 2, so its Trap row comes straight after level 2 at two tabs. Level 3
    // is still listed after it, and an Error row without a line closes the tree at level 3's
    // indent.
    cases.push_back({"TheCallerTrapsAnErrorOneLevelDown", trapAboveTheError(),
                     {" 1 : Call\tbulwshow : Sub Command4_Click : ()",
                      " 2 : Call\t\tBULWSHOW : Sub RemoteProc : ()",
                      " 3 : Trap\t\tRuntime error 53, File not found on line 20",
                      " 4 : Call\t\t\tBULWSHOW : Function IsRemote : ()",
                      " 5 : Error\t\t\tRuntime error 53, File not found"}});

    Tables pointers;
    pointers.trace = {{"bulwshow : Sub Command5_Click : ()", 4}};
    pointers.received = entry("bulwshow32 (local)", "bulwshow", "Sub Command5_Click", 0, 6, "Overflow");
    cases.push_back({"ACodePointerRowFollowsItsCallRowAndLineZeroIsNotNamed", pointers,
                     {" 1 : Call\tbulwshow : Sub Command5_Click : ()",
                      " 2 : Code\tCode Pointer = 4",
                      " 3 : Trap\tRuntime error 6, Overflow"}});

    Tables untraced;
    // Here the trapping procedure named in received is not on the trace, and the expected rows
    // have no Trap row. The Error row falls back to the indent of the last level, two tabs, after
    // that level's Code row.
    untraced.trace = {{"bulwshow : Sub Command3_Click : ()"}, {"BULWSHOW : Sub SizeForm : (FormWidth%=-10)", 1}};
    untraced.received = entry("bulwshow32 (local)", "OTHER << BULWSHOW", "Sub Elsewhere << Sub SizeForm",
                              30, 380, "Invalid property value");
    cases.push_back({"WithoutATrapRowTheErrorRowTakesTheLastLevelsIndent", untraced,
                     {" 1 : Call\tbulwshow : Sub Command3_Click : ()",
                      " 2 : Call\t\tBULWSHOW : Sub SizeForm : (FormWidth%=-10)",
                      " 3 : Code\t\tCode Pointer = 1",
                      " 4 : Error\t\tRuntime error 380, Invalid property value"}});

    // Each Call row reads "source : module : procedure", taken from the first " << " part of that
    // chain entry. Indent starts with no extra tab and grows by one per hop; only the first hop's
    // Error row names its line (60).
    cases.push_back({"AnEmptyTraceListsOnlyTheRemoteEntriesFromIndentZero", twoLinksWithoutTrace(),
                     {" 1 : Call\tBizSrvr (remote) : clsServer : test",
                      " 2 : Error\tRuntime error 91, Object variable not set on line 60",
                      " 3 : Call\t\tDataSrv (remote) : DBMOD : Sub Open",
                      " 4 : Error\t\tRuntime error 3024, Couldn't find file"}});

    Tables nothing;
    nothing.received = entry("bulwshow32 (local)", "bulwshow << ", "Sub Command5_Click << ", 440, 6,
                             "Overflow");
    // No trace and no chain, so no rows; AnEmptyCallTreeHasNoRowChosen relies on the same kind of
    // input.
    cases.push_back({"AnEmptyTraceWithoutAChainHasNoRows", nothing, {}});
    return cases;
}

class CallTree : public ClientTest, public testing::WithParamInterface<CallTreeCase> {};

TEST_P(CallTree, RowsFollowTheTraceTheTrapAndTheChain)
{
    // Each case refills the shared tables, so cases do not depend on their order.
    fillTables(GetParam().tables);
    EXPECT_EQ(bulwark::callTreeRows(), GetParam().rows);
}

// Case names are used as test-name suffixes, so they must stay letters and digits only.
INSTANTIATE_TEST_SUITE_P(Dialog, CallTree, testing::ValuesIn(callTreeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the showing ----------------------------------------------------------------------------------

class DialogDriver : public ClientTest {
protected:
    // Shows the dialog; whileUp looks at it, then the button ends the showing.
    int16_t show(const std::function<void(frmBULWARK&)>& whileUp,
                 ui::CommandButton* frmBULWARK::*button = &frmBULWARK::qvCtrlContinue)
    {
        // The callback runs once the next modal form is up. It assumes that form is the report
        // dialog, reads it through whileUp, then clicks the button that ends the modal loop.
        ui::onNextModal([whileUp, button](ui::Form& form) {
            auto& dialog = static_cast<frmBULWARK&>(form);
            // whileUp may be empty; tests that only care about what is kept afterwards pass
            // nullptr.
            if (whileUp) whileUp(dialog);
            (dialog.*button)->click();
        });
        // Returns the action code the driver hands back; DialogChoice checks it per button.
        return bulwark::pfShowDialog();
    }

    // Copies the rows in list order, so they can be compared with callTreeRows after the dialog is
    // gone.
    static std::vector<std::string> rowsOf(const ui::ListBox& list)
    {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < list.ListCount(); ++i) rows.push_back(list.List(i));
        return rows;
    }
};

TEST_F(DialogDriver, FillsTheCallTreeAndChoosesItsFirstErrorRow)
{
    fillTables(trapAboveTheError());
    std::vector<std::string> rows;
    // -2 is neither a row index nor the -1 of "none chosen", so the check fails if the callback
    // never ran.
    int32_t chosen = -2;
    show([&](frmBULWARK& dialog) {
        rows = rowsOf(*dialog.qvCtrlCalls);
        chosen = dialog.qvCtrlCalls->ListIndex();
    });
    EXPECT_EQ(rows, bulwark::callTreeRows());
    // Index 2 is " 3 : Trap\t\tRuntime error 53, ...", the first row about the error; rows 0 and 1
    // are calls.
    EXPECT_EQ(chosen, 2) << "the trap row is the first that tells of the error";
}

TEST_F(DialogDriver, AnEmptyCallTreeHasNoRowChosen)
{
    Tables t;
    // No trace and no chain, so the call tree is empty and ListIndex must report -1.
    t.received = entry("bulwshow32 (local)", "bulwshow << ", "Sub A << ", 10, 6, "Overflow");
    fillTables(t);
    int32_t chosen = -2;
    show([&](frmBULWARK& dialog) { chosen = dialog.qvCtrlCalls->ListIndex(); });
    EXPECT_EQ(chosen, -1);
}

struct HeaderCase {
    const char* name;
    Tables tables;
    std::string header;
    // Listed with the highest number first, so the origin entry, Error 1, is the last row.
    std::vector<std::string> errorList;
    // The details shown: those of the last entry of the list.
    std::string number;
    std::string module;
};

std::ostream& operator<<(std::ostream& out, const HeaderCase& c) { return out << c.name; }

std::vector<HeaderCase> headerCases()
{
    // One hop: received is error 2 and the component's error 91 is error 1, the one whose details
    // are shown.
    Tables oneLink;
    oneLink.received = entry("bulwshow32 (local) << BizSrvr (remote)", "bulwshow << clsServer",
                             "Sub Command6_Click << test", 0, 440, "Remote Automation error");
    oneLink.chain = {entry("BizSrvr (remote)", "clsServer", "test", 60, 91, "Object variable not set")};
    // The header quotes the origin's description in lower case. It names the program when there
    // are no hops or one hop, and says "a component used by" it when there are two hops. The count
    // is hops plus one. Number and module carry a leading space.
    return {
        {"ALocalError", trapAboveTheError(),
         "An unexpected 'file not found' error occured in bulwshow32.\r\n1 error(s) are logged.",
         {"Error 1 - File not found"},
         " 53",
         " BULWSHOW"},
        {"AChainOfOneLinkNamesTheReceivedError", oneLink,
         "An unexpected 'remote automation error' error occured in bulwshow32.\r\n"
         "2 error(s) are logged.",
         {"Error 2 - Remote Automation error", "Error 1 - Object variable not set"},
         " 91",
         " clsServer"},
        {"AChainOfTwoLinksNamesTheOriginAndTheComponent", twoLinksWithoutTrace(),
         "An unexpected 'couldn't find file' error occured in a component used by bulwshow32.\r\n"
         "3 error(s) are logged.",
         {"Error 3 - Remote Automation error", "Error 2 - Object variable not set",
          "Error 1 - Couldn't find file"},
         " 3024",
         " DBMOD"},
    };
}

class DialogHeader : public DialogDriver, public testing::WithParamInterface<HeaderCase> {};

TEST_P(DialogHeader, NamesTheErrorCountsTheChainAndShowsItsLastEntry)
{
    const HeaderCase& c = GetParam();
    fillTables(c.tables);
    std::string header;
    std::vector<std::string> list;
    int32_t chosen = -2;
    std::string number;
    std::string module;
    std::string userText;
    // Everything is read while the dialog is still up, because clicking the button ends the
    // showing.
    show([&](frmBULWARK& dialog) {
        header = dialog.lblErrCnt->Caption();
        for (int32_t i = 0; i < dialog.errText->ListCount(); ++i) list.push_back(dialog.errText->List(i));
        chosen = dialog.errText->ListIndex();
        number = dialog.ErrNo->Caption();
        module = dialog.ErrModule->Caption();
        userText = dialog.Text1->Text();
    });
    EXPECT_EQ(header, c.header);
    EXPECT_EQ(list, c.errorList);
    // The last row, the origin entry, is the one chosen when the dialog opens.
    EXPECT_EQ(chosen, static_cast<int32_t>(c.errorList.size()) - 1);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(module, c.module);
    EXPECT_EQ(userText, "Type in what you where doing here.");
    // The origin is the last chain entry, or the received error itself when there is no chain.
    const ErrorEntry& last = c.tables.chain.empty() ? c.tables.received : c.tables.chain.back();
    EXPECT_EQ(vb::Err().HelpFile, last.helpFile);
    EXPECT_EQ(vb::Err().HelpContext, last.helpContext) << "the entry shown makes its help current";
}

INSTANTIATE_TEST_SUITE_P(Dialog, DialogHeader, testing::ValuesIn(headerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogDriver, ALineOfZeroShowsTheCodePointerAtTheError)
{
    Tables t = trapAboveTheError();
    t.received.line = 0;
    t.codePointerAtError = 7;
    fillTables(t);
    std::string line;
    show([&](frmBULWARK& dialog) { line = dialog.ErrLine->Caption(); });
    EXPECT_EQ(line, " line numbers not used - Code Pointer = 7");
}

// A description far wider than the box: the box shows the entry from its start, so that the
// "Error n - " that tells which error it is stays in view, whichever entry is chosen.
TEST_F(DialogDriver, ALongDescriptionIsShownFromItsStart)
{
    // The description is 60 copies of a 30-character phrase, 1800 characters, far wider than the
    // box.
    Tables t = twoLinksWithoutTrace();
    std::string wide;
    for (int word = 0; word < 60; ++word) wide += "unexpectedly long description ";
    t.received.description = wide;
    // Chain entry 2 is the origin, shown first as "Error 1 - ...", while the received error
    // becomes "Error 3 - ...", which is row 0.
    t.chain.back().description = "Couldn't find " + wide;
    fillTables(t);
    struct Seen {
        std::string text;
        int cursor = -1;
        int cursorLeft = -1;
    };
    const auto look = [](frmBULWARK& dialog) {
        QLineEdit* box = dialog.errText->lineEdit();
        // Painting is what scrolls a line box to its cursor; render it as the screen would.
        dialog.errText->grab();
        // The cursor rectangle is in the box's own coordinates. A left edge under 10 pixels means
        // the text is not scrolled horizontally, so its start is visible.
        const QRect cursor = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        return Seen{box->text().toStdString(), box->cursorPosition(), cursor.left()};
    };
    Seen first;
    Seen chosenAgain;
    show([&](frmBULWARK& dialog) {
        first = look(dialog);
        // Choosing another entry must put the cursor back to the start as well; only the first
        // showing's placement is not enough.
        dialog.errText->setListIndex(0);
        chosenAgain = look(dialog);
    });
    EXPECT_EQ(first.text.rfind("Error 1 - Couldn't find unexpectedly long", 0), 0u) << first.text;
    EXPECT_EQ(first.cursor, 0);
    EXPECT_LT(first.cursorLeft, 10) << "the start of the text is scrolled out of view";
    EXPECT_EQ(chosenAgain.text.rfind("Error 3 - unexpectedly long", 0), 0u) << chosenAgain.text;
    EXPECT_EQ(chosenAgain.cursor, 0);
    EXPECT_LT(chosenAgain.cursorLeft, 10) << "the start of the text is scrolled out of view";
}

// ---- what is offered --------------------------------------------------------------------------------

struct OfferCase {
    const char* name;
    // Copied into inDevelopmentEnvironment before the showing.
    int16_t inside;
    int16_t forceSystemInfo;
    bool knowledgeBase;
    // Expected in this order; panel index i is also the index into Picture1 used for the front
    // check.
    std::vector<std::string> panels;  // entries of Combo1
    int32_t panelChosen;
    bool breakTo, help, check;
    // In twips; compared after conversion to pixels.
    double continueLeft;
    std::string helpFileWhileUp;
};

std::ostream& operator<<(std::ostream& out, const OfferCase& c) { return out << c.name; }

const std::vector<std::string> kAllPanels{
    "To help resolve the problem, please enter what you were doing.",
    "View detailed information about the error source", "View error context and procedure trace",
    "View local system information"};
// Outside the development environment, without forcing system information, only the panel for the
// user's own text is offered.
const std::vector<std::string> kUserTextOnly{kAllPanels[0]};

class DialogOffers : public DialogDriver, public testing::WithParamInterface<OfferCase> {};

TEST_P(DialogOffers, PanelsAndButtonsFitWhereTheProgramRuns)
{
    const OfferCase& c = GetParam();
    fillTables(trapAboveTheError());
    state().inDevelopmentEnvironment = c.inside;
    state().forceSystemInfo = c.forceSystemInfo;
    // The knowledge-base file decides only the check button: both inside cases offer the same
    // panels but differ in cmdWWW.
    if (c.knowledgeBase) windows.write("allmskb.txt", "Q105532 PRB: File Not Found\r\n");
    // The program's own help file is set first, so the test can see it swapped while the dialog is
    // up and restored afterwards.
    vb::App().HelpFile = "bulwshow.hlp";

    std::vector<std::string> panels;
    int32_t chosen = -2;
    bool inFront = false;
    bool breakTo = false, help = false, check = false, continueShown = false, print = false;
    std::string helpCaption;
    double continueLeft = 0;
    std::string helpFile;
    QPoint at;
    show([&](frmBULWARK& dialog) {
        for (int32_t i = 0; i < dialog.Combo1->ListCount(); ++i) panels.push_back(dialog.Combo1->List(i));
        chosen = dialog.Combo1->ListIndex();
        // The chosen panel is the one seen where the panels lie on top of each other.
        QWidget* seen = dialog.client()->childAt(ui::pixelsX(105 + 3000), ui::pixelsY(1110 + 1000));
        // A hit on a child of the panel counts too; chosen is checked first so a -1 is never used
        // as an index.
        inFront = seen != nullptr && chosen >= 0 &&
                  (seen == dialog.Picture1[static_cast<size_t>(chosen)] ||
                   dialog.Picture1[static_cast<size_t>(chosen)]->isAncestorOf(seen));
        breakTo = dialog.qvCtrlMore->Visible();
        help = dialog.qvHelp->Visible();
        helpCaption = dialog.qvHelp->Caption();
        check = dialog.cmdWWW->Visible();
        continueShown = dialog.qvCtrlContinue->Visible();
        print = dialog.bwPrint->Visible();
        continueLeft = dialog.qvCtrlContinue->x();
        helpFile = vb::App().HelpFile;
        at = dialog.pos();
    });
    EXPECT_EQ(panels, c.panels);
    EXPECT_EQ(chosen, c.panelChosen);
    EXPECT_TRUE(inFront) << "panel " << chosen << " is in front";
    EXPECT_EQ(breakTo, c.breakTo);
    EXPECT_EQ(help, c.help);
    if (c.help) {
        EXPECT_EQ(helpCaption, "Help");
    }
    EXPECT_EQ(check, c.check);
    EXPECT_TRUE(continueShown);
    EXPECT_TRUE(print);
    // Inside, Continue stays at 105 twips. Outside it moves to 6105 - 2400 - 10 = 3695 twips, as
    // the other buttons are hidden.
    EXPECT_EQ(continueLeft, ui::pixelsX(c.continueLeft));
    EXPECT_EQ(helpFile, c.helpFileWhileUp);
    // Centred on the 1024 x 768 screen (15 twips to the pixel), the odd twip dropped.
    EXPECT_EQ(at, QPoint(ui::pixelsX((15360 - 7395) / 2), ui::pixelsY((11520 - 3825) / 2)));
    EXPECT_EQ(vb::App().HelpFile, "bulwshow.hlp") << "the program's help file is put back";
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, DialogOffers,
    testing::Values(
        OfferCase{"InsideWithTheKnowledgeBase", True, False, true, kAllPanels, 1, true, true, true,
                  105, "bulwark.hlp"},
        OfferCase{"InsideWithoutTheKnowledgeBase", True, False, false, kAllPanels, 1, true, true,
                  false, 105, "bulwark.hlp"},
        OfferCase{"OutsideTheUsersTextOnly", False, False, true, kUserTextOnly, 0, false, false,
                  false, 6105 - 2400 - 10, "bulwshow.hlp"},
        OfferCase{"OutsideWithSystemInformationForced", False, True, true, kAllPanels, 0, false,
                  false, false, 6105 - 2400 - 10, "bulwshow.hlp"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the choice and what is kept ---------------------------------------------------------------------

struct ChoiceCase {
    const char* name;
    // Pointer to the dialog member holding the button that show clicks.
    ui::CommandButton* frmBULWARK::*button;
    int16_t choice;
};

std::ostream& operator<<(std::ostream& out, const ChoiceCase& c) { return out << c.name; }

class DialogChoice : public DialogDriver, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(DialogChoice, TheButtonPressedIsTheActionCodeAndTheDialogGoes)
{
    fillTables(trapAboveTheError());
    state().inDevelopmentEnvironment = True;
    // The expected code differs from 3, so a driver that returned the stale value would fail.
    state().dialogChoice = 3;  // left from somewhere else: never handed back
    int16_t upWhileShown = False;
    const int16_t choice = show([&](frmBULWARK&) { upWhileShown = state().dialogUp; },
                                GetParam().button);
    EXPECT_EQ(choice, GetParam().choice);
    EXPECT_EQ(upWhileShown, True) << "the dialog is up once it is active";
    // dialogUp must be cleared again once the showing ends.
    EXPECT_EQ(state().dialogUp, False);
    EXPECT_FALSE(reportDialog().isLoaded()) << "the dialog lives for one showing";
}

// Continue hands back 0 and Break hands back 5.
INSTANTIATE_TEST_SUITE_P(Dialog, DialogChoice,
                         testing::Values(ChoiceCase{"Continue", &frmBULWARK::qvCtrlContinue, 0},
                                         ChoiceCase{"BreakTo", &frmBULWARK::qvCtrlMore, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The system text as the dialog collects it inside the development environment, where the help
// file is the client's while the dialog is up.
std::string systemTextWhileUp()
{
    // The program's help file is saved and restored, so later checks of App().HelpFile still see
    // the program's own file.
    const std::string helpFile = vb::App().HelpFile;
    vb::App().HelpFile = "bulwark.hlp";
    std::string text = bulwark::systemText(True);
    vb::App().HelpFile = helpFile;
    return text;
}

TEST_F(DialogDriver, TheSystemTextIsKeptAsTheDialogHeldIt)
{
    fillTables(trapAboveTheError());
    state().inDevelopmentEnvironment = True;

    // Panel 3 is never chosen here, so no system information is collected.
    show(nullptr);
    EXPECT_EQ(state().keptSystemText, kNotCollected) << "never collected";

    // Choosing panel 3, "View local system information", collects the text while the dialog is up.
    show([](frmBULWARK& dialog) { dialog.Combo1->setListIndex(3); });
    EXPECT_EQ(state().keptSystemText, systemTextWhileUp());

    // Cleared so the next check cannot pass on the text left by the previous showing.
    state().keptSystemText.clear();
    // With displayMode 1 the text is expected without any panel being chosen, collected when the
    // dialog becomes active.
    state().displayMode = 1;
    show(nullptr);
    EXPECT_EQ(state().keptSystemText, systemTextWhileUp()) << "collected at activation";
}

TEST_F(DialogDriver, ContinueKeepsTheUsersTextAndBreakToLeavesIt)
{
    fillTables(trapAboveTheError());
    state().inDevelopmentEnvironment = True;
    // Continue copies the box's text into keptUserText.
    show([](frmBULWARK& dialog) { dialog.Text1->setText("clicked File not found"); });
    EXPECT_EQ(state().keptUserText, "clicked File not found");
    // Break ends the showing without touching keptUserText, so the earlier text survives.
    show([](frmBULWARK& dialog) { dialog.Text1->setText("another text"); }, &frmBULWARK::qvCtrlMore);
    EXPECT_EQ(state().keptUserText, "clicked File not found");
}

// A dialog that is up already cannot be shown modally: the showing fails, and the program's help
// file and the dialog are put right all the same.
TEST_F(DialogDriver, AFailedShowingPutsTheHelpFileBackAndUnloadsTheDialog)
{
    fillTables(trapAboveTheError());
    state().inDevelopmentEnvironment = True;
    vb::App().HelpFile = "bulwshow.hlp";
    // Showing the dialog modelessly first leaves it up, so the modal showing below cannot start
    // and no onNextModal callback is needed.
    reportDialog()->Show(0);

    try {
        bulwark::pfShowDialog();
        // ADD_FAILURE does not stop the test, so the checks after the try still run.
        ADD_FAILURE() << "the showing went through";
    } catch (const vb::RuntimeError& error) {
        // Error 400 is the runtime error thrown for showing an already shown form modally.
        EXPECT_EQ(error.number(), 400);
    }
    EXPECT_EQ(vb::App().HelpFile, "bulwshow.hlp");
    EXPECT_FALSE(reportDialog().isLoaded());
    // The failed showing must leave choice 0, the Continue code.
    EXPECT_EQ(state().dialogChoice, 0);
}

}  // namespace
