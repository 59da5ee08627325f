/*
 * Writes an event as an indented text tree or as a line of JSON. The text is made by nested calls,
 * from event to counter to module to channel; a helper prints its heading at the depth it is given
 * and its members one deeper, so the caller only chooses where a child starts. A dump that stops
 * early still writes the number of children it leaves out. The JSON writer takes no level:
 * CutToLevel has to shorten the event first, and that change to the event is lasting.
 */
#include "EventPrinter.h"

#include "EventText.h"

#include <TBufferJSON.h>

#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

namespace md {
namespace tools {

namespace {

// The two limits wrap differently: samples start on a new line below their heading, while trace
// and integrator values begin on the heading's own line and first wrap before index 16.
const unsigned int kRawSamplesPerLine = 4;
const unsigned int kValuesPerLine = 16;

/// Starts a line at a depth of the tree.
std::ostream& Line(std::ostream& out, int depth)
{
   return out << std::string(2 * static_cast<std::size_t>(depth), ' ');
}

// A stream of its own keeps std::hex and the zero fill from staying set on the caller's stream,
// where later decimal numbers would come out in hex. The digits are padded to 16, so 255 gives
// 0x00000000000000ff and columns of samples line up.
std::string Hex(ULong64_t value)
{
   std::ostringstream text;
   text << "0x" << std::hex << std::setw(16) << std::setfill('0') << value;
   return text.str();
}

void PrintTrigger(const Trigger& trigger, std::ostream& out, int depth)
{
   Line(out, depth) << "trigger" << '\n';
   ++depth;
   const int type = trigger.Type();
   // The number stands beside the name so that a value outside the enumeration, named "Unknown",
   // can still be read.
   Line(out, depth) << "type: " << type << " (" << TriggerTypeName(type) << ")\n";
   Line(out, depth) << "occupancy level: " << trigger.OccupancyLevel() << '\n';
   Line(out, depth) << "T3 second: " << trigger.GetT3Sec() << '\n';
   Line(out, depth) << "T3 microsecond: " << trigger.GetT3Mic() << '\n';
   Line(out, depth) << "T3 algorithm: " << trigger.GetT3Algorithm() << '\n';
   Line(out, depth) << "id: " << trigger.GetId() << '\n';
}

void PrintTrace(unsigned int time, const Trace<char>& trace, std::ostream& out, int depth)
{
   Line(out, depth) << "trace at time " << time << '\n';
   ++depth;
   Line(out, depth) << "binning: " << trace.GetBinning() << '\n';
   Line(out, depth) << "start: " << trace.GetStart() << '\n';
   Line(out, depth) << "stop: " << trace.GetStop() << '\n';
   Line(out, depth) << "values (" << trace.GetSize() << "):";
   for (Trace<char>::SizeType i = 0; i < trace.GetSize(); ++i) {
      if (i > 0 && i % kValuesPerLine == 0)
         Line(out << '\n', depth + 1);
      out << ' ' << static_cast<int>(trace[i]); // a char value is a number here, not a letter
   }
   out << '\n';
}

/// (time bin, value) pairs, a few to a line: a signal's samples and a module's raw stream look alike.
void PrintSamples(Signal::ConstIterator begin, Signal::ConstIterator end, std::ostream& out, int depth)
{
   // The remainder is 0 at the first sample too, so the heading's line ends before any sample; ten
   // samples make rows of 4, 4 and 2. An empty range makes no row, and the final newline just ends
   // the heading.
   unsigned int n = 0;
   for (Signal::ConstIterator it = begin; it != end; ++it, ++n) {
      if (n % kRawSamplesPerLine == 0)
         Line(out << '\n', depth);
      out << ' ' << std::setw(5) << (*it)->GetTimeBin() << ' ' << Hex((*it)->GetSample());
   }
   out << '\n';
}

void PrintSignal(const Signal& signal, std::ostream& out, int depth)
{
   Line(out, depth) << "signal" << '\n';
   ++depth;
   Line(out, depth) << "GPS: " << signal.GetGPS() << '\n';
   Line(out, depth) << "channel: " << signal.GetChannel() << '\n';
   Line(out, depth) << "samples (" << signal.Size() << "):";
   PrintSamples(signal.Begin(), signal.End(), out, depth + 1);
}

void PrintChannel(Channel& channel, std::ostream& out, int depth)
{
   Line(out, depth) << "channel " << channel.GetId() << '\n';
   ++depth;
   Line(out, depth) << "id: " << channel.GetId() << '\n';
   Line(out, depth) << "windows on: " << channel.GetWindowsOn() << '\n';
   PrintSignal(channel.GetSignal(), out, depth);
   Line(out, depth) << "timed traces: " << channel.GetTimes().size() << '\n';
   for (const std::pair<unsigned int, Trace<char>>& timed : channel.GetTimes())
      PrintTrace(timed.first, timed.second, out, depth + 1);
}

void PrintRawSamples(const Module& module, std::ostream& out, int depth)
{
   Line(out, depth) << "raw samples (" << module.RawSamplesSize() << "):";
   PrintSamples(module.RawSignalBegin(), module.RawSignalEnd(), out, depth + 1);
}

void PrintModule(Module& module, DumpLevel level, std::ostream& out, int depth)
{
   Line(out, depth) << "module " << module.GetId() << '\n';
   ++depth;
   Line(out, depth) << "id: " << module.GetId() << '\n';
   Line(out, depth) << "T1: " << (module.HasT1() ? "yes" : "no") << '\n';
   Line(out, depth) << "LTS: " << module.GetLTS() << '\n';
   Line(out, depth) << "mask: " << Hex(module.GetMask()) << '\n';
   Line(out, depth) << "integrator (" << module.GetIntegrator().size() << "):";
   for (std::size_t i = 0; i < module.GetIntegrator().size(); ++i) {
      if (i > 0 && i % kValuesPerLine == 0)
         Line(out << '\n', depth + 1);
      out << ' ' << module.GetIntegrator()[i];
   }
   out << '\n';
   const Pos position = module.GetPosition();
   Line(out, depth) << "position: " << position.X << ' ' << position.Y << ' ' << position.Z << '\n';
   // Below eAllLevel the two long parts shrink to their sizes. CutToLevel removes the same two at
   // eModulesLevel, so print the tree before such a cut if these sizes matter.
   if (level < eAllLevel) {
      Line(out, depth) << "raw samples: " << module.RawSamplesSize() << '\n';
      Line(out, depth) << "channels: " << module.ChannelsSize() << '\n';
      return;
   }
   PrintRawSamples(module, out, depth);
   Line(out, depth) << "channels: " << module.ChannelsSize() << '\n';
   for (Module::Iterator it = module.ChannelsBegin(); it != module.ChannelsEnd(); ++it)
      PrintChannel(**it, out, depth + 1);
}

void PrintCounter(Counter& counter, DumpLevel level, std::ostream& out, int depth)
{
   Line(out, depth) << "counter " << counter.GetId() << '\n';
   ++depth;
   Line(out, depth) << "id: " << counter.GetId() << '\n';
   Line(out, depth) << "T3 delay: " << counter.GetT3Delay() << '\n';
   // The cast makes this print as a number even if the getter returns a character-sized type,
   // which a stream would write as a letter.
   Line(out, depth) << "offset: " << static_cast<int>(counter.GetOffset()) << '\n';
   Line(out, depth) << "window: " << static_cast<unsigned int>(counter.GetWindow()) << '\n';
   Line(out, depth) << "active area: " << counter.GetActiveArea() << '\n';
   Line(out, depth) << "reconstructed muons: " << counter.GetReconstructedMuons() << '\n';
   Line(out, depth) << "corrected muons: " << counter.GetCorrectedMuons() << '\n';
   Line(out, depth) << "modules: " << counter.ModulesSize() << '\n';
   if (level < eModulesLevel)
      return;
   for (Counter::Iterator it = counter.ModulesBegin(); it != counter.ModulesEnd(); ++it)
      PrintModule(**it, level, out, depth + 1);
}

} // namespace

const char* DumpLevelName(DumpLevel level)
{
   // eAllLevel shares the default with any value outside the enumeration, so the result is never
   // null. The texts are literals: the caller frees nothing.
   switch (level) {
   case eEventLevel: return "event";
   case eCountersLevel: return "counters";
   case eModulesLevel: return "modules";
   default: return "all";
   }
}

// The event's heading is at depth 0 and its members at 1. Counters start at depth 2 and each
// nested kind two deeper, so a counter's heading is indented by 4 spaces, a module's by 8 and a
// channel's by 12.
void PrintEventTree(Event& event, DumpLevel level, std::ostream& out, const std::string* file)
{
   out << "event " << event.GetId() << '\n';
   if (file)
      Line(out, 1) << "file: " << *file << '\n';
   Line(out, 1) << "id: " << event.GetId() << '\n';
   Line(out, 1) << "UTC time: " << event.GetUTCtime() << '\n';
   Line(out, 1) << "UTC date: " << DateText(event) << '\n';
   PrintTrigger(event.GetTrigger(), out, 1);
   Line(out, 1) << "counters: " << event.CountersSize() << '\n';
   if (level < eCountersLevel)
      return;
   for (Event::Iterator it = event.CountersBegin(); it != event.CountersEnd(); ++it)
      PrintCounter(**it, level, out, 2);
}

// Works in place, so whatever is needed from the lower levels must be read before the cut. The
// level tests match those of the text printers; a new level has to be handled in both.
void CutToLevel(Event& event, DumpLevel level)
{
   if (level < eCountersLevel) {
      event.ClearCounters();
      return;
   }
   for (Event::Iterator counter = event.CountersBegin(); counter != event.CountersEnd(); ++counter) {
      if (level < eModulesLevel) {
         (*counter)->ClearModules();
         continue;
      }
      if (level >= eAllLevel)
         continue;
      // Only eModulesLevel gets this far: lower levels have dropped the modules already, and
      // eAllLevel keeps everything.
      for (Counter::Iterator module = (*counter)->ModulesBegin(); module != (*counter)->ModulesEnd(); ++module) {
         (*module)->ClearChannels();
         (*module)->ClearRawSignal();
      }
   }
}

void PrintEventJson(const Event& event, std::ostream& out)
{
   // kNoSpaces leaves out line breaks as well as blanks; with them, one event would spread over
   // several lines and a reader that takes a document per line would fail.
   out << TBufferJSON::ToJSON(&event, TBufferJSON::kNoSpaces).Data() << '\n';
}

} // namespace tools
} // namespace md
