// A statically linked program: no dynamic linker, so a traced run has process events only.
int main()
{
    return 0;
}
