#pragma once
// PTRSTACK: the mouse-pointer stack. Nested operations each show their pointer (the hourglass,
// 11, or the default, 0) and give back exactly the one that was there before them: callers push
// and pop in pairs. One stack per process, 1000 deep; slot 0 holds the default pointer.

#include <cstdint>

// Saves the screen's pointer and sets pointer. Past a depth of 1000 the top slot is overwritten.
// A pointer the screen refuses is reported (PTRSTACK, MousePush) after the depth has risen.
void MousePush(int16_t pointer);
// Gives back the pointer the matching push saved; without a push, the default pointer. Errors
// are ignored.
void MousePop();

// How deep the stack is now (0 to 1000).
int16_t mousePointerDepth();
// Empties the stack without touching the screen (a test's fresh start).
void resetMousePointerStack();
