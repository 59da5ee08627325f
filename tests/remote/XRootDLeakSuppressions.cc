// LeakSanitizer's suppressions for the remote tests' program, built into it (LeakSanitizer asks for them
// itself; other builds never call this).
//
// For a URL that it could not open (no such file, a directory, no server), ROOT's XRootD client keeps
// what it made for the file (TNetXNGFile's XrdCl::File and the client's state behind it) after ROOT has
// deleted the file object: allocations inside ROOT's libraries, whose stacks stop there, so only the
// libraries can be named. The library's own leaks on these paths are caught all the same: every case also
// runs its local twin, and the remote cases of tests/files run without these suppressions.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
   return "leak:libNetxNG.so\n"
          "leak:libXrdCl.so\n";
}
