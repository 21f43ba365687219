/*
 * Checks where the Windows and system directories come from: the variables BULWARK_WINDIR and
 * BULWARK_SYSDIR, or else a folder under XDG_CONFIG_HOME or HOME. Environment sets variables for
 * one case. When destroyed, it puts back their earlier values and the directory backend it
 * displaced, so cases do not leak into each other. The other tests check that asking creates no
 * folder. They also check that a buffer too small gets only the size it needs, and that the
 * temporary Windows directory is used while it lives and removed after.
 */
#include "platform/kernel/directories.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

#include "tests/support/windows_directory.h"

namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts them back afterwards; also makes sure the
// environment's backend answers, whatever a suite set before.
class Environment {
public:
    // setDirectoryBackend hands back the backend it replaces, and m_previous keeps it for the
    // destructor to put back; installing nullptr leaves the answer to the environment-driven
    // lookup.
    Environment() : m_previous(win::setDirectoryBackend(nullptr)) {}
    ~Environment()
    {
        // Each name gets back what it held before its first set: a saved value is set again, and a
        // saved nullopt means the variable was absent, so it is removed.
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // The backend is restored after the variables, so everything ends as the constructor found
        // it.
        win::setDirectoryBackend(std::move(m_previous));
    }

    void set(const std::string& name, std::optional<std::string> value)
    {
        // Only the first set of a name records the old value; a later set of the same name must
        // not save the test's own value, or the destructor would restore that instead.
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
    std::unique_ptr<win::DirectoryBackend> m_previous;
};

// One row of the table: an optional variable that is nullopt is unset, and windows and system are
// the expected answers.
struct DirectoryCase {
    const char* what;
    std::optional<std::string> windir, sysdir, config, home;
    std::string windows, system;
};

TEST(Directories, ComeFromTheEnvironmentOrTheConfigurationHome)
{
    // Trailing slashes are dropped, so "/opt/sys//" gives "/opt/sys", but the root stays "/" and
    // its system directory is "/system32", not "//system32"; a relative XDG_CONFIG_HOME and empty
    // values fall back as if unset.
    const DirectoryCase cases[] = {
        {"defaults under XDG_CONFIG_HOME", {}, {}, "/cfg", "/home/u",
         "/cfg/tarnwick-bulwark/windows", "/cfg/tarnwick-bulwark/windows/system32"},
        {"defaults under HOME", {}, {}, {}, "/home/u", "/home/u/.config/tarnwick-bulwark/windows",
         "/home/u/.config/tarnwick-bulwark/windows/system32"},
        {"a relative XDG_CONFIG_HOME is ignored", {}, {}, "cfg", "/home/u",
         "/home/u/.config/tarnwick-bulwark/windows",
         "/home/u/.config/tarnwick-bulwark/windows/system32"},
        {"Windows directory set", "/srv/win/", {}, "/cfg", "/home/u", "/srv/win",
         "/srv/win/system32"},
        {"both set", "/srv/win", "/opt/sys//", "/cfg", "/home/u", "/srv/win", "/opt/sys"},
        {"empty variables count as unset", "", "", "/cfg", "/home/u",
         "/cfg/tarnwick-bulwark/windows", "/cfg/tarnwick-bulwark/windows/system32"},
        {"the root", "/", {}, "/cfg", "/home/u", "/", "/system32"},
    };
    for (const DirectoryCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Built inside the loop, so every case starts from the variables as they were and restores
        // them before the next one.
        Environment env;
        env.set("BULWARK_WINDIR", c.windir);
        env.set("BULWARK_SYSDIR", c.sysdir);
        env.set("XDG_CONFIG_HOME", c.config);
        env.set("HOME", c.home);
        EXPECT_EQ(win::GetWindowsDirectory(), c.windows);
        EXPECT_EQ(win::GetSystemDirectory(), c.system);
    }
}

TEST(Directories, AskingCreatesNoFolder)
{
    // The process id keeps this folder name apart from other runs, so the folder does not exist
    // beforehand and its absence afterwards means nothing was created.
    fs::path root = fs::temp_directory_path() / ("bulwark-nofolder-" + std::to_string(::getpid()));
    Environment env;
    env.set("BULWARK_WINDIR", std::nullopt);
    env.set("BULWARK_SYSDIR", std::nullopt);
    env.set("XDG_CONFIG_HOME", root.string());
    EXPECT_EQ(win::GetWindowsDirectory(), (root / "tarnwick-bulwark/windows").string());
    win::GetSystemDirectory();
    EXPECT_FALSE(fs::exists(root));
}

TEST(Directories, ABufferThatIsTooSmallGetsNothingAndTheSizeNeeded)
{
    testsupport::WindowsDirectoryGuard guard{"/srv/windows", "/srv/windows/system32"};
    struct Case {
        uint32_t size;
        std::string text;
        uint32_t count;
    };
    // "/srv/windows" has 12 characters: size 13 holds them plus the NUL, giving the text and count
    // 12; at size 12 or less the text is empty and the count is 13, the size needed with the NUL.
    const Case cases[] = {{255, "/srv/windows", 12}, {13, "/srv/windows", 12},
                          {12, "", 13},              {0, "", 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        win::DirectoryAnswer answer = win::GetWindowsDirectory(c.size);
        EXPECT_EQ(answer.text, c.text);
        EXPECT_EQ(answer.count, c.count);
    }
    EXPECT_EQ(win::GetSystemDirectory(256).text, "/srv/windows/system32");
    // "/srv/windows/system32" has 21 characters, so size 21 is one short and the answer asks for
    // 22.
    EXPECT_EQ(win::GetSystemDirectory(21).count, 22u);
}

TEST(Directories, TheTemporaryWindowsDirectoryIsUsedAndRemoved)
{
    std::string path;
    {
        testsupport::TempWindowsDirectory windows;
        path = windows.path();
        EXPECT_EQ(win::GetWindowsDirectory(), path);
        EXPECT_EQ(win::GetSystemDirectory(), path + "/system32");
        EXPECT_TRUE(fs::is_directory(windows.systemPath()));
    }
    // Once the temporary directory leaves scope, its folder is gone and the lookup no longer names
    // it.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_NE(win::GetWindowsDirectory(), path);
}

}  // namespace
