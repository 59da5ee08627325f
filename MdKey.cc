/*
 * Turns an event into the text key it is stored under, and turns such a key, or a trigger word
 * typed by a user, back into fields that can be compared. Key's constructor composes the name;
 * ParseKeyName cuts it at the same markers and leaves the trigger part to TriggerTypeOf.
 * ParseTriggerChoice builds a TriggerChoice from a word such as OCC3:8, which Takes then matches
 * against a parsed name. Writer and parser must change together.
 */
#include "MdKey.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <locale>
#include <sstream>

namespace md {

const std::string Key::fStringTypes[3] = {"Occupancy", "T3", "None"};

Key::Key() : fEventId(0), fNCounters(0), fKeyName(), fTriggerType(Trigger::eNone) {}

// The name is composed once from the values copied here; later changes to the event or to the
// public fields do not reach it.
Key::Key(Event& event)
   : fEventId(event.GetId()), fNCounters(static_cast<unsigned int>(event.CountersSize())), fKeyName(),
     fTriggerType(event.GetTrigger().Type())
{
   std::ostringstream name;
   name.imbue(std::locale::classic()); // no thousands separators, whatever the global locale
   switch (static_cast<int>(fTriggerType)) {
   case Trigger::eOccupancy: name << "#OCC" << static_cast<int>(event.GetTrigger().OccupancyLevel()); break;
   case Trigger::eT3: name << "#T3"; break;
   // Any type other than the two above is written as a bare "#", which TriggerTypeOf reads back as
   // eNone.
   default: name << "#"; break;
   }
   name << "#Id:" << fEventId << "#Counters:" << fNCounters << "#";
   fKeyName = name.str();
}

Key::~Key() {}

namespace {

// Key's constructor spells these markers out on its own, so an edit on one side only makes written
// names unparsable.
const std::string kIdField = "#Id:";
const std::string kCountersField = "#Counters:";
const std::string kOccupancy = "#OCC";

/// A decimal number that fills `text` exactly, optionally signed; false when it is none or too large.
bool ReadNumber(const std::string& text, bool signedAllowed, long long limit, long long& value)
{
   std::size_t at = 0;
   const bool negative = signedAllowed && !text.empty() && text[0] == '-';
   if (negative)
      ++at;
   if (at == text.size())
      return false;
   value = 0;
   for (; at < text.size(); ++at) {
      if (text[at] < '0' || text[at] > '9')
         return false;
      value = value * 10 + (text[at] - '0');
      // Checked after each digit, so value never grows far past the limit: with limits up to
      // UINT_MAX, value * 10 + 9 fits a long long.
      if (value > limit)
         return false;
   }
   if (negative)
      value = -value;
   return true;
}

int TriggerTypeOf(const std::string& part, int& level)
{
   long long number = 0;
   level = 0;
   if (part == "#T3")
      return Trigger::eT3;
   if (part == "#")
      return Trigger::eNone;
   // Key writes the level as a signed int, so a minus sign is accepted here; "#OCC" without digits
   // ends in -1.
   if (part.compare(0, kOccupancy.size(), kOccupancy) == 0 &&
       ReadNumber(part.substr(kOccupancy.size()), true, INT_MAX, number)) {
      level = static_cast<int>(number);
      return Trigger::eOccupancy;
   }
   return -1;
}

/// One end of a range of occupancy levels in `word`, `open` when the text is empty; false, with the
/// problem, when it is not a level.
bool ReadLevel(const std::string& text, int open, const std::string& word, int& level, std::string& problem)
{
   if (text.empty()) {
      level = open;
      return true;
   }
   long long number = 0;
   // Comes before the range check so that "3x" is reported as no trigger and "65" as out of range.
   if (text.find_first_not_of("0123456789") != std::string::npos) {
      problem = "'" + word + "' is no trigger: T3, NONE, OCC, OCC<level> or OCC<lowest>:<highest>";
      return false;
   }
   if (!ReadNumber(text, false, Trigger::eOcc64, number)) {
      problem = "level " + text + " of '" + word + "' is out of range: occupancy levels go from 0 to " +
                std::to_string(static_cast<int>(Trigger::eOcc64));
      return false;
   }
   level = static_cast<int>(number);
   return true;
}

} // namespace

bool TriggerChoice::Takes(const ParsedKeyName& key) const
{
   return key.fTriggerType == fType &&
          (fType != Trigger::eOccupancy || (fLowest <= key.fLevel && key.fLevel <= fHighest));
}

std::string ParseTriggerChoice(const std::string& text, TriggerChoice& choice)
{
   std::string word = text;
   std::transform(word.begin(), word.end(), word.begin(),
                  [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
   if (word == "T3" || word == "NONE") {
      choice = {word == "T3" ? Trigger::eT3 : Trigger::eNone, 0, 0};
      return "";
   }
   const std::string occupancy = "OCC";
   if (word.compare(0, occupancy.size(), occupancy) != 0)
      return "'" + text + "' is no trigger: T3, NONE, OCC, OCC<level> or OCC<lowest>:<highest>";
   // Without levels, or with an end left open, every level the name can record on that side.
   const std::string levels = word.substr(occupancy.size());
   const std::size_t colon = levels.find(':');
   const std::string from = levels.substr(0, colon);
   // Without a colon both ends are the same text: "OCC5" gives 5 to 5, and "OCC" gives two empty
   // ends, hence 0 to INT_MAX.
   const std::string to = colon == std::string::npos ? from : levels.substr(colon + 1);
   if (!levels.empty() && from.empty() && to.empty())
      return "'" + text + "' is no trigger: T3, NONE, OCC, OCC<level> or OCC<lowest>:<highest>";
   int lowest = 0;
   int highest = INT_MAX;
   std::string problem;
   if (!ReadLevel(from, 0, text, lowest, problem) || !ReadLevel(to, INT_MAX, text, highest, problem))
      return problem;
   if (lowest > highest)
      return "the range of levels '" + levels + "' is empty";
   choice = {Trigger::eOccupancy, lowest, highest};
   return "";
}

ParsedKeyName ParseKeyName(const std::string& name)
{
   ParsedKeyName fields;
   Trigger parser;
   parser.SetT3Algorithm(name);
   fields.fTriggerId = parser.GetId();

   const std::size_t id = name.find(kIdField);
   if (id == std::string::npos)
      return fields;
   fields.fTriggerType = TriggerTypeOf(name.substr(0, id), fields.fLevel);
   const std::size_t counters = name.find(kCountersField, id);
   // The marker ends in ':', so a final '#' must lie after it and the length computed below cannot
   // go negative.
   if (counters == std::string::npos || name.back() != '#')
      return fields;
   long long number = 0;
   const std::size_t countersText = counters + kCountersField.size();
   const bool countersRead =
      ReadNumber(name.substr(countersText, name.size() - 1 - countersText), false, UINT_MAX, number);
   fields.fCounters = countersRead ? static_cast<unsigned int>(number) : 0;
   long long identifier = 0;
   // In "#OCC3#Id:17#Counters:5#" the markers start at 5 and 11, so the identifier is the two
   // characters from 9 and the count the one character from 21.
   const std::size_t idText = id + kIdField.size();
   fields.fWellFormed = countersRead && fields.fTriggerType >= 0 &&
                        ReadNumber(name.substr(idText, counters - idText), false, UINT_MAX, identifier);
   return fields;
}

} // namespace md
