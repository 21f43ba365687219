// A host program of the client that makes no widget application: it has a plain core application
// ("core") or no application at all ("none"). Each of its two procedures raises error 53 under an
// instrumented trap. With "answer" it expects the report dialog to come up and answers it with
// Continue; with "thread" the procedures run on a thread of their own. It says on standard output
// what it saw. It ends with exit code 0 when it came
// through both errors.

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "interceptor/bulwark.h"
#include "interceptor/frmbulwark.h"
#include "interceptor/instrumented.h"
#include "platform/runtime/err.h"
#include "platform/ui/form.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: bulwark_console_host none|core [answer|thread]\n", stderr);
        return 2;
    }
    std::unique_ptr<QCoreApplication> core;
    if (std::strcmp(argv[1], "core") == 0) core = std::make_unique<QCoreApplication>(argc, argv);
    const bool answer = argc > 2 && std::strcmp(argv[2], "answer") == 0;
    const bool onAThread = argc > 2 && std::strcmp(argv[2], "thread") == 0;

    int dialogs = 0;
    int errorsPassed = 0;
    const auto attempts = [&] {
        for (int attempt = 1; attempt <= 2; ++attempt) {
            if (answer) {
                ui::onNextModal([&dialogs](ui::Form& form) {
                    ++dialogs;
                    static_cast<frmBULWARK&>(form).qvCtrlContinue->click();
                });
            }
            bulwark::Instrumented proc{"console", "Sub Attempt" + std::to_string(attempt),
                                       [] { return std::string("()"); }};
            proc.run({
                {10, [] { vb::Err().Raise(53); }},
            });
            ++errorsPassed;
        }
    };
    if (onAThread)
        std::thread(attempts).join();
    else
        attempts();
    ui::clearModalActions();
    std::printf("errors passed: %d\ndialogs shown: %d\n", errorsPassed, dialogs);
    bwSTOP();
    return 0;
}
