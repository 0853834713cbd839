// A loadable module without the path library's entry function: the path
// wrapper's tests load it in place of the library.
extern "C" __attribute__((visibility("default"))) int PathLibTestOtherExport()
{
    return 1;
}
