#pragma once
// frmMain, the process tracer's window: one numbered, timed line for each module load and unload
// and each process start and end of the program the debug-event control runs.

#include <cstdint>
#include <string>

#include "tools/traceframe/traceframe.h"

namespace proctrace {

// The window's help context.
inline constexpr int32_t kHelpContext = 500;

class frmMain : public traceframe::TraceWindow {
    Q_OBJECT
public:
    frmMain();

    // The program the caption names: "All files" until one is opened, then its full path.
    std::string CurrentProgram;

    // The debug-event control's events.
    void ProcTap1_LoadModule(uint32_t module);
    void ProcTap1_UnloadModule(uint32_t module);
    void ProcTap1_StartProcess(uint32_t task);
    void ProcTap1_EndProcess(uint32_t task);

protected:
    void Form_Load() override;
    void beforeEnd() override;
    std::string captionBase() const override;
    void openingProgram(const std::string& file) override;

private:
    void Timer1_Timer();
    void moduleEvent(uint32_t module, std::string_view event, bool withTail);
    void processEvent(uint32_t task, std::string_view event);
};

}  // namespace proctrace
