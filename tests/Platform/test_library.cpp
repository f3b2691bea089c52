// A small shared library that the windows layer's tests load.

extern "C" __attribute__((visibility("default"))) int platformTestMultiply(int a, int b)
{
    return a * b;
}
