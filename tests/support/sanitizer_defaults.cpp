// Defaults for the sanitizer builds of the test executables (linked into
// every one of them).

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps a few blocks from parsing its configuration that it never
// frees; the leak checker is told to ignore them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
