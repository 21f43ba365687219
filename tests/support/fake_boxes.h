#pragma once
// Message and input boxes for tests: every box shown is recorded, and each one takes the next
// queued answer. A box shown with no answer queued, an answer the box cannot give, or answers
// left over when the fake goes fail the test at once; nothing ever waits for a user.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/msgbox.h"
#include "tests/support/backend_scope.h"

namespace testsupport {

class FakeBoxes : public ui::BoxBackend {
public:
    struct Shown {
        bool input = false;            // an input box
        std::string prompt;
        std::string title;
        std::string helpFile;
        int32_t context = 0;
        int32_t style = 0;
        std::vector<int16_t> buttons;  // message boxes: the replies offered, left to right
        ui::BoxIcon icon = ui::BoxIcon::None;
        std::size_t defaultButton = 0;
        std::optional<int16_t> escapeReply;
        std::string defaultText;       // input boxes
    };

    FakeBoxes() = default;
    ~FakeBoxes() override;

    // The next message box is answered with this button.
    void answer(int16_t reply);
    // The next message box is answered with Esc (what the box makes of it).
    void pressEscape();
    // The next message box runs this while it is up (it sees the box), then is answered.
    void answerAfter(std::function<void(const Shown&)> whileShown, int16_t reply);
    // The next input box is answered with OK and this text.
    void type(std::string text);
    // The next input box is cancelled.
    void cancelInput();

    const std::vector<Shown>& shown() const { return m_shown; }
    std::size_t unanswered() const { return m_answers.size(); }

    int16_t messageBox(const ui::MessageBoxRequest& request) override;
    std::optional<std::string> inputBox(const ui::InputBoxRequest& request) override;

private:
    struct Answer {
        enum class Kind { Reply, Escape, Text, CancelInput } kind = Kind::Reply;
        int16_t reply = 0;
        std::string text;
        std::function<void(const Shown&)> whileShown;
    };
    std::optional<Answer> next(bool forInput, const Shown& box);

    std::deque<Answer> m_answers;
    std::vector<Shown> m_shown;
};

using FakeBoxesScope = BackendScope<FakeBoxes, ui::BoxBackend, &ui::setBoxBackend>;

}  // namespace testsupport
