// A library for the traced test programs to load and unload; each copy is built under its own
// name from this one source.
extern "C" int tapPluginValue()
{
    return 42;
}
