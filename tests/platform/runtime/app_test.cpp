/*
 * These tests check that setAppFactsFromBuild fills the process-wide vb::App() facts by combining
 * what an AppBackend reports about the running executable with a BuildFacts value. AppTest
 * installs a FakeAppBackend whose fields each test sets before calling it; the AppRealBackend
 * tests use the backend installed by setAppBackend(nullptr) against this very test binary. EndTest
 * swaps the end handler for one that throws, so End's at-end work list can be watched without the
 * process exiting. Every test saves the global facts, project name, handler or work ids it changes
 * and puts them back, since these are shared by all tests in the binary.
 */
#include "platform/runtime/app.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runtime/err.h"

namespace {

// The runtime reads these fields during setAppFactsFromBuild, so each test sets them before that
// call.
class FakeAppBackend final : public vb::AppBackend {
public:
    std::string path;
    bool otherInstance = false;
    std::uintptr_t base = 0;

    std::string executablePath() override { return path; }
    bool otherInstanceRunning() override { return otherInstance; }
    std::uintptr_t imageBase() override { return base; }
};

// The process's App facts, project name and End handling are put back after each test.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedFacts = vb::App();
        m_savedProject = vb::ProjectName();
        auto fake = std::make_unique<FakeAppBackend>();
        // The runtime takes ownership; the raw pointer stays valid only until TearDown installs
        // another backend.
        backend = fake.get();
        vb::setAppBackend(std::move(fake));
    }
    void TearDown() override
    {
        // Passing nullptr installs the machine's own backend, as the AppRealBackend tests rely on,
        // and the fake is destroyed with the discarded return value.
        vb::setAppBackend(nullptr);
        vb::App() = m_savedFacts;
        vb::SetProjectName(m_savedProject);
    }

    FakeAppBackend* backend = nullptr;

private:
    vb::AppFacts m_savedFacts;
    std::string m_savedProject;
};

// Path is the executable's directory without a trailing slash, except the root stays "/". Only the
// last extension is dropped ("bulwshow.v2.exe" gives "bulwshow.v2"), a name that starts with a dot
// keeps it, a " (deleted)" suffix is stripped, and an empty path gives empty facts.
TEST_F(AppTest, PathAndEXENameComeFromTheRunningExecutable)
{
    struct Case {
        const char* executable;
        const char* path;
        const char* exeName;
    };
    const Case cases[] = {
        {"/opt/tarnwick/bin/tracer", "/opt/tarnwick/bin", "tracer"},
        {"/opt/tarnwick/bin/ledger.bin", "/opt/tarnwick/bin", "ledger"},
        {"/gauge", "/", "gauge"},
        {"/opt/t/bulwshow.v2.exe", "/opt/t", "bulwshow.v2"},
        {"/home/ann/.tool", "/home/ann", ".tool"},
        {"/opt/t/probe (deleted)", "/opt/t", "probe"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        backend->path = c.executable;
        // An empty BuildFacts has no title, so Title falls back to EXEName.
        vb::setAppFactsFromBuild({});
        EXPECT_EQ(vb::App().Path, c.path) << c.executable;
        EXPECT_EQ(vb::App().EXEName, c.exeName) << c.executable;
        EXPECT_EQ(vb::App().Title, c.exeName) << "title defaults to the name: " << c.executable;
    }
}

TEST_F(AppTest, BuildSettingsFillTheRest)
{
    backend->path = "/opt/tarnwick/viewer";
    vb::BuildFacts build;
    build.ProjectName = "FileViewer";
    build.Title = "Tarnwick File Viewer";
    build.ProductName = "Tarnwick Viewer";
    build.FileDescription = "File-version viewer";
    build.LegalCopyright = "Copyright Tarnwick";
    build.Major = 4;
    build.Minor = 2;
    build.Revision = 17;
    build.HelpFile = "bulwhelp.hlp";
    vb::setAppFactsFromBuild(build);

    const vb::AppFacts& app = vb::App();
    EXPECT_EQ(app.Path, "/opt/tarnwick");
    EXPECT_EQ(app.EXEName, "viewer");
    EXPECT_EQ(app.Title, "Tarnwick File Viewer");
    EXPECT_EQ(app.ProductName, "Tarnwick Viewer");
    EXPECT_EQ(app.FileDescription, "File-version viewer");
    EXPECT_EQ(app.LegalCopyright, "Copyright Tarnwick");
    EXPECT_EQ(app.Major, 4);
    EXPECT_EQ(app.Minor, 2);
    EXPECT_EQ(app.Revision, 17);
    EXPECT_EQ(app.HelpFile, "bulwhelp.hlp");
    EXPECT_EQ(app.StartMode, 0);
    EXPECT_EQ(vb::ProjectName(), "FileViewer");
}

// An empty ProjectName in the build leaves the name already set.
TEST_F(AppTest, BuildWithoutProjectNameKeepsTheCurrentOne)
{
    vb::SetProjectName("BulwShow");
    vb::setAppFactsFromBuild({});
    EXPECT_EQ(vb::ProjectName(), "BulwShow");
}

// The facts are rebuilt from scratch rather than merged, so values written straight into App() are
// reset.
TEST_F(AppTest, SettingTheFactsAgainStartsFromTheMachineAfresh)
{
    backend->path = "/opt/t/tracer";
    vb::App().HelpFile = "changed.hlp";
    vb::App().StartMode = 1;
    vb::setAppFactsFromBuild({});
    EXPECT_EQ(vb::App().HelpFile, "");
    EXPECT_EQ(vb::App().StartMode, 0);
}

TEST_F(AppTest, PrevInstanceAndInstanceHandleComeFromTheMachine)
{
    backend->path = "/opt/t/tracer";
    backend->otherInstance = true;
    backend->base = 0x00400000;
    vb::setAppFactsFromBuild({});
    EXPECT_TRUE(vb::App().PrevInstance);
    EXPECT_EQ(vb::App().hInstance, 0x00400000);

    // Only the low 32 bits of a 64-bit load address make the handle.
    backend->otherInstance = false;
    // Only the low half is kept: 0x00005555f0001000 gives 0xf0001000. As a signed 32-bit value
    // that is negative, hence the cast before comparing.
    backend->base = 0x00005555f0001000;
    vb::setAppFactsFromBuild({});
    EXPECT_FALSE(vb::App().PrevInstance);
    EXPECT_EQ(static_cast<uint32_t>(vb::App().hInstance), 0xf0001000u);
}

// Its address lies inside this program's code and gives an upper bound for the image base.
int functionOfThisProgram() { return 1; }

TEST(AppRealBackend, NamesThisTestProgram)
{
    vb::setAppBackend(nullptr);
    const vb::AppFacts saved = vb::App();
    vb::setAppFactsFromBuild({});
    const vb::AppFacts app = vb::App();
    vb::App() = saved;

    // Ties the test to the binary's name. The stat then shows that Path and EXEName together name
    // a regular file.
    EXPECT_EQ(app.EXEName, "runtime_tests");
    struct stat file {};
    ASSERT_EQ(::stat((app.Path + "/" + app.EXEName).c_str(), &file), 0) << app.Path;
    EXPECT_TRUE(S_ISREG(file.st_mode));

    // The image base lies at or below this program's own code, and the handle is its low half.
    std::unique_ptr<vb::AppBackend> real = vb::setAppBackend(nullptr);
    const std::uintptr_t base = real->imageBase();
    EXPECT_NE(base, 0u);
    EXPECT_LE(base, reinterpret_cast<std::uintptr_t>(&functionOfThisProgram));
    // The handle is the low 32 bits of the base, reinterpreted as signed.
    EXPECT_EQ(app.hInstance, static_cast<int32_t>(static_cast<uint32_t>(base)));
}

TEST(AppRealBackend, SeesAnotherProcessOfTheSameProgram)
{
    vb::setAppBackend(nullptr);
    const vb::AppFacts saved = vb::App();

    // A forked child runs the same executable; it waits on the pipe until we are done looking.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // The child is a second process of the same executable. It must stay alive while PrevInstance
    // is computed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[1]);
        char byte;
        [[maybe_unused]] ssize_t n = ::read(pipeEnds[0], &byte, 1);
        ::_exit(0);
    }
    ::close(pipeEnds[0]);
    vb::setAppFactsFromBuild({});
    const bool prevInstance = vb::App().PrevInstance;
    ::close(pipeEnds[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    vb::App() = saved;
    EXPECT_TRUE(prevInstance);
}

// End's seam: the at-end work runs, then the end handler decides; here it throws instead of exiting.
struct ProgramEnded {
    // Carries the code End passed to the handler, so a test can check it after catching.
    int exitCode;
};

class EndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler copies work at the moment it runs, which shows what at-end work had finished
        // before the handler decided.
        m_saved = vb::setEndHandler([this](int code) {
            handlerSawWork = work;
            throw ProgramEnded{code};
        });
    }
    void TearDown() override
    {
        // Removing the registered work keeps lambdas that capture this fixture from running after
        // it is destroyed, at a later End or at exit.
        for (int id : m_ids) vb::removeAtEnd(id);
        vb::setEndHandler(m_saved);
    }
    int addWork(std::function<void()> w)
    {
        // The id is kept so TearDown can remove the work, and so a test can remove it early.
        const int id = vb::addAtEnd(std::move(w));
        m_ids.push_back(id);
        return id;
    }

    std::vector<std::string> work;
    std::vector<std::string> handlerSawWork;

private:
    vb::EndHandler m_saved;
    std::vector<int> m_ids;
};

TEST_F(EndTest, RunsTheAtEndWorkNewestFirstThenEnds)
{
    addWork([this] { work.push_back("close files"); });
    addWork([this] { work.push_back("flush log"); });
    try {
        vb::End();
        FAIL() << "End returned";
    } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.exitCode, 0);
    }
    // "flush log" was added last and ran first; End ends with code 0.
    EXPECT_EQ(handlerSawWork, (std::vector<std::string>{"flush log", "close files"}));
}

TEST_F(EndTest, FailingWorkDoesNotKeepTheRestFromRunning)
{
    addWork([this] { work.push_back("close files"); });
    // Added last, this work runs first and throws; the earlier work still runs and the handler is
    // still reached.
    addWork([] { throw std::runtime_error("log gone"); });
    EXPECT_THROW(vb::endProgram(1), ProgramEnded);
    EXPECT_EQ(work, (std::vector<std::string>{"close files"}));
}

TEST_F(EndTest, RemovedWorkDoesNotRun)
{
    const int id = addWork([this] { work.push_back("removed"); });
    addWork([this] { work.push_back("kept"); });
    vb::removeAtEnd(id);
    EXPECT_THROW(vb::End(), ProgramEnded);
    EXPECT_EQ(work, (std::vector<std::string>{"kept"}));
}

TEST_F(EndTest, EndFromTheAtEndWorkDoesNotRunTheWorkAgain)
{
    addWork([this] {
        work.push_back("once");
        // This nested End from inside the work does not start the list again, so "once" is
        // recorded one time.
        vb::End();
    });
    EXPECT_THROW(vb::End(), ProgramEnded);
    EXPECT_EQ(work, (std::vector<std::string>{"once"}));
    // The seam let us survive; the next End does the work again.
    EXPECT_THROW(vb::End(), ProgramEnded);
    EXPECT_EQ(work, (std::vector<std::string>{"once", "once"}));
}

// With an empty handler, End really exits: code 0, with the work's text on stderr, which shows the
// work ran first.
TEST(EndDeathTest, EndsTheProcessAtOnceWithCodeZeroAfterTheWork)
{
    EXPECT_EXIT(
        {
            vb::setEndHandler({});
            vb::addAtEnd([] { std::fputs("files closed", stderr); });
            vb::End();
        },
        ::testing::ExitedWithCode(0), "files closed");
}

}  // namespace
