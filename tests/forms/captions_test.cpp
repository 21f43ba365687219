// Every designed form of the suite, opened as its program opens it on a 96 dpi screen: each
// caption of a label, check box, option button, command button, frame and data control must be
// seen whole in its control, at the control's designed size and in the control's own font. A
// face wider than the one the forms were laid out in cuts captions off at their ends.
//
// The file-version viewer carries the second revision of the reporter and of the tool library,
// which cannot share a program with the first: this table is built once for each, and each
// build opens the forms it links.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

#include <cctype>
#include <functional>
#include <stdexcept>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data/databar.h"
#include "platform/runtime/app.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "tests/support/fake_dialogs.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/about.h"
#include "toolkit/splash.h"
#include "toolkit/toolframe.h"
#include "toolkit/wincompact.h"

#if BULWARK_REPORTER_R2
#include "tools/viewer/frmmain.h"
#else
#include "demo/frmbwdemo.h"
#include "interceptor/bulwark_state.h"
#include "interceptor/frmbulwark.h"
#include "print/frmprintersetup.h"
#include "print/print.h"
#include "print/print_forms.h"
#include "tests/support/fake_screen_windows.h"
#include "tools/faultmon/frmmain.h"
#include "tools/gauge/frmmain.h"
#include "tools/probe/frmmain.h"
#include "tools/tracer/frmmain.h"
#endif

namespace {

// ---- what a caption needs ------------------------------------------------------------------

// The part of a widget that is on the screen: its own rectangle, less what its container cuts
// off (a control may reach past its container's edge by design).
QRect captionsVisiblePart(const QWidget& widget)
{
    QRect seen = widget.rect();
    if (const QWidget* container = widget.parentWidget())
        seen &= container->rect().translated(-widget.pos());
    return seen;
}

// Where a label lays its text out, as QLabel does: inside the frame and margin, and for a framed
// label without an indent of its own, half an "x" in from the sides it is aligned to.
QRect captionsLabelTextArea(const QLabel& label)
{
    QRect area = label.contentsRect();
    const int margin = label.margin();
    area.adjust(margin, margin, -margin, -margin);
    int indent = label.indent();
    if (indent < 0 && label.frameWidth() > 0)
        indent = QFontMetrics(label.font()).horizontalAdvance(QLatin1Char('x')) / 2 - margin;
    if (indent > 0) {
        const Qt::Alignment align = label.alignment();
        if (align & Qt::AlignLeft) area.setLeft(area.left() + indent);
        if (align & Qt::AlignRight) area.setRight(area.right() - indent);
        if (align & Qt::AlignTop) area.setTop(area.top() + indent);
        if (align & Qt::AlignBottom) area.setBottom(area.bottom() - indent);
    }
    return area;
}

// The rectangle a label's text covers. A label that wraps breaks its lines at the area's width,
// a word longer than that sticking out; one that does not runs on past it.
QRect captionsLabelTextRect(const QLabel& label, const QRect& area)
{
    const QFontMetrics metrics(label.font());
    // Line breaks at the end start lines that show nothing.
    QString text = label.text();
    while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    int flags = static_cast<int>(label.alignment());
    if (label.wordWrap()) {
        flags |= Qt::TextWordWrap;
        // The wrapped height is what the text needs, however tall the area.
        const QRect tall(area.left(), area.top(), area.width(), 1 << 20);
        QRect covered = metrics.boundingRect(tall, flags & ~Qt::AlignVCenter & ~Qt::AlignBottom, text);
        if (label.alignment() & (Qt::AlignVCenter | Qt::AlignBottom)) {
            const int spare = area.height() - covered.height();
            covered.translate(0, label.alignment() & Qt::AlignBottom ? spare : spare / 2);
        }
        return covered;
    }
    return metrics.boundingRect(area, flags, text);
}

std::string captionsRectText(const QRect& r)
{
    std::ostringstream out;
    out << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
    return out.str();
}

struct CaptionFault {
    std::string control;
    std::string caption;
    std::string why;
};

std::ostream& operator<<(std::ostream& out, const CaptionFault& f)
{
    return out << f.control << " \"" << f.caption << "\": " << f.why;
}

class CaptionChecker {
public:
    explicit CaptionChecker(std::string form) : m_form(std::move(form)) {}

    // Every captioned control of the form that `counts` lets through (all by default).
    void checkForm(ui::Form& form, const std::function<bool(const QWidget&)>& counts = {})
    {
        ++m_formsChecked;
        EXPECT_EQ(form.logicalDpiX(), 96) << m_form << " is not measured at 96 dpi";
        EXPECT_EQ(form.logicalDpiY(), 96) << m_form << " is not measured at 96 dpi";
        for (ui::Control* control : form.Controls()) {
            QWidget* widget = control->widget();
            if (widget == nullptr || (counts && !counts(*widget))) continue;
            check(*control, *widget);
        }
    }

    // One label, looked at once more after its caption changed.
    void checkLabel(const std::string& name, const QLabel& label) { label_(name, label, false); }

    const std::vector<CaptionFault>& faults() const { return m_faults; }
    int formsChecked() const { return m_formsChecked; }

private:
    static std::string nameOf(const ui::Control& control)
    {
        return control.Name() + (control.Index() >= 0 ? "(" + std::to_string(control.Index()) + ")" : "");
    }

    void fault(const std::string& control, const QString& caption, const std::string& why)
    {
        m_faults.push_back({m_form + "." + control, caption.toStdString(), why});
    }

    void check(const ui::Control& control, QWidget& widget)
    {
        const std::string name = nameOf(control);
        if (auto* data = dynamic_cast<ui::Data*>(&widget)) {
            // The bar's lower part may lie below its form by design: only the width counts.
            if (auto* caption = data->findChild<QLabel*>()) label_(name, *caption, true);
        } else if (auto* label = dynamic_cast<QLabel*>(&widget)) {
            label_(name, *label, false);
        } else if (auto* box = dynamic_cast<QCheckBox*>(&widget)) {
            indicated(name, *box, QStyle::SE_CheckBoxContents);
        } else if (auto* option = dynamic_cast<QRadioButton*>(&widget)) {
            indicated(name, *option, QStyle::SE_RadioButtonContents);
        } else if (auto* button = dynamic_cast<QPushButton*>(&widget)) {
            indicated(name, *button, QStyle::SE_PushButtonContents);
        } else if (auto* frame = dynamic_cast<QGroupBox*>(&widget)) {
            frame_(name, *frame);
        }
    }

    void label_(const std::string& name, const QLabel& label, bool widthOnly)
    {
        if (label.text().isEmpty()) return;
        QRect area = captionsLabelTextArea(label) & captionsVisiblePart(label);
        const QRect covered = captionsLabelTextRect(label, captionsLabelTextArea(label));
        if (widthOnly) {
            area.setTop(covered.top());
            area.setBottom(covered.bottom());
        }
        if (!area.contains(covered)) {
            fault(name, label.text(),
                  "its text covers " + captionsRectText(covered) + " of a label that shows " +
                      captionsRectText(area) + " in " + label.font().family().toStdString() + " " +
                      std::to_string(label.font().pointSizeF()) + " pt" +
                      (label.wordWrap() ? " (wrapped)" : ""));
        }
    }

    // A check box, an option button or a command button: the text is drawn in the part the
    // style leaves beside the indicator, or inside the button's bevel.
    void indicated(const std::string& name, const QAbstractButton& button, QStyle::SubElement part)
    {
        if (button.text().isEmpty()) return;
        QStyleOptionButton option;
        option.initFrom(&button);
        option.text = button.text();
        const QRect area = button.style()->subElementRect(part, &option, &button) & captionsVisiblePart(button);
        const int needed = QFontMetrics(button.font()).size(Qt::TextShowMnemonic, button.text()).width();
        if (needed > area.width()) {
            fault(name, button.text(),
                  "its text is " + std::to_string(needed) + " pixels wide, the control has room for " +
                      std::to_string(area.width()) + " in " + button.font().family().toStdString() + " " +
                      std::to_string(button.font().pointSizeF()) + " pt");
        }
    }

    void frame_(const std::string& name, const QGroupBox& frame)
    {
        if (frame.title().isEmpty()) return;
        QStyleOptionGroupBox option;
        option.initFrom(&frame);
        option.text = frame.title();
        option.lineWidth = 1;
        option.midLineWidth = 0;
        option.textAlignment = frame.alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (frame.isFlat()) option.features |= QStyleOptionFrame::Flat;
        const QRect title =
            frame.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &frame);
        const QRect seen = captionsVisiblePart(frame);
        if (!seen.contains(title)) {
            fault(name, frame.title(),
                  "its title covers " + captionsRectText(title) + " of a frame that shows " +
                      captionsRectText(seen));
        }
    }

    std::string m_form;
    std::vector<CaptionFault> m_faults;
    int m_formsChecked = 0;
};

// ---- the forms ----------------------------------------------------------------------------

class CaptionsFit;

struct FormCase {
    const char* form;
    // Opens the form as its program does and checks it while it is up.
    std::function<void(CaptionsFit&, CaptionChecker&)> open;
};

std::ostream& operator<<(std::ostream& out, const FormCase& c) { return out << c.form; }

class CaptionsFit : public toolkittest::ToolkitTest, public testing::WithParamInterface<FormCase> {
public:
    CaptionsFit()
    {
        vb::App().PrevInstance = false;
        HelpHint = std::string(kHelpHintText);
    }

    // Runs the event loop until done() holds, at most five seconds; what done() says then.
    static bool waitUntil(const std::function<bool()>& done)
    {
        QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    // A tool's window, made and shown through the tools' start-up (which gives it its font).
    template <class Window>
    Window& startWindow(ToolStart options = {})
    {
        Window* made = nullptr;
        startTool([&made] { return made = new Window(); }, options);
        if (made == nullptr) throw std::runtime_error("the tool's window was not made");
        QCoreApplication::processEvents();
        return *made;
    }

    // The next message box is answered so.
    void answerNextBox(int16_t reply) { boxes->answer(reply); }

    testsupport::FakeDialogsScope dialogs;
};

TEST_P(CaptionsFit, EveryCaptionIsSeenWholeInItsControl)
{
    CaptionChecker checker(GetParam().form);
    GetParam().open(*this, checker);
    EXPECT_GT(checker.formsChecked(), 0) << "the form was never checked";
    for (const CaptionFault& f : checker.faults()) ADD_FAILURE() << f;
}

#if BULWARK_REPORTER_R2

std::vector<FormCase> formCases()
{
    return {
        {"stampview32.frmMain",
         [](CaptionsFit&, CaptionChecker& checker) {
             stampview::Main();
             for (ui::Form* form : ui::Forms()) {
                 if (form->Name() == "frmMain") checker.checkForm(*form);
             }
         }},
    };
}

#else

// A modal form is checked while it is up, then hidden, which ends its showing.
std::function<void(ui::Form&)> checkedThenHidden(CaptionChecker& checker)
{
    return [&checker](ui::Form& form) {
        checker.checkForm(form);
        form.Hide();
    };
}

// The report dialog as the client shows it for an error inside the development environment,
// where every panel and button is offered; each panel is checked with the others behind it.
void openReportDialog(CaptionsFit&, CaptionChecker& checker)
{
    bulwark::resetClient();
    bulwark::ClientState& c = bulwark::client();
    bulwark::ErrorEntry& e = c.errors[0];
    e.source = "bulwshow32 (local)";
    e.module = "BULWSHOW";
    e.procedure = "Sub RemoteProc";
    e.line = 20;
    e.number = 53;
    e.description = "File not found";
    e.category = "File System (disk, directory or file) access error";
    c.inDevelopmentEnvironment = bulwark::True;
    ui::onNextModal([&checker](ui::Form& form) {
        auto& dialog = static_cast<frmBULWARK&>(form);
        for (int32_t panel = 0; panel < 4; ++panel) {
            dialog.Combo1->setListIndex(panel);
            QCoreApplication::processEvents();
            checker.checkForm(dialog, [&dialog, panel](const QWidget& widget) {
                for (int32_t other = 0; other < 4; ++other) {
                    if (other != panel && dialog.Picture1[static_cast<size_t>(other)]->isAncestorOf(&widget))
                        return false;
                }
                return true;
            });
        }
        dialog.qvCtrlContinue->click();
    });
    bulwark::pfShowDialog();
    bulwark::resetClient();
}

// The demonstration window, and its help line as it explains each control under the mouse.
void openDemoWindow(CaptionsFit& test, CaptionChecker& checker)
{
    test.answerNextBox(ui::vbOK);  // the introduction before the window
    frmBWDEMO& window = frmBWDEMO::instance();
    QCoreApplication::processEvents();
    checker.checkForm(window);
    for (ui::Control* control : window.Controls()) {
        QWidget* widget = control->widget();
        if (widget == nullptr || widget == window.Label1) continue;
        window.Label1->setCaption("");
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), widget->mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        checker.checkLabel("Label1 (help for " + control->Name() + ")", *window.Label1);
    }
}

std::vector<FormCase> formCases()
{
    return {
        {"frmBULWARK", openReportDialog},
        {"frmBWDEMO", openDemoWindow},
        {"frmPrintOptions",
         [](CaptionsFit&, CaptionChecker& checker) {
             setPrintCallbacks(nullptr);
             ui::onNextModal(checkedThenHidden(checker));
             // As the process tracer and the fault monitor offer their lists.
             PrintManager(nullptr, "Results", "", "", 1, 0, 0);
         }},
        {"frmPrinting",
         [](CaptionsFit&, CaptionChecker& checker) {
             setPrintCallbacks(nullptr);  // nothing is printed: the window stays up to be seen
             ui::onNextModal([](ui::Form& form) { static_cast<frmPrintOptions&>(form).Command1->click(); });
             ui::onNextModal(checkedThenHidden(checker));
             PrintManager(nullptr, "Results", "", "", 1, 0, 0);
         }},
        {"frmPrinterSetup",
         [](CaptionsFit&, CaptionChecker& checker) {
             ui::onNextModal(checkedThenHidden(checker));
             ShowPrinterSetup();
         }},
        {"frmClassAbout",
         [](CaptionsFit&, CaptionChecker& checker) {
             ui::onNextModal(checkedThenHidden(checker));
             ShowAboutBox();
         }},
        {"frmSplash",
         [](CaptionsFit&, CaptionChecker& checker) {
             // Seen while the tool's window is being made behind it.
             startTool([&checker]() -> ui::Form* {
                 for (ui::Form* form : ui::Forms()) {
                     if (form->Name() == "frmSplash") checker.checkForm(*form);
                 }
                 return new GaugeMainForm();
             }, ToolStart{.fixHelpFile = false});
         }},
        {"proctrace32.frmMain",
         [](CaptionsFit& test, CaptionChecker& checker) { checker.checkForm(test.startWindow<proctrace::frmMain>()); }},
        {"faultwatch32.frmMain",
         [](CaptionsFit& test, CaptionChecker& checker) {
             checker.checkForm(test.startWindow<faultwatch::frmMain>());
         }},
        {"winprobe32.frmMain",
         [](CaptionsFit& test, CaptionChecker& checker) {
             testsupport::FakeScreenWindowsScope screenWindows;
             screenWindows->facts = {0x00A00007, 0x00A00003, 0, "Open", "&Cancel",
                                     static_cast<int32_t>(0xC0400000u), "/usr/bin/editor", "Button"};
             ProbeMainForm& window = test.startWindow<ProbeMainForm>();
             const int looks = screenWindows->looks;
             EXPECT_TRUE(CaptionsFit::waitUntil([&] { return screenWindows->looks > looks + 1; }));
             checker.checkForm(window);
             window.Timer1->setEnabled(false);
         }},
        {"heapgauge32.frmMain",
         [](CaptionsFit& test, CaptionChecker& checker) {
             GaugeMainForm& window = test.startWindow<GaugeMainForm>(ToolStart{.fixHelpFile = false});
             EXPECT_TRUE(CaptionsFit::waitUntil([&] { return !window.Label2->Caption().empty(); }))
                 << "the memory status never showed";
             checker.checkForm(window);
         }},
    };
}

#endif

INSTANTIATE_TEST_SUITE_P(Forms, CaptionsFit, testing::ValuesIn(formCases()), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.form)) name += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return name;
});

}  // namespace
