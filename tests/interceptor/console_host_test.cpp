// A host without a widget application meets an error that would show the report dialog: it gets
// the dialog when a window system is there and it has made no application of its own, and goes
// on as in silent run otherwise. Either way it is never ended by the client. Each case runs the
// host as a child process, since a process has one application object for good.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct HostCase {
    const char* name;
    std::vector<const char*> arguments;
    // Variables set for the host; DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset first.
    std::vector<std::pair<const char*, const char*>> environment;
    int dialogsShown;
    bool toldNoDialog;
};

std::ostream& operator<<(std::ostream& out, const HostCase& c) { return out << c.name; }

int count(const std::string& text, std::string_view what)
{
    int found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++found;
    return found;
}

class ConsoleHost : public testing::TestWithParam<HostCase> {};

TEST_P(ConsoleHost, ComesThroughItsErrors)
{
    const HostCase& c = GetParam();
    QTemporaryDir folder;  // the error log lands in the host's current folder
    ASSERT_TRUE(folder.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    for (const auto& [name, value] : c.environment) environment.insert(name, value);
    QStringList arguments;
    for (const char* argument : c.arguments) arguments << argument;

    QProcess host;
    host.setProcessEnvironment(environment);
    host.setWorkingDirectory(folder.path());
    host.start(BULWARK_CONSOLE_HOST_PATH, arguments);
    ASSERT_TRUE(host.waitForStarted(10000)) << host.errorString().toStdString();
    if (!host.waitForFinished(60000)) {
        host.kill();
        host.waitForFinished(10000);
        FAIL() << "the host hangs";
    }
    const std::string out = host.readAllStandardOutput().toStdString();
    const std::string err = host.readAllStandardError().toStdString();

    ASSERT_EQ(host.exitStatus(), QProcess::NormalExit) << "the host was ended; it said:\n" << err;
    EXPECT_EQ(host.exitCode(), 0) << err;
    EXPECT_NE(out.find("errors passed: 2\n"), std::string::npos) << out;
    const std::string dialogs = "dialogs shown: " + std::to_string(c.dialogsShown) + "\n";
    EXPECT_NE(out.find(dialogs), std::string::npos) << out;
    EXPECT_EQ(count(err, "report dialog"), c.toldNoDialog ? 1 : 0)
        << "told once, however many errors; it said:\n" << err;
}

INSTANTIATE_TEST_SUITE_P(
    Client, ConsoleHost,
    testing::Values(
        HostCase{"NoApplicationNoDisplay", {"none"}, {}, 0, true},
        HostCase{"CoreApplicationNoDisplay", {"core"}, {}, 0, true},
        // A core application is the host's own: no other can be made beside it.
        HostCase{"CoreApplicationWithADisplay", {"core"}, {{"QT_QPA_PLATFORM", "offscreen"}}, 0,
                 true},
        HostCase{"NoApplicationWithADisplay", {"none", "answer"},
                 {{"QT_QPA_PLATFORM", "offscreen"}}, 2, false},
        HostCase{"ADisplayListFallingBackToOneThatIsThere", {"none", "answer"},
                 {{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", ":97"}}, 2, false},
        // Widgets belong to the thread that made the application: none is made off the main one.
        HostCase{"NoApplicationWithADisplayErrorsOnAThread", {"none", "thread"},
                 {{"QT_QPA_PLATFORM", "offscreen"}}, 0, true},
        // Named, but with no server behind it: making the application would end the program.
        HostCase{"AnXDisplayThatIsNotThere", {"none"}, {{"DISPLAY", ":97"}}, 0, true},
        HostCase{"AnXPlatformWithoutItsDisplay", {"none"}, {{"QT_QPA_PLATFORM", "xcb"}}, 0, true},
        HostCase{"AWaylandDisplayThatIsNotThere", {"none"}, {{"WAYLAND_DISPLAY", "wayland-97"}}, 0,
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
