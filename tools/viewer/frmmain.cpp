/*
 * The file-version viewer. Drive, folder and file lists pick a file, and its version, time stamp
 * and size show in the right-hand text box. Main installs the window's factory, lets the shared
 * splash bring the window up, then titles it with its folder. A file click or Check reads Text1's
 * path, mapped back to the raw path when the box still shows its printable form. Find looks a
 * typed name up in the system and Windows folders. The type boxes and All build the file list's
 * pattern, and All is set again when a click leaves no type box checked.
 */
#include "tools/viewer/frmmain.h"

#include <QPainter>
#include <QPixmap>

#include <string>

#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/runtime/text.h"
#include "platform/runtime/trap.h"
#include "platform/ui/colours.h"
#include "platform/ui/fonts.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/screen.h"
#include "platform/ui/twips.h"
#include "tools/viewer/filefacts.h"
#include "toolkit/ptrstack.h"
#include "toolkit/splash.h"
#include "toolkit/wincompact.h"

namespace stampview {

namespace {

// The tool's icon: a page with a version stamp.
QIcon viewerIcon()
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter paint(&picture);
    paint.setPen(QPen(Qt::black, 1));
    paint.setBrush(Qt::white);
    paint.drawRect(6, 2, 20, 27);
    paint.setPen(QPen(QColor(0, 0, 128), 1));
    // Three text strokes, at y 7, 10 and 13, across the page.
    for (int y = 7; y < 16; y += 3) paint.drawLine(9, y, 23, y);
    paint.setBrush(QColor(192, 0, 0));
    paint.setPen(Qt::NoPen);
    paint.drawEllipse(QPoint(20, 22), 6, 6);
    return QIcon(picture);
}

const char* const kFindPrompt =
    "Enter a filename to search the system path for below, then press OK. Press cancel to "
    "abort.";

}  // namespace

void Main()
{
    FixHelpFile();
    // The hourglass stays until the window has been titled with its folder and is popped at the
    // end.
    MousePush(ui::vbHourglass);
    setMainFormFactory([] { return new frmMain(); });
    {
        ui::FormInstance<frmSplash> splash;
        splash.get();  // its load shows this tool's window
        splash.reset();
    }
    // The shared start-up titles the window with the product alone; this window's title names
    // the folder it opened on.
    for (ui::Form* loaded : ui::Forms()) {
        // The cast picks this tool's window out of every loaded form; any other form is left
        // alone.
        if (auto* main = dynamic_cast<frmMain*>(loaded)) main->showFolderCaption();
    }
    MousePop();
}

frmMain::frmMain()
{
    setCaption("File Version Viewer");
    setBorderStyle(ui::vbFixedSingle);
    setMaxButton(false);
    setIcon(viewerIcon());
    setFont(ui::fontFor("MS Sans Serif", 8.25, true));
    setHelpContextID(kHelpContext);
    createMenus();
    // The design's 6840 x 4215 counts the title bar and menu, which on this desktop leave too
    // little room for the lists: the client area is sized to hold the controls as placed.
    setClientSize(6870, 4110);
    // The menus come before the controls and both before connectHandlers, which hands the menu
    // items to useFrameHandlers.
    createControls();
    connectHandlers();
}

void frmMain::createMenus()
{
    mnuFile = new ui::Menu(this, "mnuFile", "&File");
    mnuExit = new ui::Menu(mnuFile, "mnuExit", "E&xit");
    mnuHelp = new ui::Menu(this, "mnuHelp", "&Help");
    mnuHelpMe = new ui::Menu(mnuHelp, "mnuHelpMe", "Help &Topics");
    mnuHelpMe->setShortcut(std::string("F1"));
    mnuSep = new ui::Menu(mnuHelp, "mnuSep", "-");
    mnuAbout = new ui::Menu(mnuHelp, "mnuAbout", "&About");
}

void frmMain::createControls()
{
    addEtchedRule();

    Drive1 = new ui::DriveListBox(this, "Drive1");
    ui::Move(*Drive1, 60, 60, 3225, 315);
    Dir1 = new ui::DirListBox(this, "Dir1");
    ui::Move(*Dir1, 60, 390, 3225, 1830);
    File1 = new ui::FileListBox(this, "File1");
    ui::Move(*File1, 45, 2235, 3240, 1815);
    // The first pattern joins the masks of the first three type boxes.
    File1->setPattern("*.ocx;*.vbx;*.exe;*.dll");

    Text1 = new ui::TextBox(this, "Text1");
    ui::Move(*Text1, 3300, 60, 3510, 315);
    Text1->setLocked(true);
    Text2 = new ui::TextBox(this, "Text2", true);
    ui::Move(*Text2, 3300, 390, 3510, 1830);
    Text2->setLocked(true);

    struct Box {
        double left, top, width;
        const char* caption;
    };
    const Box boxes[] = {{3420, 2340, 1725, "Controls (&ocx, vbx)"},
                         {3420, 2580, 1710, "Programs (&exe)"},
                         {3420, 2820, 1740, "Libraries (&dll)"},
                         {5220, 2355, 1725, "Drivers (d&rv)"},
                         {5220, 2580, 1725, "Fonts (fo&n)"}};
    const QFont regular = ui::fontFor("MS Sans Serif", 8.25);
    // The order of boxes matches kTypeMasks, so Check1_Click can build the pattern from a box's
    // index.
    for (int16_t i = 0; i < 5; ++i) {
        Check1[i] = new ui::CheckBox(this, "Check1", i);
        ui::Move(*Check1[i], boxes[i].left, boxes[i].top, boxes[i].width, 195);
        Check1[i]->setCaption(boxes[i].caption);
        Check1[i]->setFont(regular);
    }
    AllMask = new ui::CheckBox(this, "AllMask");
    ui::Move(*AllMask, 5220, 2820, 1785, 195);
    AllMask->setCaption("&All");
    AllMask->setFont(regular);

    Command1 = new ui::CommandButton(this, "Command1");
    ui::Move(*Command1, 4065, 3540, 1215, 495);
    Command1->setCaption("&Check");
    // Check stays hidden; File1_Click runs Command1_Click directly.
    Command1->setVisible(false);
    Command2 = new ui::CommandButton(this, "Command2");
    ui::Move(*Command2, 5445, 3540, 1215, 495);
    Command2->setCaption("F&ind");
}

void frmMain::connectHandlers()
{
    Drive1->onChange = [this] { Drive1_Change(); };
    Dir1->onChange = [this] { Dir1_Change(); };
    File1->onClick = [this] { File1_Click(); };
    Command1->onClick = [this] { Command1_Click(); };
    Command2->onClick = [this] { Command2_Click(); };
    for (int16_t i = 0; i < 5; ++i) Check1[i]->onClick = [this, i] { Check1_Click(i); };
    AllMask->onClick = [this] { AllMask_Click(); };
    useFrameHandlers(mnuExit, mnuHelpMe, mnuAbout);
}

void frmMain::Form_Load()
{
    vb::TrapRunner trap;
    trap.onErrorResumeNext();
    // Each step runs even if one before it raised, so a system folder that cannot be opened still
    // leaves the menus captioned and the first type box checked.
    trap.run({
        {0, [&] { CenterForm(*this); }},
        {0, [&] { SplashSize = true; }},
        {0, [&] { mnuAbout->setCaption("&About " + vb::App().ProductName + "..."); }},
        {0, [&] { mnuExit->setCaption("E&xit\tAlt+F4"); }},
        {0, [&] { showEtchedRule(); }},
        {0, [&] { Drive1->setDrive(GetSystemDir()); }},
        {0, [&] { Dir1->setPath(GetSystemDir()); }},
        {0, [&] { Check1[0]->setValue(1); }},
        {0, [&] { File1->setListIndex(0); }},
    });
    vb::Err().Clear();  // an error skipped here ends with the procedure
}

// The layout is fixed.
void frmMain::Form_Resize() {}

void frmMain::Drive1_Change()
{
    vb::TrapRunner trap;
    trap.onErrorResumeNext();
    // A drive that cannot be read leaves Dir1 on its current folder.
    trap.run({{0, [&] { Dir1->setPath(Drive1->Drive()); }}});
    vb::Err().Clear();
}

void frmMain::Dir1_Change()
{
    // The chain runs drive to folder to file list, and the caption follows each folder change.
    File1->setPath(Dir1->Path());
    showFolderCaption();
}

void frmMain::showFolderCaption()
{
    const std::string path = File1->Path();
    // rfind gives npos for a path without "/", and npos + 1 wraps to 0, so the whole path shows.
    // For "/usr/lib" the caption starts "lib".
    setCaption(vb::printableName(path.substr(path.rfind('/') + 1)) + " - " +
               vb::App().ProductName);
}

void frmMain::showCheckedPath(const std::string& path)
{
    Text1->setText(vb::printableName(path));
    // Text1 shows the printable form, which can differ from the path. Both the raw path and the
    // text as shown are kept, so checkedPath can tell whether the box was edited.
    m_checkedPath = path;
    m_shownPath = Text1->Text();
}

std::string frmMain::checkedPath() const
{
    std::string shown = Text1->Text();
    // An unchanged box gives back the raw path; anything typed over it is used as typed.
    return shown == m_shownPath ? m_checkedPath : shown;
}

void frmMain::File1_Click()
{
    // pathInFolder adds a "/" only when the folder lacks one; the file is then checked at once.
    showCheckedPath(pathInFolder(File1->Path(), File1->FileName()));
    Command1_Click();
}

void frmMain::Command1_Click()
{
    if (Text1->Text().empty()) {
        ui::MsgBox("Type in a filename first!", ui::vbInformation);
        // Focus goes to the empty box so a name can be typed there.
        Text1->setFocus();
        return;
    }
    vb::TrapRunner trap;
    trap.onErrorResumeNext();
    const std::string path = checkedPath();
    bool found = false;
    bool done = false;
    trap.run({
        // A lookup that fails finds nothing.
        {0, [&] { found = ordinaryFileFound(path); }},
        {0, [&] {
             // done marks the not-found case, so the facts step skips it even though steps run
             // after a raise. A fileFacts error leaves Text2 as it was.
             if (found) return;
             ui::MsgBox("'" + Text1->Text() + "' not found. Try using 'Find' first.",
                        ui::vbCritical);
             done = true;
         }},
        {0, [&] {
             if (!done) Text2->setText(fileFacts(path));
         }},
    });
    // An error skipped by the trap is cleared so that it does not outlive the click.
    vb::Err().Clear();
}

void frmMain::Command2_Click()
{
    vb::TrapRunner trap;
    trap.onErrorResumeNext();
    std::string answer;
    std::string name;
    std::string systemDir;
    std::string windowsDir;
    bool found = false;
    bool inSystem = false;
    bool inWindows = false;
    trap.run({
        {0, [&] { answer = ui::InputBox(kFindPrompt, vb::App().Title, ""); }},
    });
    // An empty answer ends the search before either box is touched.
    if (answer.empty()) {
        vb::Err().Clear();
        return;
    }
    trap.run({
        {0, [&] { showCheckedPath(answer); }},
        {0, [&] { Text2->setText(""); }},
        {0, [&] { name = ExtractFileName(answer); }},
        {0, [&] { systemDir = GetSystemDir(); }},
        {0, [&] { windowsDir = GetWindowsDir(); }},
        {0, [&] { inSystem = ordinaryFileFound(systemDir + name); }},
        {0, [&] {
             // found records a hit in either folder. A hit in both shows two blocks, the Windows
             // one after a blank line.
             if (!inSystem) return;
             Text2->setText("found in " + systemDir + "\r\n");
             found = true;
         }},
        {0, [&] {
             // The facts are appended below the "found in" heading. If fileFacts raises, only the
             // heading remains.
             if (inSystem) Text2->setText(Text2->Text() + fileFacts(systemDir + name));
         }},
        {0, [&] { inWindows = ordinaryFileFound(windowsDir + name); }},
        {0, [&] {
             if (!inWindows) return;
             Text2->setText(Text2->Text() + "\r\n\r\nfound in " + windowsDir + "\r\n");
             found = true;
         }},
        {0, [&] {
             if (inWindows) Text2->setText(Text2->Text() + fileFacts(windowsDir + name));
         }},
        {0, [&] {
             // The message comes only when neither folder held an ordinary file of that name.
             if (found) return;
             ui::MsgBox("'" + answer + "' not found in " + windowsDir + " or " + systemDir + ".",
                        ui::vbCritical);
         }},
    });
    vb::Err().Clear();
}

void frmMain::Check1_Click(int16_t /*Index*/)
{
    bool any = false;
    for (ui::CheckBox* box : Check1) any = any || box->Value() == 1;
    // With no type box checked, All is set and the file list's pattern is left as it was.
    if (!any) {
        AllMask->setValue(1);
        return;
    }
    std::string pattern;
    bool lower = false;
    // The checked boxes' masks are joined with ";" in index order, e.g. boxes 1 and 2 give
    // "*.exe;*.dll". Any checked box clears All.
    for (size_t i = 0; i < Check1.size(); ++i) {
        if (Check1[i]->Value() != 1) continue;
        AllMask->setValue(0);
        if (lower) pattern += ";";
        pattern += kTypeMasks[i];
        lower = true;
    }
    File1->setPattern(pattern);
}

void frmMain::AllMask_Click()
{
    // Checking All unchecks every type box and lists every file. Unchecking it while no type box
    // is checked sets it again, so this click cannot leave both All and the type boxes empty.
    if (AllMask->Value() == 1) {
        for (ui::CheckBox* box : Check1) box->setValue(0);
        File1->setPattern(kAllMask);
        return;
    }
    bool any = false;
    for (ui::CheckBox* box : Check1) any = any || box->Value() == 1;
    if (!any) AllMask->setValue(1);
}

}  // namespace stampview
