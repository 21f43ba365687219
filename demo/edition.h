#pragma once
// What tells the program's two builds apart in its own code. bulwshow32 is made for the client of
// Visual Basic 4; bulwshow, its second build, for the client of Visual Basic 5, and its sources
// were saved with other module names, another home for two routines and other line numbers.
// CMake sets BULWSHOW_VB5 to 1 for bulwshow.

#include <cstdint>

#ifndef BULWSHOW_VB5
#define BULWSHOW_VB5 0
#endif

namespace bulwshow {

inline constexpr bool kSecondBuild = BULWSHOW_VB5 != 0;

// The module texts the procedures report: the source file's name in the letter case it was
// saved with. The window's file and the demo module's file share one name.
inline constexpr const char* kWindowModule = kSecondBuild ? "BulwShow" : "bulwshow";
inline constexpr const char* kDemoModule = kSecondBuild ? "BulwShow" : "BULWSHOW";

// The number a statement's line carries in this build: the first as bulwshow32 numbers it, the
// second as bulwshow does. 0 is a line without a number.
//
// bulwshow numbers its window's file as bulwshow32 does up to the option boxes' handlers; from
// Command1_Click on, each procedure opens with a numbered line that holds no statement, and the
// load handler's lines are numbered too (640 to 700). Its module numbers Initialize 10 to 20,
// RemoteProc 30 to 40, ConnectDLLServices 50, SizeForm 60 to 70, PositionFirst 80 to 120 and
// Services_GetSpace 600 to 620.
constexpr int32_t line(int32_t inBulwshow32, int32_t inBulwshow)
{
    return kSecondBuild ? inBulwshow : inBulwshow32;
}

}  // namespace bulwshow
