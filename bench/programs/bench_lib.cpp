// One of the forty libraries of the load storm; each copy is built under its own name.
extern "C" int benchLibValue()
{
    return 7;
}
