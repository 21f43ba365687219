// A library with one exported routine, for the tests of declared routines.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int16_t IsRemote() { return -2; }

extern "C" __attribute__((visibility("default"))) int32_t AddLongs(int32_t a, int32_t b) { return a + b; }
