#pragma once
// Message and input boxes. A box's style is the original's: buttons (0..5) + icon (16, 32, 48,
// 64) + default button (0, 256, 512); the reply is the original's code of the button pressed.
// The boxes are shown by a backend: Qt's message box by default, a fake in tests that records
// each box and answers from a queue.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// Replies.
inline constexpr int16_t vbOK = 1;
inline constexpr int16_t vbCancel = 2;
inline constexpr int16_t vbAbort = 3;
inline constexpr int16_t vbRetry = 4;
inline constexpr int16_t vbIgnore = 5;
inline constexpr int16_t vbYes = 6;
inline constexpr int16_t vbNo = 7;

// Style parts.
inline constexpr int32_t vbOKOnly = 0;
inline constexpr int32_t vbOKCancel = 1;
inline constexpr int32_t vbAbortRetryIgnore = 2;
inline constexpr int32_t vbYesNoCancel = 3;
inline constexpr int32_t vbYesNo = 4;
inline constexpr int32_t vbRetryCancel = 5;
inline constexpr int32_t vbCritical = 16;
inline constexpr int32_t vbQuestion = 32;
inline constexpr int32_t vbExclamation = 48;
inline constexpr int32_t vbInformation = 64;
inline constexpr int32_t vbDefaultButton1 = 0;
inline constexpr int32_t vbDefaultButton2 = 256;
inline constexpr int32_t vbDefaultButton3 = 512;

enum class BoxIcon { None, Critical, Question, Exclamation, Information };

// A message box as the style describes it.
struct MessageBoxRequest {
    std::string prompt;
    std::string title;
    std::string helpFile;
    int32_t context = 0;
    int32_t style = 0;
    std::vector<int16_t> buttons;       // reply codes of its buttons, left to right
    BoxIcon icon = BoxIcon::None;
    std::size_t defaultButton = 0;      // index into buttons
    std::optional<int16_t> escapeReply; // what Esc answers; none when Esc does nothing
};

// Reads a style: the buttons (an unknown set is OK alone), the icon (an unknown one is none),
// the default button (one beyond the buttons is the first) and Esc (Cancel where there is one,
// OK for OK alone, nothing for Yes/No and Abort/Retry/Ignore).
MessageBoxRequest describeMessageBox(const std::string& prompt, int32_t style,
                                     const std::string& title, const std::string& helpFile,
                                     int32_t context);

// The reply of a box that nobody can be asked: what Esc gives, else No, else the default
// button's (Abort where that is Retry, which would only ask the same again).
int16_t unattendedReply(const MessageBoxRequest& request);

struct InputBoxRequest {
    std::string prompt;
    std::string title;
    std::string defaultText;
};

class BoxBackend {
public:
    virtual ~BoxBackend() = default;
    // Shows the box modally and returns the reply code of the button pressed.
    virtual int16_t messageBox(const MessageBoxRequest& request) = 0;
    // Shows the input box modally; the text typed, or nothing when it was cancelled.
    virtual std::optional<std::string> inputBox(const InputBoxRequest& request) = 0;
};

// Puts a backend in place and returns the previous one; an empty pointer restores Qt's.
std::unique_ptr<BoxBackend> setBoxBackend(std::unique_ptr<BoxBackend> backend);

// Shows a message box; the title defaults to App.Title. Returns the reply code. F1 in a box
// given a help file opens that file at the context. In a program without a QApplication the
// box's title and prompt go to standard error and the reply is unattendedReply's.
int16_t MsgBox(const std::string& prompt, int32_t style = vbOKOnly,
               const std::optional<std::string>& title = std::nullopt,
               const std::string& helpFile = {}, int32_t context = 0);

// Asks for a line of text; the title defaults to App.Title. Cancel answers "", as does a program
// without a QApplication (which writes the title and prompt to standard error).
std::string InputBox(const std::string& prompt, const std::optional<std::string>& title = std::nullopt,
                     const std::string& defaultText = {});

}  // namespace ui
