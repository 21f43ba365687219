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
constexpr int32_t line(int32_t inBulwshow32, int32_t inBulwshow)
{
    return kSecondBuild ? inBulwshow : inBulwshow32;
}

}  // namespace bulwshow
