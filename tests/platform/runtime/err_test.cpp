/*
 * These tests cover the runtime's error texts and help topics and the current-error object Err().
 * Raise and raiseError fill every part not given from ErrorText, ErrorHelpFor and the project
 * name. They store the result as the current error before throwing a RuntimeError that carries the
 * same parts. Clear empties all parts and Erl, and toError turns whatever was assigned into an
 * exception as it stands. ErrTest fixes the project name, because it becomes the default Source,
 * and clears the current error on both sides of each test.
 */
#include "platform/runtime/err.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using vb::Err;

// The text for any number without one of its own, also used as the description when such a number
// is raised.
const std::string kGeneric = "Application-defined or object-defined error";

// Each test starts with no current error and a known project name, and leaves them so.
class ErrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedProject = vb::ProjectName();
        // Raise and raiseError take the default Source from this name.
        vb::SetProjectName("BulwShow");
        Err().Clear();
    }
    void TearDown() override
    {
        Err().Clear();
        vb::SetProjectName(m_savedProject);
    }

private:
    std::string m_savedProject;
};

TEST(ErrorText, GivesTheStandardMessageOfEachNumberTheSuiteRaises)
{
    struct Case {
        int32_t number;
        const char* text;
    };
    // Zero has an empty text. Every number without an entry, negative ones and vbObjectError
    // included, gets the generic text.
    const Case cases[] = {
        {0, ""},
        {5, "Invalid procedure call or argument"},
        {6, "Overflow"},
        {7, "Out of memory"},
        {51, "Internal error"},
        {52, "Bad file name or number"},
        {53, "File not found"},
        {62, "Input past end of file"},
        {68, "Device unavailable"},
        {75, "Path/File access error"},
        {76, "Path not found"},
        {91, "Object variable or With block variable not set"},
        {380, "Invalid property value"},
        {429, "ActiveX component can't create object"},
        {440, "Automation error"},
        {31037, "Error loading from file"},
        // Numbers without a text of their own, at the edges of the table and of the type.
        {1, kGeneric.c_str()},
        {4, kGeneric.c_str()},
        {31038, kGeneric.c_str()},
        {65534, kGeneric.c_str()},
        {-1, kGeneric.c_str()},
        {vb::vbObjectError, kGeneric.c_str()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vb::ErrorText(c.number), c.text) << "Error$(" << c.number << ")";
    }
}

TEST(ErrorText, HasATextOfItsOwnForEveryCommonRunTimeNumber)
{
    const int32_t numbers[] = {
        3,   5,   6,   7,   9,   10,  11,  13,  14,  16,  17,  18,  20,  28,  35,  47,  48,  49,
        51,  52,  53,  54,  55,  57,  58,  59,  61,  62,  63,  67,  68,  70,  71,  74,  75,  76,
        91,  92,  93,  94,  97,  98,  298, 320, 321, 322, 325, 335, 360, 361, 363, 364, 365, 380,
        381, 382, 383, 385, 387, 393, 394, 400, 402, 419, 422, 423, 424, 427, 429, 430, 432, 438,
        440, 442, 443, 445, 446, 447, 449, 450, 451, 453, 454, 455, 457, 458, 459, 460, 461, 462,
        463, 480, 481, 482, 483, 484, 485, 520, 521, 735, 744, 746, 31001, 31004, 31018, 31027,
        31032, 31036, 31037};
    for (int32_t n : numbers) {
        const std::string text = vb::ErrorText(n);
        EXPECT_FALSE(text.empty()) << "Error$(" << n << ")";
        EXPECT_NE(text, kGeneric) << "Error$(" << n << ")";
    }
}

TEST(ErrorHelpFor, PointsAtTheRunTimeHelpFileByNumber)
{
    struct Case {
        int32_t number;
        const char* file;
        int32_t context;
    };
    // A number with a text of its own gets 1000000 + n as its topic, so 6 gives 1000006. Any other
    // number gets the generic message's topic, which also avoids overflowing 1000000 + 2147483647
    // in 32 bits. Zero has no file and no topic.
    const Case cases[] = {
        {0, "", 0},
        {6, "VB.HLP", 1000006},
        {440, "VB.HLP", 1000440},
        {31037, "VB.HLP", 1031037},
        // No text of its own: the generic message's topic, also where 1000000 + n would overflow.
        {65534, "VB.HLP", 1000095},
        {2147483647, "VB.HLP", 1000095},
        {vb::vbObjectError + 5, "VB.HLP", 1000095},
    };
    for (const Case& c : cases) {
        const vb::ErrorHelp help = vb::ErrorHelpFor(c.number);
        EXPECT_EQ(help.file, c.file) << "number " << c.number;
        EXPECT_EQ(help.context, c.context) << "number " << c.number;
    }
}

TEST_F(ErrTest, RaiseFillsEveryPartNotGivenWithTheRunTimeDefault)
{
    try {
        // Nothing but the number is given, so the description, source, help file and topic all
        // come from the defaults.
        Err().Raise(53);
        FAIL() << "Raise returned";
    } catch (const vb::RuntimeError& e) {
        EXPECT_EQ(e.number(), 53);
        EXPECT_EQ(e.description(), "File not found");
        EXPECT_EQ(e.source(), "BulwShow");
        EXPECT_EQ(e.helpFile(), "VB.HLP");
        EXPECT_EQ(e.helpContext(), 1000053);
    }
    // The raised error is the current one at once, for a trap with errors ignored to read.
    EXPECT_EQ(Err().Number, 53);
    EXPECT_EQ(Err().Description, "File not found");
    EXPECT_EQ(Err().Source, "BulwShow");
    EXPECT_EQ(Err().HelpFile, "VB.HLP");
    EXPECT_EQ(Err().HelpContext, 1000053);
}

TEST_F(ErrTest, RaiseKeepsThePartsItIsGiven)
{
    try {
        Err().Raise(65534, "RecentFileManager", "The new value is out-of-bounds.", "bulwark.hlp", 42);
        FAIL() << "Raise returned";
    } catch (const vb::RuntimeError& e) {
        EXPECT_EQ(e.number(), 65534);
        EXPECT_EQ(e.source(), "RecentFileManager");
        EXPECT_EQ(e.description(), "The new value is out-of-bounds.");
        EXPECT_EQ(e.helpFile(), "bulwark.hlp");
        EXPECT_EQ(e.helpContext(), 42);
    }
    EXPECT_EQ(Err().Source, "RecentFileManager");
    EXPECT_EQ(Err().HelpContext, 42);
}

TEST_F(ErrTest, RaiseOfANumberWithoutATextDescribesItAsApplicationDefined)
{
    // vbObjectError + 513 has no text of its own, so it is described with the generic text.
    EXPECT_THROW(Err().Raise(vb::vbObjectError + 513), vb::RuntimeError);
    EXPECT_EQ(Err().Number, vb::vbObjectError + 513);
    EXPECT_EQ(Err().Description, kGeneric);
}

TEST_F(ErrTest, RaiseOfZeroIsAnInvalidCall)
{
    // Raising 0 is replaced by error 5, and the given source and description are dropped for the
    // defaults.
    EXPECT_THROW(Err().Raise(0, "Mine", "nothing"), vb::RuntimeError);
    EXPECT_EQ(Err().Number, 5);
    EXPECT_EQ(Err().Description, "Invalid procedure call or argument");
    EXPECT_EQ(Err().Source, "BulwShow");
}

TEST_F(ErrTest, RaiseErrorIsTheRunTimesOwnError)
{
    try {
        vb::raiseError(68);
        FAIL() << "raiseError returned";
    } catch (const vb::RuntimeError& e) {
        EXPECT_EQ(e.number(), 68);
        EXPECT_EQ(e.description(), "Device unavailable");
        EXPECT_EQ(e.source(), "BulwShow");
        // what() returns the same text as the description.
        EXPECT_STREQ(e.what(), "Device unavailable");
    }
}

TEST_F(ErrTest, ClearEmptiesTheCurrentErrorAndItsLine)
{
    EXPECT_THROW(Err().Raise(75), vb::RuntimeError);
    // Erl is set after the raise; the test shows Clear empties it too.
    vb::SetErl(440);
    Err().Clear();
    EXPECT_EQ(Err().Number, 0);
    EXPECT_EQ(Err().Description, "");
    EXPECT_EQ(Err().Source, "");
    EXPECT_EQ(Err().HelpFile, "");
    EXPECT_EQ(Err().HelpContext, 0);
    EXPECT_EQ(vb::Erl(), 0);
}

// Clear is asked first whether anything is set at all: each part set on its own is cleared.
TEST_F(ErrTest, ClearEmptiesAnyOnePartSetOnItsOwn)
{
    const std::vector<std::pair<const char*, std::function<void()>>> parts = {
        {"Number", [] { Err().Number = 53; }},
        {"Description", [] { Err().Description = "File not found"; }},
        {"Source", [] { Err().Source = "BulwShow"; }},
        {"HelpFile", [] { Err().HelpFile = "bulwark.hlp"; }},
        {"HelpContext", [] { Err().HelpContext = 1000053; }},
        {"Erl", [] { vb::SetErl(440); }},
    };
    for (const auto& [name, set] : parts) {
        // Clearing before each setter leaves exactly one part set when the checked Clear runs.
        Err().Clear();
        set();
        Err().Clear();
        EXPECT_EQ(Err().Number, 0) << name;
        EXPECT_EQ(Err().Description, "") << name;
        EXPECT_EQ(Err().Source, "") << name;
        EXPECT_EQ(Err().HelpFile, "") << name;
        EXPECT_EQ(Err().HelpContext, 0) << name;
        EXPECT_EQ(vb::Erl(), 0) << name;
    }
}

TEST_F(ErrTest, AnAssignedErrorIsPassedOnAsItWasWritten)
{
    Err().Number = 53;
    Err().Description = "Required Dialog Server not found";
    Err().HelpFile = "bulwark.hlp";
    Err().HelpContext = 711;
    // toError copies the parts as they were assigned: the empty Source is not replaced by the
    // project name.
    const vb::RuntimeError e = Err().toError();
    EXPECT_EQ(e.number(), 53);
    EXPECT_EQ(e.description(), "Required Dialog Server not found");
    EXPECT_EQ(e.source(), "");
    EXPECT_EQ(e.helpFile(), "bulwark.hlp");
    EXPECT_EQ(e.helpContext(), 711);
}

// The data-access control's numbers have texts of their own, so that a report names the failure.
TEST(ErrorText, NamesTheDataAccessControlsFailures)
{
    for (const int32_t n : {3024, 3044, 3051, 3078, 3170, 3343}) {
        EXPECT_NE(vb::ErrorText(n), kGeneric) << "Error$(" << n << ")";
        // Like the runtime's own numbers with a text, these get 1000000 + n as their help topic.
        EXPECT_EQ(vb::ErrorHelpFor(n).context, 1000000 + n);
    }
}

}  // namespace
