#include "platform/debug/proc_status.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct StatusCase {
    const char* name;
    std::string text;
    std::optional<win::TaskIds> expected;
};

class TaskIdsTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(TaskIdsTest, ReadsTheProcessAndItsParent)
{
    const StatusCase& c = GetParam();
    const std::optional<win::TaskIds> ids = win::parseTaskIds(c.text);
    ASSERT_EQ(ids.has_value(), c.expected.has_value());
    if (ids) {
        EXPECT_EQ(ids->process, c.expected->process);
        EXPECT_EQ(ids->parent, c.expected->parent);
    }
}

// The kernel writes a task's name escaped, so no name can start a line of its own; a name that
// looks like a field stays part of the first line.
INSTANTIATE_TEST_SUITE_P(
    Texts, TaskIdsTest,
    ::testing::Values(
        StatusCase{"AsTheKernelWritesIt",
                   "Name:\tworker\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t4242\nNgid:\t0\n"
                   "Pid:\t4250\nPPid:\t17\nTracerPid:\t0\n",
                   win::TaskIds{4242, 17}},
        StatusCase{"NameLookingLikeAFieldIsNotOne",
                   "Name:\tTgid: 7 PPid: 8\nTgid:\t300\nPPid:\t1\n", win::TaskIds{300, 1}},
        StatusCase{"NoParentLine", "Name:\tx\nTgid:\t300\n", win::TaskIds{300, 0}},
        StatusCase{"NoProcessLine", "Name:\tx\nPid:\t300\nPPid:\t1\n", std::nullopt},
        StatusCase{"ProcessZero", "Name:\tx\nTgid:\t0\nPPid:\t1\n", std::nullopt},
        StatusCase{"NotANumber", "Name:\tx\nTgid:\tabc\nPPid:\t1\n", std::nullopt},
        StatusCase{"NegativeProcess", "Name:\tx\nTgid:\t-5\nPPid:\t1\n", std::nullopt},
        // Beyond a process id's range the number must not wrap round to a real process.
        StatusCase{"ProcessBeyondTheRange", "Name:\tx\nTgid:\t4294967297\nPPid:\t1\n",
                   std::nullopt},
        StatusCase{"ParentBeyondTheRange", "Name:\tx\nTgid:\t9\nPPid:\t4294967297\n",
                   win::TaskIds{9, 0}},
        StatusCase{"CutAfterTheKey", "Name:\tx\nTgid:", std::nullopt},
        StatusCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
