// Defaults for the sanitizer builds of the test executables (linked into
// every one of them).

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps a few blocks from parsing its configuration that it never
// frees; the leak checker is told to ignore them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

#if defined(__SANITIZE_THREAD__)
// A GObject (a Pango font) is freed by the thread that lets its last
// reference go, often Pango's font-sorting thread; every earlier use on
// another thread, such as reading a layout run's font while the layout holds
// it, is ordered before that free by GLib's atomic reference count.  GLib is
// not built with ThreadSanitizer, so those atomics are invisible to it and
// the free looks unordered; the same report comes with GLib's slice
// allocator off (G_SLICE=always-malloc), so it is no reuse of slice memory.
// With the slice allocator on, such an object's memory goes back to GLib's
// slices and is handed to another thread's g_slice_alloc0 through GLib's own
// locks, equally invisible; those reports go with G_SLICE=always-malloc.
// Inside these libraries, the calls ThreadSanitizer sees (malloc, free,
// memset, strdup and the like) race only with each other, ordered by the
// same locks and atomics of theirs; both accesses of every such report lie
// in them, none in this program's code.  FreeType, which Cairo, Pango and
// fontconfig call under their own locks, is passed over with them.
//
// Those calls are told apart by the address they return to, and a call of
// these libraries that ends in a jump to pthread_mutex_unlock (rather than
// a call) returns to its caller: Cairo's glyph extents and the unlock of a
// font's FreeType face, fontconfig's FcCharSetDestroy, which Tk calls as it
// frees a font.  ThreadSanitizer then sees the unlock of a lock it never saw
// taken, made from this program's or Tk's code, and reports the unlock of
// an unlocked mutex.  Those reports alone are passed over (unlocks, not
// races, double locks or lock-order inversions): this program's own locks
// are taken and let go by guards (lock_guard, unique_lock, scoped_lock), so
// none of them is let go unlocked or by another thread.
extern "C" const char* __tsan_default_suppressions() {
    return "mutex:pthread_mutex_unlock\n"
           "race:g_type_free_instance\n"
           "race:g_slice_alloc0\n"
           "called_from_lib:libglib-2.0.so\n"
           "called_from_lib:libgobject-2.0.so\n"
           "called_from_lib:libpango-1.0.so\n"
           "called_from_lib:libpangoft2-1.0.so\n"
           "called_from_lib:libpangocairo-1.0.so\n"
           "called_from_lib:libharfbuzz.so\n"
           "called_from_lib:libfontconfig.so\n"
           "called_from_lib:libcairo.so\n"
           "called_from_lib:libfreetype.so\n";
}
#endif
