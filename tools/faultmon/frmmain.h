#pragma once
// frmMain, the fault monitor's window: one numbered, dated line for each unhandled exception of
// the program the debug-event control runs, naming the exception and the module it happened in.

#include <cstdint>
#include <string>

#include "tools/traceframe/traceframe.h"

namespace faultwatch {

// The window's help context.
inline constexpr int32_t kHelpContext = 10003;

class frmMain : public traceframe::TraceWindow {
    Q_OBJECT
public:
    frmMain();

    // The debug-event control's exception event.
    void ProcTap1_UnhandledException(uint32_t code, const std::string& module);

    void mnuSetup_Click() override;

protected:
    void Form_Load() override;
    void beforeEnd() override;
    std::string captionBase() const override;
    void openingProgram(const std::string& file) override;
    void prepareOpenDialog() override;

private:
    void Timer1_Timer();
};

}  // namespace faultwatch
