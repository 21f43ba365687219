// The stored trace entry: what the entry call writes for a level, and what each reader of it
// (trace line, code-pointer line, exit, error routine, call tree) takes out of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "interceptor/lasting_text.h"
#include "interceptor/trace_entry.h"

namespace {

namespace traceEntry = bulwark::traceentry;

struct EntryCase {
    const char* name;
    int16_t level;
    std::string module, procedure, arguments;
    std::string stored;        // what the writer keeps
    std::string afterLevel;    // the trace line's text
    std::string codeLocation;  // the code-pointer line's text
    std::string location;      // the call tree's text
    std::string tracedModule, tracedProcedure;
};

std::ostream& operator<<(std::ostream& out, const EntryCase& c) { return out << c.name; }

class StoredEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(StoredEntry, IsWrittenOnceAndReadByEach)
{
    const EntryCase& c = GetParam();
    std::string stored = "an earlier, longer entry of the same level";
    traceEntry::store(stored, c.level, c.module, c.procedure, c.arguments);
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(traceEntry::afterLevel(stored), c.afterLevel);
    EXPECT_EQ(traceEntry::codeLocation(stored), c.codeLocation);
    EXPECT_EQ(traceEntry::location(stored), c.location);
    const traceEntry::Place place = traceEntry::place(traceEntry::withoutLevel(stored));
    EXPECT_EQ(place.module, c.tracedModule);
    EXPECT_EQ(place.procedure, c.tracedProcedure);
    EXPECT_TRUE(traceEntry::holdsLocation(stored, c.module, c.procedure));
    EXPECT_TRUE(traceEntry::holdsLocation(stored, c.level, c.module, c.procedure));
    // An exit one character short of either name, or one the stored text is too short for,
    // does not balance the entry.
    EXPECT_FALSE(traceEntry::holdsLocation(stored, c.level, c.module, c.procedure + "x"));
    EXPECT_FALSE(traceEntry::holdsLocation(stored, c.level, c.module + "x", c.procedure));
    EXPECT_FALSE(traceEntry::holdsLocation(stored.substr(0, stored.size() - c.arguments.size() - 4),
                                      c.level, c.module, c.procedure));

    // The level's own text, written over a longer earlier entry and then over a shorter one,
    // holds the same characters; its exit test finds the names where the entry put them.
    traceEntry::StoredText text(std::string(200, 'x'));
    traceEntry::store(text, c.level, c.module, c.procedure, c.arguments);
    EXPECT_EQ(text, c.stored);
    EXPECT_TRUE(traceEntry::holdsLocation(text, c.level, c.module, c.procedure));
    EXPECT_FALSE(traceEntry::holdsLocation(text, c.level, c.module, c.procedure + "x"));
    traceEntry::store(text, c.level, "", "", "");
    traceEntry::store(text, c.level, c.module, c.procedure, c.arguments);
    EXPECT_EQ(text, c.stored);
}

// An entry handed over reads as the one written at once, though the texts it was handed are
// written over before it is read, as a caller's temporaries are; the exit's test of the names
// holds them against what was handed over.
TEST_P(StoredEntry, HandedOverReadsAsWritten)
{
    const EntryCase& c = GetParam();
    bulwark::lasting::findSpans();
    traceEntry::LevelTexts levels;
    levels.reset(12);
    {
        std::string module = c.module;
        std::string procedure = c.procedure;
        std::string arguments = c.arguments;
        levels.handOver(c.level, module, procedure, arguments);
        for (std::string* text : {&module, &procedure, &arguments}) std::fill(text->begin(), text->end(), '#');
    }
    EXPECT_TRUE(levels.handedWith(c.level, c.module, c.procedure));
    EXPECT_FALSE(levels.handedWith(c.level, c.module, c.procedure + "x"));
    EXPECT_FALSE(levels.handedWith(c.level, c.module + "x", c.procedure));
    EXPECT_EQ(levels[static_cast<size_t>(c.level)], c.stored);
    EXPECT_EQ(levels.at(static_cast<size_t>(c.level)), c.stored) << "read twice";

    levels.empty(c.level);
    EXPECT_EQ(levels[static_cast<size_t>(c.level)], "");
    EXPECT_FALSE(levels.handedWith(c.level, c.module, c.procedure));
}

INSTANTIATE_TEST_SUITE_P(
    TraceEntry, StoredEntry,
    testing::Values(
        EntryCase{"Level1", 1, "bulwshow", "Sub A", "()", " 1 : bulwshow : Sub A : ()",
                  "bulwshow : Sub A : ()", "bulwshow : Sub A ", "bulwshow : Sub A : ()",
                  "bulwshow", "Sub A"},
        // Blanks around the texts stay in the entry; the error routine trims its parts, the call
        // tree only the ends, and a " : " inside the arguments is the arguments' own.
        EntryCase{"IndentedWithBlanksAndSeparatorInArguments", 3, "  BulwShow ", "Function B",
                  "(x=\" : \")", " 3 : \t\t  BulwShow  : Function B : (x=\" : \")",
                  "\t\t  BulwShow  : Function B : (x=\" : \")", "\t\t  BulwShow  : Function B ",
                  "BulwShow  : Function B : (x=\" : \")", "BulwShow", "Function B"},
        // The error routine cuts up to the last tab, wherever it stands: a tab in the
        // arguments leaves it their tail to split.
        EntryCase{"TabInTheArguments", 2, "mod", "proc", "(a\tb: c)",
                  " 2 : \tmod : proc : (a\tb: c)", "\tmod : proc : (a\tb: c)", "\tmod : proc ", "mod : proc : (a b: c)", "b", ""},
        // The level number's width changes from 9 to 10.
        EntryCase{"Level9", 9, "m", "p", "()", " 9 : " + std::string(8, '\t') + "m : p : ()",
                  std::string(8, '\t') + "m : p : ()", std::string(8, '\t') + "m : p ",
                  "m : p : ()", "m", "p"},
        EntryCase{"Level10", 10, "m", "p", "()", " 10 : " + std::string(9, '\t') + "m : p : ()",
                  std::string(9, '\t') + "m : p : ()", std::string(9, '\t') + "m : p ",
                  "m : p : ()", "m", "p"},
        // No arguments' parenthesis: the code-pointer line has nothing to point into.
        EntryCase{"NoArguments", 1, "m", "p", "", " 1 : m : p : ", "m : p : ", "", "m : p :", "m",
                  "p"}),
    [](const auto& info) { return std::string(info.param.name); });

// The in-place copy and comparison take a name's bytes in pieces by its length; every length up
// to past the longest that is taken in pieces, and a difference in each place, must come out as
// the library's own routines have it.
TEST(TraceEntry, InPlaceCopyAndComparisonAgreeWithTheLibraryAtEveryLengthAndPlace)
{
    std::string source;
    for (int i = 0; i < 80; ++i) source += static_cast<char>('A' + (i * 7) % 26);
    for (size_t length = 0; length <= 72; ++length) {
        SCOPED_TRACE(length);
        std::string target(length + 8, '#');
        traceEntry::bytes::copy(target.data() + 3, source.data() + 1, length);
        EXPECT_EQ(target.substr(3, length), source.substr(1, length));
        EXPECT_EQ(target.substr(0, 3), "###") << "nothing written before";
        EXPECT_EQ(target.substr(3 + length), "#####") << "nothing written after";

        EXPECT_TRUE(traceEntry::bytes::same(target.data() + 3, source.data() + 1, length));
        for (size_t place = 0; place < length; ++place) {
            std::string other = source.substr(1, length);
            other[place] = static_cast<char>(other[place] ^ 0x20);
            EXPECT_FALSE(traceEntry::bytes::same(target.data() + 3, other.data(), length)) << place;
        }
    }
}

TEST(TraceEntry, StoredTextKeepsItsRoomAndCopiesAsAValue)
{
    traceEntry::StoredText text;
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text, "");
    traceEntry::store(text, 2, "m", "p", std::string(300, 'a'));
    const std::string longEntry = " 2 : \tm : p : " + std::string(300, 'a');
    EXPECT_EQ(text, longEntry);
    text.clear();
    EXPECT_TRUE(text.empty());
    traceEntry::store(text, 1, "m", "p", "()");
    EXPECT_EQ(text, " 1 : m : p : ()");

    traceEntry::StoredText copy = text;
    traceEntry::store(text, 1, "n", "q", "()");
    EXPECT_EQ(copy, " 1 : m : p : ()") << "a copy owns its characters";
    copy = text;
    EXPECT_EQ(copy, " 1 : n : q : ()");
    EXPECT_EQ(copy.str(), " 1 : n : q : ()");

    // A text moved from can be written again.
    traceEntry::StoredText moved = std::move(copy);
    EXPECT_EQ(moved, " 1 : n : q : ()");
    traceEntry::store(copy, 1, "m", "p", "(x)");  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(copy, " 1 : m : p : (x)");
    copy = std::move(moved);
    traceEntry::store(moved, 1, "r", "s", "(y)");  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved, " 1 : r : s : (y)");
    EXPECT_EQ(copy, " 1 : n : q : ()");
}

// Texts beyond a level's room are laid out at once; what a level reads is the same either way,
// and the room of the next level is not touched.
TEST(TraceEntry, TextsBeyondTheRoomAreLaidOutAtOnce)
{
    bulwark::lasting::findSpans();
    traceEntry::LevelTexts levels;
    levels.reset(4);
    const std::string module(40, 'm');
    const std::string procedure(41, 'p');
    const std::string fits(traceEntry::LevelTexts::kRoom - module.size() - procedure.size(), 'a');
    const std::string beyond = fits + "b";
    levels.handOver(3, "n", "q", "()");
    for (const std::string& arguments : {fits, beyond}) {
        SCOPED_TRACE(arguments.size());
        std::string expected;
        traceEntry::store(expected, 2, module, procedure, arguments);
        levels.handOver(2, module, procedure, arguments);
        EXPECT_TRUE(levels.handedWith(2, module, procedure) == (arguments == fits));
        EXPECT_EQ(levels[2], expected);
        EXPECT_EQ(levels[3], " 3 : \t\tn : q : ()");
    }
}

// A text may be kept where it is only when nothing can write to it and it stays loaded: the
// program's literals and constant arrays; never a text in writable data, on the stack or on the
// heap.
TEST(LastingText, OnlyTheProgramsConstantsLast)
{
    static const char constantArray[] = "Sub FromAConstantArray";
    static char writableArray[] = "Sub FromAWritableArray";
    char stackArray[] = "Sub FromTheStack";
    // Written to, so that no compiler takes it for a constant.
    writableArray[4] = stackArray[4];
    const std::string onTheHeap(40, 'h');
    const std::string_view literal = "Sub FromALiteral";
    struct Case {
        const char* name;
        std::string_view text;
        bool lasts;
    };
    const Case cases[] = {
        {"literal", literal, true},
        {"part of a literal", literal.substr(4, 4), true},
        {"constant array", constantArray, true},
        {"empty", std::string_view{}, true},
        {"writable array", writableArray, false},
        {"stack", stackArray, false},
        {"heap", onTheHeap, false},
    };
    bulwark::lasting::findSpans();
    for (const Case& c : cases) EXPECT_EQ(bulwark::lasting::holds(c.text), c.lasts) << c.name;
}

TEST(TraceEntry, AnEmptyEntryReadsAsNothing)
{
    EXPECT_EQ(traceEntry::afterLevel(""), "");
    EXPECT_EQ(traceEntry::codeLocation(""), "");
    EXPECT_EQ(traceEntry::location(""), "");
    EXPECT_EQ(traceEntry::withoutLevel(""), "");
    const traceEntry::Place place = traceEntry::place("");
    EXPECT_EQ(place.module, "");
    EXPECT_EQ(place.procedure, "");
}

}  // namespace
