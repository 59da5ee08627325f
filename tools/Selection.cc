/*
 * Holds the positions, triggers and counters chosen on a command line and tells whether an event
 * matches them. Define() registers options whose callbacks feed the Add methods, and a complaint
 * from the parsing of positions or triggers becomes a CLI11 validation error. TakesPosition(),
 * TakesKey() and TakesEvent() each judge one kind and return true when nothing of that kind was
 * chosen, so a caller has to combine all three. The first two need no event, so they can rule one
 * out before it is read.
 */
#include "Selection.h"

#include "MdKey.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace md {
namespace tools {

namespace {

// Stands for an open end and is also the largest position accepted, so a range check needs no
// special case for "10:".
const unsigned int kNoEnd = std::numeric_limits<unsigned int>::max();

/// A whole number of at most `limit`; false for anything else, the empty text included.
bool ReadWhole(const std::string& text, unsigned long long limit, unsigned long long& value)
{
   // Signs and blanks are refused too, as only digits pass.
   if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
      return false;
   value = 0;
   for (char digit : text) {
      value = value * 10 + static_cast<unsigned long long>(digit - '0');
      // Testing after each digit keeps the value from overflowing: with kNoEnd as the limit it
      // never gets beyond 42949672959 before the function returns.
      if (value > limit)
         return false;
   }
   return true;
}

/// "A:B", "A:", ":B" or "A" into the inclusive range [first, last]; `open` stands for a missing end.
bool ReadRange(const std::string& text, unsigned long long limit, unsigned long long open, unsigned long long& first,
               unsigned long long& last)
{
   // Only the first colon splits: "1:2:3" leaves "2:3" as the end, which ReadWhole() refuses.
   const std::size_t colon = text.find(':');
   if (colon == std::string::npos) {
      if (!ReadWhole(text, limit, first))
         return false;
      last = first;
      return true;
   }
   const std::string from = text.substr(0, colon);
   const std::string to = text.substr(colon + 1);
   if (from.empty() && to.empty())
      return false;
   // A missing start stays 0, which lets AddPositions() raise it to 1: ":5" gives 0 to 5, and
   // "10:" gives 10 to `open`.
   first = 0;
   last = open;
   return (from.empty() || ReadWhole(from, limit, first)) && (to.empty() || ReadWhole(to, limit, last));
}

/// Runs `add` on every value of a repeated option, failing the command line with its complaint.
std::function<void(const std::vector<std::string>&)> EachValue(const std::string& option,
                                                               std::function<std::string(const std::string&)> add)
{
   // The option name and `add` are captured by copy, because CLI11 calls this function long after
   // EachValue() has returned.
   return [option, add](const std::vector<std::string>& values) {
      for (const std::string& value : values) {
         const std::string problem = add(value);
         if (!problem.empty())
            throw CLI::ValidationError(option, problem);
      }
   };
}

} // namespace

void Selection::Define(CLI::App& command)
{
   // Without allow_extra_args(false) a list option would go on taking the words after its first
   // value, such as file names; with it, each further value needs the option again.
   command
      .add_option_function<std::vector<std::string>>(
         "-e,--events", EachValue("--events", [this](const std::string& text) { return AddPositions(text); }),
         "Only these positions (from 1, over all files): 1,4,7 or 2:9 or 10: or :5, or : for all")
      ->type_name("LIST")
      ->allow_extra_args(false);
   command
      .add_option_function<std::vector<std::string>>(
         "--trigger", EachValue("--trigger", [this](const std::string& text) { return AddTrigger(text); }),
         "Only this trigger: T3, NONE, OCC (any level), OCC5, OCC3:8 (levels 3 to 8)")
      ->type_name("TRIGGER")
      ->allow_extra_args(false);
   command
      .add_option_function<std::vector<ID>>(
         "--counter",
         [this](const std::vector<ID>& ids) {
            for (ID id : ids)
               AddCounter(id);
         },
         "Only events in which this counter took part")
      ->type_name("ID")
      ->allow_extra_args(false);
}

std::string Selection::AddPositions(const std::string& text)
{
   // The ranges are gathered here and stored only when the whole text is valid, so "1,4,x" adds
   // nothing.
   std::vector<Range> ranges;
   std::size_t start = 0;
   for (;;) {
      const std::size_t comma = text.find(',', start);
      const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      unsigned long long first = 1;
      unsigned long long last = kNoEnd;
      // A lone ":" is kept from ReadRange(), which refuses it, and so retains the defaults 1 to
      // kNoEnd.
      if (item != ":" && !ReadRange(item, kNoEnd, kNoEnd, first, last))
         return "'" + item + "' is not a position or a range of positions (N, A:B, A:, :B or : for all)";
      // The first character tells a typed 0, as in "0:5", from the 0 that ReadRange() leaves for a
      // missing start, as in ":5".
      if (first == 0 && item[0] != ':')
         return "positions start at 1, not 0";
      if (first > last)
         return "the range '" + item + "' is empty";
      // The casts lose nothing, since ReadRange() was given kNoEnd as its limit.
      ranges.push_back({static_cast<unsigned int>(std::max(first, 1ULL)), static_cast<unsigned int>(last)});
      if (comma == std::string::npos)
         break;
      start = comma + 1;
   }
   fPositions.insert(fPositions.end(), ranges.begin(), ranges.end());
   return "";
}

std::string Selection::AddTrigger(const std::string& text)
{
   TriggerChoice choice;
   const std::string problem = ParseTriggerChoice(text, choice);
   if (problem.empty())
      fTriggers.push_back(choice);
   return problem;
}

bool Selection::TakesPosition(unsigned int position) const
{
   return fPositions.empty() || std::any_of(fPositions.begin(), fPositions.end(), [position](const Range& range) {
             return range.fFirst <= position && position <= range.fLast;
          });
}

bool Selection::TakesKey(const ParsedKeyName& key) const
{
   return fTriggers.empty() || std::any_of(fTriggers.begin(), fTriggers.end(),
                                           [&key](const TriggerChoice& choice) { return choice.Takes(key); });
}

bool Selection::TakesEvent(const Event& event) const
{
   if (fCounters.empty())
      return true;
   // One matching counter is enough. Null entries are skipped before GetId() is called on them.
   for (Event::ConstIterator counter = event.CountersBegin(); counter != event.CountersEnd(); ++counter)
      if (*counter && std::find(fCounters.begin(), fCounters.end(), (*counter)->GetId()) != fCounters.end())
         return true;
   return false;
}

std::vector<unsigned int> Selection::MissingPositions(unsigned long long positions) const
{
   std::vector<unsigned int> missing;
   // Only the start of a range counts: with 8 positions in all, "9" and "10:" are reported but
   // "5:20" is not.
   for (const Range& range : fPositions)
      if (range.fFirst > positions)
         missing.push_back(range.fFirst);
   return missing;
}

unsigned int Selection::LastPosition() const
{
   // With no positions chosen there is no early stop. Otherwise the largest end counts, whatever
   // the order: "2:9,4" gives 9.
   if (fPositions.empty())
      return kNoEnd;
   unsigned int last = 0;
   for (const Range& range : fPositions)
      last = std::max(last, range.fLast);
   return last;
}

} // namespace tools
} // namespace md
