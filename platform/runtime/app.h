#pragma once
// Application facts (the original's App object): what a program knows about itself. Each program
// fills them once at start-up from its build settings; the rest of the suite only reads them,
// except the help file, which code may change.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vb {

struct AppFacts {
    std::string Path;             // folder of the executable, no trailing "/" except at the root
    std::string EXEName;          // executable name without folder or extension
    std::string Title;            // default title of message boxes
    std::string ProductName;
    std::string FileDescription;
    std::string LegalCopyright;
    int16_t Major = 0;
    int16_t Minor = 0;
    int16_t Revision = 0;
    std::string HelpFile;
    int16_t StartMode = 0;        // 0 stand-alone, 1 started as an automation server
    bool PrevInstance = false;    // another instance of this program was running at start-up
    int32_t hInstance = 0;
};

// The running program's facts. A program that never calls setAppFactsFromBuild still has Path,
// EXEName and Title (= EXEName) from its executable.
AppFacts& App();

// What a program's build settings say about it (bulwark_app_facts in CMake generates the call).
struct BuildFacts {
    std::string ProjectName;      // source of the program's own errors; empty keeps the current one
    std::string Title;            // empty: the executable's name
    std::string ProductName;
    std::string FileDescription;
    std::string LegalCopyright;
    int16_t Major = 0;
    int16_t Minor = 0;
    int16_t Revision = 0;
    std::string HelpFile;
};

// Sets App afresh from the build settings and from the machine: Path and EXEName from the running
// executable, PrevInstance, hInstance; StartMode 0. Sets the project name when the build gives one.
void setAppFactsFromBuild(const BuildFacts& build);

// The machine facts behind App.
class AppBackend {
public:
    virtual ~AppBackend() = default;
    // Full path of the running executable; empty when it cannot be read.
    virtual std::string executablePath() = 0;
    // Whether another process of the same user is running the same executable.
    virtual bool otherInstanceRunning() = 0;
    // Address at which the executable's image is loaded (the original's instance handle).
    virtual std::uintptr_t imageBase() = 0;
};
// Installs a backend and returns the previous one; an empty one restores the real backend. The
// facts are read from it at the next setAppFactsFromBuild.
std::unique_ptr<AppBackend> setAppBackend(std::unique_ptr<AppBackend> backend);

// Ends the program at once (End): the at-end work runs, output is flushed, and the process exits
// with code 0 without running anything else (no unload handlers, no destructors).
[[noreturn]] void End();
// The same end with another exit code (an unhandled error ends with 1).
[[noreturn]] void endProgram(int exitCode);

// Registers work that must be done however End ends the program (closing open files); runs in
// reverse order of registration. Returns an id for removeAtEnd.
int addAtEnd(std::function<void()> work);
void removeAtEnd(int id);

// What happens after the at-end work; the default exits the process. A test installs one that
// throws an exception of its own (not a std::exception) to survive End; one that returns still
// exits. Returns the previous handler; an empty one restores the default.
using EndHandler = std::function<void(int exitCode)>;
EndHandler setEndHandler(EndHandler handler);

}  // namespace vb
