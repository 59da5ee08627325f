#ifndef MD_BENCHMARKS_FIGURES_H
#define MD_BENCHMARKS_FIGURES_H

// The benchmarks of the program, registered by main once the cores and the number of rounds are known,
// in the order they run: the one-thread figures first, before anything switches on ROOT's thread safety
// (which the walks on many threads and the helper threads need, and which stays on).

namespace md {
namespace bench {

struct Settings {
   int fRounds = 5;         ///< rounds of the one-thread figures
   int fParallelRounds = 3; ///< rounds of the walks on many threads, whose rounds take much longer
};

/// The headers of the published tables and the paragraph on the method (Publication.h).
void DeclareTables();
void RegisterWriteRead(const Settings& settings);
void RegisterRandomAccess(const Settings& settings);
/// Opening a file of 10,000 keys, from the disk and through an XRootD server (RemoteBenchmarks.cc).
void RegisterOpening(const Settings& settings);
/// The same for 100,000 keys (--long), and the walks through the server (--remote): minutes each.
void RegisterLongOpening(const Settings& settings);
void RegisterRemoteWalks(const Settings& settings);
void RegisterCompression(const Settings& settings);
void RegisterMemory(const Settings& settings);
void RegisterParallel(const Settings& settings);
void RegisterPrograms(const Settings& settings);

/// Runs one memory probe in this process (the program started again with --memory-probe=WHAT) and
/// prints its result; the exit status of the probe.
int RunMemoryProbe(const char* what);

} // namespace bench
} // namespace md

#endif
