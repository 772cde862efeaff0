// Built into every program of the sanitizer build. The constructors of the
// shared libraries a program starts with run before any code of the bench,
// and what they allocate is not checked for leaks: GLib's allocates the first
// block of its quark table, which GLib abandons on purpose once GStreamer's
// quarks outgrow it (lock-free readers may still hold the old block), and
// GLib ships without the local symbols that would let a suppression name that
// constructor. Checking starts again before the program's own first
// constructor, so everything of the bench is checked, and so is every
// library loaded later (modules, plugins).
#include <sanitizer/lsan_interface.h>

namespace {

void stopChecking()
{
    __lsan_disable();
}

void startChecking()
{
    __lsan_enable();
}

// The program's pre-init functions run before any shared library's constructor.
[[gnu::used, gnu::section(".preinit_array")]] void (*const beforeLibraries)() = stopChecking;
// Priority 101: before any constructor of the program's own.
[[gnu::used, gnu::constructor(101)]] void afterLibraries()
{
    startChecking();
}

} // namespace
