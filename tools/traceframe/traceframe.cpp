/*
 * The window the tracer and the fault monitor share. The constructor places it from a
 * TraceWindowDesign, builds the menus, list, timer and debug-event control, and registers itself
 * for the print library's call-backs. Opening a program, by dialog or recent-file item, stops the
 * control and clears the list. It then lets the derived tool reset its state, updates the
 * recent-file menu, asks about capture and clearing, changes to the program's folder and runs it.
 * Capture is held only in the Start item's enabled flag. addLine adds lines while the list has
 * room and turns capture off once it is full.
 */
#include "tools/traceframe/traceframe.h"

#include <memory>

#include "platform/runtime/app.h"
#include "platform/runtime/files.h"
#include "platform/runtime/trap.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/fonts.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/screen.h"
#include "platform/ui/twips.h"
#include "print/print_forms.h"
#include "print/frmprintersetup.h"
#include "tools/traceframe/eventlines.h"
#include "toolkit/pclasscodedialog.h"
#include "toolkit/rcnflmgr.h"
#include "toolkit/wincompact.h"

namespace traceframe {

namespace {

// One recent-file manager for the program, made when it is first needed.
ClassRecentFileManager& recentFiles()
{
    // A function-local static: one manager is shared by every TraceWindow and lives until the
    // program ends.
    static std::unique_ptr<ClassRecentFileManager> manager;
    if (!manager) manager = std::make_unique<ClassRecentFileManager>();
    return *manager;
}

}  // namespace

TraceWindow::TraceWindow(const TraceWindowDesign& design)
{
    Move(design.left, design.top, design.width, design.height);
    setHelpContextID(design.helpContext);
    setFont(ui::fontFor("MS Sans Serif", 8.25, true));
    createMenus(design);

    Timer1 = new ui::Timer(this, "Timer1");
    // The timer is built off at 500 ms; a derived window turns it on.
    Timer1->setEnabled(false);
    Timer1->setInterval(500);
    List1 = new ui::ListBox(this, "List1");
    ui::Move(*List1, design.listLeft, design.listTop, design.listWidth, design.listHeight);
    ProcTap1 = new win::ProcTap(this);
    ProcTap1->setObjectName("ProcTap1");
    addEtchedRule();
    useFrameHandlers(mnuExit, mnuHelpTopics, mnuAbout);
    setPrintCallbacks(this);
}

TraceWindow::~TraceWindow()
{
    // Unregisters only while the print library still points at this window, so a registration made
    // by another object is left alone.
    if (printCallbacks() == this) setPrintCallbacks(nullptr);
}

void TraceWindow::createMenus(const TraceWindowDesign& design)
{
    mnuFile = new ui::Menu(this, "mnuFile", "&File");
    mnuOpen = new ui::Menu(mnuFile, design.openItem, "&Open...");
    mnuOpen->setShortcut(std::string("Ctrl+O"));
    new ui::Menu(mnuFile, design.separatorAfterOpen, "-");
    mnuSetup = new ui::Menu(mnuFile, "mnuSetup", "Print Set&up...");
    mnuSetup->setVisible(false);
    mnuPrint = new ui::Menu(mnuFile, "mnuPrint", "&Print...");
    mnuPrint->setShortcut(std::string("Ctrl+P"));
    // Five items share the name mnuRecentFiles with indexes 0 to 4. Item 0 is the separator, and
    // all stay hidden until the recent-file manager fills them.
    for (int16_t i = 0; i < 5; ++i) {
        mnuRecentFiles[i] = new ui::Menu(mnuFile, "mnuRecentFiles", i == 0 ? "-" : "", i);
        mnuRecentFiles[i]->setVisible(false);
    }
    new ui::Menu(mnuFile, design.separatorBeforeExit, "-");
    mnuExit = new ui::Menu(mnuFile, "mnuExit", "E&xit");

    mnuEdit = new ui::Menu(this, "mnuEdit", "&Edit");
    mnuCopy = new ui::Menu(mnuEdit, "mnuCopy", "&Copy to Clipboard");
    mnuCopy->setShortcut(std::string("Ctrl+C"));
    mnuClear = new ui::Menu(mnuEdit, "mnuClear", "Clear &Window");
    mnuClear->setShortcut(std::string("Ctrl+Z"));

    mnuRun = new ui::Menu(this, "mnuRun", "&Run");
    mnuStart = new ui::Menu(mnuRun, "mnuStart", "&Start");
    mnuStart->setShortcut(std::string("F5"));
    mnuStop = new ui::Menu(mnuRun, "mnuStop", design.stopCaption);
    mnuStop->setShortcut(std::string("Shift+F5"));

    mnuHelp = new ui::Menu(this, "mnuHelp", "&Help");
    mnuHelpTopics = new ui::Menu(mnuHelp, design.helpTopicsItem, "Help &Topics");
    mnuHelpTopics->setShortcut(std::string("F1"));
    new ui::Menu(mnuHelp, "sep1", "-");
    mnuAbout = new ui::Menu(mnuHelp, "mnuAbout", "&About");

    mnuOpen->onClick = [this] { mnuOpen_Click(); };
    // Index 0 is the separator, so only items 1 to 4 get a click handler, each capturing its own
    // index by value.
    for (int16_t i = 1; i < 5; ++i) mnuRecentFiles[i]->onClick = [this, i] { mnuRecentFiles_Click(i); };
    mnuSetup->onClick = [this] { mnuSetup_Click(); };
    mnuPrint->onClick = [this] { mnuPrint_Click(); };
    mnuCopy->onClick = [this] { mnuCopy_Click(); };
    mnuClear->onClick = [this] { mnuClear_Click(); };
    mnuStart->onClick = [this] { mnuStart_Click(); };
    mnuStop->onClick = [this] { mnuStop_Click(); };
}

std::string TraceWindow::settingsFile()
{
    return vb::App().Path + "/" + vb::App().EXEName + ".INI";
}

bool TraceWindow::capturing() const
{
    // mnuStart_Click disables Start and mnuStop_Click enables it, so this flag is the whole
    // capture state.
    return !mnuStart->Enabled();
}

void TraceWindow::setListScrollRange()
{
    // The width is measured in pixels for the list's horizontal extent. On restore, a scale other
    // than pixels comes back as twips, not as the scale it was.
    const int16_t scale = ScaleMode();
    setScaleMode(ui::vbPixels);
    const auto width = static_cast<int32_t>(TextWidth(std::string(2048, 'w')));
    List1->setHorizontalExtent(width);
    setScaleMode(scale == ui::vbPixels ? ui::vbPixels : ui::vbTwips);
}

void TraceWindow::loadRecentFiles()
{
    recentFiles().Load(*this, std::nullopt, vb::Variant(settingsFile()));
}

void TraceWindow::prepareOpenDialog()
{
    pClassCodeDialog& service = DialogService();
    service.setflags(2054);
    service.setDialogTitle("Open Program");
    service.setFileName("*.exe");
    service.setDefaultExt("exe");
    service.setFilter("Programs (*.exe)|*.exe|");
    service.setOwner(hWnd());
}

void TraceWindow::mnuOpen_Click()
{
    // The pointer is reset only after OpenFile returns, so the hourglass stays through the dialog,
    // both questions and the program's start.
    ui::Screen().setMousePointer(ui::vbHourglass);
    std::string chosen;
    vb::TrapRunner trap;
    // Each step runs even if an earlier one raised. If the file name cannot be read, chosen stays
    // empty and OpenFile does nothing.
    trap.onErrorResumeNext();
    trap.run({
        {0, [&] { prepareOpenDialog(); }},
        {0, [&] { ShowDialog(kDialogOpen); }},
        {0, [&] { chosen = DialogService().TrueFileName(); }},
    });
    OpenFile(chosen);
    ui::Screen().setMousePointer(ui::vbDefault);
}

void TraceWindow::mnuRecentFiles_Click(int16_t Index)
{
    // at() throws for an index outside 0 to 4. A caption "&1 /bin/app" gives "/bin/app", and a
    // caption of three characters or fewer gives "", which OpenFile ignores.
    const std::string caption = mnuRecentFiles.at(static_cast<std::size_t>(Index))->Caption();
    // "&", the digit and a blank come before the path.
    OpenFile(caption.size() > 3 ? caption.substr(3) : std::string());
}

void TraceWindow::OpenFile(const std::string& file)
{
    if (file.empty()) return;
    // The control's current program is stopped before the list and the tool's state are reset for
    // the new one.
    ProcTap1->Stop();

    vb::TrapRunner trap;
    trap.onErrorResumeNext();
    std::string path = file;
    std::string drive;
    std::string folder;
    // Every step is tried even if one before it raised, so a failed recent-file update or folder
    // change does not stop the program from running.
    trap.run({
        {0, [&] { List1->Clear(); }},
        {0, [&] { openingProgram(file); }},
        {0, [&] { recentFiles().AddItem(file); }},
        {0, [&] { recentFiles().Load(*this, std::nullopt, vb::Variant(settingsFile())); }},
        {0, [&] {
             if (ui::MsgBox("Start capturing now?", ui::vbYesNo + ui::vbQuestion) == ui::vbYes)
                 mnuStart_Click();
         }},
        {0, [&] {
             // The list was cleared in the first step, so this asks only when lines were added
             // since then.
             if (List1->ListCount() > 0 &&
                 ui::MsgBox("Clear window now?", ui::vbYesNo + ui::vbQuestion) == ui::vbYes)
                 List1->Clear();
         }},
        {0, [&] { SplitPath(path, drive, folder); }},
        {0, [&] { vb::ChDrive(drive); }},
        {0, [&] { vb::ChDir(folder); }},
        {0, [&] { ProcTap1->ProgramPath = file; }},
        // A program that cannot start gives no events and no message.
        {0, [&] { (void)ProcTap1->Run(); }},
    });
}

void TraceWindow::mnuStart_Click()
{
    mnuStart->setEnabled(false);
    mnuStop->setEnabled(true);
    setCaption(captionBase() + " [run]");
}

void TraceWindow::mnuStop_Click()
{
    mnuStart->setEnabled(true);
    mnuStop->setEnabled(false);
    setCaption(captionBase() + " [break]");
}

void TraceWindow::mnuCopy_Click()
{
    // Each line ends in CR LF, the last one too; an empty list leaves an empty text on the
    // clipboard.
    ui::Clipboard().SetText("");
    std::string text;
    for (int32_t i = 0; i < List1->ListCount(); ++i) {
        text += List1->List(i);
        text += "\r\n";
    }
    ui::Clipboard().SetText(text);
}

void TraceWindow::mnuClear_Click()
{
    List1->Clear();
    // With the counter back at 0, the next line is numbered "0001".
    LineCounter = 0;
}

void TraceWindow::mnuPrint_Click()
{
    PrintManager(this, "Results", "", "", 1, 0, 0);
}

void TraceWindow::mnuSetup_Click()
{
    ShowPrinterSetup();
}

void TraceWindow::PrintOption(int16_t /*index*/)
{
    PrintBeginJob();
    const int32_t lines = List1->ListCount();
    // The count is read once, but the second test stops early if the list shrinks while printing.
    // PrintLine returning true ends the loop.
    for (int32_t i = 0; i < lines && i < List1->ListCount(); ++i) {
        if (PrintLine(vb::Variant(List1->List(i)))) break;
    }
    PrintEndJob();
}

void TraceWindow::InitOrientationPicture(ui::PictureBox& /*picture*/) {}

void TraceWindow::addLine(const std::optional<std::string>& line)
{
    // The test is <= kListLimit, so with 2000 lines one more still goes in. With 2001 lines, any
    // call, even for nullopt, turns capture off. The tracer's handlers then drop events until
    // Start is chosen again.
    if (List1->ListCount() <= kListLimit) {
        if (line) List1->AddItem(*line);
        return;
    }
    mnuStop_Click();
    ui::MsgBox("List space exceeded, capture disabled. Please clear the list now.", ui::vbCritical);
}

void TraceWindow::Form_Resize()
{
    vb::TrapRunner trap;
    trap.onErrorResumeNext();
    trap.run({
        {0, [&] { ui::setWidth(*List1, Width() - ui::Left(*List1) - 200); }},
        {0, [&] { ui::setHeight(*List1, Height() - ui::Top(*List1) - 850); }},
    });
}

void TraceWindow::beforeEnd() {}

}  // namespace traceframe
