/*
 * Fakes the message and input box backend by recording each request as a Shown and taking answers
 * from the queue in the order they were queued. messageBox and inputBox both go through next,
 * which checks that the front answer fits the box's kind and runs its whileShown hook. An empty
 * queue or a wrong kind records a test failure, and the box then gives the reply it would have
 * given anyway.
 */
#include "tests/support/fake_boxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace testsupport {

namespace {

// Names the box in failure messages by its kind, title and prompt.
std::string describe(const FakeBoxes::Shown& box)
{
    return std::string(box.input ? "input box" : "message box") + " titled \"" + box.title +
           "\" saying \"" + box.prompt + "\"";
}

}  // namespace

FakeBoxes::~FakeBoxes()
{
    // Answers still queued mean the test expected boxes that never appeared.
    if (!m_answers.empty())
        ADD_FAILURE() << m_answers.size() << " queued box answer(s) were never asked for";
}

void FakeBoxes::answer(int16_t reply) { m_answers.push_back(Answer{Answer::Kind::Reply, reply, {}, {}}); }
void FakeBoxes::pressEscape() { m_answers.push_back(Answer{Answer::Kind::Escape, 0, {}, {}}); }

void FakeBoxes::answerAfter(std::function<void(const Shown&)> whileShown, int16_t reply)
{
    m_answers.push_back(Answer{Answer::Kind::Reply, reply, {}, std::move(whileShown)});
}

void FakeBoxes::type(std::string text)
{
    m_answers.push_back(Answer{Answer::Kind::Text, 0, std::move(text), {}});
}

void FakeBoxes::cancelInput() { m_answers.push_back(Answer{Answer::Kind::CancelInput, 0, {}, {}}); }

// The front answer is popped even when it is of the wrong kind, so one mismatch does not push
// every later answer onto the wrong box.
std::optional<FakeBoxes::Answer> FakeBoxes::next(bool forInput, const Shown& box)
{
    if (m_answers.empty()) {
        ADD_FAILURE() << describe(box) << " was shown with no answer queued";
        return std::nullopt;
    }
    Answer answer = std::move(m_answers.front());
    m_answers.pop_front();
    const bool inputAnswer = answer.kind == Answer::Kind::Text || answer.kind == Answer::Kind::CancelInput;
    if (inputAnswer != forInput) {
        ADD_FAILURE() << describe(box) << " got an answer queued for "
                      << (inputAnswer ? "an input box" : "a message box");
        return std::nullopt;
    }
    // The box is already in m_shown here, so the hook also sees it through shown().
    if (answer.whileShown) answer.whileShown(box);
    return answer;
}

int16_t FakeBoxes::messageBox(const ui::MessageBoxRequest& request)
{
    Shown box;
    box.prompt = request.prompt;
    box.title = request.title;
    box.helpFile = request.helpFile;
    box.context = request.context;
    box.style = request.style;
    box.buttons = request.buttons;
    box.icon = request.icon;
    box.defaultButton = request.defaultButton;
    box.escapeReply = request.escapeReply;
    m_shown.push_back(box);

    // With no Esc reply, the fallback is the default button's value: buttons {6, 7} with
    // defaultButton 1 give 7.
    const int16_t fallback = request.escapeReply.value_or(request.buttons.at(request.defaultButton));
    const std::optional<Answer> answer = next(false, box);
    if (!answer) return fallback;
    if (answer->kind == Answer::Kind::Escape) {
        // Esc is refused for a box that names no escape reply.
        if (!request.escapeReply) {
            ADD_FAILURE() << describe(box) << " cannot be dismissed with Esc";
            return fallback;
        }
        return *request.escapeReply;
    }
    const auto& offered = request.buttons;
    // A queued reply must be one of the buttons the box offers, or the fallback is returned.
    if (std::find(offered.begin(), offered.end(), answer->reply) == offered.end()) {
        ADD_FAILURE() << describe(box) << " has no button that answers " << answer->reply;
        return fallback;
    }
    return answer->reply;
}

std::optional<std::string> FakeBoxes::inputBox(const ui::InputBoxRequest& request)
{
    Shown box;
    box.input = true;
    box.prompt = request.prompt;
    box.title = request.title;
    box.defaultText = request.defaultText;
    m_shown.push_back(box);

    const std::optional<Answer> answer = next(true, box);
    // An empty queue and a cancelled input box both answer nothing, as a user's Cancel would.
    if (!answer || answer->kind == Answer::Kind::CancelInput) return std::nullopt;
    return answer->text;
}

}  // namespace testsupport
