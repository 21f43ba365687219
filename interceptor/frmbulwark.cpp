/*
 * Builds the report dialog's controls in code and then handles the user's actions. Form_Load sets
 * the captions and the panel list. Combo1 brings one of four stacked panels to the front, errText
 * fills the details grid from the client's error entries, and the buttons write the choice and the
 * user's text back to the client's state before hiding. The system text goes into qvCtrlArgs
 * through SystemTextBox, and m_collected keeps Combo1 from collecting it twice. Most steps run
 * inside ignoringErrors, so one failing control call does not stop the steps after it.
 */
#include "interceptor/frmbulwark.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>

#include <utility>

#include "interceptor/bulwark_state.h"
#include "interceptor/kbindex.h"
#include "interceptor/steps.h"
#include "interceptor/sysinfo.h"
#include "platform/kernel/directories.h"
#include "platform/runtime/app.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/err.h"
#include "platform/runtime/files.h"
#include "platform/runtime/text.h"
#include "platform/ui/colours.h"
#include "platform/ui/fonts.h"
#include "platform/ui/help.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/printer.h"
#include "platform/ui/screen.h"
#include "platform/ui/twips.h"

using bulwark::ignoringErrors;
using bulwark::pfText;

namespace {

// Client area in twips, set once by the constructor.
constexpr double kDesignWidth = 7395;
constexpr double kDesignHeight = 3825;
// Buffer size, in characters, handed to the platform when asking for the Windows directory.
constexpr uint32_t kDirectoryBuffer = 255;
// Where each line of the system text goes in: past the end of any text the box holds.
constexpr int32_t kAppendPosition = 32000;

// Shown until the system text is collected; Combo1_Click empties the box before it collects.
constexpr const char* kNotCollected = "System information not available.\r\n";
// Shown by cmdWWW_Click when the index cannot be opened, including when the Windows directory is
// unknown.
constexpr const char* kNoKnowledgeBase = "Cannot find allmskb.txt -- assistance not available.";
// Shown when the knowledge-base lookup returns an empty string.
constexpr const char* kNoArticle =
    "No matching article was found. Try searching the knowledge base for the error number.";
// Heading put above a non-empty lookup result, joined to it by a CRLF.
constexpr const char* kArticlesFound =
    "The following knowledge base article(s) may contain information to assist you:";

// Help contexts of the controls (F1 while the control has the focus).
constexpr int32_t kHelpCalls = 350;
constexpr int32_t kHelpArgs = 330;
// Continue and Check both use context 340, so F1 on either opens the same topic.
constexpr int32_t kHelpContinue = 340;
constexpr int32_t kHelpCheck = 340;
constexpr int32_t kHelpBreak = 320;
constexpr int32_t kHelpHelp = 270;
constexpr int32_t kHelpPrint = 300;
constexpr int32_t kHelpDetail = 290;
constexpr int32_t kHelpChain = 280;

// Every cell of the details grid is black on white.
template <class Control>
void blackOnWhite(Control& control)
{
    control.setBackColor(ui::vbWhite);
    control.setForeColor(ui::vbBlack);
}

}  // namespace

// Puts the collector's lines into the system-information box, each at the end of the text.
class frmBULWARK::SystemTextBox final : public bulwark::SystemTextWriter {
public:
    // Keeps a reference to the form, so the writer must not outlive it; pfSysInfo makes one on the
    // stack for each collection.
    explicit SystemTextBox(frmBULWARK& form) : m_form(form) {}

    // Because begin() marks the text as collected, Combo1_Click will not collect again after a
    // collection started from Form_Activate.
    void begin() override { m_form.m_collected = true; }
    void clear() override { m_form.qvCtrlArgs->setText(""); }
    void writeLine(const std::string& line) override
    {
        // A start past the text's length puts the caret at the end, so setSelText appends the line
        // rather than replacing selected text.
        m_form.qvCtrlArgs->setSelStart(kAppendPosition);
        m_form.qvCtrlArgs->setSelText(line);
    }
    // Puts the caret back at the start so the box shows the beginning of the collected text.
    void end() override { m_form.qvCtrlArgs->setSelStart(0); }

private:
    frmBULWARK& m_form;
};

// Every control is created before the tab order and the status descriptions are set, because both
// dereference the control pointers.
frmBULWARK::frmBULWARK() : ui::Form("frmBULWARK")
{
    setBorderStyle(ui::vbFixedDialog);
    setControlBox(false);
    setMinButton(false);
    setMaxButton(false);
    // Key preview lets Form_KeyDown see F1 before the focused control does.
    setKeyPreview(true);
    // F1 is the KeyDown handler's: the help engine is called once, with the dialog's own choice.
    setAutomaticHelp(false);
    setFont(ui::fontFor("MS Sans Serif", 8));
    setForeColor(ui::vbWindowText);
    setClientSize(kDesignWidth, kDesignHeight);
    createControls();
    setTabOrder();
    describeForStatusBar();
}

void frmBULWARK::createControls()
{
    lblErrCnt = new ui::Label(this, "lblErrCnt");
    ui::Move(*lblErrCnt, 120, 45, 7185, 570);
    lblErrCnt->setCaption("Label1");

    // A drop-down list, so only the four entries added in Form_Load can be chosen.
    Combo1 = new ui::ComboBox(this, "Combo1", ui::vbComboDropdownList);
    ui::Move(*Combo1, 105, 780, 7200, 315);
    Combo1->setHelpContextID(0);
    Combo1->onClick = [this] { Combo1_Click(); };

    // The panels reach past the window's right edge, which cuts them off, as designed.
    const std::array<double, 4> panelWidth{7905, 7560, 7905, 7905};
    const std::array<double, 4> panelHeight{2200, 2205, 2200, 2200};
    // The panels are created in index order, so Picture1[i] is the panel that Combo1 entry i
    // brings forward.
    for (int16_t i = 0; i < 4; ++i) {
        auto* panel = new ui::PictureBox(this, "Picture1", i);
        panel->setBorderStyle(0);
        ui::Move(*panel, 105, 1110, panelWidth[static_cast<size_t>(i)],
                 panelHeight[static_cast<size_t>(i)]);
        Picture1[static_cast<size_t>(i)] = panel;
    }

    // Text1, the user's own text, is the only control of panel 0; the other panels' controls
    // follow.
    Text1 = new ui::TextBox(Picture1[0], "Text1");
    ui::Move(*Text1, 0, 15, 7185, 1890);
    Text1->setHelpContextID(0);
    // A tall single-line box writes its line at the top, as the original's does.
    Text1->lineEdit()->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    createDetailsGrid(Picture1[1]);

    qvCtrlCalls = new ui::ListBox(Picture1[2], "qvCtrlCalls");
    ui::Move(*qvCtrlCalls, 0, 45, 7185, 2010);
    qvCtrlCalls->setHelpContextID(kHelpCalls);

    qvCtrlArgs = new ui::TextBox(Picture1[3], "qvCtrlArgs", true);
    ui::Move(*qvCtrlArgs, 0, 0, 7200, 2025);
    // Setting 3 gives both scroll bars.
    qvCtrlArgs->setScrollBars(3);
    qvCtrlArgs->setFont(ui::fontFor("Fixedsys", 9));
    qvCtrlArgs->setText(kNotCollected);
    qvCtrlArgs->setHelpContextID(kHelpArgs);

    // All buttons share one row at top 3375 and are 375 twips tall; only the left edge, width and
    // help context differ.
    const auto button = [this](const char* name, double left, double width, int32_t help) {
        auto* b = new ui::CommandButton(this, name);
        ui::Move(*b, left, 3375, width, 375);
        b->setHelpContextID(help);
        return b;
    };
    qvCtrlContinue = button("qvCtrlContinue", 105, 2400, kHelpContinue);
    // Check's caption is fixed here; Continue and Break to take theirs from pfText in Form_Load.
    cmdWWW = button("cmdWWW", 2535, 1155, kHelpCheck);
    cmdWWW->setCaption("Check");
    qvCtrlMore = button("qvCtrlMore", 3720, 1155, kHelpBreak);
    qvHelp = button("qvHelp", 4905, 1155, kHelpHelp);
    bwPrint = button("bwPrint", 6105, 1155, kHelpPrint);

    qvCtrlContinue->onClick = [this] { qvCtrlContinue_Click(); };
    qvCtrlMore->onClick = [this] { qvCtrlMore_Click(); };
    qvHelp->onClick = [this] { qvHelp_Click(); };
    bwPrint->onClick = [this] { bwPrint_Click(); };
    cmdWWW->onClick = [this] { cmdWWW_Click(); };
}

// Builds seven rows 300 twips apart. Captions start at left 0 and are 1275 wide, so the values at
// 1290 leave a 15-twip gap.
void frmBULWARK::createDetailsGrid(QWidget* panel)
{
    constexpr double captionLeft = 0;
    constexpr double captionWidth = 1275;
    constexpr double valueLeft = 1290;
    constexpr double valueWidth = 5895;

    const auto caption = [&](const char* name, double top, double height) {
        auto* label = new ui::Label(panel, name);
        ui::Move(*label, captionLeft, top, captionWidth, height);
        label->setBorderStyle(1);
        label->setTextAlignment(1);
        blackOnWhite(*label);
        return label;
    };
    const auto valueLabel = [&](const char* name, double top, double height) {
        auto* label = new ui::Label(panel, name);
        ui::Move(*label, valueLeft, top, valueWidth, height);
        label->setBorderStyle(1);
        blackOnWhite(*label);
        return label;
    };
    const auto valueBox = [&](const char* name, double top, double height) {
        auto* box = new ui::TextBox(panel, name);
        ui::Move(*box, valueLeft, top, valueWidth, height);
        // Locked boxes show their value without letting the user edit it.
        box->setLocked(true);
        box->setHelpContextID(kHelpDetail);
        blackOnWhite(*box);
        return box;
    };

    qvCtrlLabel7 = caption("qvCtrlLabel7", 60, 300);
    ErrType = valueBox("ErrType", 60, 300);
    qvCtrlProjLab = caption("qvCtrlProjLab", 360, 300);
    errProject = valueBox("errProject", 360, 300);
    qvCtrlLabel1 = caption("qvCtrlLabel1", 660, 300);
    ErrModule = valueLabel("ErrModule", 660, 300);
    qvCtrlLabel2 = caption("qvCtrlLabel2", 960, 300);
    ErrProcedure = valueLabel("ErrProcedure", 960, 300);
    qvCtrlLabel4 = caption("qvCtrlLabel4", 1260, 300);
    ErrLine = valueLabel("ErrLine", 1260, 300);
    qvCtrlLabel5 = caption("qvCtrlLabel5", 1560, 285);
    ErrNo = valueLabel("ErrNo", 1560, 285);
    qvCtrlLabel6 = caption("qvCtrlLabel6", 1860, 315);

    // The last row's value is an editable drop-down holding the error chain; choosing an entry
    // refills the rows above through errText_Click.
    errText = new ui::ComboBox(panel, "errText", ui::vbComboDropdown);
    ui::Move(*errText, valueLeft, 1860, valueWidth, 315);
    errText->setText("errText");
    errText->setHelpContextID(kHelpChain);
    blackOnWhite(*errText);
    errText->onClick = [this] { errText_Click(); };
}

// Continue, Break to, Help, Print, Check, then the panels' controls, the chooser last.
void frmBULWARK::setTabOrder()
{
    const std::array<QWidget*, 12> order{qvCtrlContinue, qvCtrlMore, qvHelp,      bwPrint,
                                         cmdWWW,         Text1,      ErrType,     errText,
                                         qvCtrlCalls,    qvCtrlArgs, Combo1,      errProject};
    // Links each neighbouring pair, so twelve widgets give eleven links, from Continue through to
    // errProject.
    for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void frmBULWARK::describeForStatusBar()
{
    // Each handler captures its text by value, so the text stays valid after this function
    // returns. The copy in msg is needed because UpdateStatusBar takes a non-const reference.
    const auto describe = [this](ui::Control& control, std::string text) {
        control.setMouseMove([this, text](int16_t, int16_t, float, float) {
            std::string msg = text;
            UpdateStatusBar(msg);
        });
    };
    describe(*qvCtrlContinue, "Press to acknowledge this error and continue.");
    describe(*qvCtrlMore, "Press to break to design-mode in this procedure.");
    describe(*qvHelp, "Press to show detailed help about this error.");
    describe(*bwPrint, "Press to print this tabs data to the default printer.");
    describe(*cmdWWW,
             "Press to search the Microsoft Internet Knowledge Base for any relation to this error.");
    // A row's caption and value share one text, so hovering over either gives the same status.
    describe(*qvCtrlLabel7, "The error category");
    describe(*ErrType, "The error category");
    describe(*qvCtrlProjLab, "The error source");
    describe(*errProject, "The error source");
    describe(*qvCtrlLabel1, "The error module");
    describe(*ErrModule, "The error module");
    describe(*qvCtrlLabel2, "The error procedure");
    describe(*ErrProcedure, "The error procedure");
    describe(*qvCtrlLabel4, "The line number where the error happened");
    describe(*ErrLine, "The line number where the error happened");
    describe(*qvCtrlLabel5, "The error number");
    describe(*ErrNo, "The error number");
    describe(*qvCtrlLabel6, "A description of the error");
}

// ---- public operations -----------------------------------------------------------------------

std::string frmBULWARK::pfSys()
{
    // Returns whatever text the call yields; knowledgeBaseIndex treats an empty result as no
    // directory.
    return win::GetWindowsDirectory(kDirectoryBuffer).text;
}

void frmBULWARK::UpdateStatusBar(std::string& msg)
{
    m_status = msg;
}

void frmBULWARK::centreOnScreen()
{
    // CLng makes the difference a whole number before the integer halving. Example: a screen 15360
    // wide and a window 7499 wide leave 7861, which halves to 3930.
    const auto across = static_cast<int64_t>(vb::CLng(ui::Screen().Width() - Width()));
    const auto down = static_cast<int64_t>(vb::CLng(ui::Screen().Height() - Height()));
    Move(static_cast<double>(across / 2), static_cast<double>(down / 2));
}

std::string frmBULWARK::knowledgeBaseIndex()
{
    const std::string windows = pfSys();
    if (windows.empty()) return {};
    // A root of "/" is special-cased so the path does not begin with a doubled slash; "C:/Windows"
    // gives "C:/Windows/allmskb.txt".
    return windows == "/" ? "/allmskb.txt" : windows + "/allmskb.txt";
}

// ---- load, activation, paint, closing ----------------------------------------------------------

void frmBULWARK::Form_Load()
{
    // Cleared at every load, so a fresh instance collects the system text again.
    m_collected = false;

    setCaption(pfText(34));
    bwPrint->setCaption("Print");
    qvCtrlLabel7->setCaption(pfText(38));
    qvCtrlProjLab->setCaption(pfText(61));
    // The module and procedure captions are trimmed and then given exactly one trailing space.
    qvCtrlLabel1->setCaption(vb::Trim(pfText(19)) + " ");
    qvCtrlLabel2->setCaption(vb::Trim(pfText(30)) + " ");
    qvCtrlLabel4->setCaption(pfText(35));
    qvCtrlLabel5->setCaption(pfText(36));
    qvCtrlLabel6->setCaption(pfText(37));
    qvCtrlContinue->setCaption(pfText(42));
    qvCtrlMore->setCaption(pfText(44));

    centreOnScreen();

    // Rows wider than the list scroll sideways as far as 128 letters "w" reach.
    setScaleMode(ui::vbPixels);
    // The extent is measured in pixels, so the scale mode is switched only for the measurement. It
    // goes back to twips because every Move in this form uses twips.
    qvCtrlCalls->setHorizontalExtent(vb::CInt(TextWidth(std::string(128, 'w'))));
    setScaleMode(ui::vbTwips);

    // The entry indexes match the Picture1 indexes, which Combo1_Click and printChosenPanel rely
    // on.
    Combo1->AddItem("To help resolve the problem, please enter what you were doing.", 0);
    Combo1->AddItem("View detailed information about the error source", 1);
    Combo1->AddItem("View error context and procedure trace", 2);
    Combo1->AddItem("View local system information", 3);

    // With no chain entry selected, ListIndex is negative and nothing changes.
    errText_Click();
}

void frmBULWARK::Form_Activate()
{
    // Marks the dialog as showing before DoEvents lets pending events run.
    ignoringErrors([] { bulwark::client().dialogUp = bulwark::True; });
    ignoringErrors([] { ui::DoEvents(); });
    ignoringErrors([this] {
        Text1->setFocus();
        Text1->setSelStart(0);
        // Selects all of the user's text, so typing replaces it.
        Text1->setSelLength(static_cast<int32_t>(Text1->Text().size()));
    });
    // With a nonzero displayMode the system text is collected on each activation, whatever
    // m_collected holds.
    if (bulwark::client().displayMode != 0) ignoringErrors([this] { pfSysInfo(); });
}

void frmBULWARK::Form_Paint()
{
    // Each paint moves the focus to Continue and scrolls the system box back to its start.
    ignoringErrors([this] { qvCtrlContinue->setFocus(); });
    ignoringErrors([this] { qvCtrlArgs->setSelStart(0); });
}

void frmBULWARK::Form_QueryUnload(int16_t& Cancel, int16_t /*UnloadMode*/)
{
    // Only Continue or Break to end the dialog; the driver unloads it once it is hidden.
    if (isVisible()) Cancel = 1;
}

void frmBULWARK::Form_KeyDown(int16_t& KeyCode, int16_t /*Shift*/)
{
    // Only F1 is handled here; other keys pass on unchanged.
    if (KeyCode != ui::vbKeyF1) return;
    int32_t context = 0;
    // The focused control's help context picks the topic. With no focus, or a focused widget that
    // is not a Control, context 0 is sent.
    if (ui::Control* control = ui::controlOf(focusWidget())) context = control->HelpContextID();
    ui::WinHelp(this, vb::App().HelpFile, ui::HELP_CONTEXT, context);
}

void frmBULWARK::Form_MouseMove(int16_t /*Button*/, int16_t /*Shift*/, float /*X*/, float /*Y*/)
{
    // Each move over the form's own surface replaces a control's status text with the Continue
    // hint.
    std::string msg = "Press 'Continue' to acknowledge this error and continue.";
    UpdateStatusBar(msg);
}

// ---- panels and the error chain ------------------------------------------------------------------

void frmBULWARK::Combo1_Click()
{
    const int32_t chosen = Combo1->ListIndex();
    // ListIndex is -1 when nothing is chosen; the upper test keeps the index within the four
    // panels.
    if (chosen < 0 || chosen >= static_cast<int32_t>(Picture1.size())) return;
    // ZOrder(0) raises the panel above its siblings, and that alone switches panels.
    Picture1[static_cast<size_t>(chosen)]->ZOrder(0);

    if (chosen == 0) {
        ignoringErrors([this] {
            Text1->setSelStart(0);
            Text1->setSelLength(static_cast<int32_t>(Text1->Text().size()));
        });
        ignoringErrors([this] { Text1->setFocus(); });
    } else if (chosen == 3 && !m_collected) {
        // Each step is guarded on its own, so a failed collection still resets the pointer.
        ignoringErrors([] { ui::Screen().setMousePointer(ui::vbHourglass); });
        ignoringErrors([this] { qvCtrlArgs->setText(""); });
        ignoringErrors([this] { pfSysInfo(); });
        m_collected = true;
        ignoringErrors([] { ui::Screen().setMousePointer(ui::vbDefault); });
    }
}

void frmBULWARK::errText_Click()
{
    const int32_t i = errText->ListIndex();
    // The index must fall inside the client's table of kErrorEntries entries.
    if (i < 0 || i >= bulwark::kErrorEntries) return;
    const bulwark::ErrorEntry& entry = bulwark::client().errors[static_cast<size_t>(i)];

    ErrType->setText(entry.category);
    // Each value label starts with one space; for example, number 9 shows as " 9".
    ErrNo->setCaption(" " + vb::CStr(entry.number));
    ErrModule->setCaption(" " + entry.module);
    errProject->setText(entry.source);
    ErrProcedure->setCaption(" " + entry.procedure);
    ErrLine->setCaption(" " + vb::CStr(entry.line));
    if (entry.line == 0) {
        ErrLine->setCaption(" line numbers not used - Code Pointer = " +
                            vb::CStr(bulwark::client().codePointerAtError));
    }
    // The entry's help file and context go into the run-time Err object, which qvHelp_Click hands
    // to the help engine.
    vb::Err().HelpFile = entry.helpFile;
    vb::Err().HelpContext = entry.helpContext;
    // Setting the box's text leaves its cursor at the end, scrolling a long description's
    // beginning, which says which error of the chain it is, out of view.
    if (QLineEdit* box = errText->lineEdit()) box->setCursorPosition(0);
}

void frmBULWARK::pfSysInfo()
{
    SystemTextBox box(*this);
    // Passes on the client's development-environment flag so the collector can take it into
    // account.
    bulwark::pfSysInfo(box, bulwark::client().inDevelopmentEnvironment);
}

// ---- buttons ---------------------------------------------------------------------------------------

void frmBULWARK::qvCtrlContinue_Click()
{
    bulwark::ClientState& c = bulwark::client();
    // Choice 0 is Continue, and it is the only button that keeps the user's text.
    c.dialogChoice = 0;
    c.keptUserText = Text1->Text();
    c.dialogUp = bulwark::False;
    // Hides rather than unloads, so Form_QueryUnload no longer cancels and the driver can unload
    // the dialog afterwards.
    Hide();
}

void frmBULWARK::qvCtrlMore_Click()
{
    bulwark::ClientState& c = bulwark::client();
    // Choice 5 is Break to; keptUserText is left as it was.
    c.dialogChoice = 5;
    c.dialogUp = bulwark::False;
    Hide();
}

void frmBULWARK::qvHelp_Click()
{
    // If no help file is set yet, the current chain entry is loaded again to fill Err's help
    // fields; with no entry selected they stay empty.
    if (vb::Err().HelpFile.empty()) errText_Click();
    ui::WinHelp(nullptr, vb::Err().HelpFile, ui::HELP_CONTEXT, vb::Err().HelpContext);
}

void frmBULWARK::bwPrint_Click()
{
    ignoringErrors([this] { setMousePointer(ui::vbHourglass); });
    printChosenPanel();
    // EndDoc runs even when nothing was printed, and every step is guarded, so the pointer is
    // always reset.
    ignoringErrors([] { ui::Printer().EndDoc(); });
    ignoringErrors([this] { setMousePointer(ui::vbDefault); });
}

void frmBULWARK::printChosenPanel()
{
    ui::PrinterObject& printer = ui::Printer();
    const auto print = [&](const auto&... items) {
        // Each printed line is guarded on its own, so one failing line does not stop the lines
        // after it.
        ignoringErrors([&] { printer.Print(items...); });
    };
    switch (Combo1->ListIndex()) {
    case 0:
        print(Text1->Text());
        break;
    case 1:
        // ui::comma sits between caption and value, as a comma does in a Print statement.
        print(qvCtrlLabel7->Caption(), ui::comma, ErrType->Text());
        print(qvCtrlProjLab->Caption(), ui::comma, errProject->Text());
        print(qvCtrlLabel1->Caption(), ui::comma, ErrModule->Caption());
        print(qvCtrlLabel2->Caption(), ui::comma, ErrProcedure->Caption());
        print(qvCtrlLabel4->Caption(), ui::comma, ErrLine->Caption());
        print(qvCtrlLabel5->Caption(), ui::comma, ErrNo->Caption());
        print(qvCtrlLabel6->Caption(), ui::comma, errText->Text());
        break;
    case 2:
        // Prints one line per call-tree row.
        for (int32_t row = 0; row < qvCtrlCalls->ListCount(); ++row) print(qvCtrlCalls->List(row));
        break;
    case 3:
        print(qvCtrlArgs->Text());
        break;
    default:
        break;  // nothing chosen, nothing printed
    }
}

void frmBULWARK::cmdWWW_Click()
{
    // Check acts only when the client runs in the development environment; otherwise the click
    // does nothing.
    if (bulwark::client().inDevelopmentEnvironment == 0) return;

    int16_t file = 0;
    // FreeFile, the path and Open run under one trap. An empty path raises error 53, so a missing
    // directory takes the same path as a failed Open.
    const auto openFailed = bulwark::failureOf([&] {
        file = vb::FreeFile();
        const std::string index = knowledgeBaseIndex();
        if (index.empty()) vb::raiseError(53);
        vb::Open(index, vb::OpenMode::Input, file);
    });
    if (openFailed) {
        ignoringErrors([] { ui::MsgBox(kNoKnowledgeBase, ui::vbOKOnly); });
        return;
    }

    ignoringErrors([this] { setMousePointer(ui::vbHourglass); });
    std::string message;
    std::string error;
    ignoringErrors([&] {
        // The number is read back from the caption, whose leading space Val skips. The second term
        // keeps that space: for number 9 it is "ERROR 9".
        message = vb::UCase(vb::ErrorText(vb::CLng(vb::Val(ErrNo->Caption()))));
    });
    ignoringErrors([&] { error = "ERROR" + ErrNo->Caption(); });

    // Reads the already-open file; an empty result means no article matched.
    const std::string found = bulwark::knowledgeBaseMatches(file, message, error);

    const std::string shown =
        found.empty() ? std::string(kNoArticle) : std::string(kArticlesFound) + "\r\n" + found;
    ignoringErrors([this] { setMousePointer(ui::vbDefault); });
    ignoringErrors([&] { ui::MsgBox(shown, ui::vbInformation | ui::vbOKOnly, "Bulwark"); });
    // The file is closed last, after the message box is dismissed.
    ignoringErrors([&] { vb::Close(file); });
}

ui::FormInstance<frmBULWARK>& reportDialog()
{
    // A function-local static, created on the first call and shared by every later call.
    static ui::FormInstance<frmBULWARK> instance;
    return instance;
}
