// The selection that every mdevent command shares, and the reading of key names it relies on.

#include "Selection.h"

#include "MdKey.h"

#include <CLI/CLI.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using md::ParseKeyName;
using md::tools::Selection;

// An accepted text that picks nothing from 1 to 12, such as a lone position above 12, cannot be a
// row here, because its empty list would read as a refusal.
struct PositionCase {
   const char* fText;
   std::vector<unsigned int> fTaken; ///< of positions 1 to 12; empty when the text is refused
};

TEST(Selection, PositionsAndRanges)
{
   const PositionCase cases[] = {
      {"1,4,7", {1, 4, 7}},
      {"2:9", {2, 3, 4, 5, 6, 7, 8, 9}},
      {"10:", {10, 11, 12}},
      {":3", {1, 2, 3}},
      {"5", {5}},
      {"3:3,11:", {3, 11, 12}},
      {"0", {}},
      {"0:4", {}},
      {"5:2", {}},
      {"", {}},
      {":", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, // every position, as dump and draw take it
      {"1,,2", {}},
      {"1-3", {}},
      {"x", {}},
      {"-1", {}},
      {"99999999999", {}},
   };
   for (const PositionCase& c : cases) {
      // Choices add up within a Selection, so each row needs its own.
      Selection selection;
      const std::string problem = selection.AddPositions(c.fText);
      // AddPositions answers with the problem in words, and an empty answer means the text was
      // taken.
      EXPECT_EQ(problem.empty(), !c.fTaken.empty()) << c.fText << ": " << problem;
      if (!problem.empty())
         continue;
      std::vector<unsigned int> taken;
      // Asking for each position in turn makes an open range finite and the order ascending:
      // "3:3,11:" gives 3, 11, 12.
      for (unsigned int position = 1; position <= 12; ++position)
         if (selection.TakesPosition(position))
            taken.push_back(position);
      EXPECT_EQ(taken, c.fTaken) << c.fText;
   }
}

TEST(Selection, RepeatedOptionsAddUpAndKindsCombine)
{
   Selection selection;
   CLI::App app;
   selection.Define(app);
   // CLI11 takes the first entry as the program's name, so parsing starts at the first -e.
   const char* argv[] = {"ls", "-e", "1:3", "-e", "8", "--trigger", "T3", "--trigger", "occ5:6", "--counter", "1761"};
   ASSERT_NO_THROW(app.parse(static_cast<int>(std::size(argv)), const_cast<char**>(argv)));
   EXPECT_TRUE(selection.TakesPosition(2));
   EXPECT_TRUE(selection.TakesPosition(8));
   EXPECT_FALSE(selection.TakesPosition(5));
   // The positions chosen are 1, 2, 3 and 8. With 7 to be had, only 8 is missing.
   EXPECT_EQ(selection.LastPosition(), 8u);
   EXPECT_EQ(selection.MissingPositions(7), std::vector<unsigned int>{8});
   EXPECT_TRUE(selection.NeedsEvent());

   // The two --trigger options widen each other: T3 passes, and so does OCC6 from 5:6, while OCC7
   // lies just above the range and "##" names no trigger. The counter plays no part until
   // TakesEvent.
   EXPECT_TRUE(selection.TakesKey(ParseKeyName("#T3#Id:2#Counters:1#")));
   EXPECT_TRUE(selection.TakesKey(ParseKeyName("#OCC6#Id:2#Counters:1#")));
   EXPECT_FALSE(selection.TakesKey(ParseKeyName("#OCC7#Id:2#Counters:1#")));
   EXPECT_FALSE(selection.TakesKey(ParseKeyName("##Id:2#Counters:1#")));

   // One event serves both checks: it is refused after counter 1762 and taken once 1761 is made
   // too, so a counter that was not asked for does not shut it out.
   md::Event event;
   event.MakeCounter(1762);
   EXPECT_FALSE(selection.TakesEvent(event));
   event.MakeCounter(1761);
   EXPECT_TRUE(selection.TakesEvent(event));
}

TEST(Selection, TriggerWords)
{
   // Rows with fValid false leave both key lists empty, so only the answer of AddTrigger is
   // checked for them.
   struct TriggerCase {
      const char* fText;
      bool fValid;
      std::vector<const char*> fTakes;
      std::vector<const char*> fRefuses;
   };
   // Levels compare as numbers, not as prefixes: "occ5" refuses OCC50. An open end runs to the
   // limit, 0 below or 64 above, but "OCC:" with both ends open is refused, unlike ":" for
   // positions. NONE takes a key whose trigger field is empty, yet not a text that fails to parse
   // as a key.
   const TriggerCase cases[] = {
      {"T3", true, {"#T3#Id:1#Counters:2#"}, {"#OCC3#Id:1#Counters:2#", "##Id:1#Counters:2#"}},
      {"OCC", true, {"#OCC0#Id:1#Counters:2#", "#OCC64#Id:1#Counters:2#"}, {"#T3#Id:1#Counters:2#"}},
      {"occ5", true, {"#OCC5#Id:1#Counters:2#"}, {"#OCC50#Id:1#Counters:2#", "#OCC4#Id:1#Counters:2#"}},
      {"OCC3:8", true, {"#OCC3#Id:1#Counters:2#", "#OCC8#Id:1#Counters:2#"}, {"#OCC9#Id:1#Counters:2#"}},
      {"OCC:2", true, {"#OCC0#Id:1#Counters:2#"}, {"#OCC3#Id:1#Counters:2#"}},
      {"NONE", true, {"##Id:1#Counters:2#"}, {"#T3#Id:1#Counters:2#", "not a key name"}},
      {"OCC3:", true, {"#OCC3#Id:1#Counters:2#", "#OCC64#Id:1#Counters:2#"}, {"#OCC2#Id:1#Counters:2#"}},
      {"OCC8:3", false, {}, {}},
      {"OCC65", false, {}, {}},
      {"OCC99", false, {}, {}},
      {"OCC3:99", false, {}, {}},
      {"OCC:", false, {}, {}},
      {"OCC-1", false, {}, {}},
      {"T4", false, {}, {}},
      {"OCCx", false, {}, {}},
      {"", false, {}, {}},
   };
   for (const TriggerCase& c : cases) {
      Selection selection;
      EXPECT_EQ(selection.AddTrigger(c.fText).empty(), c.fValid) << c.fText;
      for (const char* key : c.fTakes)
         EXPECT_TRUE(selection.TakesKey(ParseKeyName(key))) << c.fText << " " << key;
      for (const char* key : c.fRefuses)
         EXPECT_FALSE(selection.TakesKey(ParseKeyName(key))) << c.fText << " " << key;
   }
}

// Before, OCC99 was taken and chose nothing: a key name records no level above 64.
TEST(Selection, ALevelAbove64IsRefusedAsOutOfRange)
{
   Selection selection;
   // The message is compared whole: it names the level at fault, here the upper end of the range
   // in the second case, and quotes the text in the case it was typed.
   EXPECT_EQ(selection.AddTrigger("OCC99"), "level 99 of 'OCC99' is out of range: occupancy levels go from 0 to 64");
   EXPECT_EQ(selection.AddTrigger("occ3:65"),
             "level 65 of 'occ3:65' is out of range: occupancy levels go from 0 to 64");
}

} // namespace
