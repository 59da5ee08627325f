/*
 * Exercises md::Module alone, with no file and no parent object: its start values, its two child
 * lists and its plain setters. Raw samples are found by time bin and channels by id, and in both
 * cases duplicates are kept and the one added first is found. Erasing goes by iterator position
 * instead, and an end position or an empty range removes nothing. Every test builds its own
 * modules, so no state passes from one test to another. Two helpers turn the lists into plain
 * vectors, so that one comparison checks content, order and length together.
 */
#include "MdCommon/CommonMdModule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The largest 64-bit value, 2^64 - 1, which GetSampleAt returns when no sample has the time bin
// asked for. A sample that really holds this value cannot be told from a miss by the result alone.
constexpr ULong64_t kNotFound = 18446744073709551615ULL;

// Takes the module non-const because it walks with the mutable Iterator; TimeBins below covers the
// const iterators.
std::vector<md::ID> ChannelIds(md::Module& module)
{
   std::vector<md::ID> ids;
   for (md::Module::Iterator it = module.ChannelsBegin(); it != module.ChannelsEnd(); ++it)
      ids.push_back((*it)->GetId());
   return ids;
}

std::vector<unsigned int> TimeBins(const md::Module& module)
{
   std::vector<unsigned int> bins;
   for (md::Module::ConstRawIterator it = module.RawSignalBegin(); it != module.RawSignalEnd(); ++it)
      bins.push_back((*it)->GetTimeBin());
   return bins;
}

TEST(Module, StartValues)
{
   md::Module modules[] = {md::Module(7), md::Module()};
   // Paired with the modules by index: a module made without an id reports the largest 32-bit
   // value, not 0.
   const md::ID ids[] = {7, 4294967295u};
   for (int i = 0; i < 2; ++i) {
      md::Module& module = modules[i];
      EXPECT_EQ(module.GetId(), ids[i]);
      EXPECT_FALSE(module.HasT1());
      EXPECT_EQ(module.GetLTS(), 0u);
      EXPECT_EQ(module.GetMask(), 0u);
      EXPECT_TRUE(module.GetIntegrator().empty());
      EXPECT_EQ(module.GetPosition().X, 0.0);
      EXPECT_EQ(module.GetPosition().Y, 0.0);
      EXPECT_EQ(module.GetPosition().Z, 0.0);
      EXPECT_EQ(module.ChannelsSize(), 0u);
      // HasChannels yields a count, not a bool: 0 here, and 2 for a module with two channels in a
      // later test.
      EXPECT_EQ(module.HasChannels(), 0u);
      EXPECT_EQ(module.RawSamplesSize(), 0u);
      EXPECT_EQ(module.GetChannel(1), nullptr);
      EXPECT_EQ(module.GetSampleAt(0), kNotFound);
   }
}

TEST(Module, SampleLookUpIsByTimeBinAndTheFirstAddedWins)
{
   md::Module module(1);
   module.AddRawSample(100, 3);
   EXPECT_EQ(module.GetSampleAt(0), kNotFound); // a time bin, not a position
   EXPECT_EQ(module.GetSampleAt(100), 3u);
   module.AddRawSample(5, 10);
   // Both samples of bin 5 stay in the list, which makes three in all, but the look-up stops at
   // the earlier one and gives 10, not 20.
   module.AddRawSample(5, 20);
   EXPECT_EQ(module.GetSampleAt(5), 10u);
   EXPECT_EQ(module.RawSamplesSize(), 3u);
}

TEST(Module, EraseRawSampleKeepsTheOthersInOrder)
{
   md::Module module(1);
   module.AddRawSample(1, 0);
   module.AddRawSample(2, 0);
   module.AddRawSample(3, 0);
   module.EraseRawSignal(module.RawSignalBegin() + 1);
   // The parentheses around the vector are needed: braces do not group for the preprocessor, so
   // the comma in {1, 3} would otherwise split the macro's arguments.
   EXPECT_EQ(TimeBins(module), (std::vector<unsigned int>{1, 3}));
   module.EraseRawSignal(module.RawSignalEnd()); // the end position designates no sample
   EXPECT_EQ(module.RawSamplesSize(), 2u);
   module.ClearRawSignal();
   EXPECT_EQ(module.RawSamplesSize(), 0u);
}

TEST(Module, ChannelsWithOneIdAreDistinctAndTheFirstIsFound)
{
   md::Module module(1);
   md::Channel* first = module.MakeChannel(3);
   md::Channel* second = module.MakeChannel(3);
   EXPECT_NE(first, second);
   EXPECT_EQ(module.GetChannel(3), first);
   EXPECT_EQ(module.HasChannel(3), first);
   EXPECT_EQ(module.ChannelsSize(), 2u);
   EXPECT_EQ(module.HasChannels(), 2u);
   EXPECT_EQ(module.HasChannel(9), nullptr);
   // The list holds pointers, so removing the first entry leaves the second channel at its
   // address. The pointer first must not be used from here on.
   module.EraseChannel(module.ChannelsBegin());
   EXPECT_EQ(module.GetChannel(3), second);
}

TEST(Module, ALookUpFollowsAChangedChannelId)
{
   md::Module module(1);
   md::Channel* channel = module.MakeChannel(3);
   // The id is changed on the channel itself and the module is not told. A look-up therefore has
   // to compare the channels' present ids; an index filled by MakeChannel would still answer to 3.
   channel->SetId(4);
   EXPECT_EQ(module.GetChannel(3), nullptr);
   EXPECT_EQ(module.GetChannel(4), channel);
}

TEST(Module, EraseChannels)
{
   md::Module module(1);
   for (md::ID id : {1, 2, 3, 4})
      module.MakeChannel(id);
   module.EraseChannel(module.ChannelsBegin() + 1);
   // Four channels make the order visible: filling the gap with the last entry would give 1, 4, 3
   // instead of 1, 3, 4.
   EXPECT_EQ(ChannelIds(module), (std::vector<md::ID>{1, 3, 4}));
   // Three calls that must change nothing: an empty range inside the list, an empty range at its
   // end, and the end position given to the single erase.
   module.EraseChannels(module.ChannelsBegin() + 1, module.ChannelsBegin() + 1);
   module.EraseChannels(module.ChannelsEnd(), module.ChannelsEnd());
   module.EraseChannel(module.ChannelsEnd());
   EXPECT_EQ(ChannelIds(module), (std::vector<md::ID>{1, 3, 4}));
   // The range is half-open: positions 0 and 1 of {1, 3, 4} go, position 2 stays, and so id 4 is
   // left.
   module.EraseChannels(module.ChannelsBegin(), module.ChannelsBegin() + 2);
   EXPECT_EQ(ChannelIds(module), (std::vector<md::ID>{4}));
   module.EraseChannels(module.ChannelsBegin(), module.ChannelsEnd());
   EXPECT_EQ(module.ChannelsSize(), 0u);
   module.MakeChannel(5);
   module.ClearChannels();
   EXPECT_EQ(module.HasChannels(), 0u);
}

TEST(Module, ScalarsAreStoredUnchanged)
{
   md::Module module(1);
   module.SetId(9);
   module.SetT1(true);
   module.SetLTS(0xFFFFFFFFu);
   // The highest and the lowest bit are both set, so a mask cut to 32 bits would read back as 1.
   module.SetMask(0x8000000000000001ULL);
   EXPECT_EQ(module.GetId(), 9u);
   EXPECT_TRUE(module.HasT1());
   EXPECT_EQ(module.GetLTS(), 0xFFFFFFFFu);
   EXPECT_EQ(module.GetMask(), 0x8000000000000001ULL);
}

TEST(Module, IntegratorIsTheModulesOwnCopy)
{
   std::vector<UShort_t> values{1, 65535, 3};
   md::Module module(1);
   module.SetIntegrator(values);
   // Changed only after the call, so a module that kept a reference to the caller's vector would
   // now show 9 in front.
   values[0] = 9;
   EXPECT_EQ(module.GetIntegrator(), (std::vector<UShort_t>{1, 65535, 3}));
   module.SetIntegrator(std::vector<UShort_t>());
   EXPECT_TRUE(module.GetIntegrator().empty());
}

TEST(Module, PositionIsCopiedInAndOut)
{
   md::Pos pos;
   pos.X = 1.5;
   pos.Y = -2;
   pos.Z = 0.25;
   md::Module module(1);
   module.SetPosition(pos);
   pos.X = 0;
   md::Pos out = module.GetPosition();
   // Changes only the local copy; Y must still read -2 from the module.
   out.Y = 7;
   EXPECT_EQ(module.GetPosition().X, 1.5);
   EXPECT_EQ(module.GetPosition().Y, -2.0);
   EXPECT_EQ(module.GetPosition().Z, 0.25);
}

TEST(Pos, CopiesAllThreeCoordinates)
{
   md::Pos source;
   EXPECT_EQ(source.X, 0.0);
   EXPECT_EQ(source.Y, 0.0);
   EXPECT_EQ(source.Z, 0.0);
   source.X = 1;
   source.Y = 2;
   source.Z = 3;
   const md::Pos constructed(source);
   md::Pos assigned;
   assigned = source;
   // The cast gives both pointers the same type. Without it the list would mix const md::Pos* and
   // md::Pos*, and its element type could not be deduced.
   for (const md::Pos* pos : {&constructed, static_cast<const md::Pos*>(&assigned)}) {
      EXPECT_EQ(pos->X, 1.0);
      EXPECT_EQ(pos->Y, 2.0);
      EXPECT_EQ(pos->Z, 3.0);
   }
}

} // namespace
