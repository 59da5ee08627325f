// The C++ half of the test of the reader without ROOT (test_uproot_reader.py): prints every position of
// a list of files as md::File reads it, every member of every event in a line-based text that the
// Python side rebuilds from its own reading, and writes the files of the cases that test walks.
//
//   md_event_dump walks FILE... [-- FILE...]...   for each list of files (lists apart by --), the
//                                                 positions as ReadNext gives them until the end, then
//                                                 as Read gives them from 1 until there is no such one
//   md_event_dump cases FOLDER                     writes the case files into FOLDER
//
// One run serves many lists: ROOT's start-up costs more than the reading.
//
// Doubles are printed as their bit patterns and texts as the hexadecimal codes of their bytes, so that
// equal lines mean equal values to the bit.

#include "MdFile.h"

#include <TDirectory.h>
#include <TFile.h>
#include <TNamed.h>
#include <TVirtualStreamerInfo.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Bits(double value)
{
   std::uint64_t bits;
   std::memcpy(&bits, &value, sizeof bits);
   char text[17];
   std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
   return text;
}

std::string Hex(const std::string& text)
{
   std::string hex;
   char code[3];
   for (unsigned char c : text) {
      std::snprintf(code, sizeof code, "%02x", c);
      hex += code;
   }
   return hex.empty() ? "-" : hex;
}

template <typename It>
std::string Samples(It first, It last)
{
   std::ostringstream out;
   out << "[";
   for (It it = first; it != last; ++it)
      out << (it == first ? "" : ",") << (*it)->GetTimeBin() << ":" << (*it)->GetSample();
   out << "]";
   return out.str();
}

void Print(md::Event& event, std::ostream& out)
{
   const md::Trigger& trigger = event.GetTrigger();
   out << "event " << event.GetId() << " " << event.GetUTCtime() << " " << Hex(event.GetUTCdate()) << "\n";
   out << "trigger " << trigger.Type() << " " << trigger.OccupancyLevel() << " " << trigger.GetT3Sec() << " "
       << trigger.GetT3Mic() << " " << Hex(trigger.GetT3Algorithm()) << " " << trigger.GetId() << "\n";
   for (md::Counter* counter : event) {
      out << "counter " << counter->GetId() << " " << counter->GetT3Delay() << " "
          << static_cast<int>(counter->GetOffset()) << " " << static_cast<int>(counter->GetWindow()) << " "
          << Bits(counter->GetActiveArea()) << " " << counter->GetReconstructedMuons() << " "
          << counter->GetCorrectedMuons() << "\n";
      for (md::Module* module : *counter) {
         const md::Pos pos = module->GetPosition();
         out << "module " << module->GetId() << " " << module->HasT1() << " " << module->GetLTS() << " "
             << module->GetMask() << " " << Bits(pos.X) << " " << Bits(pos.Y) << " " << Bits(pos.Z) << " [";
         for (std::size_t i = 0; i < module->GetIntegrator().size(); ++i)
            out << (i ? "," : "") << module->GetIntegrator()[i];
         out << "] " << Samples(module->RawSignalBegin(), module->RawSignalEnd()) << "\n";
         for (md::Channel* channel : *module) {
            md::Signal& signal = channel->GetSignal();
            out << "channel " << channel->GetId() << " " << channel->GetWindowsOn() << " " << signal.GetGPS() << " "
                << signal.GetChannel() << " " << Samples(signal.Begin(), signal.End()) << "\n";
            for (const auto& timed : channel->GetTimes()) {
               const md::Trace<char>& trace = timed.second;
               out << "trace " << timed.first << " " << Bits(trace.GetBinning()) << " " << trace.GetStart() << " "
                   << trace.GetStop() << " [";
               for (auto it = trace.Begin(); it != trace.End(); ++it)
                  out << (it == trace.Begin() ? "" : ",") << static_cast<int>(*it);
               out << "]\n";
            }
         }
      }
   }
}

void PrintPosition(unsigned long long position, int result, md::Event& event)
{
   std::cout << "position " << position << " " << result << "\n";
   if (result == md::File::eOk)
      Print(event, std::cout);
}

void Next(md::File& file)
{
   std::cout << "next: events " << file.NumberOfEvents() << "\n";
   for (;;) {
      md::Event event;
      const int result = file.ReadNext(event);
      if (result == md::File::eEnd)
         return;
      PrintPosition(static_cast<unsigned long long>(file.GetCycle()), result, event);
   }
}

void Read(md::File& file)
{
   std::cout << "read: events " << file.NumberOfEvents() << "\n";
   for (unsigned int position = 1;; ++position) {
      md::Event event;
      const int result = file.Read(event, position);
      if (result == md::File::eEnd)
         return;
      PrintPosition(position, result, event);
   }
}

md::Event SmallEvent(unsigned int mark)
{
   md::Event event;
   event.SetUTCtime(1600000000 + mark);
   event.GetTrigger().SetType(md::Trigger::eT3);
   event.GetTrigger().SetT3Mic(static_cast<int>(mark));
   md::Module* module = event.MakeCounter(mark)->MakeModule(1);
   module->AddRawSample(mark, 1000 + mark);
   module->MakeChannel(2)->SetTimes({{mark, md::Trace<char>(2, 0.5, static_cast<char>(mark))}});
   return event;
}

bool WriteEvents(const std::string& path, md::File::Mode mode, std::vector<unsigned int> marks)
{
   md::File file(path.c_str(), mode);
   for (unsigned int mark : marks) {
      md::Event event = SmallEvent(mark);
      if (file.Write(event) != md::File::eOk)
         return false;
   }
   return file.Close() == md::File::eOk;
}

// Texts of other shapes than the library's key names, for the identifier parser and its wrap-arounds.
const char* const kOddNames[] = {"plain",
                                 "12345",
                                 "abc:42",
                                 "x:1:2",
                                 "#only:7",
                                 "a#b:9#c",
                                 " -17#x#",
                                 ":5#",
                                 "##",
                                 "#",
                                 "#x:3#y:4#",
                                 "spaced name:  +8#z#",
                                 "#Id:4294967296#Counters:0#",
                                 "#Id:99999999999999999999#Counters:1#",
                                 "#Id:-2147483649#Counters:1#",
                                 "#Id:2147483648#Counters:1#"};

int Cases(const std::string& folder)
{
   // Events with a note between them; a file without keys; an event and a folder; one file whose second
   // writing session repeats the key names of the first (new cycles of the same names).
   {
      md::File file((folder + "/a.root").c_str(), md::File::eRecreate);
      md::Event first = SmallEvent(1);
      md::Event second = SmallEvent(2);
      file.Write(first);
      TNamed("note", "not an event").Write();
      file.Write(second);
      if (file.Close() != md::File::eOk)
         return 1;
   }
   if (!WriteEvents(folder + "/empty.root", md::File::eRecreate, {}))
      return 1;
   {
      TFile file((folder + "/b.root").c_str(), "RECREATE");
      md::Event event = SmallEvent(3);
      event.Write("#T3#Id:1#Counters:1#");
      file.mkdir("folder");
      file.Close();
   }
   if (!WriteEvents(folder + "/update.root", md::File::eRecreate, {4, 5}) ||
       !WriteEvents(folder + "/update.root", md::File::eUpdate, {6, 7, 8}))
      return 1;
   // A channel's traces stored one pair after the other rather than member-wise (as ROOT does when
   // asked to): each pair then carries the checksum of a class without ClassDef.
   TVirtualStreamerInfo::SetStreamMemberWise(false);
   const bool objectWise = WriteEvents(folder + "/object-wise.root", md::File::eRecreate, {9});
   TVirtualStreamerInfo::SetStreamMemberWise(true);
   if (!objectWise)
      return 1;
   {
      TFile file((folder + "/odd-names.root").c_str(), "RECREATE");
      unsigned int mark = 10;
      for (const char* name : kOddNames) {
         md::Event event = SmallEvent(mark++);
         event.Write(name);
      }
      file.Close();
   }
   return 0;
}

} // namespace

int main(int argc, char** argv)
{
   const std::string mode = argc > 1 ? argv[1] : "";
   if (mode == "cases" && argc == 3)
      return Cases(argv[2]);
   if (mode == "walks" && argc > 2) {
      std::vector<std::string> names;
      for (int i = 2; i <= argc; ++i) {
         if (i < argc && std::string(argv[i]) != "--") {
            names.push_back(argv[i]);
            continue;
         }
         // Each walk gets a File of its own, freshly opened, as a reader has it.
         md::File forNext(names);
         Next(forNext);
         md::File forRead(names);
         Read(forRead);
         names.clear();
      }
      std::cout.flush();
      return std::cout ? 0 : 1;
   }
   std::cerr << "usage: md_event_dump walks FILE... [-- FILE...]... | cases FOLDER" << std::endl;
   return 2;
}
