// The reference files of tests/reference, each written by a build of its own: this release, one whose
// md::Module is at version 1 without Integrator, one whose md::Event is at version 5 with a member more.
// This build must read every event of each, member by member, through ReadNext and Read, silently: the
// missing member comes back empty and the extra one is passed over.

#include "FileTestKit.h"
#include "ModelEquality.h"
#include "ReferenceEvents.h"

#include "MdFile.h"

#include <TError.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace {

using md::File;

struct Reference {
   const char* fName;
   bool fStoresIntegrator;
};

void PrintTo(const Reference& reference, std::ostream* os)
{
   *os << reference.fName;
}

std::string PathOf(const char* name)
{
   return std::string(MDEVENT_REFERENCE_DIR) + "/" + name;
}

/// Every diagnostic ROOT reports through its error handler while the guard lives, Info and above.
class RootMessages {
public:
   RootMessages() : fPrevious(SetErrorHandler(&RootMessages::Record)) { Recorded().clear(); }
   ~RootMessages() { SetErrorHandler(fPrevious); }
   RootMessages(const RootMessages&) = delete;
   RootMessages& operator=(const RootMessages&) = delete;

   std::string Text() const { return Recorded(); }

private:
   static std::string& Recorded()
   {
      static std::string text;
      return text;
   }
   static void Record(int level, Bool_t, const char* location, const char* message)
   {
      if (level >= kInfo)
         Recorded() += std::string(location) + ": " + message + "\n";
   }

   ErrorHandlerFunc_t fPrevious;
};

/// The reference events as a reader receives them from position 1, 2, 3: numbered by the position, the
/// key name as algorithm text and the identifier parsed from it; without Integrator values when the
/// file's Module does not store them.
std::vector<md::Event> Delivered(const Reference& reference)
{
   md::reference::UseUtc();
   std::vector<md::Event> events = md::reference::Events();
   const std::vector<std::string> keys = md::reference::KeyNames();
   for (std::size_t i = 0; i < events.size(); ++i) {
      events[i].SetId(static_cast<md::ID>(i + 1));
      events[i].GetTrigger().SetT3Algorithm(keys[i]);
      if (reference.fStoresIntegrator)
         continue;
      for (auto counter = events[i].CountersBegin(); counter != events[i].CountersEnd(); ++counter)
         for (auto module = (*counter)->ModulesBegin(); module != (*counter)->ModulesEnd(); ++module)
            (*module)->SetIntegrator({});
   }
   return events;
}

class ReferenceFile : public testing::TestWithParam<Reference> {
protected:
   std::string Path() const { return PathOf(GetParam().fName); }
};

TEST_P(ReferenceFile, ReadNextDeliversEveryMemberOfEveryEventSilently)
{
   std::vector<md::Event> expected = Delivered(GetParam());
   std::vector<md::Event> read(expected.size());
   RootMessages messages;
   md::test::StreamCapture errors(std::cerr);
   {
      File file(Path().c_str(), File::eRead);
      ASSERT_EQ(file.NumberOfEvents(), expected.size());
      for (md::Event& event : read)
         ASSERT_EQ(file.ReadNext(event), File::eOk);
      md::Event untouched(99);
      EXPECT_EQ(file.ReadNext(untouched), File::eEnd);
      EXPECT_EQ(untouched.GetId(), 99u);
   }
   EXPECT_EQ(messages.Text(), "");
   EXPECT_EQ(errors.Text(), "");
   for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "position " << i + 1);
      md::test::ExpectEqualTree(expected[i], read[i]);
   }
}

TEST_P(ReferenceFile, ReadByPositionDeliversTheSameEventsInAnyOrder)
{
   std::vector<md::Event> expected = Delivered(GetParam());
   RootMessages messages;
   File file(Path().c_str(), File::eRead);
   for (unsigned int position : {3u, 1u, 2u}) {
      SCOPED_TRACE(testing::Message() << "position " << position);
      md::Event event;
      ASSERT_EQ(file.Read(event, position), File::eOk);
      md::test::ExpectEqualTree(expected[position - 1], event);
   }
   md::Event untouched;
   EXPECT_EQ(file.Read(untouched, 4), File::eEnd);
   EXPECT_EQ(messages.Text(), "");
}

INSTANTIATE_TEST_SUITE_P(Files, ReferenceFile,
                         testing::Values(Reference{"release-1.0.0.root", true}, Reference{"module-v1.root", false},
                                         Reference{"event-v5.root", true}),
                         [](const testing::TestParamInfo<Reference>& param) {
                            std::string name = param.param.fName;
                            name.erase(name.rfind(".root"));
                            for (char& c : name)
                               if (!std::isalnum(static_cast<unsigned char>(c)))
                                  c = '_';
                            return name;
                         });

// The values that a careless writer or reader loses, spelled out on the file of this release rather
// than through the trees built for the comparison above.
TEST(ReferenceFileEdges, ExtremeValuesAndEmptyListsComeBackAsWritten)
{
   File file(PathOf("release-1.0.0.root").c_str(), File::eRead);
   md::Event edge;
   ASSERT_EQ(file.Read(edge, 2), File::eOk);
   EXPECT_EQ(edge.GetUTCtime(), -1);
   EXPECT_EQ(edge.GetTrigger().GetT3Sec(), 4294967295u);
   EXPECT_EQ(edge.GetTrigger().OccupancyLevel(), md::Trigger::eOcc64);
   ASSERT_EQ(edge.CountersSize(), 2u);

   md::Counter& counter = **edge.CountersBegin();
   EXPECT_EQ(counter.GetOffset(), -128);
   EXPECT_TRUE(std::isnan(counter.GetActiveArea()));
   ASSERT_EQ(counter.ModulesSize(), 2u);
   md::Module& module = **counter.ModulesBegin();
   EXPECT_EQ(module.GetMask(), 18446744073709551615ULL);
   EXPECT_EQ((*module.RawSignalBegin())->GetSample(), 18446744073709551615ULL);
   EXPECT_EQ((*(module.RawSignalBegin() + 1))->GetSample(), 0x8000000000000000ULL);
   EXPECT_EQ(module.GetIntegrator(), (std::vector<UShort_t>{65535, 0x8000}));
   EXPECT_EQ(module.GetPosition().X, HUGE_VAL);
   EXPECT_EQ(module.GetPosition().Y, -HUGE_VAL);
   EXPECT_TRUE(module.GetPosition().Z == 0.0 && std::signbit(module.GetPosition().Z));

   ASSERT_EQ(module.ChannelsSize(), 2u);
   md::Channel& channel = **module.ChannelsBegin();
   EXPECT_LT(channel.GetSignal().GetChannel(), 0);
   // A channel's traces are stored whole, although a trace written on its own keeps only its TObject part.
   ASSERT_EQ(channel.GetTimes().size(), 2u);
   const md::Trace<char>& trace = channel.GetTimes()[0].second;
   EXPECT_EQ(std::string(trace.Begin(), trace.End()), (std::string{-128, 127, -1, 0}));
   EXPECT_EQ(trace.GetBinning(), md::reference::kDenormal);
   EXPECT_GT(trace.GetBinning(), 0.0);
   EXPECT_EQ(trace.GetStop(), 18446744073709551615UL);
   EXPECT_EQ(channel.GetTimes()[1].second.GetSize(), 0u);

   md::Channel& empty = **(module.ChannelsBegin() + 1);
   EXPECT_TRUE(empty.HasSignal()); // true means no samples
   EXPECT_TRUE(empty.GetTimes().empty());
   md::Module& bare = **(counter.ModulesBegin() + 1);
   EXPECT_EQ(bare.RawSamplesSize() + bare.ChannelsSize() + bare.GetIntegrator().size(), 0u);
   EXPECT_EQ((*(edge.CountersBegin() + 1))->ModulesSize(), 0u);

   md::Event none;
   ASSERT_EQ(file.Read(none, 3), File::eOk);
   EXPECT_EQ(none.CountersSize(), 0u);
   EXPECT_EQ(none.GetTrigger().GetT3Algorithm(), "##Id:3#Counters:0#");
}

} // namespace
