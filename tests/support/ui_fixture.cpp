#include "tests/support/ui_fixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <stdexcept>
#include <vector>

#include "platform/ui/screen.h"

namespace testsupport {

QApplication& qtApplication()
{
    static QApplication* app = [] {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
        if (QCoreApplication::instance() != nullptr)
            throw std::logic_error("a QCoreApplication exists already; widget tests need a QApplication");
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bulwark-tests";
        static char* argv[] = {name, nullptr};
        // Lives as long as the test program: widgets of every test need it.
        return new QApplication(argc, argv);
    }();
    return *app;
}

UiTest::UiTest()
{
    qtApplication();
    m_previousHandler = ui::setModalProblemHandler([](ui::Form& form, const std::string& reason) {
        ADD_FAILURE() << "form " << form.Name() << " " << reason;
        form.Hide();
    });
}

UiTest::~UiTest()
{
    if (ui::pendingModalActions() != 0) {
        ADD_FAILURE() << ui::pendingModalActions() << " queued modal action(s) were never used";
        ui::clearModalActions();
    }
    ui::setModalProblemHandler(m_previousHandler);
    ui::Screen().setMousePointer(ui::vbDefault);
    // Every form a test made goes now: loaded, never loaded, or unloaded and waiting.
    // (A form takes its popups, which are windows of their own, along with it.)
    std::vector<QPointer<ui::Form>> forms;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* form = dynamic_cast<ui::Form*>(window)) forms.emplace_back(form);
    }
    for (const QPointer<ui::Form>& form : forms) delete form.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace testsupport
