// A small shared library loaded by the Win32 layer's library tests.

extern "C" __attribute__((visibility("default"))) int kernelTestAdd(int a, int b)
{
    return a + b + 1000;
}
