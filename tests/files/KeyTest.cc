/*
 * Checks the key name that md::Key builds from an event, and its way back through md::ParseKeyName
 * and the trigger's own parser. MakeKeyedEvent turns a row of plain numbers into an event, a Key
 * is made from that event, and the resulting name and fields are compared with the row. The later
 * tests feed written names to the parsers, then names that no writer produced, which must come
 * back marked as not well formed.
 */
#include "MdKey.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Type and level are plain ints, so that a row can hold values outside the enums, such as level -1
// or type 3. MakeKeyedEvent does the casts.
struct KeyCase {
   int fType;
   int fLevel;
   md::ID fId;
   unsigned int fCounters;
   const char* fName;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is shown by its expected
// name and not as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os)
{
   *os << c.fName;
}

// The trigger fields are stored as plain 32-bit integers, so a file can hand back any value in them.
md::Event MakeKeyedEvent(const KeyCase& c)
{
   md::Event event(c.fId);
   for (unsigned int i = 0; i < c.fCounters; ++i)
      event.MakeCounter(i);
   // The level is set for every type, so the rows also show where it must not appear: type 1 with
   // level 9 still gives "#T3#".
   event.GetTrigger().SetOccupancyLevel(static_cast<md::Trigger::OccLevel>(c.fLevel));
   event.GetTrigger().SetType(static_cast<md::Trigger::TriggerType>(c.fType));
   return event;
}

class KeyName : public testing::TestWithParam<KeyCase> {};

// The row {0, -1, 5, 2} gives "#OCC-1#Id:5#Counters:2#": the level is printed signed. The
// identifier is printed unsigned, up to 4294967295.
TEST_P(KeyName, SummarisesTriggerIdentifierAndCounters)
{
   md::Event event = MakeKeyedEvent(GetParam());
   const md::Key key(event);
   EXPECT_EQ(key.GetKeyName(), GetParam().fName);
   EXPECT_EQ(key.fKeyName, GetParam().fName);
   EXPECT_EQ(key.fEventId, GetParam().fId);
   EXPECT_EQ(key.fNCounters, GetParam().fCounters);
   // Compared as a number, because the key keeps a type that its name cannot show: types 2 and 3
   // both begin the name with "##".
   EXPECT_EQ(static_cast<int>(key.fTriggerType), GetParam().fType);
}

// Trigger type 3 stands for any value outside the three named ones.
INSTANTIATE_TEST_SUITE_P(
   Examples, KeyName,
   testing::Values(KeyCase{0, 3, 17, 5, "#OCC3#Id:17#Counters:5#"}, KeyCase{0, 0, 1, 0, "#OCC0#Id:1#Counters:0#"},
                   KeyCase{1, 9, 42, 12, "#T3#Id:42#Counters:12#"}, KeyCase{2, 9, 7, 3, "##Id:7#Counters:3#"},
                   KeyCase{0, -1, 5, 2, "#OCC-1#Id:5#Counters:2#"}, KeyCase{1, 64, 5, 0, "#T3#Id:5#Counters:0#"},
                   KeyCase{2, 64, 5, 0, "##Id:5#Counters:0#"}, KeyCase{3, 64, 8, 1, "##Id:8#Counters:1#"},
                   KeyCase{0, 64, 0, 2, "#OCC64#Id:0#Counters:2#"},
                   KeyCase{1, 0, 4294967295u, 1, "#T3#Id:4294967295#Counters:1#"}));

TEST(KeyName, IsTheSameForEventsThatAgreeOnTriggerIdentifierAndCounters)
{
   md::Event first = MakeKeyedEvent({1, 0, 9, 2, ""});
   md::Event second = MakeKeyedEvent({1, 0, 9, 2, ""});
   second.GetTrigger().SetT3Sec(77); // other contents do not enter the name
   EXPECT_EQ(md::Key(first).GetKeyName(), md::Key(second).GetKeyName());
}

TEST(KeyName, GivesTheTriggerParserBackTheIdentifier)
{
   // 2147483647 is the largest identifier that a signed 32-bit number holds; above it the parsed
   // value turns negative, as 4294967295 does further down.
   for (md::ID id : {0u, 17u, 2147483647u}) {
      md::Event event = MakeKeyedEvent({0, 12, id, 3, ""});
      md::Trigger trigger;
      trigger.SetT3Algorithm(md::Key(event).GetKeyName());
      EXPECT_EQ(static_cast<md::ID>(trigger.GetId()), id);
   }
}

TEST(Key, DefaultsToAnEmptyNameOfNoEvent)
{
   const md::Key key;
   EXPECT_EQ(key.fEventId, 0u);
   EXPECT_EQ(key.fNCounters, 0u);
   EXPECT_EQ(key.fKeyName, "");
   EXPECT_EQ(key.fTriggerType, md::Trigger::eNone);
}

TEST(Key, NamesTheTriggerTypesForDisplay)
{
   EXPECT_EQ(md::Key::fStringTypes[md::Trigger::eOccupancy], "Occupancy");
   EXPECT_EQ(md::Key::fStringTypes[md::Trigger::eT3], "T3");
   EXPECT_EQ(md::Key::fStringTypes[md::Trigger::eNone], "None");
   // The table has entries for the three named types only, so a type read from a file needs a
   // range check before it is used as an index.
   EXPECT_EQ(sizeof(md::Key::fStringTypes) / sizeof(md::Key::fStringTypes[0]), 3u);
}

// md::ParseKeyName, which mdevent's selection and Python's select() ask.
TEST(KeyName, ReadsWhatTheWriterPutIntoIt)
{
   for (int type : {md::Trigger::eOccupancy, md::Trigger::eT3, md::Trigger::eNone}) {
      md::Event event(4294967295u);
      event.GetTrigger().SetOccupancyLevel(md::Trigger::eOcc17);
      event.GetTrigger().SetType(static_cast<md::Trigger::TriggerType>(type));
      event.MakeCounter(1);
      event.MakeCounter(2);
      const md::ParsedKeyName fields = md::ParseKeyName(md::Key(event).GetKeyName());
      EXPECT_TRUE(fields.fWellFormed) << type;
      EXPECT_EQ(fields.fTriggerType, type);
      // The loop gives each event level 17, but only the occupancy name carries it; for the other
      // types the parser leaves 0.
      EXPECT_EQ(fields.fLevel, type == md::Trigger::eOccupancy ? 17 : 0);
      EXPECT_EQ(fields.fTriggerId, -1); // the trigger's parser: the identifier's bits as a signed number
      EXPECT_EQ(fields.fCounters, 2u);
   }
}

TEST(KeyName, ForeignNamesAreMarkedAndNeverFail)
{
   // Each name breaks the form in its own way: a missing level, an unknown trigger word, no
   // closing '#', a letter or nothing where digits belong, or a number too large for 32 bits.
   for (const char* name : {"", "#", "histogram", "#OCC#Id:1#Counters:2#", "#X#Id:1#Counters:2#", "#T3#Id:1#Counters:2",
                            "#T3#Id:x#Counters:2#", "#T3#Id:1#Counters:#", "#T3#Id:1#Counters:99999999999#",
                            "#OCC99999999999#Id:1#Counters:2#"}) {
      const md::ParsedKeyName fields = md::ParseKeyName(name);
      EXPECT_FALSE(fields.fWellFormed) << name;
   }
   EXPECT_EQ(md::ParseKeyName("#OCC-1#Id:5#Counters:2#").fLevel, -1);
   // An unknown trigger word gives -1, which differs from the type of "##", a valid name without a
   // trigger.
   EXPECT_EQ(md::ParseKeyName("#X#Id:1#Counters:2#").fTriggerType, -1);
}

} // namespace
