#pragma once
// The world a print library test runs in: the tool library's (fake boxes, a recording printer as
// the only installed printer, the library's trap reports in a log), the product "Tarnwick
// Bulwark", a clock on 4 November 1997 (so the footer date shows which field is the month), and
// a tool whose PrintOption prints numbered lines and can press the progress window's Cancel on
// the way.

#include <gtest/gtest.h>

#include <QMetaObject>

#include <chrono>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "print/frmprint.h"
#include "print/print.h"
#include "print/print_forms.h"
#include "print/printing.h"
#include "tests/support/fake_locale.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/splash.h"

namespace printtest {

// A tool: box n prints the lines of jobs[n - 1].
class TestTool : public PrintCallbacks {
public:
    std::vector<std::vector<std::string>> jobs{{}, {}, {}};
    // Per box: before printing this line (0-based) the progress window's Cancel is clicked, as
    // a user's click that waits in the event queue; -1 for none.
    std::vector<int> cancelBeforeLine{-1, -1, -1};
    std::vector<int16_t> printed;             // the boxes PrintOption was called for
    std::vector<int> linesPrinted;            // per call: lines handed to PrintLine
    std::vector<std::string> pictures;        // InitOrientationPicture's pictures, "Name(Index)"

    void PrintOption(int16_t index) override
    {
        printed.push_back(index);
        const auto& lines = jobs.at(static_cast<std::size_t>(index - 1));
        const int cancelAt = cancelBeforeLine.at(static_cast<std::size_t>(index - 1));
        int handed = 0;
        PrintBeginJob();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (static_cast<int>(i) == cancelAt) {
                QMetaObject::invokeMethod(printingWindow().Command1, &QPushButton::click, Qt::QueuedConnection);
            }
            ++handed;
            if (PrintLine(lines[i])) break;
        }
        linesPrinted.push_back(handed);
        PrintEndJob();
    }

    void InitOrientationPicture(ui::PictureBox& picture) override
    {
        pictures.push_back(picture.Name() + "(" + std::to_string(picture.Index()) + ")");
    }
};

// "Line 001" ... numbered lines.
inline std::vector<std::string> numberedLines(int count)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) {
        std::string n = std::to_string(i);
        lines.push_back("Line " + std::string(3 - std::min<std::size_t>(3, n.size()), '0') + n);
    }
    return lines;
}

class PrintTest : public toolkittest::ToolkitTest {
protected:
    PrintTest()
    {
        HelpHint = std::string(kHelpHintText);
        setPrintCallbacks(&tool);
    }
    ~PrintTest() override
    {
        // Every routine of the library passes over or reports its errors: none may have come up.
        EXPECT_EQ(reports(), "");
        setPrintCallbacks(nullptr);
        HelpHint.clear();
    }

    // The options dialog will be answered with OK; each progress window then waits for its job,
    // which closes it.
    static void okAndLetJobsRun(int jobs)
    {
        ui::onNextModal([](ui::Form& form) { static_cast<frmPrintOptions&>(form).Command1->click(); });
        for (int i = 0; i < jobs; ++i) ui::onNextModal(waitUntilClosed);
    }

    // The progress window closes itself when its job ends; events are handled until then.
    static void waitUntilClosed(ui::Form& form)
    {
        while (form.isVisible()) ui::DoEventsWaiting(std::chrono::milliseconds(20));
    }

    TestTool tool;
    vb::fakes::FixedClock novemberClock{vb::DateTime{1997, 11, 4, 9, 30, 0}};
};

}  // namespace printtest
