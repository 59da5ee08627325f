#ifndef MD_BENCHMARKS_PUBLICATION_H
#define MD_BENCHMARKS_PUBLICATION_H

// The tables of the README's Performance section, as `mdevent_benchmarks --publish` prints them: each
// cell is a counter of one benchmark, so that every published figure comes from a run of this program.

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace md {
namespace bench {

/// One cell of a published table: counter `fCounter` of the benchmark registered as `fBenchmark`.
struct Cell {
   Cell(std::string table, std::vector<std::string> row, std::string column, std::string benchmark, std::string counter,
        int decimals = 2, bool spread = true)
      : fTable(std::move(table)), fRow(std::move(row)), fColumn(std::move(column)), fBenchmark(std::move(benchmark)),
        fCounter(std::move(counter)), fDecimals(decimals), fSpread(spread)
   {
   }

   std::string fTable; ///< the table it goes into: "figures" or "compression"
   /// The row's leading cells: "{data}" stands for the benchmark's label, "{NAME}" for its counter NAME.
   std::vector<std::string> fRow;
   std::string fColumn; ///< the column, as the table's header names it
   std::string fBenchmark;
   std::string fCounter;
   int fDecimals;
   bool fSpread; ///< with the quartiles of the paired ratios (counters _q1, _q3)
};

/// Adds a cell to the tables; the benchmark it names is run by --publish.
void Publish(Cell cell);
/// The headers of a table: its leading cells' names and its columns, in order.
void DeclareTable(const std::string& table, const std::vector<std::string>& leading,
                  const std::vector<std::string>& columns);
/// A Google Benchmark filter that runs every benchmark that a cell names.
std::string PublishedFilter();

/// Shows each benchmark as the console does, on standard error, and at the end prints the tables in
/// Markdown on standard output, after a paragraph that says how they were measured.
class PublicationReporter : public benchmark::BenchmarkReporter {
public:
   /// `method`: the paragraph printed above the tables.
   explicit PublicationReporter(std::string method);
   bool ReportContext(const Context& context) override;
   void ReportRuns(const std::vector<Run>& runs) override;
   void Finalize() override;

private:
   std::string fMethod;
   std::vector<Run> fRuns;
   benchmark::ConsoleReporter fConsole;
};

} // namespace bench
} // namespace md

#endif
