/*
 * Collects requests for table cells and fills them from the counters of finished benchmark runs,
 * as Markdown. Cells and table headers gather in two process-wide lists; the filter is built from
 * the cells, and the reporter joins both lists with its stored runs only at the end. Cells must
 * therefore be published before the filter is asked for, and tables declared before the reporter
 * finalizes.
 */
#include "Publication.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <utility>

namespace md {
namespace bench {

namespace {

struct Table {
   std::vector<std::string> fLeading;
   std::vector<std::string> fColumns;
};

// A function-local static is built on first use, so cells can be added even during static
// initialization.
std::vector<Cell>& Cells()
{
   static std::vector<Cell> cells;
   return cells;
}

// A vector rather than a map, so that tables print in the order of their declaration.
std::vector<std::pair<std::string, Table>>& Tables()
{
   static std::vector<std::pair<std::string, Table>> tables;
   return tables;
}

std::string Escape(const std::string& text)
{
   std::string escaped;
   for (char c : text) {
      if (c == '\\' || c == '.' || c == '[' || c == ']' || c == '(' || c == ')' || c == '*' || c == '+' || c == '?' ||
          c == '^' || c == '$' || c == '|' || c == '{' || c == '}')
         escaped += '\\';
      escaped += c;
   }
   return escaped;
}

std::string Number(double value, int decimals)
{
   char text[32];
   std::snprintf(text, sizeof(text), "%.*f", decimals, value);
   return text;
}

// `what` must not be empty, since an empty string is found at every position. The search resumes
// behind the inserted text, so a replacement that contains `what` is not expanded again.
std::string Replace(std::string text, const std::string& what, const std::string& with)
{
   for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
      text.replace(at, what.size(), with);
   return text;
}

std::string Line(const std::vector<std::string>& cells)
{
   std::string line = "|";
   for (const std::string& cell : cells)
      line += " " + cell + " |";
   return line + "\n";
}

} // namespace

void Publish(Cell cell)
{
   Cells().push_back(std::move(cell));
}

void DeclareTable(const std::string& table, const std::vector<std::string>& leading,
                  const std::vector<std::string>& columns)
{
   Tables().push_back({table, Table{leading, columns}});
}

std::string PublishedFilter()
{
   std::string filter;
   std::vector<std::string> seen;
   for (const Cell& cell : Cells()) {
      bool known = false;
      for (const std::string& name : seen)
         known = known || name == cell.fBenchmark;
      if (known)
         continue;
      seen.push_back(cell.fBenchmark);
      // Cells for Read/small and ReadSweep give ^(Read/small|ReadSweep)(/|$). The tail admits the
      // suffixes that Google Benchmark appends, such as /manual_time, but keeps Read from matching
      // ReadSweep.
      filter += (filter.empty() ? "^(" : "|") + Escape(cell.fBenchmark);
   }
   return filter.empty() ? "^$" : filter + ")(/|$)";
}

PublicationReporter::PublicationReporter(std::string method)
   : fMethod(std::move(method)), fRuns(), fConsole(benchmark::ConsoleReporter::OO_None)
{
   // Progress goes to standard error so that standard output holds nothing but the method and the
   // tables.
   fConsole.SetOutputStream(&std::cerr);
   fConsole.SetErrorStream(&std::cerr);
}

bool PublicationReporter::ReportContext(const Context& context)
{
   return fConsole.ReportContext(context);
}

void PublicationReporter::ReportRuns(const std::vector<Run>& runs)
{
   fConsole.ReportRuns(runs);
   // Aggregates and failed runs are left out; a cell that depends on them stays blank or its row
   // is missing.
   for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
         fRuns.push_back(run);
}

void PublicationReporter::Finalize()
{
   std::ostream& out = std::cout;
   out << fMethod << "\n";
   for (const auto& named : Tables()) {
      const Table& table = named.second;
      // Rows in the order of their first cell, each a row of leading cells and one value per column.
      std::vector<std::pair<std::vector<std::string>, std::map<std::string, std::string>>> rows;
      for (const Cell& cell : Cells()) {
         if (cell.fTable != named.first)
            continue;
         for (const Run& run : fRuns) {
            // function_name lacks the appended suffixes, so it equals the name given at
            // registration.
            if (run.run_name.function_name != cell.fBenchmark)
               continue;
            const auto value = run.counters.find(cell.fCounter);
            if (value == run.counters.end())
               continue;
            std::vector<std::string> leading;
            for (std::string text : cell.fRow) {
               text = Replace(text, "{data}", run.report_label);
               for (const auto& counter : run.counters)
                  text = Replace(text, "{" + counter.first + "}", Number(counter.second.value, cell.fDecimals));
               leading.push_back(text);
            }
            std::string shown = Number(value->second.value, cell.fDecimals);
            const auto low = run.counters.find(cell.fCounter + "_q1");
            const auto high = run.counters.find(cell.fCounter + "_q3");
            // With two decimals, a value of 0.951 and quartiles 0.93 and 0.972 show as 0.95
            // (0.93-0.97).
            if (cell.fSpread && low != run.counters.end() && high != run.counters.end())
               shown += " (" + Number(low->second.value, cell.fDecimals) + "-" +
                        Number(high->second.value, cell.fDecimals) + ")";
            // Cells share a row only if all their leading texts agree after substitution, so the
            // same comparison at 1 and 4 threads fills two columns of one line.
            auto row = rows.begin();
            while (row != rows.end() && row->first != leading)
               ++row;
            if (row == rows.end()) {
               rows.push_back({leading, {}});
               row = rows.end() - 1;
            }
            // A later run for the same row and column replaces the earlier value.
            row->second[cell.fColumn] = shown;
         }
      }
      std::vector<std::string> header = table.fLeading;
      header.insert(header.end(), table.fColumns.begin(), table.fColumns.end());
      out << "\n" << Line(header) << Line(std::vector<std::string>(header.size(), "---"));
      for (const auto& row : rows) {
         std::vector<std::string> line = row.first;
         // Values follow the declared columns; one under an undeclared column is not printed.
         for (const std::string& column : table.fColumns) {
            const auto value = row.second.find(column);
            line.push_back(value == row.second.end() ? "" : value->second);
         }
         out << Line(line);
      }
   }
   out << std::flush;
   fConsole.Finalize();
}

} // namespace bench
} // namespace md
