#include "MdCommon/CommonMdEvent.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

TEST(Trigger, StartValues)
{
   const md::Trigger trigger;
   EXPECT_EQ(trigger.Type(), md::Trigger::eNone);
   EXPECT_EQ(trigger.OccupancyLevel(), md::Trigger::eVoid);
   EXPECT_EQ(trigger.GetT3Sec(), 0u);
   EXPECT_EQ(trigger.GetT3Mic(), 0u);
   EXPECT_EQ(trigger.GetT3Algorithm(), "");
   EXPECT_EQ(trigger.GetId(), 0);
}

TEST(Trigger, EnumeratorsCarryTheirNumbers)
{
   EXPECT_EQ(md::Trigger::eOccupancy, 0);
   EXPECT_EQ(md::Trigger::eT3, 1);
   EXPECT_EQ(md::Trigger::eNone, 2);
   EXPECT_EQ(md::Trigger::eVoid, 0);
   EXPECT_EQ(md::Trigger::eOcc1, 1);
   EXPECT_EQ(md::Trigger::eOcc5, 5);
   EXPECT_EQ(md::Trigger::eOcc33, 33);
   EXPECT_EQ(md::Trigger::eOcc64, 64);
}

TEST(Trigger, ChoosingALevelMakesAnOccupancyTrigger)
{
   md::Trigger trigger;
   trigger.SetType(md::Trigger::eT3);
   trigger.SetOccupancyLevel(md::Trigger::eOcc5);
   EXPECT_EQ(trigger.Type(), md::Trigger::eOccupancy);
   EXPECT_EQ(trigger.OccupancyLevel(), md::Trigger::eOcc5);
   trigger.SetType(md::Trigger::eT3);
   EXPECT_EQ(trigger.Type(), md::Trigger::eT3);
   EXPECT_EQ(trigger.OccupancyLevel(), md::Trigger::eOcc5);
}

TEST(Trigger, T3TimeKeepsTheBitsOfASignedValue)
{
   md::Trigger trigger;
   trigger.SetT3Sec(-1);
   trigger.SetT3Mic(-2);
   EXPECT_EQ(trigger.GetT3Sec(), 4294967295u);
   EXPECT_EQ(trigger.GetT3Mic(), 4294967294u);
   trigger.SetT3Sec(123);
   trigger.SetT3Mic(999999);
   EXPECT_EQ(trigger.GetT3Sec(), 123u);
   EXPECT_EQ(trigger.GetT3Mic(), 999999u);
}

TEST(Trigger, TheLastOfSetIdAndSetT3AlgorithmWins)
{
   md::Trigger trigger;
   trigger.SetId(3);
   trigger.SetT3Algorithm("#T3#Id:42#Counters:12#");
   EXPECT_EQ(trigger.GetId(), 42);
   EXPECT_EQ(trigger.GetT3Algorithm(), "#T3#Id:42#Counters:12#");
   trigger.SetId(3);
   EXPECT_EQ(trigger.GetId(), 3);
   EXPECT_EQ(trigger.GetT3Algorithm(), "#T3#Id:42#Counters:12#");
   trigger.SetId(4294967295u);
   EXPECT_EQ(trigger.GetId(), -1);
}

struct IdCase {
   const char* text;
   int id;
};

std::ostream& operator<<(std::ostream& out, const IdCase& c)
{
   return out << '"' << c.text << "\" -> " << c.id;
}

class TriggerIdParsing : public testing::TestWithParam<IdCase> {};

TEST_P(TriggerIdParsing, RecoversTheIdentifier)
{
   md::Trigger trigger;
   trigger.SetT3Algorithm(GetParam().text);
   EXPECT_EQ(trigger.GetId(), GetParam().id);
   EXPECT_EQ(trigger.GetT3Algorithm(), GetParam().text);
}

// The identifier is the text between the last ':' before the next-to-last '#' and that '#', read as
// strtol reads it and cut to 32 bits; searches from a position that is not found, or from 0, less one,
// cover the whole text.
INSTANTIATE_TEST_SUITE_P(
   Texts, TriggerIdParsing,
   testing::Values(
      // key names of every trigger kind
      IdCase{"#OCC3#Id:17#Counters:5#", 17}, IdCase{"#T3#Id:42#Counters:12#", 42}, IdCase{"##Id:7#Counters:3#", 7},
      IdCase{"#OCC-1#Id:5#Counters:2#", 5}, IdCase{"#OCC0#Id:0#Counters:0#", 0},
      IdCase{"#OCC64#Id:4294967295#Counters:1#", -1},
      // no '#' at all: the text after the last ':', or the whole text
      IdCase{"", 0}, IdCase{"12345", 12345}, IdCase{"abc:99", 99}, IdCase{"a:1:23", 23},
      // one '#' not at the start: still the text after the last ':' of the whole text
      IdCase{"ab:7#", 7}, IdCase{"x:3#y:8", 8}, IdCase{"12#", 12}, IdCase{"x#9", 0},
      // the next-to-last '#' after the start and no ':' before it: the text from the start up to it
      IdCase{"12#34#", 12}, IdCase{"#12#34#", 0}, IdCase{"5:#1#", 0},
      // the next-to-last '#' at the start: the text after the last ':', or nothing
      IdCase{"#", 0}, IdCase{"#5#", 0}, IdCase{"#abc:5#", 5},
      // strtol reading: blanks, a sign, trailing text
      IdCase{"#T3#Id: -17#Counters:1#", -17}, IdCase{"#T3#Id:+8#Counters:1#", 8},
      IdCase{"#T3#Id:\t\n 6#Counters:1#", 6}, IdCase{"#T3#Id:12abc#Counters:1#", 12},
      IdCase{"#T3#Id:abc#Counters:1#", 0}, IdCase{"#T3#Id:- 5#Counters:1#", 0},
      // the low 32 bits, read as signed
      IdCase{"4294967296", 0}, IdCase{"4294967298", 2}, IdCase{"8589934597", 5}, IdCase{"2147483648", -2147483647 - 1},
      IdCase{"-4294967297", -1}, IdCase{"99999999999999999999", -1}, IdCase{"-99999999999999999999", 0}));

} // namespace
