/*
 * Drives the print options dialog through PrintManager, which takes three box captions, three box
 * values and an optional selection flag. Each test queues a handler that reads the boxes, range
 * options and printer label and then clicks OK (Command1) or Cancel (Command2). Afterwards it
 * checks what the tool printed, the recording printer's rows, the message boxes and the help
 * requests. An empty caption leaves its box hidden and disabled. The selection range option is
 * enabled only when the flag is passed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/err.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/printer.h"
#include "tests/print/print_fixture.h"
#include "tests/support/fake_printer.h"

namespace {

using printtest::numberedLines;
using printtest::PrintTest;

// Unchecked downcast: it is valid only for the options dialog's form as onNextModal hands it over.
frmPrintOptions& asOptions(ui::Form& form) { return static_cast<frmPrintOptions&>(form); }

TEST_F(PrintTest, OneCaptionShowsOneCheckedBoxAndNoSelection)
{
    ui::onNextModal([](ui::Form& form) {
        frmPrintOptions& dialog = asOptions(form);
        EXPECT_EQ(dialog.Caption(), "Print");
        EXPECT_EQ(dialog.Check1[0]->Caption(), "Results");
        EXPECT_EQ(dialog.Check1[0]->Value(), 1);
        EXPECT_TRUE(dialog.Check1[0]->isVisible() && dialog.Check1[0]->isEnabled());
        for (int i : {1, 2}) EXPECT_FALSE(dialog.Check1[i]->isVisible() || dialog.Check1[i]->isEnabled());
        EXPECT_FALSE(dialog.Option3[0]->isEnabled());
        EXPECT_TRUE(dialog.Option3[1]->Value());
        EXPECT_EQ(dialog.Label1->Caption(), "Printer:     Recording Printer");
        dialog.Command2->click();
    });
    // Starting in monochrome makes the dialog's switch to colour during activation observable.
    printer->currentColorMode = ui::vbPRCMMonochrome;
    PrintManager(nullptr, "Results", "", "", 1, 0, 0);
    EXPECT_EQ(printer->currentColorMode, ui::vbPRCMColor) << "activation asks for colour";
    EXPECT_TRUE(tool.printed.empty());
    // On Cancel the tool is never asked to print, and the printer gets no rows.
    EXPECT_TRUE(printer->rows.empty());
}

TEST_F(PrintTest, ASecondCallKeepsTheRangeChoiceButSetsTheBoxesAfresh)
{
    ui::onNextModal([](ui::Form& form) {
        frmPrintOptions& dialog = asOptions(form);
        EXPECT_TRUE(dialog.Option3[0]->isEnabled()) << "a selection was given";
        // Choosing the selection range here is what the second call has to remember.
        dialog.Option3[0]->setValue(true);
        dialog.Command2->click();
    });
    PrintManager(nullptr, "One", "Two", "", 1, 1, 0, vb::Variant(true));
    ui::onNextModal([](ui::Form& form) {
        frmPrintOptions& dialog = asOptions(form);
        // The range choice survives between calls, while captions and box values are set again
        // from the new arguments.
        EXPECT_TRUE(dialog.Option3[0]->Value()) << "the range chosen before";
        EXPECT_FALSE(dialog.Option3[0]->isEnabled()) << "no selection this time";
        EXPECT_EQ(dialog.Check1[1]->Caption(), "Second");
        EXPECT_EQ(dialog.Check1[1]->Value(), 0);
        EXPECT_TRUE(dialog.Check1[2]->isVisible());
        dialog.Command2->click();
    });
    PrintManager(nullptr, "First", "Second", "Third", 0, 0, 1);
}

TEST_F(PrintTest, OkWithNothingCheckedAsksAgainAndPrintsNothing)
{
    ui::onNextModal([this](ui::Form& form) {
        frmPrintOptions& dialog = asOptions(form);
        // This queues the answer for the warning box that OK raises, because every box value
        // passed is 0.
        boxes->answer(ui::vbOK);
        dialog.Command1->click();
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
        dialog.Command2->click();
    });
    PrintManager(nullptr, "Results", "", "", 0, 0, 0);

    ASSERT_EQ(boxes->shown().size(), 1u);
    const auto& box = boxes->shown()[0];
    EXPECT_EQ(box.prompt, "You need to choose what to print, then press OK to print it.\r\rFor help on this topic press F1 now.");
    EXPECT_EQ(box.style, ui::vbExclamation);
    EXPECT_EQ(box.title, "Print");
    EXPECT_EQ(box.helpFile, vb::App().HelpFile);
    // The box carries the application's help file and this context, so F1 opens help there.
    EXPECT_EQ(box.context, 11085);
    EXPECT_TRUE(tool.printed.empty());
}

TEST_F(PrintTest, TheHelpButtonOpensTheToolsHelpAtTheDialogsContext)
{
    ui::onNextModal([](ui::Form& form) {
        asOptions(form).Help->click();
        asOptions(form).Command2->click();
    });
    PrintManager(nullptr, "Results", "", "", 1, 0, 0);
    ASSERT_EQ(help->requests.size(), 1u);
    EXPECT_EQ(help->requests[0].file, vb::App().HelpFile);
    EXPECT_EQ(help->requests[0].command, ui::HELP_CONTEXT);
    EXPECT_EQ(help->requests[0].data, 1300);
}

// A printer that cannot even give its name.
class BrokenPrinter : public testsupport::RecordingPrinter {
public:
    // Every request for the name raises error 482, so the dialog fails as it reads the printer
    // name during activation.
    std::string deviceName() const override { vb::raiseError(482); }
};

TEST_F(PrintTest, WithoutAUsablePrinterTheDialogNamesTheErrorAndCloses)
{
    auto broken = std::make_shared<BrokenPrinter>();
    // setPrinterBackend returns the backend it replaces; it is put back afterwards so the
    // fixture's printer is current again.
    auto previous = ui::setPrinterBackend(broken);
    boxes->answer(ui::vbOK);
    // The dialog hides itself while it activates: no action is needed, and none may be left.
    ui::onNextModal([](ui::Form&) {});
    PrintManager(nullptr, "Results", "", "", 1, 0, 0);
    ui::setPrinterBackend(previous);

    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].prompt, "A '" + vb::ErrorText(482) +
                                             "' system error occured trying to load the printer setup dialog.");
    EXPECT_EQ(boxes->shown()[0].style, ui::vbCritical);
    EXPECT_EQ(boxes->shown()[0].title, "Tarnwick Bulwark");
    EXPECT_TRUE(tool.printed.empty());
    // After the error the options dialog is hidden, and no job ran.
    EXPECT_FALSE(printOptionsDialog().isVisible());
}

}  // namespace
