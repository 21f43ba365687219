// The trace stack: balanced and unbalanced exits, the unbalanced-exit box, deep nesting, notes
// and code pointers, messages, the wait while the report dialog is up, the stopwatch and hooks.

#include <gtest/gtest.h>

#include <QTimer>

#include <ostream>
#include <string>
#include <vector>

#include "interceptor/bulwark_state.h"
#include "tests/interceptor/client_fixture.h"

namespace {

using bulwark::False;
using bulwark::True;
using clienttest::ClientTest;
using clienttest::kStartLine;

// Builds an expected entry line: the program name, a five-digit count, the fixed time field, "->",
// the nesting tabs, the module and the text. For example, entryLine(2, "\t", "Sub B") gives
// "[bulwshow32] [00002] [00000.000] ->\tbulwshow : Sub B\r\n".
std::string entryLine(int count, const std::string& tabs, const std::string& procedure)
{
    // 16 bytes hold any int printed with %05d. Counts above 99999 simply print wider.
    char number[16];
    std::snprintf(number, sizeof number, "%05d", count);
    return "[bulwshow32] [" + std::string(number) + "] [00000.000] ->" + tabs + "bulwshow : " +
           procedure + "\r\n";
}

std::string exitLine(int count, const std::string& tabs, const std::string& procedure)
{
    std::string line = entryLine(count, tabs, procedure);
    // The first "->" is the arrow, since the bracketed prefix contains none.
    line.replace(line.find("->"), 2, "<-");
    return line;
}

// The exact prompt text, including the spaces before some line breaks.
const std::string kUnbalancedBox =
    "Module    \tbulwshow\r\nProcedure\tSub A\r\n\r\n"
    "Procedure is unbalanced or contains calls to unbalanced routines. \r\n\r\n"
    "'bwPOP()' was called without 'bwPUSH()'. \r\n\r\n"
    "Choose OK break to VB.\r\nChoose CANCEL to continue with program.";

using TraceStack = ClientTest;

// With option 14 on, lines carry the arguments, which the lines in later tests lack. A balanced
// exit repeats its entry's arguments, "(b=2)", and ignores the "(other)" it was passed.
TEST_F(TraceStack, BalancedExitsRepeatTheirEntriesArguments)
{
    captureToLog();
    bwOPTION(14, 1);
    bwPUSH("bulwshow", "Sub A", "(a=1)");
    bwPUSH("bulwshow", "Sub B", "(b=2)");
    bwPOP("bulwshow", "Sub B", "(other)");
    bwPOP("bulwshow", "Sub A", "");
    EXPECT_EQ(state().level, 0);
    EXPECT_EQ(logText(), logged({std::string(kStartLine), entryLine(1, "", "Sub A : (a=1)"),
                                 entryLine(2, "\t", "Sub B : (b=2)"),
                                 exitLine(3, "\t", "Sub B : (b=2)"),
                                 exitLine(4, "", "Sub A : (a=1)")}));
    // A balanced exit empties its level's stored text.
    EXPECT_EQ(state().levelText[1], "");
    EXPECT_EQ(state().levelText[2], "");
}

// The stored text is the level number, then level-1 tabs, then the module, procedure and arguments
// exactly as passed. A " : " inside the arguments is kept as is.
TEST_F(TraceStack, StoredTextsCarryLevelTabsAndTheTextsAsPassed)
{
    bwPUSH("bulwshow", "Sub A", "()");
    bwPUSH("BulwShow", "Function B", "(x=\" : \")");
    EXPECT_EQ(state().levelText[1], " 1 : bulwshow : Sub A : ()");
    EXPECT_EQ(state().levelText[2], " 2 : \tBulwShow : Function B : (x=\" : \")");
    EXPECT_EQ(state().level, 2);
}

// With every output off an entry keeps its texts without laying them out; texts the host changes
// or lets go after the entry call (a buffer written over, a temporary) still read as they were
// then: in the stored text, in the exit's balance test and in the exit line written once an
// output is on.
TEST_F(TraceStack, AnEntryWithEveryOutputOffKeepsItsTextsAsTheyWereGiven)
{
    // The buffers are changed after the entry to show that the entry kept copies of them, not
    // pointers.
    static char module[] = "bulwshow";
    char procedure[] = "Sub Changing";
    bwPUSH("bulwshow", "Sub Outer", "()");
    bwPUSH(module, procedure, std::string("(a=") + std::string(30, '1') + ")");
    module[0] = 'X';
    procedure[4] = 'X';
    const std::string stored = " 2 : \tbulwshow : Sub Changing : (a=" + std::string(30, '1') + ")";
    EXPECT_EQ(state().levelText[2], stored);
    EXPECT_EQ(state().levelText[1], " 1 : bulwshow : Sub Outer : ()");

    captureToLog();
    bwOPTION(14, 1);
    // The changed names, "Xulwshow" and "Sub Xhanging", match no entry, so the exit is unbalanced
    // and the level drops to 0.
    bwPOP(module, procedure, "()");
    EXPECT_EQ(state().level, 0) << "the changed names do not balance the entry";

    bwPUSH("bulwshow", "Sub Outer", "()");
    // Restores the original names, since index 4 of "Sub Changing" is its 'C'.
    module[0] = 'b';
    procedure[4] = 'C';
    bwPUSH(std::string(module), std::string(procedure), std::string("(b=2)"));
    // These two option calls, with 11 and 23 set to 0, leave every output off. The next entry then
    // writes no line and only keeps its texts, until captureToLog turns an output on before its
    // exit.
    bwOPTION(11, 0);
    bwOPTION(23, 0);
    bwPUSH(std::string(module), std::string(procedure) + "_Inner", std::string("(c=3)"));
    // Changing the buffer now cannot alter the kept entry, whose exit line still shows "bulwshow".
    module[0] = 'X';
    captureToLog();
    bwPOP(std::string("bulwshow"), std::string("Sub Changing_Inner"), "");
    bwPOP("bulwshow", "Sub Changing", "");
    // Only Sub Outer remains open.
    EXPECT_EQ(state().level, 1);
    EXPECT_EQ(logText(), logged({entryLine(1, "", "Sub Outer : ()"),
                                 entryLine(2, "\t", "Sub Changing : (b=2)"),
                                 exitLine(3, "\t\t", "Sub Changing_Inner : (c=3)"),
                                 exitLine(4, "\t", "Sub Changing : (b=2)")}));
}

// The lineCount of 4 counts the three entries and C's exit; the start line is not counted.
TEST_F(TraceStack, AMissingExitMakesTheNextExitsUnbalancedAndStartsOverAtLevelZero)
{
    captureToLog();
    bwPUSH("bulwshow", "Sub A", "()");
    bwPUSH("bulwshow", "Sub B", "()");
    bwPUSH("bulwshow", "Sub C", "()");
    bwPOP("bulwshow", "Sub C", "()");
    bwPOP("bulwshow", "Sub A", "()");  // finds B's level
    EXPECT_EQ(state().level, 0);
    EXPECT_EQ(state().levelText[2], " 2 : \tbulwshow : Sub B : ()") << "left until overwritten";
    bwPOP("bulwshow", "Sub Caller", "()");
    EXPECT_EQ(state().level, 0);
    EXPECT_EQ(state().lineCount, 4) << "unbalanced exits write no line";
    EXPECT_TRUE(boxes->shown().empty()) << "outside the development environment";
}

// The exit names "Sub Foo", and the balance test accepts an entry whose text starts with it. The
// exit line repeats the entry's own name, "Sub Foo2".
TEST_F(TraceStack, AnExitBalancesAnEntryWhoseTextItBegins)
{
    captureToLog();
    bwPUSH("bulwshow", "Sub Foo2", "()");
    bwPOP("bulwshow", "Sub Foo", "()");
    EXPECT_EQ(state().level, 0);
    EXPECT_EQ(logText(), logged({std::string(kStartLine), entryLine(1, "", "Sub Foo2"),
                                 exitLine(2, "", "Sub Foo2")}));
}

// A module name differing only in case does not match, so the exit counts as unbalanced.
TEST_F(TraceStack, TheExitSearchIsCaseSensitive)
{
    bwPUSH("bulwshow", "Sub A", "()");
    bwPOP("BULWSHOW", "Sub A", "()");
    EXPECT_EQ(state().level, 0);
    EXPECT_EQ(state().levelText[1], " 1 : bulwshow : Sub A : ()") << "unbalanced: text kept";
}

// Before bwSTART there is no box even with a tracer attached; contrast the test of an exit after
// the start.
TEST_F(TraceStack, ExitsWithoutEntriesBeforeTheStartDoNotStartTheClient)
{
    system.tracerAttached = true;
    bwPOP("bulwshow", "Sub A", "()");
    EXPECT_FALSE(state().started);
    EXPECT_EQ(state().level, 0);
    EXPECT_TRUE(boxes->shown().empty()) << "the development environment is known only after the start";
}

// Option 22 switches tracing. Sub A, entered while tracing was off, was never stacked, so its exit
// is unbalanced. Sub C's exit, made while tracing is off, is ignored.
TEST_F(TraceStack, TracingSwitchedOnBetweenEntryAndExitMakesTheExitUnbalanced)
{
    bwOPTION(22, 0);
    bwPUSH("bulwshow", "Sub A", "()");
    bwOPTION(22, 1);
    bwPUSH("bulwshow", "Sub Outer", "()");
    bwPUSH("bulwshow", "Sub B", "()");
    bwPOP("bulwshow", "Sub A", "()");
    EXPECT_EQ(state().level, 0);

    bwPUSH("bulwshow", "Sub C", "()");
    bwOPTION(22, 0);
    bwPOP("bulwshow", "Sub C", "()");
    EXPECT_EQ(state().level, 1) << "switched off in between, the level stays raised";
}

// ---- the unbalanced-exit box ----

struct BoxCase {
    std::string name;
    // The answer queued for the box.
    int16_t reply;
    // The breakpoint count expected after that answer.
    int breakpoints;
};

// Makes gtest print a case by its name.
void PrintTo(const BoxCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnbalancedExitBox : public ClientTest, public testing::WithParamInterface<BoxCase> {};

// Style 49 is vbOKCancel (1) plus vbExclamation (48). OK sets one breakpoint, Cancel sets none,
// and either way the level returns to 0.
TEST_P(UnbalancedExitBox, InTheDevelopmentEnvironmentOffersABreak)
{
    system.tracerAttached = true;
    bwPUSH("bulwshow", "Sub A", "()");
    bwPUSH("bulwshow", "Sub B", "()");
    boxes->answer(GetParam().reply);
    bwPOP("bulwshow", "Sub A", "()");

    ASSERT_EQ(boxes->shown().size(), 1u);
    const auto& box = boxes->shown()[0];
    EXPECT_EQ(box.prompt, kUnbalancedBox);
    EXPECT_EQ(box.title, "BWVB100");
    EXPECT_EQ(box.style, 49);
    EXPECT_EQ(system.breakpoints, GetParam().breakpoints);
    EXPECT_EQ(state().level, 0);
}

// Instances are named after BoxCase::name.
INSTANTIATE_TEST_SUITE_P(Client, UnbalancedExitBox,
                         testing::Values(BoxCase{"OkBreaks", ui::vbOK, 1},
                                         BoxCase{"CancelGoesOn", ui::vbCancel, 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(TraceStack, ExitWithoutEntryAfterTheStartShowsTheBox)
{
    system.tracerAttached = true;
    bwSTART();
    boxes->answer(ui::vbCancel);
    bwPOP("bulwshow", "Sub A", "()");
    EXPECT_EQ(boxes->shown().size(), 1u);
}

// When both module and procedure of errors[0] contain " << ", exactly one box is skipped and both
// fields are cleared. The second exit then shows the box.
TEST_F(TraceStack, ErrorMarksSuppressOneBoxAndAreClearedByIt)
{
    system.tracerAttached = true;
    bwSTART();
    state().errors[0].module = "bulwshow << BulwShow";
    state().errors[0].procedure = "Sub A << Sub B";
    bwPOP("bulwshow", "Sub A", "()");
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_EQ(state().errors[0].module, "");
    EXPECT_EQ(state().errors[0].procedure, "");

    boxes->answer(ui::vbCancel);
    bwPOP("bulwshow", "Sub A", "()");
    EXPECT_EQ(boxes->shown().size(), 1u) << "the marks are gone";
}

// A mark in the module alone still shows the box, yet the module field is cleared all the same.
TEST_F(TraceStack, AMarkInOnlyOneOfModuleAndProcedureDoesNotSuppressTheBox)
{
    system.tracerAttached = true;
    bwSTART();
    state().errors[0].module = "bulwshow << BulwShow";
    state().errors[0].procedure = "Sub A";
    boxes->answer(ui::vbCancel);
    bwPOP("bulwshow", "Sub A", "()");
    EXPECT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(state().errors[0].module, "");
}

// ---- deep nesting ----

TEST_F(TraceStack, NestingPast1000StaysBalancedAndStoresNothingAboveIt)
{
    system.tracerAttached = true;  // an unbalanced exit would show a box, which is not answered
    captureToLog();
    constexpr int kDepth = 1005;
    for (int i = 1; i <= kDepth; ++i) bwPUSH("bulwshow", "Sub P" + std::to_string(i), "()");
    EXPECT_EQ(state().level, kDepth);
    // Slot 0 plus one slot each for levels 1 to 1000. Levels 1001 to 1005 are counted but not
    // stored.
    EXPECT_EQ(state().levelText.size(), 1001u);
    EXPECT_EQ(state().codePointers.size(), 1001u);
    // Level 1000 has 999 tabs, one fewer than its number.
    EXPECT_EQ(state().levelText[1000], " 1000 : " + std::string(999, '\t') + "bulwshow : Sub P1000 : ()");
    bwCODEPOINTER();  // above 1000: nothing to count or point into
    for (int i = kDepth; i >= 1; --i) bwPOP("bulwshow", "Sub P" + std::to_string(i), "()");

    EXPECT_EQ(state().level, 0);
    EXPECT_TRUE(boxes->shown().empty());
    // 1000 entries plus 1000 exits; levels above 1000 write nothing.
    EXPECT_EQ(state().lineCount, 2000) << "entry and exit lines for levels 1 to 1000 only";
    const std::string log = logText();
    EXPECT_NE(log.find("->" + std::string(999, '\t') + "bulwshow : Sub P1000\r\n"), std::string::npos);
    EXPECT_EQ(log.find("Sub P1001"), std::string::npos);
    EXPECT_EQ(log.find("CODE POINTER"), std::string::npos);
}

// ---- notes, code pointers and messages ----

TEST_F(TraceStack, WithNoOutputOnNotesDoNotCountAndCodePointersDo)
{
    // Notes written nowhere add nothing to lineCount, but code pointers still count into their
    // level's slot.
    bwPUSH("bulwshow", "Sub A", "()");
    bwNOTE("n");
    bwCODEPOINTER();
    bwCODEPOINTER();
    EXPECT_EQ(state().codePointers[1], 2);
    EXPECT_EQ(state().lineCount, 0);
}

// Code-pointer lines start with "--" and notes with "!!". Sub A's arguments, "()", give a line
// naming the module and procedure. Sub B's "x=1" gives only tabs and ": CODE POINTER".
TEST_F(TraceStack, CodePointerLinesNameTheProcedureOnlyWhenTheArgumentsBeginWithAParenthesis)
{
    captureToLog();
    bwPUSH("bulwshow", "Sub A", "()");
    bwCODEPOINTER();
    bwPUSH("bulwshow", "Sub B", "x=1");
    bwNOTE("counted");
    bwCODEPOINTER();
    EXPECT_EQ(logText(),
              logged({std::string(kStartLine), entryLine(1, "", "Sub A"),
                      "[bulwshow32] [00002] [00000.000] -- bulwshow : Sub A : CODE POINTER = 1\r\n",
                      entryLine(3, "\t", "Sub B"),
                      "[bulwshow32] [00004] [00000.000] !! \t\tcounted\r\n",
                      "[bulwshow32] [00005] [00000.000] -- \t: CODE POINTER = 2\r\n"}));
}

// Sub B reuses level 1, and its entry resets that count to zero before the pointer brings it to 1.
TEST_F(TraceStack, AnEntryStartsItsLevelsCodePointerCountAfresh)
{
    captureToLog();
    bwPUSH("bulwshow", "Sub A", "()");
    bwCODEPOINTER();
    bwPOP("bulwshow", "Sub A", "()");
    bwPUSH("bulwshow", "Sub B", "()");
    bwCODEPOINTER();
    EXPECT_EQ(state().codePointers[1], 1);
}

// At level 0 a note is written without tabs, and a code pointer writes nothing.
TEST_F(TraceStack, NotesAndCodePointersAtLevelZero)
{
    captureToLog();
    bwNOTE("outside");
    bwCODEPOINTER();
    EXPECT_EQ(logText(), logged({std::string(kStartLine), "[bulwshow32] [00001] [00000.000] !! outside\r\n"}));
}

// Messages carry only the program name, with no count or time, and are written while tracing is
// off. bwMESSAGEIF writes only for a nonzero condition. bwENABLE(0) stops messages too, and no
// message adds to lineCount.
TEST_F(TraceStack, MessagesIgnoreTracingOffButNotTheDisabledClient)
{
    captureToLog();
    bwOPTION(22, 0);
    bwMESSAGE("while tracing is off");
    bwMESSAGE(2.5);
    bwMESSAGEIF(0, "not written");
    bwMESSAGEIF(-1, "written");
    bwPUSH("bulwshow", "Sub A", "()");
    bwNOTE("not written");
    bwENABLE(0);
    bwMESSAGE("not written");
    EXPECT_EQ(logText(), logged({std::string(kStartLine), "[bulwshow32]  while tracing is off\r\n",
                                 "[bulwshow32]  2.5\r\n", "[bulwshow32]  written\r\n"}));
    EXPECT_EQ(state().lineCount, 0);
}

// ---- the wait while the report dialog is up ----

TEST_F(TraceStack, TraceCallsWaitWhileTheReportDialogIsUpAndLetEventsRun)
{
    // Starts the client first, then raises the dialog flag, so that bwPUSH meets the raised flag.
    bwSTART();
    state().dialogUp = True;
    int levelSeen = -1;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 3) {
            levelSeen = state().level;
            state().dialogUp = False;  // the dialog's Continue
        }
    });
    // A zero-interval timer fires only while events are processed, so the ticks prove that the
    // wait runs the event loop.
    timer.start(0);
    bwPUSH("bulwshow", "Sub A", "()");
    timer.stop();
    EXPECT_EQ(levelSeen, 0) << "the entry waited before it raised the level";
    EXPECT_EQ(state().level, 1);
}

// ---- stopwatch and hooks ----

TEST_F(TraceStack, StopwatchReadsRunningAndStoppedIntervals)
{
    EXPECT_EQ(bwTIMERREAD(), "7000.000") << "never started: since the timer's zero";
    bwTIMERSTART();
    advance(1500);
    // While running, a read gives the time since the start: 1500 ms reads as "1.500".
    EXPECT_EQ(bwTIMERREAD(), "1.500");
    advance(250);
    bwTIMERSTOP();
    advance(5000);
    // Stopping freezes the reading, so the 5000 ms after the stop do not count.
    EXPECT_EQ(bwTIMERREAD(), "1.750");
    bwTIMERSTART();
    advance(250);
    bwTIMERSTOP();
    // A new start begins from zero, and the reading has no leading zero: ".250".
    EXPECT_EQ(bwTIMERREAD(), ".250");
    EXPECT_FALSE(state().started) << "the stopwatch does not start the client";
}

TEST_F(TraceStack, StopwatchWorksWhileTheClientIsDisabledInTheLocalesNotation)
{
    // Under a German locale the reading uses a comma, and bwENABLE(0) does not stop the stopwatch.
    vb::fakes::ScopedLocale comma{vb::fakes::germanLocale()};
    bwENABLE(0);
    bwTIMERSTART();
    advance(2250);
    bwTIMERSTOP();
    EXPECT_EQ(bwTIMERREAD(), "2,250");
}

TEST_F(TraceStack, HooksAnswerNothingUntilTheHostSetsThem)
{
    // With no hooks set, the action answers 0 and the info answers an empty Variant.
    EXPECT_EQ(bwUSERACTION(), 0);
    EXPECT_TRUE(bwUSERINFO().isEmpty());
    setUserActionHook([] { return int16_t{2}; });
    setUserInfoHook([] { return vb::Variant("user 7"); });
    EXPECT_EQ(bwUSERACTION(), 2);
    EXPECT_EQ(bwUSERINFO(), vb::Variant("user 7"));
}

// With option 15 on, a hook that raises error 5 drops the entry and exit lines. The host sees no
// exception and the level still rises and falls.
TEST_F(TraceStack, AFailingUserInfoHookCostsTheLineButNotTheHost)
{
    captureToLog();
    bwOPTION(15, 1);
    setUserInfoHook([]() -> vb::Variant { vb::raiseError(5); });
    EXPECT_NO_THROW(bwPUSH("bulwshow", "Sub A", "()"));
    EXPECT_EQ(state().level, 1);
    EXPECT_NO_THROW(bwPOP("bulwshow", "Sub A", "()"));
    EXPECT_EQ(state().level, 0);
    EXPECT_EQ(logText(), logged({std::string(kStartLine)}));
}

}  // namespace
