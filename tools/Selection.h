#ifndef MD_TOOLS_SELECTION_H
#define MD_TOOLS_SELECTION_H

#include "MdCommon/CommonMdEvent.h"
#include "MdKey.h"

#include <limits>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace md {
namespace tools {

/// Which events a command works on, chosen on its command line, the same way for every command:
///
///   -e, --events 1,4,7 | 2:9 | 10: | :5 | :   positions in the sequence of all files, from 1, ranges
///                                          inclusive (":" all of them); the option can repeat
///   --trigger T3 | OCC | OCC5 | OCC3:8 | NONE   by trigger, as the key name records it; repeatable
///   --counter ID                          events in which the counter with this id took part; repeatable
///
/// Several values of one kind take an event that matches any of them; different kinds must all match.
/// Nothing chosen takes every event. Positions and triggers are known from the key, the counters only
/// from the event itself.
class Selection {
public:
   /// Adds the options above to a command; their values land in this object, which must outlive it.
   void Define(CLI::App& command);

   /// Parses option values outside CLI11 too; each returns "" or why the text is not valid.
   std::string AddPositions(const std::string& text);
   std::string AddTrigger(const std::string& text);
   void AddCounter(ID id) { fCounters.push_back(id); }

   bool TakesPosition(unsigned int position) const;
   bool TakesKey(const ParsedKeyName& key) const;
   /// True when the choice needs the event itself (a counter was asked for).
   bool NeedsEvent() const { return !fCounters.empty(); }
   bool TakesEvent(const Event& event) const;
   /// The last position that can be taken: a walk stops after it.
   unsigned int LastPosition() const;
   bool TakesEveryPosition() const { return fPositions.empty(); }
   /// True when nothing was chosen at all: no positions, triggers or counters.
   bool ChoosesNothing() const { return fPositions.empty() && fTriggers.empty() && fCounters.empty(); }
   /// The positions asked for that lie past the last of `positions`: each single position, or range
   /// start, beyond it.
   std::vector<unsigned int> MissingPositions(unsigned long long positions) const;

private:
   struct Range {
      unsigned int fFirst;
      unsigned int fLast;
   };
   std::vector<Range> fPositions;
   std::vector<TriggerChoice> fTriggers;
   std::vector<ID> fCounters;
};

} // namespace tools
} // namespace md

#endif
