// The C++ side of the language round trips: writes the reference events, or reads a file written by
// another language and checks it against them, member by member.
//
//   md_io_peer write FILE    write the reference events into FILE
//   md_io_peer check FILE    read FILE and compare; exit 1 with one line per difference
//
// The reference events are mirrored in test_python.py: the two must change together.

#include "MdFile.h"

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Write stores events 1 to kEvents, and Check expects exactly that many. The branches on n in
// FillReference and CheckEvent treat every number but 1 as event 2, so a third event would need a
// key string of its own in CheckEvent.
const int kEvents = 2;

/// Event `n` (1 or 2) of the reference file: two counters, the first with a module of two channels.
void FillReference(md::Event& event, int n)
{
   // Neither the event id nor the trigger's T3 algorithm string is set in this function.
   // CheckEvent compares those two with values it derives from n, not with the event rebuilt here.
   event.SetUTCtime(1700000000 + n);
   // One event has an occupancy trigger with a level and the other a T3 trigger, so both kinds
   // make the round trip.
   if (n == 1) {
      event.GetTrigger().SetOccupancyLevel(md::Trigger::eOcc2);
   } else {
      event.GetTrigger().SetType(md::Trigger::eT3);
   }
   event.GetTrigger().SetT3Sec(1234);
   // 57 for event 1 and 58 for event 2. The time, the corrected muons and one channel sample also
   // vary with n, so reading the same event twice shows up as differences.
   event.GetTrigger().SetT3Mic(56 + n);

   md::Counter* counter = event.MakeCounter(10);
   counter->SetT3Delay(7);
   counter->SetOffset('A');
   counter->SetWindow(200);
   // This value and the position below are exact in binary, so Check can compare the doubles with
   // == and needs no tolerance.
   counter->SetActiveArea(10.5);
   counter->SetReconstructedMuons(4);
   counter->SetCorrectedMuons(5 + n);
   // Counter 20 keeps its start values and gets no modules: the case of an empty list.
   event.MakeCounter(20);

   md::Module* module = counter->MakeModule(3);
   module->SetT1(true);
   module->SetLTS(123456);
   // Bits are set in both 32-bit halves, the topmost included, so a reader that narrows the mask
   // gets another number.
   module->SetMask(0xF0F0F0F0F0F0F0F0ULL);
   // 65535 is the largest value that fits 16 unsigned bits; read as signed 16-bit it would come
   // back as -1.
   module->SetIntegrator({1, 2, 65535});
   md::Pos pos;
   pos.X = 1.5;
   pos.Y = -2.25;
   pos.Z = 3;
   module->SetPosition(pos);
   module->AddRawSample(0, 0xFFFF0000FFFF0000ULL);
   // Just the highest of the 64 bits, which a detour through a signed or floating type may spoil.
   module->AddRawSample(1, 1ULL << 63);

   md::Channel* channel = module->MakeChannel(1);
   channel->SetWindowsOn(3);
   channel->GetSignal().SetGPS(999);
   channel->GetSignal().SetChannel(17);
   channel->GetSignal().AddSample(5, 42);
   channel->GetSignal().AddSample(6, 43 + n);
   // Channel 64 stays without samples, beside channel 1 which has two.
   module->MakeChannel(64);
}

/// Collects differences as readable lines rather than stopping at the first.
class Checker {
public:
   // Needs just == and unary plus, so the two types may differ. The plus promotes char-sized
   // values to int: an offset read as 'B' instead of 'A' is reported as got 66, expected 65, not
   // as letters.
   template <typename T, typename U>
   void Equal(const std::string& what, const T& got, const U& expected)
   {
      if (!(got == expected)) {
         std::ostringstream line;
         line << what << ": got " << +got << ", expected " << +expected;
         fErrors.push_back(line.str());
      }
   }
   // Strings have no unary plus. For two std::string arguments this overload is preferred to the
   // template.
   void Equal(const std::string& what, const std::string& got, const std::string& expected)
   {
      if (got != expected)
         fErrors.push_back(what + ": got \"" + got + "\", expected \"" + expected + "\"");
   }
   void Fail(const std::string& what) { fErrors.push_back(what); }
   // The result serves as the exit code of the program: 0 without differences, otherwise 1 after
   // one line each on standard error.
   int Report() const
   {
      for (const std::string& error : fErrors)
         std::cerr << error << std::endl;
      return fErrors.empty() ? 0 : 1;
   }

private:
   std::vector<std::string> fErrors;
};

// `at` is the path to the object, extended at each level by list position, not by id: "event 1
// counter 0 module 0 channel 0 sample 1 value".
void CheckChannel(Checker& check, const std::string& at, md::Channel& got, md::Channel& expected)
{
   check.Equal(at + " id", got.GetId(), expected.GetId());
   check.Equal(at + " windows on", got.GetWindowsOn(), expected.GetWindowsOn());
   md::Signal& gs = got.GetSignal();
   md::Signal& es = expected.GetSignal();
   check.Equal(at + " GPS", gs.GetGPS(), es.GetGPS());
   check.Equal(at + " electronic channel", gs.GetChannel(), es.GetChannel());
   check.Equal(at + " samples", gs.Size(), es.Size());
   // Stops at the shorter list. A missing sample is already reported by the size line above, and
   // neither list is read past its end.
   for (std::size_t i = 0; i < gs.Size() && i < es.Size(); ++i) {
      const std::string s = at + " sample " + std::to_string(i);
      check.Equal(s + " bin", gs.Begin()[i]->GetTimeBin(), es.Begin()[i]->GetTimeBin());
      check.Equal(s + " value", gs.Begin()[i]->GetSample(), es.Begin()[i]->GetSample());
   }
}

void CheckModule(Checker& check, const std::string& at, md::Module& got, md::Module& expected)
{
   check.Equal(at + " id", got.GetId(), expected.GetId());
   check.Equal(at + " T1", got.HasT1(), expected.HasT1());
   check.Equal(at + " LTS", got.GetLTS(), expected.GetLTS());
   check.Equal(at + " mask", got.GetMask(), expected.GetMask());
   check.Equal(at + " integrator size", got.GetIntegrator().size(), expected.GetIntegrator().size());
   // Compared as a whole: one line however many values differ. With unequal sizes both this line
   // and the size line appear.
   if (got.GetIntegrator() != expected.GetIntegrator())
      check.Fail(at + " integrator values differ");
   check.Equal(at + " X", got.GetPosition().X, expected.GetPosition().X);
   check.Equal(at + " Y", got.GetPosition().Y, expected.GetPosition().Y);
   check.Equal(at + " Z", got.GetPosition().Z, expected.GetPosition().Z);
   check.Equal(at + " raw samples", got.RawSamplesSize(), expected.RawSamplesSize());
   for (std::size_t i = 0; i < got.RawSamplesSize() && i < expected.RawSamplesSize(); ++i) {
      const std::string s = at + " raw sample " + std::to_string(i);
      check.Equal(s + " bin", got.RawSignalBegin()[i]->GetTimeBin(), expected.RawSignalBegin()[i]->GetTimeBin());
      check.Equal(s + " value", got.RawSignalBegin()[i]->GetSample(), expected.RawSignalBegin()[i]->GetSample());
   }
   check.Equal(at + " channels", got.ChannelsSize(), expected.ChannelsSize());
   for (std::size_t i = 0; i < got.ChannelsSize() && i < expected.ChannelsSize(); ++i)
      CheckChannel(check, at + " channel " + std::to_string(i), *got.ChannelsBegin()[i], *expected.ChannelsBegin()[i]);
}

void CheckCounter(Checker& check, const std::string& at, md::Counter& got, md::Counter& expected)
{
   check.Equal(at + " id", got.GetId(), expected.GetId());
   check.Equal(at + " T3 delay", got.GetT3Delay(), expected.GetT3Delay());
   check.Equal(at + " offset", got.GetOffset(), expected.GetOffset());
   check.Equal(at + " window", got.GetWindow(), expected.GetWindow());
   check.Equal(at + " active area", got.GetActiveArea(), expected.GetActiveArea());
   check.Equal(at + " reconstructed muons", got.GetReconstructedMuons(), expected.GetReconstructedMuons());
   check.Equal(at + " corrected muons", got.GetCorrectedMuons(), expected.GetCorrectedMuons());
   check.Equal(at + " modules", got.ModulesSize(), expected.ModulesSize());
   for (std::size_t i = 0; i < got.ModulesSize() && i < expected.ModulesSize(); ++i)
      CheckModule(check, at + " module " + std::to_string(i), *got.ModulesBegin()[i], *expected.ModulesBegin()[i]);
}

// Builds the reference for n afresh and compares downwards from it: event, trigger, counters,
// modules, channels, samples.
void CheckEvent(Checker& check, int n, md::Event& got)
{
   md::Event expected;
   FillReference(expected, n);
   const std::string at = "event " + std::to_string(n);
   // The string carries the trigger kind, the event number and the number of counters, here the 2
   // made by FillReference. A change to the counters there has to be repeated here.
   const std::string key = n == 1 ? "#OCC2#Id:1#Counters:2#" : "#T3#Id:2#Counters:2#";
   check.Equal(at + " id", got.GetId(), static_cast<md::ID>(n));
   check.Equal(at + " time", got.GetUTCtime(), expected.GetUTCtime());
   check.Equal(at + " date", got.GetUTCdate(), expected.GetUTCdate());
   const md::Trigger& gt = got.GetTrigger();
   const md::Trigger& et = expected.GetTrigger();
   check.Equal(at + " trigger type", gt.Type(), et.Type());
   check.Equal(at + " occupancy level", gt.OccupancyLevel(), et.OccupancyLevel());
   check.Equal(at + " T3 seconds", gt.GetT3Sec(), et.GetT3Sec());
   check.Equal(at + " T3 microseconds", gt.GetT3Mic(), et.GetT3Mic());
   check.Equal(at + " T3 algorithm", gt.GetT3Algorithm(), key);
   check.Equal(at + " trigger id", gt.GetId(), n);
   check.Equal(at + " counters", got.CountersSize(), expected.CountersSize());
   for (std::size_t i = 0; i < got.CountersSize() && i < expected.CountersSize(); ++i)
      CheckCounter(check, at + " counter " + std::to_string(i), *got.CountersBegin()[i], *expected.CountersBegin()[i]);
}

// A nonzero result from the file ends the run with exit code 1 and leaves the remaining events
// unwritten.
int Write(const char* name)
{
   md::File file(name, md::File::eRecreate);
   for (int n = 1; n <= kEvents; ++n) {
      md::Event event;
      FillReference(event, n);
      if (file.Write(event) != 0)
         return 1;
   }
   file.Close();
   return 0;
}

int Check(const char* name)
{
   md::File file(name, md::File::eRead);
   Checker check;
   check.Equal("stored events", file.NumberOfEvents(), static_cast<unsigned int>(kEvents));
   // One event object serves all reads, so the comparison also shows whether a read replaces the
   // former content: counters left from event 1 would make four in event 2.
   md::Event event;
   for (int n = 1; n <= kEvents; ++n) {
      const int result = file.ReadNext(event);
      check.Equal("ReadNext " + std::to_string(n), result, 0);
      // After a failed read the content of `event` says nothing about event n; comparing it would
      // bury the one useful line.
      if (result == 0)
         CheckEvent(check, n, event);
   }
   // Past the last event the expected result is 2, as opposed to 0 for an event read.
   check.Equal("ReadNext after the last event", file.ReadNext(event), 2);
   return check.Report();
}

} // namespace

// Exit codes: 0 for success, 1 for a failed write or any difference, 2 for wrong usage. argc is
// tested first, so argv[1] and argv[2] are read only when present.
int main(int argc, char** argv)
{
   if (argc == 3 && std::strcmp(argv[1], "write") == 0)
      return Write(argv[2]);
   if (argc == 3 && std::strcmp(argv[1], "check") == 0)
      return Check(argv[2]);
   std::cerr << "usage: md_io_peer write FILE | md_io_peer check FILE" << std::endl;
   return 2;
}
