// LeakSanitizer's suppressions for the tests of streaming on threads (the parallel walk, the decoding
// ahead and the serialising on helper threads), built into their programs (LeakSanitizer asks for them
// itself; other builds never call this).
//
// For every thread that streams an event ROOT makes copies of its collection proxies and streamers, and a
// map to find them, in thread-local storage that it never frees. The threads of a walk end before the
// process does, so all of that is reported as leaked, from allocations inside ROOT's libraries; the
// stacks stop there (ROOT is built without frame pointers), so only the library can be named. The model's
// own leaks are caught by the other tests' programs, which start no threads.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
   return "leak:libCore.so\n"
          "leak:libRIO.so\n";
}
