// The texts of the tracer's and the fault monitor's lines: numbers, names, versions and file
// facts.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/fake_locale.h"
#include "tests/support/pe_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/tools_fixture.h"
#include "tools/traceframe/eventlines.h"

namespace {

using namespace traceframe;

// nextLineNumber adds one to an int16_t but holds at 32767, the type's largest value, so the last
// case checks that 32767 stays 32767 instead of wrapping to -32768.
TEST(EventLines, TheCounterStopsAtItsLargestValue)
{
    const struct {
        int16_t before, after;
    } cases[] = {{0, 1}, {9999, 10000}, {32766, 32767}, {32767, 32767}};
    // Streaming before names the failing case in gtest's message.
    for (const auto& c : cases) EXPECT_EQ(nextLineNumber(c.before), c.after) << c.before;
}

TEST(EventLines, NumbersHaveAtLeastFourDigits)
{
    // Leading zeros pad to four digits, so 1 becomes "0001". Wider numbers such as 32767 keep all
    // five digits and are not cut.
    EXPECT_EQ(lineNumberText(1), "0001");
    EXPECT_EQ(lineNumberText(2001), "2001");
    EXPECT_EQ(lineNumberText(32767), "32767");
}

// Codes 0, 0xC0000409 and 0xC00000FE are not in exceptionName's table, so each must give an empty
// string.
TEST(EventLines, ExceptionNamesInTheirOrderAndAnUnknownCodeHasNone)
{
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
        {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
        {0x80000003, "EXCEPTION_BREAKPOINT"},
        {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
        {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
        {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
        {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
        {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
        {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
        {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
        {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
        {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
        {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
        {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
        {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
        {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
        {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
        {0x80000004, "EXCEPTION_SINGLE_STEP"},
        {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
        {0, ""},
        {0xC0000409, ""},
        {0xC00000FE, ""},
    };
    // std::hex prints a failing code in hexadecimal, the form the table uses.
    for (const auto& c : cases) EXPECT_EQ(exceptionName(c.code), c.name) << std::hex << c.code;
}

TEST(EventLines, TheLinesLayout)
{
    // The fields read as year, month, day, hour, minute and second, as the expected 09:08:07 and
    // 11/4/1997 show.
    const vb::DateTime now{1997, 11, 4, 9, 8, 7};
    // eventLine joins the number, two spaces, the time, two spaces, the event's label, a space and
    // the path, then appends the tail unchanged. An empty tail adds nothing, and the Load Module
    // tail brings its own leading comma.
    EXPECT_EQ(eventLine(12, now, kUnloadModule, "/lib/x.so", ""), "0012  09:08:07  Unload Module /lib/x.so");
    EXPECT_EQ(eventLine(3, now, kLoadModule, "/lib/x.so", ", 1.0.0.0, 11/4/1997, 10"),
              "0003  09:08:07  Load Module /lib/x.so, 1.0.0.0, 11/4/1997, 10");
    // exceptionLine uses a different layout: three spaces on each side of a month-day-year date,
    // with a comma before the time.
    EXPECT_EQ(exceptionLine(7, now, 0xC0000094, "/bin/p"),
              "0007   11-04-1997, 09:08:07   Unhandled exception EXCEPTION_INT_DIVIDE_BY_ZERO in module /bin/p");
    // 0xE06D7363 has no name, so the name slot is empty and leaves two spaces. An empty module
    // leaves the line ending in "in module ".
    EXPECT_EQ(exceptionLine(8, now, 0xE06D7363, ""), "0008   11-04-1997, 09:08:07   Unhandled exception  in module ");
}

// Writes small PE files with chosen fixed version numbers into a temporary folder, under a US
// locale so that dates and times print in the expected form.
class FileFacts : public ::testing::Test {
protected:
    // Builds a PE whose fixed file info holds a.b.c.d, writes it under name, and sets its modified
    // time to 17:06:07 on 4 March 1997, so the tail's date is known. Returns the full path.
    std::string pe(const std::string& name, uint16_t a, uint16_t b, uint16_t c, uint16_t d)
    {
        testsupport::PeOptions options;
        options.fixed = testsupport::fixedFileInfo(a, b, c, d);
        const std::string path = (folder.path() / name).string();
        testsupport::writeBytes(path, testsupport::buildPe(options).bytes);
        // This must come after writeBytes, because writing the file sets its modified time to the
        // current time.
        toolstest::setModified(path, 1997, 3, 4, 17, 6, 7);
        return path;
    }

    testsupport::TempFolder folder{"bulwark-eventlines"};
    vb::fakes::ScopedLocale locale{vb::fakes::usLocale()};
};

TEST_F(FileFacts, VersionsWhoseLeadingNumberIsZeroShowNoVersionInfo)
{
    const struct {
        uint16_t a, b, c, d;
        const char* text;
    } cases[] = {
        {4, 0, 1381, 65535, "4.0.1381.65535"},
        {0, 0, 0, 0, "<no version info>"},
        {0, 0, 7, 1, "<no version info>"},  // only the numbers up to the second point count
        {0, 5, 0, 0, "0.5.0.0"},
    };
    for (const auto& c : cases) {
        const std::string path = pe("v.dll", c.a, c.b, c.c, c.d);
        EXPECT_EQ(versionText(path), c.text);
    }
    // A file that is not a PE and a file that does not exist fall back to the same text.
    EXPECT_EQ(versionText(toolstest::kTapee), "<no version info>") << "an ELF program has none";
    EXPECT_EQ(versionText((folder.path() / "gone.dll").string()), "<no version info>");
}

TEST_F(FileFacts, AHiddenFileHasNoVersionButItsDateAndSize)
{
    const std::string path = pe(".hidden.dll", 4, 0, 0, 0);
    const std::string size = std::to_string(std::filesystem::file_size(path));
    // Under the US locale 17:06:07 prints as 5:06:07 PM, and each field in the tail is preceded by
    // ", ".
    EXPECT_EQ(fileTail(path), ", <no version info>, 3/4/1997 5:06:07 PM, " + size);
    const std::string seen = pe("seen.dll", 4, 0, 0, 0);
    // size comes from the hidden file, which matches because both files are built from identical
    // options.
    EXPECT_EQ(fileTail(seen), ", 4.0.0.0, 3/4/1997 5:06:07 PM, " + size);
}

TEST_F(FileFacts, AFileThatCannotBeReadHasNoTail)
{
    // Both an empty path and a missing file give std::nullopt rather than a tail of placeholders.
    EXPECT_EQ(fileTail(""), std::nullopt);
    EXPECT_EQ(fileTail((folder.path() / "gone").string()), std::nullopt);
}

}  // namespace
