// The font tests start a GUI application; fontconfig keeps its caches until
// the process ends, which the leak checker of the sanitizer build reports.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
