/*
 * Fakes the common dialogs by recording each request in m_shown and taking answers from a queue in
 * the order they were queued, with a separate queue of actions that run as a dialog comes up. Each
 * dialog method calls next, turns Cancel or a missing answer into no answer, and checks that the
 * answer's alternative fits the dialog. An answer of the wrong kind fails the test and also
 * answers nothing.
 */
#include "tests/support/fake_dialogs.h"

#include <gtest/gtest.h>

#include <utility>

namespace testsupport {

namespace {

// Searches from the newest request back to the oldest for one of type T; with none, it fails the
// test and returns a default-built T so the caller still gets a reference.
template <class T>
const T& lastOf(const std::vector<FakeDialogs::Request>& shown, const char* kind)
{
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if (const T* request = std::get_if<T>(&*it))
            return *request;
    }
    ADD_FAILURE() << "no " << kind << " dialog was shown";
    static const T none{};
    return none;
}

}  // namespace

FakeDialogs::~FakeDialogs()
{
    // Answers still queued mean dialogs the test expected were never shown.
    if (!m_answers.empty())
        ADD_FAILURE() << m_answers.size() << " queued dialog answer(s) were never asked for";
}

void FakeDialogs::chooseFile(std::string path, int32_t filterIndex)
{
    m_answers.emplace_back(ui::FileDialogAnswer{std::move(path), filterIndex});
}

void FakeDialogs::chooseFont(ui::FontDialogAnswer font) { m_answers.emplace_back(std::move(font)); }
void FakeDialogs::confirmFont() { m_answers.emplace_back(ConfirmFont{}); }

void FakeDialogs::choosePrinter(std::string name, int16_t orientation)
{
    m_answers.emplace_back(ui::PrintDialogAnswer{std::move(name), orientation});
}

void FakeDialogs::cancel() { m_answers.emplace_back(Cancel{}); }

void FakeDialogs::whileNextShown(std::function<void()> action)
{
    m_whileShown.push_back(std::move(action));
}

const ui::FileDialogRequest& FakeDialogs::lastFile() const
{
    return lastOf<ui::FileDialogRequest>(m_shown, "file");
}

const ui::FontDialogRequest& FakeDialogs::lastFont() const
{
    return lastOf<ui::FontDialogRequest>(m_shown, "font");
}

const ui::PrintDialogRequest& FakeDialogs::lastPrint() const
{
    return lastOf<ui::PrintDialogRequest>(m_shown, "print");
}

std::optional<FakeDialogs::Answer> FakeDialogs::next(const char* kind)
{
    // Each shown dialog uses at most one action, and it does so whether or not an answer is
    // waiting, so actions and answers stay in step only if they are queued for the same dialogs.
    if (!m_whileShown.empty()) {
        auto action = std::move(m_whileShown.front());
        m_whileShown.pop_front();
        action();
    }
    if (m_answers.empty()) {
        ADD_FAILURE() << "a " << kind << " dialog was shown with no answer queued";
        return std::nullopt;
    }
    Answer answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

std::optional<ui::FileDialogAnswer> FakeDialogs::fileDialog(const ui::FileDialogRequest& request)
{
    // The request is recorded before next runs, so a whileNextShown action can already read it
    // through lastFile.
    m_shown.emplace_back(request);
    std::optional<Answer> answer = next("file");
    // Cancel fits any kind of dialog.
    if (!answer || std::holds_alternative<Cancel>(*answer))
        return std::nullopt;
    auto* file = std::get_if<ui::FileDialogAnswer>(&*answer);
    if (!file) {
        ADD_FAILURE() << "a file dialog got an answer queued for another kind of dialog";
        return std::nullopt;
    }
    // A filterIndex of 0 keeps the dialog's starting filter: a request with filter 3 answers 3,
    // and one with 0 or less answers 1.
    if (file->filterIndex == 0)
        file->filterIndex = request.filterIndex > 0 ? request.filterIndex : 1;
    return *file;
}

std::optional<ui::FontDialogAnswer> FakeDialogs::fontDialog(const ui::FontDialogRequest& request)
{
    m_shown.emplace_back(request);
    std::optional<Answer> answer = next("font");
    if (!answer || std::holds_alternative<Cancel>(*answer))
        return std::nullopt;
    if (std::holds_alternative<ConfirmFont>(*answer)) {
        // ConfirmFont answers with the request's own font fields, unchanged.
        return ui::FontDialogAnswer{request.faceName, request.height,    request.weight,
                                    request.italic,   request.underline, request.strikeOut,
                                    request.colour};
    }
    auto* font = std::get_if<ui::FontDialogAnswer>(&*answer);
    if (!font) {
        ADD_FAILURE() << "a font dialog got an answer queued for another kind of dialog";
        return std::nullopt;
    }
    return *font;
}

std::optional<ui::PrintDialogAnswer> FakeDialogs::printDialog(const ui::PrintDialogRequest& request)
{
    m_shown.emplace_back(request);
    std::optional<Answer> answer = next("print");
    if (!answer || std::holds_alternative<Cancel>(*answer))
        return std::nullopt;
    auto* printer = std::get_if<ui::PrintDialogAnswer>(&*answer);
    if (!printer) {
        ADD_FAILURE() << "a print dialog got an answer queued for another kind of dialog";
        return std::nullopt;
    }
    return *printer;
}

}  // namespace testsupport
