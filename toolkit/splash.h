#pragma once
// The splash window frmSplash and the tool start-up it runs. A tool's start-up routine loads the
// splash window; its load handler shows the splash, loads the tool's main window frmMain, gives
// it its caption, font, size and place and shows it; the routine then unloads the splash again.

#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "toolkit/wincompact.h"

// What the splash window sets HelpHint (wincompact.h) to: appended to the tools' messages that
// have a help topic.
inline constexpr std::string_view kHelpHintText = "\r\rFor help on this topic press F1 now.";

// The product family the tools ship with; it chooses the splash bitmap.
inline constexpr std::string_view kProductFamily = "Tarnwick Bulwark";

// Makes the tool's main window (a form named "frmMain", not loaded yet). Each tool registers its
// own before it starts.
using MainFormFactory = std::function<ui::Form*()>;
void setMainFormFactory(MainFormFactory factory);

class frmSplash : public ui::Form {
    Q_OBJECT
public:
    frmSplash();

    ui::Label* Label1 = nullptr;

protected:
    // The whole start-up; every failing step is skipped.
    void Form_Load() override;
};
