// The columnar copy, read back through RDataFrame: every member of every event as md::File delivers it.

#include "ColumnarWriter.h"
#include "EventSynthesizer.h"
#include "MdFile.h"
#include "ProgramRun.h"
#include "TempFile.h"

#include <ROOT/RDataFrame.hxx>
#include <TFile.h>
#include <TNamed.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using md::test::TempFile;

/// What the copy holds for one event, read back column by column.
struct CopiedEvent {
   // ReadCopy fills this struct with a braced list, by position and not by name, so the order of
   // the fields here and in that list must agree. Neighbours of one type, such as fTriggerId,
   // fT3Sec and fT3Mic, can be swapped without a compile error.
   std::string fFile;
   // Counted from 1 over all inputs as one sequence, not restarted for each file. A key that holds
   // no event still uses up a number, so positions can have gaps where entries of the copy have
   // none.
   std::uint32_t fPosition;
   // Expected to equal fT3Algorithm for events read through md::File; ExpectSameEvent compares
   // both with the same getter.
   std::string fKeyName;
   std::uint32_t fId;
   std::int64_t fUtcTime;
   std::string fUtcDate;
   std::int32_t fTriggerType;
   std::int32_t fOccupancyLevel;
   std::uint32_t fTriggerId;
   std::uint32_t fT3Sec;
   std::uint32_t fT3Mic;
   std::string fT3Algorithm;
   std::vector<md::columns::Counter> fCounters;
};

// Each Take only books a column; nothing is read until a result is first used. The template
// argument has to fit the type stored in the column. Entries come back in file order as long as
// the event loop runs on one thread; ROOT's implicit multi-threading would give no such promise,
// and the tests compare entry by entry.
std::vector<CopiedEvent> ReadCopy(const std::string& path)
{
   ROOT::RDataFrame df(md::ColumnarWriter::kNTupleName, path);
   auto file = df.Take<std::string>("file");
   auto position = df.Take<std::uint32_t>("position");
   auto keyName = df.Take<std::string>("keyName");
   auto id = df.Take<std::uint32_t>("id");
   auto utcTime = df.Take<std::int64_t>("utcTime");
   auto utcDate = df.Take<std::string>("utcDate");
   auto triggerType = df.Take<std::int32_t>("triggerType");
   auto occupancyLevel = df.Take<std::int32_t>("occupancyLevel");
   auto triggerId = df.Take<std::uint32_t>("triggerId");
   auto t3Sec = df.Take<std::uint32_t>("t3Sec");
   auto t3Mic = df.Take<std::uint32_t>("t3Mic");
   auto t3Algorithm = df.Take<std::string>("t3Algorithm");
   auto counters = df.Take<std::vector<md::columns::Counter>>("counters");
   // This first use of a result runs the event loop, once, and fills all the columns booked above.
   // A Take booked after this line would cost a second pass over the file.
   std::vector<CopiedEvent> events(file->size());
   for (std::size_t i = 0; i < events.size(); ++i)
      events[i] = {(*file)[i],    (*position)[i],    (*keyName)[i],        (*id)[i],        (*utcTime)[i],
                   (*utcDate)[i], (*triggerType)[i], (*occupancyLevel)[i], (*triggerId)[i], (*t3Sec)[i],
                   (*t3Mic)[i],   (*t3Algorithm)[i], (*counters)[i]};
   return events;
}

/// Doubles compare by their bits: the reference files hold a NaN, which equals nothing by value.
std::uint64_t Bits(double value)
{
   // Copying the bytes avoids reading a double through a pointer to another type, which is
   // undefined. Comparing bits also tells -0.0 from 0.0, which MakeEdgeEvent relies on for the
   // active area.
   std::uint64_t bits = 0;
   std::memcpy(&bits, &value, sizeof bits);
   return bits;
}

void ExpectSameSamples(md::Signal::ConstIterator begin, md::Signal::ConstIterator end,
                       const std::vector<md::columns::RawSample>& copied)
{
   // The sizes come first because the loop indexes `copied` by the position of the iterator. A
   // failed ASSERT leaves only this function: the caller goes on with its next member.
   ASSERT_EQ(copied.size(), static_cast<std::size_t>(end - begin));
   for (std::size_t i = 0; begin != end; ++begin, ++i) {
      EXPECT_EQ(copied[i].timeBin, (*begin)->GetTimeBin()) << "sample #" << i;
      EXPECT_EQ(copied[i].sample, (*begin)->GetSample()) << "sample #" << i;
   }
}

void ExpectSameChannel(md::Channel& channel, const md::columns::Channel& copied)
{
   EXPECT_EQ(copied.id, channel.GetId());
   EXPECT_EQ(copied.gpsTime, channel.GetSignal().GetGPS());
   // Both sides become unsigned 32-bit values, so an unset channel of -1 compares as 4294967295.
   EXPECT_EQ(copied.electronicChannel, static_cast<std::uint32_t>(channel.GetSignal().GetChannel()));
   EXPECT_EQ(copied.windowsOn, channel.GetWindowsOn());
   const md::Signal& signal = channel.GetSignal();
   ExpectSameSamples(signal.Begin(), signal.End(), copied.samples);
   const auto& times = channel.GetTimes();
   // Traces are matched by index, in the order the channel holds them. The edge event stores the
   // times 7 and then 0, so a copy that sorted them by time would fail here.
   ASSERT_EQ(copied.traces.size(), times.size());
   for (std::size_t i = 0; i < times.size(); ++i) {
      const md::Trace<char>& trace = times[i].second;
      EXPECT_EQ(copied.traces[i].time, times[i].first);
      EXPECT_EQ(Bits(copied.traces[i].binning), Bits(trace.GetBinning()));
      EXPECT_EQ(copied.traces[i].start, trace.GetStart());
      EXPECT_EQ(copied.traces[i].stop, trace.GetStop());
      // Conversion to int8 makes the comparison one of signed values whether or not plain char is
      // signed on the platform: the edge value -128 stays -128 and does not become 128.
      EXPECT_EQ(copied.traces[i].values, std::vector<std::int8_t>(trace.Begin(), trace.End()));
   }
}

void ExpectSameModule(md::Module& module, const md::columns::Module& copied)
{
   EXPECT_EQ(copied.id, module.GetId());
   EXPECT_EQ(copied.hasT1, module.HasT1());
   EXPECT_EQ(copied.lts, module.GetLTS());
   EXPECT_EQ(copied.mask, module.GetMask());
   // The integrator is compared as a whole, so both of its numbers have to match.
   EXPECT_EQ(copied.integrator, module.GetIntegrator());
   EXPECT_EQ(Bits(copied.x), Bits(module.GetPosition().X));
   EXPECT_EQ(Bits(copied.y), Bits(module.GetPosition().Y));
   EXPECT_EQ(Bits(copied.z), Bits(module.GetPosition().Z));
   ExpectSameSamples(module.RawSignalBegin(), module.RawSignalEnd(), copied.rawSamples);
   // Guards the index into copied.channels, which the loop below moves in step with the iterator.
   ASSERT_EQ(copied.channels.size(), module.ChannelsSize());
   std::size_t i = 0;
   for (md::Module::Iterator it = module.ChannelsBegin(); it != module.ChannelsEnd(); ++it, ++i) {
      SCOPED_TRACE(testing::Message() << "channel #" << i);
      ExpectSameChannel(**it, copied.channels[i]);
   }
}

// Descends from the event to counters, modules, channels and samples in the order of storage. The
// nested SCOPED_TRACE messages add the index at each level to a failure, so that a bad sample can
// be traced to its event.
void ExpectSameEvent(md::Event& event, const std::string& file, unsigned int position, const CopiedEvent& copied)
{
   const md::Trigger& trigger = event.GetTrigger();
   EXPECT_EQ(copied.fFile, file);
   EXPECT_EQ(copied.fPosition, position);
   EXPECT_EQ(copied.fKeyName, trigger.GetT3Algorithm()); // the File hands the key name to the trigger
   EXPECT_EQ(copied.fId, event.GetId());
   EXPECT_EQ(copied.fUtcTime, event.GetUTCtime());
   EXPECT_EQ(copied.fUtcDate, event.GetUTCdate());
   EXPECT_EQ(copied.fTriggerType, static_cast<std::int32_t>(trigger.Type()));
   EXPECT_EQ(copied.fOccupancyLevel, static_cast<std::int32_t>(trigger.OccupancyLevel()));
   EXPECT_EQ(copied.fTriggerId, static_cast<std::uint32_t>(trigger.GetId()));
   EXPECT_EQ(copied.fT3Sec, trigger.GetT3Sec());
   EXPECT_EQ(copied.fT3Mic, trigger.GetT3Mic());
   EXPECT_EQ(copied.fT3Algorithm, trigger.GetT3Algorithm());
   ASSERT_EQ(copied.fCounters.size(), event.CountersSize());
   std::size_t i = 0;
   for (md::Event::Iterator it = event.CountersBegin(); it != event.CountersEnd(); ++it, ++i) {
      SCOPED_TRACE(testing::Message() << "counter #" << i);
      md::Counter& counter = **it;
      const md::columns::Counter& record = copied.fCounters[i];
      EXPECT_EQ(record.id, counter.GetId());
      EXPECT_EQ(record.t3Delay, counter.GetT3Delay());
      // The copy keeps the offset as a signed byte; the cast brings the getter's value to that
      // type, so -128 is compared as -128.
      EXPECT_EQ(record.offset, static_cast<std::int8_t>(counter.GetOffset()));
      EXPECT_EQ(record.window, counter.GetWindow());
      EXPECT_EQ(Bits(record.activeArea), Bits(counter.GetActiveArea()));
      EXPECT_EQ(record.reconstructedMuons, counter.GetReconstructedMuons());
      EXPECT_EQ(record.correctedMuons, counter.GetCorrectedMuons());
      ASSERT_EQ(record.modules.size(), counter.ModulesSize());
      std::size_t j = 0;
      for (md::Counter::Iterator m = counter.ModulesBegin(); m != counter.ModulesEnd(); ++m, ++j) {
         SCOPED_TRACE(testing::Message() << "module #" << j);
         ExpectSameModule(**m, record.modules[j]);
      }
   }
}

/// Compares the copy with the inputs read as one sequence through md::File, as an analysis of the event
/// files reads them.
void ExpectCopyOf(const std::vector<std::string>& inputs, const std::vector<CopiedEvent>& copy)
{
   md::File file(inputs);
   md::Event event;
   std::size_t entry = 0;
   // The position rises on every turn, also when a read fails, while `entry` rises only for an
   // event. In a file with three events, a foreign key and one more event, the last is entry 3,
   // counted from 0, at position 5.
   for (unsigned int position = 1;; ++position) {
      const int result = file.ReadNext(event);
      if (result == md::File::eEnd)
         break;
      // Anything other than success or the end is skipped, because the converter is expected to
      // leave such a key out and go on.
      if (result != md::File::eOk)
         continue;
      SCOPED_TRACE(testing::Message() << file.GetFileName() << " position " << position);
      // Stops before indexing past the end when the copy has too few entries.
      ASSERT_LT(entry, copy.size());
      ExpectSameEvent(event, file.GetFileName(), position, copy[entry++]);
   }
   // Catches the opposite case, a copy with entries left over after the inputs have ended.
   EXPECT_EQ(entry, copy.size());
}

/// Values at the ends of every member's range, and the defaults that read back as all-ones or -1.
md::Event MakeEdgeEvent()
{
   md::Event event;
   event.SetUTCtime(0);
   md::Trigger& trigger = event.GetTrigger();
   trigger.SetType(md::Trigger::eT3);
   trigger.SetT3Sec(-1);
   trigger.SetT3Mic(999999);
   md::Counter* counter = event.MakeCounter(std::numeric_limits<md::ID>::max());
   counter->SetOffset(-128);
   counter->SetWindow(255);
   // Negative zero equals zero by value, so only the comparison through Bits can notice a lost
   // sign.
   counter->SetActiveArea(-0.0);
   counter->SetReconstructedMuons(std::numeric_limits<unsigned int>::max());
   counter->SetCorrectedMuons(0);
   md::Module* module = counter->MakeModule(0);
   module->SetT1(true);
   module->SetLTS(std::numeric_limits<unsigned int>::max());
   module->SetMask(~0ULL);
   module->SetIntegrator({0, 65535});
   md::Pos position;
   // 1e300 would overflow a float and 5e-324, the smallest positive double, would become zero in
   // one; a coordinate column narrowed to float therefore fails the test.
   position.X = 1e300;
   position.Y = -2.5;
   position.Z = 5e-324;
   module->SetPosition(position);
   module->AddRawSample(std::numeric_limits<unsigned int>::max(), ~0ULL);
   // Two samples share time bin 0 and the second has no channel lit. The copy has to keep both,
   // after the sample with the largest time bin: no sorting, merging or dropping of empty samples.
   module->AddRawSample(0, 1ULL << 63);
   module->AddRawSample(0, 0);
   md::Channel* channel = module->MakeChannel(64); // default signal: GPS and electronics channel all-ones
   channel->SetWindowsOn(3);
   md::Trace<char> trace(3, 0.5);
   trace[0] = -128;
   trace[2] = 127;
   // The stop is set far beyond the three values, so it has to be copied as a number of its own
   // and cannot be derived from the length.
   trace.SetStop(std::numeric_limits<md::Trace<char>::SizeType>::max());
   channel->SetTimes({{7, trace}, {0, md::Trace<char>()}});
   module->MakeChannel(1)->GetSignal().AddSample(5, 0x8000000000000001ULL);
   counter->MakeModule(2); // a module with no samples and no channels
   event.MakeCounter(9);   // a counter with no modules
   return event;
}

// GoogleTest builds a new fixture for each test, so a test may add to its input files without
// changing what the others see. fFirst starts with three events and fSecond with five, the numbers
// behind the sizes expected below.
class ColumnarCopy : public testing::Test {
protected:
   void SetUp() override
   {
      EventSynthesizer synthesizer(7);
      for (TempFile* file : {&fFirst, &fSecond}) {
         // Declared inside the loop so that it is destroyed, and the file released, before fSecond
         // is opened again for update.
         md::File out(file->c_str(), md::File::eRecreate);
         for (int i = 0; i < 3; ++i) {
            md::Event event;
            synthesizer.Fill(event);
            out.Write(event);
         }
      }
      // Appends the edge event and a default-constructed one after the three synthetic events, at
      // positions 4 and 5 of this file.
      md::File out(fSecond.c_str(), md::File::eUpdate);
      md::Event edge = MakeEdgeEvent();
      out.Write(edge);
      md::Event empty;
      out.Write(empty);
   }

   TempFile fFirst{"columns_first"};
   TempFile fSecond{"columns_second"};
   TempFile fCopy{"columns_copy"};
};

TEST_F(ColumnarCopy, EveryMemberOfEveryEventInReadingOrder)
{
   // The reference files of this release and of earlier class versions, then synthetic ones.
   const std::string references = MDEVENT_REFERENCE_DIR;
   const std::vector<std::string> inputs = {references + "/release-1.0.0.root", references + "/event-v5.root",
                                            references + "/module-v1.root", fFirst.Path(), fSecond.Path()};
   std::ostringstream errors;
   ASSERT_EQ(md::ConvertToColumns(inputs, fCopy.Path(), errors), md::File::eOk) << errors.str();
   EXPECT_EQ(errors.str(), "");
   const std::vector<CopiedEvent> copy = ReadCopy(fCopy.Path());
   // The two synthetic files give 3 + 5 = 8 entries, so more than 8 proves that reference events
   // were copied too. ExpectCopyOf alone could not tell if both sides had skipped them.
   ASSERT_GT(copy.size(), 3u + 5u);
   ExpectCopyOf(inputs, copy);
}

// The program's helpers decode ahead and compress on ROOT's threads; the copy is entry for entry the same.
TEST_F(ColumnarCopy, TheProgramWithHelperThreadsCopiesTheSameEntriesInOrder)
{
   // Naming fFirst twice puts equal events at two places of the sequence; their positions tell
   // them apart.
   const std::vector<std::string> inputs = {fFirst.Path(), fSecond.Path(), fFirst.Path()};
   std::string named;
   for (const std::string& input : inputs)
      named += md::test::Quoted(input) + " ";
   // The copy of the previous pass is still there, so the command needs -f to replace it.
   for (const char* threads : {"1", "3", "8"}) {
      SCOPED_TRACE(std::string("--threads ") + threads);
      const md::test::Outcome run =
         md::test::Execute(md::test::Threaded(md::test::Program("mdevent") + " convert -q -f --threads " + threads +
                                              " " + named + "-o " + md::test::Quoted(fCopy.Path())));
      // Has to end the test: after a failed run, the copy of an earlier pass could be compared in
      // its place and match.
      ASSERT_EQ(run.fStatus, 0) << run.fErr;
      ExpectCopyOf(inputs, ReadCopy(fCopy.Path()));
   }
}

TEST_F(ColumnarCopy, BadInputsAreNamedAndTheRestIsConverted)
{
   TempFile text("columns_not_root");
   std::ofstream(text.Path()) << "not a ROOT file\n";
   TempFile missing("columns_missing");
   {
      // A key that holds something else than an event, between two events.
      TFile file(fFirst.c_str(), "UPDATE");
      // Write goes to ROOT's current directory, which opening the TFile has just set to this file.
      // The end of the block closes it before md::File opens it for update.
      TNamed("other", "not an event").Write("other");
   }
   md::Event after;
   // The temporary is destroyed at the end of the statement, so the file is released before the
   // conversion reads it. fFirst now holds events at positions 1, 2, 3 and 5.
   md::File(fFirst.c_str(), md::File::eUpdate).Write(after);

   const std::vector<std::string> inputs = {text.Path(), fFirst.Path(), missing.Path(), fSecond.Path()};
   std::ostringstream errors;
   // One bad input is enough for eFailure, although the good events are still written, as the
   // checks below show.
   EXPECT_EQ(md::ConvertToColumns(inputs, fCopy.Path(), errors), md::File::eFailure);
   for (const std::string& line : {text.Path() + ": cannot be opened", missing.Path() + ": cannot be opened",
                                   fFirst.Path() + ": position 4 holds no event"})
      EXPECT_NE(errors.str().find(line), std::string::npos) << errors.str();
   const std::vector<CopiedEvent> copy = ReadCopy(fCopy.Path());
   // Four events from fFirst, the three of SetUp and the one added, and five from fSecond.
   EXPECT_EQ(copy.size(), 4u + 5u);
   ExpectCopyOf(inputs, copy);
}

TEST_F(ColumnarCopy, RefusesToOverwriteAnInput)
{
   // Turns /folder/name into /folder/./name: another string for the same file, which a plain
   // comparison of the names would miss. The path has to contain a slash.
   const std::string alias =
      fFirst.Path().substr(0, fFirst.Path().rfind('/')) + "/./" + fFirst.Path().substr(fFirst.Path().rfind('/') + 1);
   std::ostringstream errors;
   EXPECT_EQ(md::ConvertToColumns({fFirst.Path()}, alias, errors), md::File::eFailure);
   EXPECT_NE(errors.str().find("is also an input"), std::string::npos) << errors.str();
   // The refusal has to come before the output is created, or the input would already have lost
   // its events.
   EXPECT_EQ(md::File(fFirst.c_str(), md::File::eRead).NumberOfEvents(), 3u);
}

TEST_F(ColumnarCopy, AnOutputThatCannotBeCreatedIsAnError)
{
   // The input is good, so the failure can only come from the output, whose folder does not exist.
   std::ostringstream errors;
   EXPECT_EQ(md::ConvertToColumns({fFirst.Path()}, "/nonexistent-folder/copy.root", errors), md::File::eFailure);
   EXPECT_NE(errors.str().find("/nonexistent-folder/copy.root: cannot create"), std::string::npos) << errors.str();
}

} // namespace
