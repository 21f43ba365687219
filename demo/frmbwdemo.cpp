/*
 * Builds and runs the demo window. The constructor lays out its controls in twips, then wires each
 * click and mouse move to a member handler. Every handler wraps its work in a
 * bulwark::Instrumented procedure named with kWindowModule and runs an ordered list of numbered
 * statements, so each line is reported as it executes. The error buttons lead to a failing
 * statement, either directly or through the demo module; the option boxes forward their values
 * through bwOPTION; the mouse-move handlers only rewrite Label1. Numbers go through line()
 * wherever the two builds number a statement differently, and stay literal where they agree.
 */
#include "demo/frmbwdemo.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "demo/bulwshow.h"
#include "interceptor/bulwark.h"
#include "interceptor/instrumented.h"
#include "platform/runtime/app.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/files.h"
#include "platform/ui/colours.h"
#include "platform/ui/fonts.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/twips.h"

using bulwshow::kWindowModule;
using bulwshow::line;

namespace {

// The window's icon: a shield in the colours of a 16-colour screen.
QIcon shieldIcon()
{
    // Filled transparent first, so only the drawn shield shows in the 32 by 32 picture.
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter paint(&picture);
    // Without antialiasing, the edges stay in the flat colours and no blended shades appear.
    paint.setRenderHint(QPainter::Antialiasing, false);
    // A flat top from x 4 to 27, straight sides down to y 16, then slanting edges meeting in a
    // point at (16, 29).
    const QPolygon shield({{4, 3}, {27, 3}, {27, 16}, {16, 29}, {4, 16}});
    paint.setPen(QPen(Qt::black, 1));
    paint.setBrush(QColor(0, 0, 128));
    paint.drawPolygon(shield);
    // A yellow tick, three pixels wide, drawn over the navy fill in two strokes that meet at (15,
    // 21).
    paint.setPen(QPen(QColor(255, 255, 0), 3));
    paint.drawLine(10, 15, 15, 21);
    paint.drawLine(15, 21, 23, 9);
    return QIcon(picture);
}

// A mouse-move handler's argument text: the button and shift masks, the place in twips.
std::string mouseMoveArguments(int16_t Button, int16_t Shift, float X, float Y)
{
    // Built fresh on each call from the values passed, in the form "(Button=…, Shift=…, X=…,
    // Y=…)".
    return "(Button=" + vb::CStr(Button) + ", Shift=" + vb::CStr(Shift) + ", X=" + vb::CStr(X) +
           ", Y=" + vb::CStr(Y) + ")";
}

// Handlers without parameters all pass this one function as their argument callable.
std::string noArguments() { return "()"; }

}  // namespace

frmBWDEMO& frmBWDEMO::instance()
{
    // A function-local static is constructed on the first call. Every later call, including the
    // demo module's PositionFirst in the second build, reaches this same holder.
    static ui::FormInstance<frmBWDEMO> form;
    return form.get();
}

frmBWDEMO::frmBWDEMO() : ui::Form("frmBWDEMO")
{
    setCaption("Tarnwick Bulwark Interceptor");
    setBorderStyle(ui::vbFixedDialog);
    setForeColor(ui::vbWindowText);
    setIcon(shieldIcon());
    setFont(ui::fontFor("MS Sans Serif", 8.25, true));
    // The client area is 7635 by 4470 twips, and every control below is placed in that space.
    setClientSize(7635, 4470);
    // The design places the client area, not the frame around it.
    setGeometry(ui::pixelsX(1215), ui::pixelsY(1560), width(), height());
    // Controls are created before handlers are connected. Because no onClick is set yet, the
    // design values given to the boxes send nothing.
    createControls();
    connectHandlers();
}

void frmBWDEMO::createControls()
{
    // Every error button is 495 twips high. The left column starts at 90 and is 3735 wide, ending
    // at 3825. The right column starts at 3900 and is 3675 wide, leaving a 75-twip gap and ending
    // at 7575, inside the 7635 width.
    const auto errorButton = [this](const char* name, const char* caption, double left, double top,
                                    double width) {
        auto* button = new ui::CommandButton(this, name);
        button->setCaption(caption);
        ui::Move(*button, left, top, width, 495);
        button->setBackColor(ui::vbWindowBackground);
        return button;
    };
    // Rows lie at tops 75, 615 and 1140, each holding a left and a right button.
    Command1 = errorButton("Command1", "Device unavailable", 90, 75, 3735);
    Command4 = errorButton("Command4", "File not found", 3900, 75, 3675);
    Command3 = errorButton("Command3", "Invalid property", 90, 615, 3735);
    Command5 = errorButton("Command5", "Overflow", 3900, 615, 3675);
    Command6 = errorButton("Command6", "Component failure", 90, 1140, 3735);
    Command7 = errorButton("Command7", "Remote database error", 3900, 1140, 3675);

    // The frames must exist before createOptionBoxes, because the boxes and Text1 are parented to
    // them and placed relative to them.
    Frame2 = new ui::Frame(this, "Frame2");
    Frame2->setCaption("&Interceptor Options");
    ui::Move(*Frame2, 75, 1740, 3750, 2055);
    Frame1 = new ui::Frame(this, "Frame1");
    Frame1->setCaption("&Trace Options");
    ui::Move(*Frame1, 3900, 1740, 3675, 2055);
    createOptionBoxes();

    // Label1 is the help line that every mouse-move handler rewrites. Its font is built without
    // the extra flag the window's font gets.
    Label1 = new ui::Label(this, "Label1");
    ui::Move(*Label1, 60, 3915, 6165, 495);
    Label1->setFont(ui::fontFor("MS Sans Serif", 8.25));
    Label1->setForeColor(ui::vbWindowText);

    Command2 = new ui::CommandButton(this, "Command2");
    Command2->setCaption("Exit");
    ui::Move(*Command2, 6360, 3900, 1215, 495);
    // Being both Default and Cancel, Exit is the button that Enter and Escape press.
    Command2->setDefault(true);
    Command2->setCancel(true);

    // Its lower part lies below the window's client area and is cut off, as designed.
    Data1 = new ui::Data(this, "Data1");
    Data1->setCaption("Data1");
    // Top 4290 plus height 300 reaches 4590, which is 120 twips past the 4470 client height.
    ui::Move(*Data1, 3135, 4290, 1155, 300);
    // Only the connection type is set here. DatabaseName is first given in Command7_Click, so the
    // control has nothing named to open until then.
    Data1->Connect = "Access";
}

// The boxes show their design values; the client is told nothing until a box is clicked.
void frmBWDEMO::createOptionBoxes()
{
    // The lambda captures nothing because the parent frame comes in with each call. Every box is
    // 2250 by 295, and the boxes step down their frame 300 twips apart.
    const auto box = [](ui::Frame* frame, const char* name, const char* caption, double left,
                        double top, int16_t value) {
        auto* check = new ui::CheckBox(frame, name);
        check->setCaption(caption);
        ui::Move(*check, left, top, 2250, 295);
        check->setFont(ui::fontFor("MS Sans Serif", 8.25));
        check->setValue(value);
        return check;
    };
    Check6 = box(Frame2, "Check6", "Silent &Running", 120, 300, 0);
    Check1 = box(Frame2, "Check1", "Enable BW/Interceptor", 120, 600, 1);
    // Text1 sits under Check8 at top 1200, indented to 300 against the boxes' 120. It holds the
    // log path that Check8_Click sends.
    Check8 = box(Frame2, "Check8", "Write To Log File", 120, 900, 2);
    Text1 = new ui::TextBox(Frame2, "Text1");
    ui::Move(*Text1, 300, 1200, 3135, 315);
    Text1->setFont(ui::fontFor("MS Sans Serif", 8.25));

    Check7 = box(Frame1, "Check7", "Enable &Tracing", 180, 300, 1);
    Check2 = box(Frame1, "Check2", "Include &Memory", 180, 600, 2);
    Check3 = box(Frame1, "Check3", "Include &Resources", 180, 900, 2);
    Check4 = box(Frame1, "Check4", "Include &Arguments", 180, 1200, 2);
    Check5 = box(Frame1, "Check5", "Include &User Defined Info", 180, 1500, 2);
}

void frmBWDEMO::connectHandlers()
{
    // Each lambda captures this, so the window must outlive its controls' callbacks. The handlers
    // are ordinary members that the constructor wires once.
    Command1->onClick = [this] { Command1_Click(); };
    Command2->onClick = [this] { Command2_Click(); };
    Command3->onClick = [this] { Command3_Click(); };
    Command4->onClick = [this] { Command4_Click(); };
    Command5->onClick = [this] { Command5_Click(); };
    Command6->onClick = [this] { Command6_Click(); };
    Command7->onClick = [this] { Command7_Click(); };

    Check1->onClick = [this] { Check1_Click(); };
    Check2->onClick = [this] { Check2_Click(); };
    Check3->onClick = [this] { Check3_Click(); };
    Check4->onClick = [this] { Check4_Click(); };
    Check5->onClick = [this] { Check5_Click(); };
    Check6->onClick = [this] { Check6_Click(); };
    Check7->onClick = [this] { Check7_Click(); };
    Check8->onClick = [this] { Check8_Click(); };

    using Handler = void (frmBWDEMO::*)(int16_t, int16_t, float, float);
    // Taking a member pointer lets one lambda shape serve all fifteen controls. The inner lambda
    // copies both this and the pointer, so it does not depend on the helper's frame.
    const auto mouseMove = [this](ui::Control& control, Handler handler) {
        control.setMouseMove([this, handler](int16_t Button, int16_t Shift, float X, float Y) {
            (this->*handler)(Button, Shift, X, Y);
        });
    };
    mouseMove(*Check1, &frmBWDEMO::Check1_MouseMove);
    mouseMove(*Check2, &frmBWDEMO::Check2_MouseMove);
    mouseMove(*Check3, &frmBWDEMO::Check3_MouseMove);
    mouseMove(*Check4, &frmBWDEMO::Check4_MouseMove);
    mouseMove(*Check5, &frmBWDEMO::Check5_MouseMove);
    mouseMove(*Check6, &frmBWDEMO::check6_MouseMove);
    mouseMove(*Check7, &frmBWDEMO::check7_MouseMove);
    mouseMove(*Check8, &frmBWDEMO::check8_MouseMove);
    // Command2, Label1, the frames and Data1 get no mouse-move handler, so hovering over them
    // leaves the help line as it was.
    mouseMove(*Command1, &frmBWDEMO::Command1_MouseMove);
    mouseMove(*Command3, &frmBWDEMO::Command3_MouseMove);
    mouseMove(*Command4, &frmBWDEMO::Command4_MouseMove);
    mouseMove(*Command5, &frmBWDEMO::Command5_MouseMove);
    mouseMove(*Command6, &frmBWDEMO::Command6_MouseMove);
    mouseMove(*Command7, &frmBWDEMO::Command7_MouseMove);
    mouseMove(*Text1, &frmBWDEMO::text1_MouseMove);
}

// ---- load and unload ---------------------------------------------------------------------------

void frmBWDEMO::Form_Load()
{
    // The first call into the client starts it. From then on failing statements are skipped;
    // bulwshow makes its entry call under the procedure's trap, bulwshow32 under none.
    bulwark::Instrumented proc{kWindowModule, "Sub Form_Load", noArguments};
    // Msg is built across three statements and shown only at 680, after the last part is added.
    std::string Msg;
    const auto entryTrap = bulwshow::kSecondBuild ? bulwark::EntryTrap::Armed : bulwark::EntryTrap::None;
    // Every entry goes through line(0, …). For example, line(0, 680) gives 0 in bulwshow32 and 680
    // in bulwshow, so only the second build reports numbered lines here.
    proc.runIgnoringErrors({
        {line(0, 640), nullptr},
        {line(0, 650), [&] {
             Msg = "This is a demo of Tarnwick Bulwark error interceptor component of Tarnwick "
                   "Bulwark.\n\n";
         }},
        {line(0, 660), [&] { Msg += "It shows how Tarnwick Bulwark keeps programs from crashing.\n\n"; }},
        {line(0, 670), [&] {
             Msg += "Tarnwick Bulwark also includes profiling, tracing and other tools to help you "
                    "write more stable programs, faster.\n\n";
         }},
        {line(0, 680), [&] { ui::MsgBox(Msg, ui::vbOKOnly); }},
        {line(0, 690), [&] { Show(); }},
        {line(0, 700), [&] { Refresh(); }},
    }, entryTrap);
}

void frmBWDEMO::Form_Unload(int16_t& Cancel)
{
    // Cancel is a reference and is reported with its value at the time the text is built. No step
    // sets it.
    bulwark::Instrumented proc{kWindowModule, "Sub Form_Unload",
                               [&] { return "(Cancel=" + vb::CStr(Cancel) + ")"; }};
    // bwSTOP runs before End, so the client is stopped while the program is still running.
    proc.run({
        {line(0, 710), nullptr},
        {line(510, 720), [] { bwSTOP(); }},
        {line(520, 730), [] { vb::End(); }},
    });
}

// ---- the error buttons -------------------------------------------------------------------------

// "Device unavailable": the error arises three levels down, in GetFirstFile.
void frmBWDEMO::Command1_Click()
{
    bulwark::Instrumented proc{kWindowModule, "Sub Command1_Click", noArguments};
    // In bulwshow32 the click's one statement is 360. In bulwshow, a statement-less 360 precedes
    // the call at 370. The name Initialize resolves to the member in bulwshow32 and to the demo
    // module's function in bulwshow.
    proc.run({
        {line(0, 360), nullptr},
        {line(360, 370), [&] { Initialize(vb::App().Title, vb::App().Path); }},
    });
}

// "Invalid property": the demo module's SizeForm is handed a negative width.
void frmBWDEMO::Command3_Click()
{
    bulwark::Instrumented proc{kWindowModule, "Sub Command3_Click", noArguments};
    // -10 is the negative width that SizeForm refuses.
    proc.run({
        {line(0, 420), nullptr},
        {line(390, 430), [] { SizeForm(-10); }},
    });
}

// "File not found": RemoteProc calls into a library that is not there.
void frmBWDEMO::Command4_Click()
{
    bulwark::Instrumented proc{kWindowModule, "Sub Command4_Click", noArguments};
    // The error is raised inside RemoteProc, one level below this step.
    proc.run({
        {line(0, 460), nullptr},
        {line(410, 470), [] { RemoteProc(); }},
    });
}

// "Overflow": the handler's own statement fails.
void frmBWDEMO::Command5_Click()
{
    bulwark::Instrumented proc{kWindowModule, "Sub Command5_Click", noArguments};
    // i only takes the result of the failing conversion.
    [[maybe_unused]] int16_t i = 0;
    proc.run({
        {line(0, 500), nullptr},
        {line(430, 510), nullptr},
        {line(440, 520), [&] { i = vb::CInt(static_cast<int32_t>(65535)); }},
    });
}

// "Component failure": two levels down, on the way to an automation component.
void frmBWDEMO::Command6_Click()
{
    bulwark::Instrumented proc{kWindowModule, "Sub Command6_Click", noArguments};
    // 7 passes through as iService; the failing creation happens two calls further down.
    proc.run({
        {line(0, 550), nullptr},
        {line(460, 560), [] { ConnectDLLServices(7); }},
    });
}

// "Remote database error": naming the database opens nothing; Refresh does, and fails.
void frmBWDEMO::Command7_Click()
{
    bulwark::Instrumented proc{kWindowModule, "Sub Command7_Click", noArguments};
    // Two separate statements, so the failure is reported at 490/610 on Refresh, not at the
    // assignment.
    proc.run({
        {line(0, 590), nullptr},
        {line(480, 600), [this] { Data1->DatabaseName = "\\notthere.mdb"; }},
        {line(490, 610), [this] { Data1->Refresh(); }},
    });
}

// Exit: unloading the window ends the program in its unload handler.
void frmBWDEMO::Command2_Click()
{
    bulwark::Instrumented proc{kWindowModule, "Sub Command2_Click", noArguments};
    // Unload leads to Form_Unload, where bwSTOP and End run.
    proc.run({
        {line(0, 400), nullptr},
        {line(380, 410), [this] { Unload(); }},
    });
}

// ---- "Device unavailable", the levels below the click -------------------------------------------

#if !BULWSHOW_VB5
void frmBWDEMO::Initialize(const std::string& Title, const std::string& Path)
{
    // Title and Path appear only in the argument text; the single step ignores them.
    bulwark::Instrumented proc{kWindowModule, "Sub Initialize",
                               [&] { return "(Title$=" + Title + ", Path$=" + Path + ")"; }};
    proc.run({
        {540, [this] { PositionFirst(); }},
    });
}

void frmBWDEMO::PositionFirst()
{
    bulwark::Instrumented proc{kWindowModule, "Sub PositionFirst", noArguments};
    std::string Drive;
    std::string Direc;
    std::string Pattern;
    [[maybe_unused]] int16_t found = 0;
    // The three strings join in GetFirstFile as "4:" + "DOS" + "\*.*", giving "4:DOS\*.*".
    proc.run({
        {550, [&] { Drive = "4:"; }},
        {560, [&] { Direc = "DOS"; }},
        {570, [&] { Pattern = "\\*.*"; }},
        {580, [&] { found = GetFirstFile(Drive, Direc, Pattern); }},
    });
}
#endif

// All three parameters are references. file is overwritten with Dir's result, so the caller's
// Pattern changes if Dir returns.
int16_t frmBWDEMO::GetFirstFile(std::string& Drive, std::string& Direc, std::string& file)
{
    bulwark::Instrumented proc{kWindowModule, "Function GetFirstFile", [&] {
                                   return "(Drive$=" + Drive + ", Direc$=" + Direc +
                                          ", file$=" + file + ")";
                               }};
    int16_t result = 0;
    proc.run({
        {line(0, 740), nullptr},
        {line(530, 750), [&] { file = vb::Dir(Drive + Direc + file); }},
    });
    return result;
}

// ---- the option boxes: each click sends its box's value as one client option ----------------------

void frmBWDEMO::Check1_Click()
{
    // The option boxes' numbers are literal because both builds number these handlers alike.
    bulwark::Instrumented proc{kWindowModule, "Sub Check1_Click", noArguments};
    int16_t Option = 0;
    // The option number is set in its own numbered statement before the call, so each part is
    // reported on its own line.
    proc.run({
        {10, nullptr},
        {20, [&] { Option = 20; }},
        {30, [&] { bwOPTION(Option, Check1->Value()); }},
    });
}

void frmBWDEMO::Check2_Click()
{
    bulwark::Instrumented proc{kWindowModule, "Sub Check2_Click", noArguments};
    int16_t Option = 0;
    proc.run({
        {50, nullptr},
        {60, [&] { Option = 12; }},
        {70, [&] { bwOPTION(Option, Check2->Value()); }},
    });
}

void frmBWDEMO::Check3_Click()
{
    bulwark::Instrumented proc{kWindowModule, "Sub Check3_Click", noArguments};
    int16_t Option = 0;
    proc.run({
        {90, nullptr},
        {100, [&] { Option = 13; }},
        {110, [&] { bwOPTION(Option, Check3->Value()); }},
    });
}

void frmBWDEMO::Check4_Click()
{
    bulwark::Instrumented proc{kWindowModule, "Sub Check4_Click", noArguments};
    int16_t Option = 0;
    proc.run({
        {130, nullptr},
        {140, [&] { Option = 14; }},
        {150, [&] { bwOPTION(Option, Check4->Value()); }},
    });
}

void frmBWDEMO::Check5_Click()
{
    bulwark::Instrumented proc{kWindowModule, "Sub Check5_Click", noArguments};
    int16_t Option = 0;
    proc.run({
        {170, nullptr},
        {180, [&] { Option = 15; }},
        {190, [&] { bwOPTION(Option, Check5->Value()); }},
    });
}

void frmBWDEMO::Check6_Click()
{
    bulwark::Instrumented proc{kWindowModule, "Sub Check6_Click", noArguments};
    int16_t Option = 0;
    proc.run({
        {210, nullptr},
        {220, [&] { Option = 21; }},
        {230, [&] { bwOPTION(Option, Check6->Value()); }},
    });
}

void frmBWDEMO::Check7_Click()
{
    bulwark::Instrumented proc{kWindowModule, "Sub Check7_Click", noArguments};
    int16_t Option = 0;
    proc.run({
        {250, nullptr},
        {260, [&] { Option = 22; }},
        {270, [&] { bwOPTION(Option, Check7->Value()); }},
    });
}

// Write To Log File: the box's value, then the text box's text as the log file's path, whether
// the box is now checked or cleared.
void frmBWDEMO::Check8_Click()
{
    bulwark::Instrumented proc{kWindowModule, "Sub Check8_Click", noArguments};
    int16_t Option = 0;
    // Option 16 carries Text1's text, even when empty. Text1 is then enabled only while Check8's
    // value is non-zero, so a value of 2 also enables it.
    proc.run({
        {290, nullptr},
        {300, [&] { Option = 23; }},
        {310, [&] { bwOPTION(Option, Check8->Value()); }},
        {320, [&] { bwOPTION(16, Text1->Text()); }},
        {330, [&] { Text1->setEnabled(Check8->Value() != 0); }},
    });
}

// ---- the help line: what the control under the mouse does -------------------------------------

void frmBWDEMO::Check1_MouseMove(int16_t Button, int16_t Shift, float X, float Y)
{
    // The argument callable captures the four parameters by reference and builds the text only
    // when Instrumented calls it.
    bulwark::Instrumented proc{kWindowModule, "Sub Check1_MouseMove",
                               [&] { return mouseMoveArguments(Button, Shift, X, Y); }};
    // The option boxes' help lines each have one statement, with the same number in both builds.
    proc.run({
        {40, [this] {
             Label1->setCaption("Clear this box to see how Visual Basic handles these errors "
                                "without BULWARK. WARNING! It won't be a pretty site though.");
         }},
    });
}

void frmBWDEMO::Check2_MouseMove(int16_t Button, int16_t Shift, float X, float Y)
{
    bulwark::Instrumented proc{kWindowModule, "Sub Check2_MouseMove",
                               [&] { return mouseMoveArguments(Button, Shift, X, Y); }};
    // Each box's help statement sits between that box's click handler lines, here at 80.
    proc.run({
        {80, [this] { Label1->setCaption("This box controls whether memory is shown routine-by-routine"); }},
    });
}

void frmBWDEMO::Check3_MouseMove(int16_t Button, int16_t Shift, float X, float Y)
{
    bulwark::Instrumented proc{kWindowModule, "Sub Check3_MouseMove",
                               [&] { return mouseMoveArguments(Button, Shift, X, Y); }};
    proc.run({
        {120, [this] {
             Label1->setCaption("This box controls whether resources is shown routine-by-routine");
         }},
    });
}

void frmBWDEMO::Check4_MouseMove(int16_t Button, int16_t Shift, float X, float Y)
{
    bulwark::Instrumented proc{kWindowModule, "Sub Check4_MouseMove",
                               [&] { return mouseMoveArguments(Button, Shift, X, Y); }};
    proc.run({
        {160, [this] {
             Label1->setCaption("This box controls whether arguments are shown routine-by-routine");
         }},
    });
}

void frmBWDEMO::Check5_MouseMove(int16_t Button, int16_t Shift, float X, float Y)
{
    bulwark::Instrumented proc{kWindowModule, "Sub Check5_MouseMove",
                               [&] { return mouseMoveArguments(Button, Shift, X, Y); }};
    proc.run({
        {200, [this] {
             Label1->setCaption(
                 "This box controls whether user-defined information is shown routine-by-routine");
         }},
    });
}

void frmBWDEMO::check6_MouseMove(int16_t Button, int16_t Shift, float X, float Y)
{
    bulwark::Instrumented proc{kWindowModule, "Sub check6_MouseMove",
                               [&] { return mouseMoveArguments(Button, Shift, X, Y); }};
    proc.run({
        {240, [this] { Label1->setCaption("This box controls whether errors are shown to the user or not."); }},
    });
}

void frmBWDEMO::check7_MouseMove(int16_t Button, int16_t Shift, float X, float Y)
{
    bulwark::Instrumented proc{kWindowModule, "Sub check7_MouseMove",
                               [&] { return mouseMoveArguments(Button, Shift, X, Y); }};
    proc.run({
        {280, [this] { Label1->setCaption("This box controls whether tracing is on or off"); }},
    });
}

void frmBWDEMO::check8_MouseMove(int16_t Button, int16_t Shift, float X, float Y)
{
    bulwark::Instrumented proc{kWindowModule, "Sub check8_MouseMove",
                               [&] { return mouseMoveArguments(Button, Shift, X, Y); }};
    proc.run({
        {340, [this] {
             Label1->setCaption("This box controls whether errors are written to the log file or not.");
         }},
    });
}

void frmBWDEMO::Command1_MouseMove(int16_t Button, int16_t Shift, float X, float Y)
{
    bulwark::Instrumented proc{kWindowModule, "Sub Command1_MouseMove",
                               [&] { return mouseMoveArguments(Button, Shift, X, Y); }};
    // From Command1 on, bulwshow opens each procedure with a statement-less numbered line, here
    // 380, and numbers the statement 390; bulwshow32 gives that statement 370.
    proc.run({
        {line(0, 380), nullptr},
        {line(370, 390), [this] {
             Label1->setCaption("This error happens within a local SUB or FUNCTION, and is handled "
                                "within that SUB or FUNCTION.");
         }},
    });
}

void frmBWDEMO::Command3_MouseMove(int16_t Button, int16_t Shift, float X, float Y)
{
    bulwark::Instrumented proc{kWindowModule, "Sub Command3_MouseMove",
                               [&] { return mouseMoveArguments(Button, Shift, X, Y); }};
    // line(400, 450) gives 400 in bulwshow32 and 450 in bulwshow.
    proc.run({
        {line(0, 440), nullptr},
        {line(400, 450), [this] {
             Label1->setCaption(
                 "This error happens in a remote module, and is handled in the remote module.");
         }},
    });
}

void frmBWDEMO::Command4_MouseMove(int16_t Button, int16_t Shift, float X, float Y)
{
    bulwark::Instrumented proc{kWindowModule, "Sub Command4_MouseMove",
                               [&] { return mouseMoveArguments(Button, Shift, X, Y); }};
    // line(420, 490) gives 420 in bulwshow32 and 490 in bulwshow.
    proc.run({
        {line(0, 480), nullptr},
        {line(420, 490), [this] {
             Label1->setCaption("This error happens within a SUB or FUNCTION, and is not handled "
                                "within the SUB or FUNCTION where the error occured, but in the SUB "
                                "or FUNCTION that called it.");
         }},
    });
}

void frmBWDEMO::Command5_MouseMove(int16_t Button, int16_t Shift, float X, float Y)
{
    bulwark::Instrumented proc{kWindowModule, "Sub Command5_MouseMove",
                               [&] { return mouseMoveArguments(Button, Shift, X, Y); }};
    // line(450, 540) gives 450 in bulwshow32 and 540 in bulwshow.
    proc.run({
        {line(0, 530), nullptr},
        {line(450, 540), [this] { Label1->setCaption("This button generates an overflow, handled locally."); }},
    });
}

void frmBWDEMO::Command6_MouseMove(int16_t Button, int16_t Shift, float X, float Y)
{
    bulwark::Instrumented proc{kWindowModule, "Sub Command6_MouseMove",
                               [&] { return mouseMoveArguments(Button, Shift, X, Y); }};
    // line(470, 580) gives 470 in bulwshow32 and 580 in bulwshow.
    proc.run({
        {line(0, 570), nullptr},
        {line(470, 580), [this] { Label1->setCaption("Trap a series of errors from components"); }},
    });
}

void frmBWDEMO::Command7_MouseMove(int16_t Button, int16_t Shift, float X, float Y)
{
    bulwark::Instrumented proc{kWindowModule, "Sub Command7_MouseMove",
                               [&] { return mouseMoveArguments(Button, Shift, X, Y); }};
    // line(500, 630) gives 500 in bulwshow32 and 630 in bulwshow.
    proc.run({
        {line(0, 620), nullptr},
        {line(500, 630), [this] {
             Label1->setCaption("This button demonstrates the Visual Basic support for remote errors.");
         }},
    });
}

void frmBWDEMO::text1_MouseMove(int16_t Button, int16_t Shift, float X, float Y)
{
    bulwark::Instrumented proc{kWindowModule, "Sub text1_MouseMove",
                               [&] { return mouseMoveArguments(Button, Shift, X, Y); }};
    // The text box's help is the window's last numbered statement: 590 in bulwshow32 and 770 in
    // bulwshow, after GetFirstFile's 750.
    proc.run({
        {line(0, 760), nullptr},
        {line(590, 770), [this] { Label1->setCaption("This is the log file name to write errors into."); }},
    });
}
