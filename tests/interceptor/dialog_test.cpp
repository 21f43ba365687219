// The report dialog itself: its controls, what loading does, the panels, the error chain, the
// buttons (Continue, Break to, Help, Print, Check), F1, closing, the status texts and paints.

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "interceptor/bulwark_state.h"
#include "interceptor/frmbulwark.h"
#include "interceptor/sysinfo.h"
#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/runtime/files.h"
#include "platform/ui/fonts.h"
#include "platform/ui/twips.h"
#include "tests/interceptor/client_fixture.h"

namespace {

using bulwark::ErrorEntry;
using bulwark::False;
using bulwark::True;

// The control of that name (and index, in a control array).
ui::Control* controlNamed(frmBULWARK& dialog, const std::string& name, int16_t index = -1)
{
    // Matches on name and index together, so an element of a control array such as Picture1 is
    // found only with its index; the default -1 finds only controls that are not in an array. The
    // first match in Controls() wins.
    for (ui::Control* control : dialog.Controls()) {
        if (control->Name() == name && control->Index() == index) return control;
    }
    // Callers assert against this null before they touch the control, so a misspelt name fails the
    // test instead of crashing it.
    return nullptr;
}

// Sends a press and then a release straight to the widget with sendEvent, so both are handled
// before this returns and the test needs no event loop.
void press(QWidget* target, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
}

// The entry the fixture puts first in the error table. Its values come back in the tests below:
// the Print rows of panel 1, the help fallback VB.HLP with context 1000053, and " 53" shown when
// entry 0 is chosen again.
ErrorEntry fileNotFound()
{
    ErrorEntry e;
    e.source = "bulwshow32 (local)";
    e.module = "BULWSHOW";
    e.procedure = "Sub RemoteProc";
    e.line = 20;
    e.number = 53;
    e.description = "File not found";
    e.category = "File System (disk, directory or file) access error";
    e.helpFile = "VB.HLP";
    e.helpContext = 1000053;
    return e;
}

// Each test gets a dialog loaded for a file-not-found error, in the client world of ClientTest.
class ReportDialog : public clienttest::ClientTest {
protected:
    ReportDialog()
    {
        // The table and the code pointer are set before the dialog is made, so whatever loading
        // reads from them already sees this error.
        state().errors[0] = fileNotFound();
        // This 3 is the pointer named in the "line numbers not used - Code Pointer = 3" text of
        // the ErrorChoice case without line numbers.
        state().codePointerAtError = 3;
        dialog = &*reportDialog();
    }

    // The error chain's list with one entry per error of the tables, the first chosen.
    void listErrors(int16_t hopCount = 0)
    {
        // Adds hopCount + 1 entries, indexes 0 to hopCount. For example, hopCount 1 lists
        // errors[0] and errors[1]. Entry 0 is then chosen, which makes its details and help
        // current.
        state().hopCount = hopCount;
        for (int i = 0; i <= hopCount; ++i) dialog->errText->AddItem(state().errors[static_cast<size_t>(i)].description);
        dialog->errText->setListIndex(0);
    }

    // Points at the dialog for the whole test; the fixture does not free it here.
    frmBULWARK* dialog = nullptr;
};

// ---- the controls ----------------------------------------------------------------------------

struct Place {
    const char* name;
    int16_t index;
    // Index into Picture1 of the panel that holds the control; -1 means the dialog's client area.
    int16_t panel;  // -1: on the window
    // Design values in twips; the test turns each into pixels on its own before comparing
    // geometry.
    double left, top, width, height;
    int32_t helpContext;
};

std::ostream& operator<<(std::ostream& out, const Place& p)
{
    // Array elements print as name(index), for example Picture1(2), so failure messages tell the
    // four panels apart.
    return out << p.name << (p.index >= 0 ? "(" + std::to_string(p.index) + ")" : "");
}

class DialogControls : public ReportDialog, public testing::WithParamInterface<Place> {};

TEST_P(DialogControls, SitWhereTheDesignPutThem)
{
    const Place& p = GetParam();
    ui::Control* control = controlNamed(*dialog, p.name, p.index);
    ASSERT_NE(control, nullptr);
    QWidget* widget = control->widget();
    // The expected parent is either the dialog's client widget or the chosen Picture1 panel, so
    // the check also proves which container holds the control.
    QWidget* container = p.panel < 0 ? dialog->client() : dialog->Picture1[static_cast<size_t>(p.panel)];
    EXPECT_EQ(widget->parentWidget(), container);
    // Each twip value goes through pixelsX or pixelsY separately, so the test expects the rounding
    // of each edge and size, not a rounded rectangle.
    EXPECT_EQ(widget->geometry(),
              QRect(ui::pixelsX(p.left), ui::pixelsY(p.top), ui::pixelsX(p.width), ui::pixelsY(p.height)));
    // Zero means the control has no help context of its own; F1 over such a control asks for
    // context 0, as the F1Key cases show.
    EXPECT_EQ(control->HelpContextID(), p.helpContext);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, DialogControls,
    testing::Values(Place{"lblErrCnt", -1, -1, 120, 45, 7185, 570, 0},
                    Place{"Combo1", -1, -1, 105, 780, 7200, 315, 0},
                    Place{"Picture1", 0, -1, 105, 1110, 7905, 2200, 0},
                    Place{"Picture1", 1, -1, 105, 1110, 7560, 2205, 0},
                    Place{"Picture1", 2, -1, 105, 1110, 7905, 2200, 0},
                    Place{"Picture1", 3, -1, 105, 1110, 7905, 2200, 0},
                    Place{"Text1", -1, 0, 0, 15, 7185, 1890, 0},
                    Place{"qvCtrlCalls", -1, 2, 0, 45, 7185, 2010, 350},
                    Place{"qvCtrlArgs", -1, 3, 0, 0, 7200, 2025, 330},
                    Place{"qvCtrlContinue", -1, -1, 105, 3375, 2400, 375, 340},
                    Place{"cmdWWW", -1, -1, 2535, 3375, 1155, 375, 340},
                    Place{"qvCtrlMore", -1, -1, 3720, 3375, 1155, 375, 320},
                    Place{"qvHelp", -1, -1, 4905, 3375, 1155, 375, 270},
                    Place{"bwPrint", -1, -1, 6105, 3375, 1155, 375, 300},
                    Place{"qvCtrlLabel7", -1, 1, 0, 60, 1275, 300, 0},
                    Place{"ErrType", -1, 1, 1290, 60, 5895, 300, 290},
                    Place{"qvCtrlProjLab", -1, 1, 0, 360, 1275, 300, 0},
                    Place{"errProject", -1, 1, 1290, 360, 5895, 300, 290},
                    Place{"qvCtrlLabel1", -1, 1, 0, 660, 1275, 300, 0},
                    Place{"ErrModule", -1, 1, 1290, 660, 5895, 300, 0},
                    Place{"qvCtrlLabel2", -1, 1, 0, 960, 1275, 300, 0},
                    Place{"ErrProcedure", -1, 1, 1290, 960, 5895, 300, 0},
                    Place{"qvCtrlLabel4", -1, 1, 0, 1260, 1275, 300, 0},
                    Place{"ErrLine", -1, 1, 1290, 1260, 5895, 300, 0},
                    Place{"qvCtrlLabel5", -1, 1, 0, 1560, 1275, 285, 0},
                    Place{"ErrNo", -1, 1, 1290, 1560, 5895, 285, 0},
                    Place{"qvCtrlLabel6", -1, 1, 0, 1860, 1275, 315, 0},
                    Place{"errText", -1, 1, 1290, 1860, 5895, 315, 280}),
    [](const auto& info) {
        const Place& p = info.param;
        // Test names join name and index with no separator, for example "Picture1" and 2 give
        // "Picture12".
        return std::string(p.name) + (p.index >= 0 ? std::to_string(p.index) : "");
    });

TEST_F(ReportDialog, LoadingGivesItsTextsFrameAndPlace)
{
    EXPECT_EQ(dialog->Caption(), "Program Error Intercepted");
    EXPECT_EQ(dialog->bwPrint->Caption(), "Print");
    EXPECT_EQ(dialog->qvCtrlContinue->Caption(), "&Continue");
    EXPECT_EQ(dialog->qvCtrlMore->Caption(), "&Break to");
    EXPECT_EQ(dialog->cmdWWW->Caption(), "Check");
    EXPECT_EQ(dialog->qvHelp->Caption(), "");
    EXPECT_EQ(dialog->lblErrCnt->Caption(), "Label1");
    const std::vector<std::string> grid{
        dialog->qvCtrlLabel7->Caption(), dialog->qvCtrlProjLab->Caption(), dialog->qvCtrlLabel1->Caption(),
        dialog->qvCtrlLabel2->Caption(), dialog->qvCtrlLabel4->Caption(), dialog->qvCtrlLabel5->Caption(),
        dialog->qvCtrlLabel6->Caption()};
    EXPECT_EQ(grid, (std::vector<std::string>{"Category ", "Source ", "Module ", "Procedure ",
                                              "Line Number ", "Error No. ", "Description "}));
    std::vector<std::string> panels;
    for (int32_t i = 0; i < dialog->Combo1->ListCount(); ++i) panels.push_back(dialog->Combo1->List(i));
    EXPECT_EQ(panels, (std::vector<std::string>{
                          "To help resolve the problem, please enter what you were doing.",
                          "View detailed information about the error source",
                          "View error context and procedure trace", "View local system information"}));
    // -1 means no panel is chosen at load; a later test shows Print then prints nothing.
    EXPECT_EQ(dialog->Combo1->ListIndex(), -1);
    EXPECT_EQ(dialog->errText->Text(), "errText");
    EXPECT_EQ(dialog->qvCtrlArgs->Text(), "System information not available.\r\n");
    EXPECT_FALSE(dialog->collected());

    EXPECT_EQ(dialog->BorderStyle(), ui::vbFixedDialog);
    EXPECT_FALSE(dialog->ControlBox());
    EXPECT_TRUE(dialog->KeyPreview());
    EXPECT_FALSE(dialog->automaticHelp()) << "F1 is the dialog's own";
    EXPECT_EQ(dialog->Width(), 7395);
    EXPECT_EQ(dialog->Height(), 3825);
    // Centred on a 15360 by 11520 twip screen with integer division: (15360 - 7395) / 2 = 3982 and
    // (11520 - 3825) / 2 = 3847, then turned into pixels.
    EXPECT_EQ(dialog->pos(), QPoint(ui::pixelsX((15360 - 7395) / 2), ui::pixelsY((11520 - 3825) / 2)));
    EXPECT_TRUE(dialog->ErrType->Locked());
    EXPECT_TRUE(dialog->errProject->Locked());
    EXPECT_EQ(dialog->qvCtrlArgs->ScrollBars(), 3);
    EXPECT_TRUE(dialog->qvCtrlArgs->MultiLine());
    EXPECT_FALSE(dialog->Text1->MultiLine());
}

TEST_F(ReportDialog, TheSystemTextIsInTheFixedPitchFontAndTheRestInTheSans)
{
    const QFont system = dialog->qvCtrlArgs->plainTextEdit()->font();
    EXPECT_TRUE(system.fixedPitch());
    EXPECT_EQ(system.styleHint(), QFont::TypeWriter);
    EXPECT_EQ(dialog->qvCtrlArgs->plainTextEdit()->font(), ui::fontFor("Fixedsys", 9));
    EXPECT_EQ(dialog->font(), ui::fontFor("MS Sans Serif", 8));
    EXPECT_EQ(dialog->Text1->lineEdit()->font(), ui::fontFor("MS Sans Serif", 8));
}

TEST_F(ReportDialog, TheCallTreeScrollsSidewaysAsFarAs128LettersW)
{
    // The expected extent is the width of 128 letters w in the dialog's own font, rounded with
    // lround to a whole number.
    const double wide = QFontMetricsF(dialog->font()).horizontalAdvance(QString(128, QLatin1Char('w')));
    EXPECT_EQ(dialog->qvCtrlCalls->HorizontalExtent(), static_cast<int32_t>(std::lround(wide)));
    // Checks that the scale mode is twips once the extent has been measured.
    EXPECT_EQ(dialog->ScaleMode(), ui::vbTwips) << "the scale is twips again";
}

TEST_F(ReportDialog, TabGoesFromTheButtonsThroughThePanelsToTheChooser)
{
    const std::vector<std::string> expected{"qvCtrlContinue", "qvCtrlMore", "qvHelp",     "bwPrint",
                                            "cmdWWW",         "Text1",      "ErrType",    "errText",
                                            "qvCtrlCalls",    "qvCtrlArgs", "Combo1",     "errProject"};
    std::vector<std::string> order;
    QWidget* w = dialog->qvCtrlContinue;
    // The focus chain is circular, so the walk stops after 200 steps or once it has as many names
    // as expected, whichever comes first.
    for (int steps = 0; steps < 200 && order.size() < expected.size(); ++steps) {
        // Only widgets that take Tab focus count. A widget with no control or an unnamed control
        // is skipped.
        if ((w->focusPolicy() & Qt::TabFocus) != 0) {
            ui::Control* control = ui::controlOf(w);
            const std::string name = control != nullptr ? control->Name() : "";
            // A name equal to the last one is not added again, so a control reached through
            // several widgets in a row counts once.
            if (!name.empty() && (order.empty() || order.back() != name)) order.push_back(name);
        }
        w = w->nextInFocusChain();
    }
    EXPECT_EQ(order, expected);
}

TEST_F(ReportDialog, TheDetailsGridIsBlackOnWhite)
{
    // One label and two value cells stand for the grid; autoFillBackground has to be on, or the
    // white Window colour would never be painted.
    for (QWidget* cell : std::vector<QWidget*>{dialog->qvCtrlLabel7, dialog->ErrModule, dialog->ErrNo}) {
        EXPECT_EQ(cell->palette().color(QPalette::Window), QColor(Qt::white)) << cell->objectName().toStdString();
        EXPECT_EQ(cell->palette().color(QPalette::WindowText), QColor(Qt::black)) << cell->objectName().toStdString();
        EXPECT_TRUE(cell->autoFillBackground());
    }
    // ErrType is a text box, so its white is the Base role, not Window.
    EXPECT_EQ(dialog->ErrType->palette().color(QPalette::Base), QColor(Qt::white));
}

// ---- panels ------------------------------------------------------------------------------------

class PanelChoice : public ReportDialog, public testing::WithParamInterface<int32_t> {};

TEST_P(PanelChoice, TheChosenPanelComesToTheFront)
{
    const int32_t chosen = GetParam();
    dialog->Combo1->setListIndex(chosen);
    // The point 105 + 3000 by 1110 + 1000 twips lies inside all four panels, which start at 105,
    // 1110 and are at least 7560 wide and 2200 high, so the widget found there shows which panel
    // is in front.
    QWidget* seen = dialog->client()->childAt(ui::pixelsX(105 + 3000), ui::pixelsY(1110 + 1000));
    ASSERT_NE(seen, nullptr);
    QWidget* front = dialog->Picture1[static_cast<size_t>(chosen)];
    // childAt returns the deepest child, so a control on the front panel counts as the panel too.
    EXPECT_TRUE(seen == front || front->isAncestorOf(seen)) << seen->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Dialog, PanelChoice, testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return "Panel" + std::to_string(info.param); });

TEST_F(ReportDialog, TheUsersPanelSelectsTheWholeText)
{
    dialog->Text1->setText("what I did");
    dialog->Combo1->setListIndex(0);
    EXPECT_EQ(dialog->Text1->SelStart(), 0);
    EXPECT_EQ(dialog->Text1->SelLength(), 10);
}

TEST_F(ReportDialog, TheSystemPanelCollectsOnceLineByLine)
{
    state().inDevelopmentEnvironment = True;
    dialog->Combo1->setListIndex(3);
    EXPECT_TRUE(dialog->collected());
    // With inDevelopmentEnvironment set to True, the panel must hold exactly the text
    // systemText(True) builds.
    EXPECT_EQ(dialog->qvCtrlArgs->Text(), bulwark::systemText(True));
    EXPECT_EQ(dialog->qvCtrlArgs->SelStart(), 0) << "the text is shown from its start";
    // The screen's pointer is back to the default once collecting is over.
    EXPECT_EQ(ui::Screen().MousePointer(), ui::vbDefault);

    // The panel text is overwritten and panel 3 is chosen again; if "kept" survives, nothing was
    // collected a second time.
    dialog->qvCtrlArgs->setText("kept");
    dialog->Combo1->setListIndex(0);
    dialog->Combo1->setListIndex(3);
    EXPECT_EQ(dialog->qvCtrlArgs->Text(), "kept") << "collected once per dialog";
}

// ---- the error chain ------------------------------------------------------------------------------

struct ShownError {
    const char* name;
    int32_t line;
    // The text ErrLine shows; a line of 0 is shown with the code pointer instead of a number.
    std::string lineShown;
};

std::ostream& operator<<(std::ostream& out, const ShownError& e) { return out << e.name; }

class ErrorChoice : public ReportDialog, public testing::WithParamInterface<ShownError> {};

TEST_P(ErrorChoice, ChoosingAnEntryShowsItsDetailsAndMakesItsHelpCurrent)
{
    ErrorEntry remote;
    remote.source = "BizSrvr (remote)";
    remote.module = "clsServer";
    remote.procedure = "test";
    remote.line = GetParam().line;
    remote.number = 91;
    remote.description = "Object variable not set";
    remote.category = "Object Linking and Embedding";
    remote.helpFile = "BIZ.HLP";
    remote.helpContext = 4711;
    // A second entry with other values in every field, so each detail checked below can only have
    // come from choosing it.
    state().errors[1] = remote;
    listErrors(1);

    dialog->errText->setListIndex(1);
    EXPECT_EQ(dialog->ErrType->Text(), "Object Linking and Embedding");
    // Labels show their value after a leading blank, while the text boxes ErrType and errProject
    // show it without one.
    EXPECT_EQ(dialog->ErrNo->Caption(), " 91");
    EXPECT_EQ(dialog->ErrModule->Caption(), " clsServer");
    EXPECT_EQ(dialog->errProject->Text(), "BizSrvr (remote)");
    EXPECT_EQ(dialog->ErrProcedure->Caption(), " test");
    EXPECT_EQ(dialog->ErrLine->Caption(), GetParam().lineShown);
    // Choosing an entry also makes its help file and context the current ones in Err, which the
    // Help button reads.
    EXPECT_EQ(vb::Err().HelpFile, "BIZ.HLP");
    EXPECT_EQ(vb::Err().HelpContext, 4711);

    // Choosing entry 0 again must bring back its own number and help file; nothing stays from
    // entry 1.
    dialog->errText->setListIndex(0);
    EXPECT_EQ(dialog->ErrNo->Caption(), " 53");
    EXPECT_EQ(vb::Err().HelpFile, "VB.HLP");
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, ErrorChoice,
    testing::Values(ShownError{"WithLineNumbers", 60, " 60"},
                    ShownError{"WithoutLineNumbers", 0, " line numbers not used - Code Pointer = 3"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Continue and Break to ------------------------------------------------------------------------

TEST_F(ReportDialog, ContinueAndBreakToHideTheDialogWithTheirChoice)
{
    // dialogUp is set by hand before each click, since the test shows the dialog itself with
    // Show(0) and does not go through the routine that raises it.
    state().keptUserText = "earlier";
    dialog->Show(0);
    dialog->Text1->setText("typed");
    state().dialogUp = True;
    dialog->qvCtrlMore->click();
    // Break to answers 5 and leaves keptUserText as it was, so the text typed here is not kept.
    EXPECT_EQ(state().dialogChoice, 5);
    EXPECT_EQ(state().dialogUp, False);
    EXPECT_EQ(state().keptUserText, "earlier");
    EXPECT_FALSE(dialog->isVisible());

    dialog->Show(0);
    state().dialogUp = True;
    dialog->qvCtrlContinue->click();
    // Continue answers 0 and keeps what was typed in Text1.
    EXPECT_EQ(state().dialogChoice, 0);
    EXPECT_EQ(state().dialogUp, False);
    EXPECT_EQ(state().keptUserText, "typed");
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ReportDialog, ItCannotBeClosedWhileItIsUp)
{
    dialog->Show(0);
    // Both Unload and a window close are refused while the dialog is shown, and it stays loaded.
    EXPECT_FALSE(dialog->Unload());
    EXPECT_FALSE(dialog->close());
    EXPECT_TRUE(dialog->isLoaded());
    dialog->qvCtrlContinue->click();
    // Once Continue has hidden it, the same Unload call succeeds.
    EXPECT_TRUE(dialog->Unload()) << "hidden by Continue, the driver unloads it";
}

// ---- help ---------------------------------------------------------------------------------------------

struct HelpCase {
    const char* name;
    // The help file and context set in Err before the click.
    std::string currentHelpFile;
    int32_t currentContext;
    std::string file;
    int32_t context;
};

std::ostream& operator<<(std::ostream& out, const HelpCase& c) { return out << c.name; }

class HelpButton : public ReportDialog, public testing::WithParamInterface<HelpCase> {};

TEST_P(HelpButton, OpensTheCurrentErrorsHelp)
{
    listErrors();
    vb::Err().HelpFile = GetParam().currentHelpFile;
    vb::Err().HelpContext = GetParam().currentContext;
    dialog->qvHelp->click();
    // The help fake records each request; exactly one must come from one click.
    ASSERT_EQ(help->requests.size(), 1u);
    // The Help button asks with an empty owner, while F1 below asks as "frmBULWARK".
    EXPECT_EQ(help->requests[0].owner, "");
    EXPECT_EQ(help->requests[0].file, GetParam().file);
    EXPECT_EQ(help->requests[0].command, ui::HELP_CONTEXT);
    EXPECT_EQ(help->requests[0].data, GetParam().context);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, HelpButton,
    testing::Values(HelpCase{"AsTheErrorHasIt", "OTHER.HLP", 12, "OTHER.HLP", 12},
                    HelpCase{"WithoutAFileTheChosenEntrysHelp", "", 12, "VB.HLP", 1000053}),
    [](const auto& info) { return std::string(info.param.name); });

struct F1Case {
    const char* control;
    int32_t context;
};

std::ostream& operator<<(std::ostream& out, const F1Case& c) { return out << c.control; }

class F1Key : public ReportDialog, public testing::WithParamInterface<F1Case> {};

TEST_P(F1Key, OpensTheProgramsHelpFileAtTheFocusedControlsContext)
{
    // F1 opens the program's help file from App().HelpFile, not the error's file.
    vb::App().HelpFile = "bulwark.hlp";
    dialog->Show(0);
    ui::Control* control = controlNamed(*dialog, GetParam().control);
    ASSERT_NE(control, nullptr);
    control->widget()->setFocus();
    // The key goes to the widget that actually got focus, which can be a child of the control's
    // widget, such as an editor inside a combo.
    QWidget* focused = dialog->focusWidget();
    ASSERT_NE(focused, nullptr);
    press(focused, Qt::Key_F1);
    ASSERT_EQ(help->requests.size(), 1u) << "the help engine is called once";
    EXPECT_EQ(help->requests[0].owner, "frmBULWARK");
    EXPECT_EQ(help->requests[0].file, "bulwark.hlp");
    EXPECT_EQ(help->requests[0].command, ui::HELP_CONTEXT);
    // The context is the focused control's HelpContextID from the Place table; Text1 and Combo1
    // have 0.
    EXPECT_EQ(help->requests[0].data, GetParam().context);
    dialog->Hide();
}

INSTANTIATE_TEST_SUITE_P(Dialog, F1Key,
                         testing::Values(F1Case{"qvCtrlCalls", 350}, F1Case{"qvCtrlArgs", 330},
                                         F1Case{"bwPrint", 300}, F1Case{"qvCtrlMore", 320},
                                         F1Case{"errText", 280}, F1Case{"ErrType", 290},
                                         F1Case{"Text1", 0}, F1Case{"Combo1", 0}),
                         [](const auto& info) { return std::string(info.param.control); });

// ---- Print -----------------------------------------------------------------------------------------------

struct PrintCase {
    int32_t panel;
    // The rows the printer fake should get, one per printed line.
    std::vector<std::string> rows;
};

std::ostream& operator<<(std::ostream& out, const PrintCase& c) { return out << "panel " << c.panel; }

class PrintButton : public ReportDialog, public testing::WithParamInterface<PrintCase> {};

TEST_P(PrintButton, PrintsTheChosenPanelAsOneDocument)
{
    // Every panel is filled before the chosen one is printed, so each case also proves the other
    // panels are left out.
    state().inDevelopmentEnvironment = True;
    listErrors();
    dialog->Text1->setText("I pressed File not found");
    dialog->qvCtrlCalls->AddItem(" 1 : Call\tbulwshow : Sub Command4_Click : ()");
    dialog->qvCtrlCalls->AddItem(" 2 : Trap\tRuntime error 53, File not found on line 20");
    dialog->qvCtrlCalls->setListIndex(1);
    dialog->Combo1->setListIndex(GetParam().panel);
    // Panel 3 gets its text after it is chosen, because choosing collects the real system text
    // first and this overwrites it. The trailing CRLF adds no empty row.
    if (GetParam().panel == 3) dialog->qvCtrlArgs->setText("Application\r\n   Title......bulwshow32\r\n");

    dialog->bwPrint->click();
    // For panel 2, all list items are printed, not just the selected item 1.
    EXPECT_EQ(printer->rowTexts(), GetParam().rows);
    // The whole panel goes out as one document, whatever its number of rows.
    EXPECT_EQ(printer->documentsEnded, 1);
    EXPECT_EQ(dialog->MousePointer(), ui::vbDefault);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, PrintButton,
    testing::Values(
        PrintCase{0, {"I pressed File not found"}},
        PrintCase{1,
                  {"Category |File System (disk, directory or file) access error",
                   "Source |bulwshow32 (local)", "Module | BULWSHOW", "Procedure | Sub RemoteProc",
                   "Line Number | 20", "Error No. | 53", "Description |File not found"}},
        PrintCase{2,
                  {" 1 : Call\tbulwshow : Sub Command4_Click : ()",
                   " 2 : Trap\tRuntime error 53, File not found on line 20"}},
        PrintCase{3, {"Application", "   Title......bulwshow32"}}),
    [](const auto& info) { return "Panel" + std::to_string(info.param.panel); });

TEST_F(ReportDialog, ThePrintedDetailsTakeTheirOwnPrintZone)
{
    listErrors();
    dialog->Combo1->setListIndex(1);
    dialog->bwPrint->click();
    ASSERT_EQ(printer->rows.size(), 7u);
    for (const auto& row : printer->rows) {
        ASSERT_EQ(row.pieces.size(), 2u);
        // In all seven rows the value starts at x 1680, so each row's label and value form two
        // pieces, not one text.
        EXPECT_EQ(row.pieces[1].x, 1680) << row.pieces[0].text << " is followed by the next zone";
    }
}

TEST_F(ReportDialog, WithNothingChosenNothingIsPrinted)
{
    // No panel is chosen at load, so Print has nothing to send.
    dialog->bwPrint->click();
    EXPECT_TRUE(printer->rows.empty());
}

// ---- Check ------------------------------------------------------------------------------------------------

constexpr const char* kIndex =
    "Q105532 PRB: Error 53 File Not Found When Calling a DLL Function\r\n"
    "Q110219 HOWTO: Trap Run-Time Errors\r\n"
    "Q129796 FIX: file not found using Declare\r\n"
    "Q99999 Error 52 Bad file name or number\r\n"
    "FILE-NOT-FOUND-ERROR\r\n"
    "Q888888_FILE_NOT_FOUND_IN_THE_KEY_ONLY nothing here\r\n";

struct CheckCase {
    const char* name;
    int32_t number;
    std::string message;
};

std::ostream& operator<<(std::ostream& out, const CheckCase& c) { return out << c.name; }

class CheckButton : public ReportDialog, public testing::WithParamInterface<CheckCase> {};

TEST_P(CheckButton, ListsTheArticlesWhoseTitleNamesTheError)
{
    state().inDevelopmentEnvironment = True;
    windows.write("allmskb.txt", kIndex);
    // Only the number changes; the description stays "File not found". In case 5, Q129796, whose
    // title names "file not found", is not listed, so the kept description is not what is
    // searched.
    state().errors[0].number = GetParam().number;
    listErrors();
    // Queues the answer the message box fake gives to the box the click shows.
    boxes->answer(ui::vbOK);

    dialog->cmdWWW->click();
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].prompt, GetParam().message);
    EXPECT_EQ(boxes->shown()[0].style, ui::vbInformation);
    EXPECT_EQ(boxes->shown()[0].title, "Bulwark");
    EXPECT_EQ(dialog->MousePointer(), ui::vbDefault);
    // File number 1 is free again, so the index file was closed after reading.
    EXPECT_EQ(vb::FreeFile(), 1) << "the index is closed again";
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, CheckButton,
    testing::Values(
        CheckCase{"ByMessageOrNumberInAnyCase", 53,
                  "The following knowledge base article(s) may contain information to assist you:\r\n"
                  "\r\n - Q105532 PRB: Error 53 File Not Found When Calling a DLL Function"
                  "\r\n - Q129796 FIX: file not found using Declare"},
        CheckCase{"ANumberFindsTheNumbersItBegins", 5,
                  "The following knowledge base article(s) may contain information to assist you:\r\n"
                  "\r\n - Q105532 PRB: Error 53 File Not Found When Calling a DLL Function"
                  "\r\n - Q99999 Error 52 Bad file name or number"},
        CheckCase{"NothingMatches", 6,
                  "No matching article was found. Try searching the knowledge base for the error number."}),
    [](const auto& info) { return std::string(info.param.name); });

// The key before the first blank is never searched; a line without a blank is all title.
TEST_F(ReportDialog, CheckSearchesTheTitleOrALineWithoutABlankWhole)
{
    state().inDevelopmentEnvironment = True;
    // For 6 the first two lines match. "OVERFLOW in-the-key-only" does not, because its match is
    // in the key before the first blank.
    windows.write("allmskb.txt", "Q1 Overflow in CInt\r\nOVERFLOW-WITHOUT-BLANKS\r\nOVERFLOW in-the-key-only\r\n");
    state().errors[0].number = 6;
    listErrors();
    boxes->answer(ui::vbOK);
    dialog->cmdWWW->click();
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].prompt,
              "The following knowledge base article(s) may contain information to assist you:\r\n"
              "\r\n - Q1 Overflow in CInt\r\n - OVERFLOW-WITHOUT-BLANKS");
}

TEST_F(ReportDialog, CheckWithoutTheIndexSaysSo)
{
    state().inDevelopmentEnvironment = True;
    listErrors();
    boxes->answer(ui::vbOK);
    dialog->cmdWWW->click();
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].prompt, "Cannot find allmskb.txt -- assistance not available.");
    // Without the index the box is plain OK only and carries the program's title, not "Bulwark".
    EXPECT_EQ(boxes->shown()[0].style, ui::vbOKOnly);
    EXPECT_EQ(boxes->shown()[0].title, "bulwshow32");
}

TEST_F(ReportDialog, CheckDoesNothingOutsideTheDevelopmentEnvironment)
{
    windows.write("allmskb.txt", kIndex);
    listErrors();
    dialog->cmdWWW->click();
    // Outside the development environment the click shows no box, even with an index in place.
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(ReportDialog, TheWindowsDirectoryIsThePlatforms)
{
    // Both paths come from the fake Windows directory of the fixture, so Check reads the index
    // that tests wrote there.
    EXPECT_EQ(dialog->pfSys(), windows.path());
    EXPECT_EQ(dialog->knowledgeBaseIndex(), windows.file("allmskb.txt"));
}

// ---- status texts, activation and paints ---------------------------------------------------------

struct StatusCase {
    // An empty name means the event goes to the dialog's client area.
    const char* control;  // "" for the window itself
    std::string text;
};

std::ostream& operator<<(std::ostream& out, const StatusCase& c) { return out << c.control; }

class StatusText : public ReportDialog, public testing::WithParamInterface<StatusCase> {};

TEST_P(StatusText, TheMouseOverAControlPassesItsText)
{
    QWidget* target = dialog->client();
    if (*GetParam().control != '\0') {
        ui::Control* control = controlNamed(*dialog, GetParam().control);
        ASSERT_NE(control, nullptr);
        target = control->widget();
    }
    // The move lands 2 pixels into the target, with the global position mapped from it, so the
    // target itself gets the event.
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    EXPECT_EQ(dialog->lastStatus(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, StatusText,
    testing::Values(
        StatusCase{"", "Press 'Continue' to acknowledge this error and continue."},
        StatusCase{"qvCtrlContinue", "Press to acknowledge this error and continue."},
        StatusCase{"qvCtrlMore", "Press to break to design-mode in this procedure."},
        StatusCase{"qvHelp", "Press to show detailed help about this error."},
        StatusCase{"bwPrint", "Press to print this tabs data to the default printer."},
        StatusCase{"cmdWWW",
                   "Press to search the Microsoft Internet Knowledge Base for any relation to this error."},
        StatusCase{"qvCtrlLabel7", "The error category"}, StatusCase{"ErrType", "The error category"},
        StatusCase{"qvCtrlProjLab", "The error source"}, StatusCase{"errProject", "The error source"},
        StatusCase{"qvCtrlLabel1", "The error module"}, StatusCase{"ErrModule", "The error module"},
        StatusCase{"qvCtrlLabel2", "The error procedure"}, StatusCase{"ErrProcedure", "The error procedure"},
        StatusCase{"qvCtrlLabel4", "The line number where the error happened"},
        StatusCase{"ErrLine", "The line number where the error happened"},
        StatusCase{"qvCtrlLabel5", "The error number"}, StatusCase{"ErrNo", "The error number"},
        StatusCase{"qvCtrlLabel6", "A description of the error"}),
    [](const auto& info) {
        // The empty control name cannot be a test name, so that case is called "Window".
        return *info.param.control == '\0' ? std::string("Window") : std::string(info.param.control);
    });

TEST_F(ReportDialog, AControlsOwnRepaintLeavesTheFocusWhereItIs)
{
    dialog->Show(0);
    dialog->Text1->setFocus();
    QWidget* typing = dialog->focusWidget();
    ASSERT_NE(typing, nullptr);

    // A paint that covers only the Print button must not touch focus, or typing in Text1 would be
    // cut off.
    QPaintEvent buttonOnly(dialog->bwPrint->geometry());
    QApplication::sendEvent(dialog->client(), &buttonOnly);
    EXPECT_EQ(dialog->focusWidget(), typing) << "the user keeps typing";

    dialog->qvCtrlArgs->setText("line one\r\nline two");
    // 12 lies inside the 18 characters of "line one\r\nline two", so the reset to 0 below is
    // visible.
    dialog->qvCtrlArgs->setSelStart(12);
    // A paint of the whole client area does move focus to Continue and scrolls the system text
    // back to its start.
    QPaintEvent window(dialog->client()->rect());
    QApplication::sendEvent(dialog->client(), &window);
    EXPECT_EQ(dialog->focusWidget(), dialog->qvCtrlContinue);
    EXPECT_EQ(dialog->qvCtrlArgs->SelStart(), 0);
    dialog->Hide();
}

}  // namespace
