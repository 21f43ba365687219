#pragma once
// The common dialogs for tests: every dialog shown is recorded with its request, and each one
// takes the next queued answer (a file, a font, a printer, or Cancel). A dialog shown with no
// answer queued, an answer of another kind, or answers left over when the fake goes fail the
// test at once; nothing ever waits for a user.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/commondialogs.h"
#include "tests/support/backend_scope.h"

namespace testsupport {

class FakeDialogs : public ui::CommonDialogBackend {
public:
    using Request = std::variant<ui::FileDialogRequest, ui::FontDialogRequest, ui::PrintDialogRequest>;

    FakeDialogs() = default;
    ~FakeDialogs() override;

    // The next file dialog answers this path; the filter left selected is filterIndex, or the
    // one the dialog started with when it is 0.
    void chooseFile(std::string path, int32_t filterIndex = 0);
    // The next font dialog answers this font.
    void chooseFont(ui::FontDialogAnswer font);
    // The next font dialog is confirmed without a change: it answers the font it was given.
    void confirmFont();
    // The next print dialog answers this printer and orientation.
    void choosePrinter(std::string name, int16_t orientation = ui::DMORIENT_PORTRAIT);
    // The next dialog of any kind is cancelled.
    void cancel();
    // Runs while the next dialog is up (before it is answered).
    void whileNextShown(std::function<void()> action);

    const std::vector<Request>& shown() const { return m_shown; }
    // The last dialog's request of that kind; fails the test when there was none.
    const ui::FileDialogRequest& lastFile() const;
    const ui::FontDialogRequest& lastFont() const;
    const ui::PrintDialogRequest& lastPrint() const;
    std::size_t unanswered() const { return m_answers.size(); }

    std::optional<ui::FileDialogAnswer> fileDialog(const ui::FileDialogRequest& request) override;
    std::optional<ui::FontDialogAnswer> fontDialog(const ui::FontDialogRequest& request) override;
    std::optional<ui::PrintDialogAnswer> printDialog(const ui::PrintDialogRequest& request) override;

private:
    struct Cancel {};
    struct ConfirmFont {};
    using Answer = std::variant<Cancel, ui::FileDialogAnswer, ui::FontDialogAnswer, ConfirmFont,
                                ui::PrintDialogAnswer>;
    std::optional<Answer> next(const char* kind);

    std::deque<Answer> m_answers;
    std::deque<std::function<void()>> m_whileShown;
    std::vector<Request> m_shown;
};

using FakeDialogsScope = BackendScope<FakeDialogs, ui::CommonDialogBackend, &ui::setCommonDialogBackend>;

}  // namespace testsupport
