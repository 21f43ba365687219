// A library for the traced test programs to load and unload; each copy is built under its own
// name from this one source. It needs the maths library, so loading it into a new linker
// namespace loads that library (and the C library) a second time.
#include <cmath>

extern "C" int tapPluginValue()
{
    return 42;
}

extern "C" double tapPluginRoot(double x)
{
    return std::cbrt(x);
}
