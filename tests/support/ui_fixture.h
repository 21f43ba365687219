#pragma once
// What a test of windows needs: the one application object of the test program (offscreen
// unless QT_QPA_PLATFORM says otherwise), and a fixture that fakes the machine's side of the
// user interface: a 96 DPI 1024 x 768 screen, the clipboard, message boxes, the help engine and
// the printer. Under the fixture a form shown modally must be driven by an action queued with
// ui::onNextModal; one shown without, or left up after its action, fails the test and is
// hidden, so a test never hangs on a window.

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/ui/form.h"
#include "tests/support/fake_boxes.h"
#include "tests/support/fake_help.h"
#include "tests/support/fake_printer.h"
#include "tests/support/fake_screen.h"

namespace testsupport {

// The test program's application object, made on first use.
QApplication& qtApplication();

class UiTest : public ::testing::Test {
protected:
    UiTest();
    ~UiTest() override;

    FakeScreenScope screen;
    FakeClipboardScope clipboard;
    FakeBoxesScope boxes;
    RecordingHelpScope help;
    RecordingPrinterScope printer;

private:
    ui::ModalProblemHandler m_previousHandler;
};

}  // namespace testsupport
