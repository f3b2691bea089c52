// A library that is no plug-in: it does not export "dllCreatePlugin".

extern "C" __attribute__((visibility("default"))) int notAPlugin()
{
    return 1;
}
