#pragma once
// The screen's windows as a test sets them: every look finds the facts the test put in.

#include "platform/desktop/screen/screen_windows.h"
#include "tests/support/backend_scope.h"

namespace testsupport {

class FakeScreenWindows : public win::ScreenWindowsBackend {
public:
    win::PointerWindowFacts facts;
    int looks = 0;

    win::PointerWindowFacts windowUnderPointer() override
    {
        ++looks;
        return facts;
    }
};

using FakeScreenWindowsScope =
    BackendScope<FakeScreenWindows, win::ScreenWindowsBackend, &win::setScreenWindowsBackend>;

}  // namespace testsupport
