#include "ColumnarWriter.h"

#include "MdFile.h"
#include "MdFileName.h"

#include <ROOT/RError.hxx>
#include <ROOT/RNTupleModel.hxx>
#include <ROOT/RNTupleWriteOptions.hxx>
#include <ROOT/RNTupleWriter.hxx>
#include <TError.h>
#include <TFile.h>
#include <TKey.h>

#include <sys/stat.h>

#include <exception>
#include <utility>

namespace md {

const char* const ColumnarWriter::kNTupleName = "events";

namespace {

// Several getters of the event model are not const (Channel's, Counter::GetActiveArea, ...) although
// they change nothing; the copy reads through them.
template <typename T>
T& Mutable(const T& object)
{
   return const_cast<T&>(object);
}

void CopySample(const RawSample& from, columns::RawSample& to)
{
   to.timeBin = from.GetTimeBin();
   to.sample = from.GetSample();
}

template <typename Iterator>
void CopySamples(Iterator begin, Iterator end, std::vector<columns::RawSample>& to)
{
   to.resize(static_cast<std::size_t>(end - begin));
   for (std::size_t i = 0; begin != end; ++begin, ++i)
      CopySample(**begin, to[i]);
}

void CopyChannel(Channel& from, columns::Channel& to)
{
   Signal& signal = from.GetSignal();
   to.id = from.GetId();
   to.gpsTime = signal.GetGPS();
   to.electronicChannel = static_cast<std::uint32_t>(signal.GetChannel());
   CopySamples(signal.Begin(), signal.End(), to.samples);
   to.windowsOn = from.GetWindowsOn();
   const std::vector<std::pair<unsigned int, Trace<char>>>& times = from.GetTimes();
   to.traces.resize(times.size());
   for (std::size_t i = 0; i < times.size(); ++i) {
      const Trace<char>& trace = times[i].second;
      columns::Trace& record = to.traces[i];
      record.time = times[i].first;
      record.binning = trace.GetBinning();
      record.start = trace.GetStart();
      record.stop = trace.GetStop();
      record.values.assign(trace.Begin(), trace.End());
   }
}

void CopyModule(const Module& from, columns::Module& to)
{
   to.id = from.GetId();
   to.hasT1 = from.HasT1();
   to.lts = from.GetLTS();
   to.mask = from.GetMask();
   to.integrator = from.GetIntegrator();
   const Pos position = from.GetPosition();
   to.x = position.X;
   to.y = position.Y;
   to.z = position.Z;
   CopySamples(from.RawSignalBegin(), from.RawSignalEnd(), to.rawSamples);
   to.channels.resize(static_cast<std::size_t>(from.ChannelsEnd() - from.ChannelsBegin()));
   std::size_t i = 0;
   for (Module::ConstIterator it = from.ChannelsBegin(); it != from.ChannelsEnd(); ++it, ++i)
      CopyChannel(Mutable(**it), to.channels[i]);
}

void CopyCounter(Counter& from, columns::Counter& to)
{
   to.id = from.GetId();
   to.t3Delay = from.GetT3Delay();
   to.offset = static_cast<std::int8_t>(from.GetOffset());
   to.window = from.GetWindow();
   to.activeArea = from.GetActiveArea();
   to.reconstructedMuons = from.GetReconstructedMuons();
   to.correctedMuons = from.GetCorrectedMuons();
   to.modules.resize(from.ModulesSize());
   std::size_t i = 0;
   for (Counter::ConstIterator it = from.ModulesBegin(); it != from.ModulesEnd(); ++it, ++i)
      CopyModule(**it, to.modules[i]);
}

} // namespace

ColumnarWriter::ColumnarWriter(const std::string& output, int compression)
   : fOutput(output), fError(), fWriter(), fEntries(0)
{
   std::unique_ptr<ROOT::RNTupleModel> model = ROOT::RNTupleModel::Create();
   fFile = model->MakeField<std::string>("file", "event file the event was read from");
   fPosition =
      model->MakeField<std::uint32_t>("position", "position of the event in the sequence of the input files, from 1");
   fKeyName = model->MakeField<std::string>("keyName", "key name the event is stored under");
   fId = model->MakeField<std::uint32_t>("id", "event identifier");
   fUtcTime = model->MakeField<std::int64_t>("utcTime", "time stamp, seconds");
   fUtcDate = model->MakeField<std::string>("utcDate", "time stamp as text");
   fTriggerType = model->MakeField<std::int32_t>("triggerType", "trigger type: 0 occupancy, 1 T3, 2 none");
   fOccupancyLevel = model->MakeField<std::int32_t>("occupancyLevel", "occupancy level, 0 to 64");
   fTriggerId = model->MakeField<std::uint32_t>("triggerId", "identifier parsed from the T3 algorithm text");
   fT3Sec = model->MakeField<std::uint32_t>("t3Sec", "T3 second");
   fT3Mic = model->MakeField<std::uint32_t>("t3Mic", "T3 microsecond");
   fT3Algorithm = model->MakeField<std::string>("t3Algorithm", "T3 algorithm text");
   fCounters = model->MakeField<std::vector<columns::Counter>>("counters", "counters taking part in the event");

   ROOT::RNTupleWriteOptions options;
   options.SetCompression(static_cast<std::uint32_t>(compression));
   try {
      fWriter = ROOT::RNTupleWriter::Recreate(std::move(model), kNTupleName, output, options);
   } catch (const std::exception& error) {
      Report("cannot create", error.what());
   }
}

ColumnarWriter::~ColumnarWriter()
{
   Close();
}

void ColumnarWriter::Report(const std::string& what, const char* why)
{
   if (fError.empty())
      fError = fOutput + ": " + what + ": " + why;
}

bool ColumnarWriter::Fill(const Event& event, const std::string& file, unsigned int position,
                          const std::string& keyName)
{
   if (!fWriter)
      return false;
   const Trigger& trigger = event.GetTrigger();
   *fFile = file;
   *fPosition = position;
   *fKeyName = keyName;
   *fId = event.GetId();
   *fUtcTime = event.GetUTCtime();
   *fUtcDate = event.GetUTCdate();
   *fTriggerType = static_cast<std::int32_t>(trigger.Type());
   *fOccupancyLevel = static_cast<std::int32_t>(trigger.OccupancyLevel());
   *fTriggerId = static_cast<std::uint32_t>(trigger.GetId());
   *fT3Sec = trigger.GetT3Sec();
   *fT3Mic = trigger.GetT3Mic();
   *fT3Algorithm = trigger.GetT3Algorithm();
   fCounters->resize(event.CountersSize());
   std::size_t i = 0;
   for (Event::ConstIterator it = event.CountersBegin(); it != event.CountersEnd(); ++it, ++i)
      CopyCounter(Mutable(**it), (*fCounters)[i]);
   try {
      fWriter->Fill();
   } catch (const std::exception& error) {
      // A full disk shows here, when a cluster is written out: what was filled before it is lost too.
      fWriter.reset();
      Report("cannot write", error.what());
      return false;
   }
   ++fEntries;
   return true;
}

int ColumnarWriter::Close()
{
   if (fWriter) {
      try {
         fWriter->CommitDataset();
         fWriter.reset();
      } catch (const std::exception& error) {
         fWriter.reset();
         Report("cannot write", error.what());
      }
   }
   return fError.empty() ? File::eOk : File::eFailure;
}

bool IsSameFile(const std::string& a, const std::string& b)
{
   // The files that the names open (MdFileName.h), not the names: "file:run.root" is run.root.
   const std::string first = LocalPath(a);
   const std::string second = LocalPath(b);
   if (first.empty() || second.empty())
      return first.empty() && second.empty() && a == b; // URLs read from elsewhere: the same URL
   struct stat one {};
   struct stat other {};
   return ::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
          one.st_ino == other.st_ino;
}

std::string ColumnarCopyProblem(const std::string& name)
{
   // The file that the name opens (MdFileName.h); ROOT opens a URL itself, and a local path as it stands
   // unless it holds what ROOT reads as options or an anchor.
   const std::string path = IsUrl(name) && LocalPath(name).empty() ? name : LocalPath(name);
   if (path.empty() || (!IsUrl(path) && path.find_first_of("?#") != std::string::npos))
      return "";
   const Int_t level = gErrorIgnoreLevel;
   gErrorIgnoreLevel = kFatal;
   const std::unique_ptr<TFile> file(TFile::Open(path.c_str(), "READ"));
   gErrorIgnoreLevel = level;
   if (!file || file->IsZombie())
      return "";
   const TKey* key = file->GetKey(ColumnarWriter::kNTupleName);
   const std::string stored = key ? key->GetClassName() : "";
   return stored == "ROOT::RNTuple" || stored == "ROOT::Experimental::RNTuple"
             ? "a columnar copy: read it with RDataFrame or uproot"
             : "";
}

namespace {

/// The inputs that opened, in the order of the sequence, each with the last position it takes in it.
struct Opened {
   std::string fName;
   unsigned int fLast;
   unsigned int fKeys;
};

/// Opens every input into `sequence`, reporting each one that does not open; false when one did not.
bool OpenInputs(const std::vector<std::string>& inputs, File& sequence, std::vector<Opened>& opened,
                std::ostream& errors)
{
   bool all = true;
   for (const std::string& input : inputs) {
      const unsigned int keysBefore = sequence.NumberOfEvents();
      if (sequence.Open(input.c_str(), File::eRead) != File::eOk) {
         errors << input << ": cannot be opened as an event file" << std::endl;
         all = false;
         continue;
      }
      opened.push_back({input, sequence.NumberOfPositions(), sequence.NumberOfEvents() - keysBefore});
   }
   return all;
}

/// Copies the events of the sequence in reading order, each with its position and its input's name;
/// eFailure when a position could not be read or the copy stopped.
int ConvertSequence(File& sequence, const std::vector<Opened>& opened, ColumnarWriter& writer, std::ostream& errors)
{
   int status = File::eOk;
   Event event;
   auto input = opened.begin();
   unsigned int position = 1;
   try {
      for (;; ++position) {
         const int result = sequence.ReadNext(event);
         if (result == File::eEnd)
            break;
         while (input->fLast < position && input + 1 != opened.end())
            ++input;
         if (result != File::eOk) {
            // The position that a file without keys takes holds nothing to convert, and is no failure.
            if (input->fKeys == 0)
               continue;
            errors << input->fName << ": position " << position << " holds no event" << std::endl;
            status = File::eFailure;
            continue;
         }
         // The File numbers the event with its position and hands the key name to the trigger's T3
         // algorithm when it delivers it.
         if (!writer.Fill(event, input->fName, position, event.GetTrigger().GetT3Algorithm())) {
            errors << writer.GetError() << std::endl;
            return File::eFailure;
         }
      }
   } catch (const std::exception& error) {
      // A damaged event can make ROOT allocate or index nonsense while reading it.
      errors << input->fName << ": position " << position << " cannot be read: " << error.what() << std::endl;
      return File::eFailure;
   }
   return status;
}

} // namespace

int ConvertToColumns(const std::vector<std::string>& inputs, const std::string& output, std::ostream& errors,
                     int compression)
{
   for (const std::string& input : inputs)
      if (IsSameFile(input, output)) {
         errors << output << ": is also an input; the copy must go to another file" << std::endl;
         return File::eFailure;
      }
   ColumnarWriter writer(output, compression);
   if (!writer.IsGood()) {
      errors << writer.GetError() << std::endl;
      return File::eFailure;
   }
   File sequence;
   std::vector<Opened> opened;
   int status = OpenInputs(inputs, sequence, opened, errors) ? File::eOk : File::eFailure;
   if (!opened.empty() && ConvertSequence(sequence, opened, writer, errors) != File::eOk)
      status = File::eFailure;
   const bool reported = !writer.IsGood(); // a failed Fill has said why already
   if (writer.Close() != File::eOk) {
      if (!reported)
         errors << writer.GetError() << std::endl;
      return File::eFailure;
   }
   return status;
}

} // namespace md
