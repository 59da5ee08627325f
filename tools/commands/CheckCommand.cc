// mdevent check: whether this library reads each file as it was written, and whether the file keeps to
// the format this library writes. For each file, the class descriptions it carries against the
// library's own (versions, checksums, member titles), the compression of its blocks, and every key
// read as an event through md::File.

#include "Command.h"
#include "CommandLine.h"
#include "InputCheck.h"
#include "Output.h"
#include "Progress.h"
#include "RootWarningsHeldBack.h"

#include "MdFile.h"
#include "detail/Inspection.h"

#include <Compression.h>
#include <TClass.h>
#include <TFile.h>
#include <TKey.h>
#include <TList.h>
#include <TObjArray.h>
#include <TStreamerElement.h>
#include <TStreamerInfo.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace md {
namespace tools {

namespace {

/// What the check of one file found: one line per aspect, each either in order or off.
class Findings {
public:
   void Good(const std::string& text) { fLines.push_back("  ok    " + text); }
   void Note(const std::string& text) { fLines.push_back("  note  " + text); }
   void Off(const std::string& text)
   {
      fLines.push_back("  off   " + text);
      fOff = true;
   }
   bool IsOff() const { return fOff; }
   const std::vector<std::string>& Lines() const { return fLines; }

private:
   std::vector<std::string> fLines;
   bool fOff = false;
};

std::string Quoted(const std::string& text)
{
   return "\"" + text + "\"";
}

// ---- Class descriptions ----

/// A class description reduced to what the check compares.
struct Description {
   int fVersion = 0;
   unsigned int fChecksum = 0;
   bool fVersioned = true; ///< false for a class without ClassDef, which files record at version 1
   struct Member {
      std::string fName;
      std::string fType;
      std::string fTitle;
   };
   std::vector<Member> fMembers;
};

Description Describe(TVirtualStreamerInfo& info, bool versioned)
{
   Description description;
   description.fVersion = info.GetClassVersion();
   description.fChecksum = info.GetCheckSum();
   description.fVersioned = versioned;
   if (TObjArray* elements = info.GetElements())
      for (TObject* object : *elements) {
         auto* element = static_cast<TStreamerElement*>(object);
         description.fMembers.push_back({element->GetName(), element->GetTypeName(), element->GetTitle()});
      }
   return description;
}

/// The library's own descriptions of the classes it stores, taken before any file is opened: ROOT lets
/// a file's description of a class change the titles of the class's description in memory.
std::map<std::string, Description> LibraryDescriptions()
{
   detail::MakeTitlesExact(); // what the model's constructors do before anything can be written
   std::map<std::string, Description> descriptions;
   for (const char* name : detail::kStoredClasses) {
      TClass* cl = TClass::GetClass(name);
      if (TVirtualStreamerInfo* info = cl ? cl->GetStreamerInfo() : nullptr)
         descriptions[name] = Describe(*info, !cl->IsForeign());
   }
   return descriptions;
}

/// The classes of the event model and the pairs of their members: every stored name mentions md::.
bool IsModelClass(const std::string& name)
{
   return name.find("md::") != std::string::npos;
}

/// The first difference between the members of two descriptions of one layout, or "".
std::string MemberDifference(const Description& stored, const Description& library)
{
   if (stored.fMembers.size() != library.fMembers.size())
      return "another number of members than this library's";
   for (std::size_t i = 0; i < stored.fMembers.size(); ++i) {
      const Description::Member& theirs = stored.fMembers[i];
      const Description::Member& mine = library.fMembers[i];
      if (theirs.fName != mine.fName || theirs.fType != mine.fType)
         return "member " + theirs.fName + " (" + theirs.fType + ") where this library has " + mine.fName + " (" +
                mine.fType + ")";
      if (theirs.fTitle != mine.fTitle)
         return "member " + theirs.fName + " titled " + Quoted(theirs.fTitle) + ", this library's " +
                Quoted(mine.fTitle);
   }
   return "";
}

enum ClassAgreement {
   eSameClass,    ///< described as this library describes it
   eEvolvedClass, ///< an older version, read through schema evolution
   eOtherClass    ///< a description this library does not read faithfully
};

/// Compares one stored description with the library's, adding a line when they differ.
ClassAgreement CheckClass(const std::string& name, const Description& stored,
                          const std::map<std::string, Description>& library, Findings& findings)
{
   const std::string what = "class " + name + ": ";
   const auto found = library.find(name);
   if (found == library.end()) {
      findings.Off(what + "not a class of this library");
      return eOtherClass;
   }
   const Description& mine = found->second;
   // A class without ClassDef has no version of its own: its checksum alone tells.
   if (mine.fVersioned && stored.fVersion != mine.fVersion) {
      const std::string versions =
         "version " + std::to_string(stored.fVersion) + ", this library's " + std::to_string(mine.fVersion);
      if (stored.fVersion < mine.fVersion) {
         findings.Note(what + versions + ": read through ROOT's schema evolution, by member name");
         return eEvolvedClass;
      }
      findings.Off(what + versions + ": a later layout, whose new members this library does not read");
      return eOtherClass;
   }
   if (stored.fChecksum != mine.fChecksum) {
      findings.Off(what + "another layout under version " + std::to_string(stored.fVersion) + " (checksum " +
                   std::to_string(stored.fChecksum) + ", this library's " + std::to_string(mine.fChecksum) + ")");
      return eOtherClass;
   }
   const std::string difference = MemberDifference(stored, mine);
   if (!difference.empty()) {
      findings.Off(what + difference);
      return eOtherClass;
   }
   return eSameClass;
}

void CheckClasses(TFile& file, const std::map<std::string, Description>& library, Findings& findings)
{
   std::unique_ptr<TList> infos(file.GetStreamerInfoList());
   if (!infos) {
      findings.Off("classes: the file holds no class descriptions");
      return;
   }
   infos->SetOwner(kTRUE);
   int described = 0;
   int same = 0;
   int older = 0;
   bool readable = true;
   for (TObject* object : *infos) {
      auto* info = dynamic_cast<TStreamerInfo*>(object);
      if (!info || !IsModelClass(info->GetName()))
         continue;
      ++described;
      switch (CheckClass(info->GetName(), Describe(*info, true), library, findings)) {
      case eSameClass: ++same; break;
      case eEvolvedClass: ++older; break;
      case eOtherClass: readable = false; break;
      }
   }
   if (same == described)
      findings.Good("classes: " + std::to_string(described) + " described as this library describes them");
   else if (readable)
      findings.Good("classes: " + std::to_string(same) + " of " + std::to_string(described) +
                    " described as this library describes them, " + std::to_string(older) + " of an older version");
}

// ---- Compression ----

std::string AlgorithmName(ROOT::RCompressionSetting::EAlgorithm::EValues algorithm)
{
   switch (algorithm) {
   case ROOT::RCompressionSetting::EAlgorithm::kUseGlobal: return "the process's default algorithm";
   case ROOT::RCompressionSetting::EAlgorithm::kZLIB: return "zlib";
   case ROOT::RCompressionSetting::EAlgorithm::kLZMA: return "lzma";
   case ROOT::RCompressionSetting::EAlgorithm::kOldCompressionAlgo: return "ROOT's old algorithm";
   case ROOT::RCompressionSetting::EAlgorithm::kLZ4: return "lz4";
   case ROOT::RCompressionSetting::EAlgorithm::kZSTD: return "zstd";
   default: return "an unknown algorithm";
   }
}

/// The blocks of the stored objects, counted by algorithm.
struct Blocks {
   std::map<std::string, int> fByAlgorithm;
   int fUncompressed = 0; ///< objects stored as they are
   int fUnreadable = 0;   ///< records whose bytes could not be read, or whose blocks make no sense

   void Add(const detail::RecordBlocks& record)
   {
      for (const int algorithm : record.fAlgorithms)
         ++fByAlgorithm[AlgorithmName(ROOT::RCompressionSetting::EAlgorithm::EValues(algorithm))];
      if (!record.fReadable)
         ++fUnreadable;
      else if (record.fUncompressed)
         ++fUncompressed;
   }
};

void CheckCompression(TFile& file, bool sound, Findings& findings)
{
   const auto setting = ROOT::RCompressionSetting::EAlgorithm::EValues(file.GetCompressionAlgorithm());
   std::string text = "compression: setting " + std::to_string(file.GetCompressionSettings()) + " (" +
                      AlgorithmName(setting) + ", level " + std::to_string(file.GetCompressionLevel()) + ")";
   Blocks blocks;
   if (sound && file.GetSeekInfo() > 0)
      blocks.Add(detail::DescribeClassDescriptionBlocks(file));
   if (TList* keys = file.GetListOfKeys())
      for (TObject* object : *keys)
         if (auto* key = dynamic_cast<TKey*>(object))
            blocks.Add(detail::DescribeBlocks(file, *key));

   bool off = setting != ROOT::RCompressionSetting::EAlgorithm::kUseGlobal &&
              setting != ROOT::RCompressionSetting::EAlgorithm::kZLIB;
   std::string counts;
   for (const auto& entry : blocks.fByAlgorithm) {
      counts += (counts.empty() ? "" : ", ") + std::to_string(entry.second) + " " + entry.first;
      off = off || entry.first != "zlib";
   }
   text += "; blocks: " + (counts.empty() ? std::string("none") : counts);
   if (blocks.fUncompressed)
      text += "; stored uncompressed: " + std::to_string(blocks.fUncompressed);
   if (blocks.fUnreadable) {
      text += "; unreadable: " + std::to_string(blocks.fUnreadable);
      off = true;
   }
   if (off) {
      findings.Off(text + "; this library writes zlib, which every ROOT reads");
      return;
   }
   findings.Good(text);
}

// ---- Events ----

void CheckEvents(const std::string& name, TFile& file, Findings& findings, Progress& progress)
{
   std::vector<TKey*> keys;
   if (TList* list = file.GetListOfKeys())
      for (TObject* object : *list)
         keys.push_back(dynamic_cast<TKey*>(object));
   File events(name.c_str(), File::eRead);
   unsigned int read = 0;
   bool allRead = true;
   for (unsigned int position = 1;; ++position) {
      Event event;
      const int result = events.ReadNext(event);
      if (result == File::eEnd)
         break;
      progress.Advance();
      if (result == File::eOk) {
         ++read;
         continue;
      }
      allRead = false;
      const TKey* key = position <= keys.size() ? keys[position - 1] : nullptr;
      findings.Off("key " + std::to_string(position) + " " +
                   (key ? Quoted(key->GetName()) + " (" + key->GetClassName() + ")" : std::string("(none)")) +
                   ": not read as an event");
   }
   const std::string text = "events: " + std::to_string(read) + " of " + std::to_string(keys.size()) + " keys read";
   if (allRead && read == keys.size())
      findings.Good(text);
   else
      findings.Off(text);
}

// ---- The file ----

/// The file opened for reading as the file layer opens it. Null, after the reason, when it cannot be
/// read at all; `sound` tells whether it was opened as it stands.
std::unique_ptr<TFile> OpenAsTheLibraryDoes(const std::string& name, Findings& findings, bool& sound)
{
   detail::ReadOpening opening = detail::OpenForReading(name.c_str());
   switch (opening.fHow) {
   case detail::ReadOpening::eUnreadable: findings.Off("file: cannot be read"); break;
   case detail::ReadOpening::eUnusable: findings.Off("file: its header or its top directory is beyond use"); break;
   case detail::ReadOpening::eUnrecoverable:
      findings.Off("file: incomplete, and nothing in it can be recovered");
      break;
   case detail::ReadOpening::eRecovered:
      findings.Off("file: incomplete (not closed by its writer, or its key list or class descriptions damaged); " +
                   std::to_string(opening.fRecoveredKeys) + " keys recovered");
      break;
   case detail::ReadOpening::eAsItStands: sound = true; break;
   }
   return std::move(opening.fFile);
}

Findings CheckFile(const std::string& name, const std::map<std::string, Description>& library, Progress& progress)
{
   Findings findings;
   const std::string problem = FindProblem(name);
   if (!problem.empty()) {
      findings.Off("file: " + problem);
      return findings;
   }
   bool sound = false;
   const std::unique_ptr<TFile> file = OpenAsTheLibraryDoes(name, findings, sound);
   if (!file)
      return findings;
   CheckClasses(*file, library, findings);
   CheckCompression(*file, sound, findings);
   CheckEvents(name, *file, findings, progress);
   return findings;
}

class CheckCommand : public Command {
public:
   const char* Name() const override { return "check"; }
   const char* Summary() const override
   {
      return "Whether this library reads each file faithfully: classes, compression, events";
   }

   void Define(CLI::App& command) override
   {
      command.add_option("FILE", fFiles, "Event files, checked one by one")->required()->type_name("");
      command.add_flag("-q,--quiet", fQuiet, "No progress bar");
      command.footer(
         "For each file: its class descriptions against this library's (version, checksum, member titles;\n"
         "an older version is read through ROOT's schema evolution, a later one is off), the compression of\n"
         "its blocks (zlib is what this library writes and every ROOT reads), and every key read as an\n"
         "event. Each line says ok, note or off; a file with an off line is not faithful.\n"
         "Exit status: 0 when every file is faithful, 1 otherwise, 2 bad usage.\n\n" +
         Examples({"mdevent check run.root", "mdevent check -q run1.root run2.root"}));
   }

   int Run(Output& output) override
   {
      const std::map<std::string, Description> library = LibraryDescriptions();
      // A cut file has ROOT write a line for every key it recovers, thousands of them: the findings say
      // what was recovered, in one line.
      const RootWarningsHeldBack quieter;
      bool allFaithful = true;
      for (const std::string& name : fFiles) {
         Findings findings;
         {
            Progress progress(0, "events", !fQuiet);
            output.SetProgress(&progress);
            findings = CheckFile(name, library, progress);
            output.SetProgress(nullptr);
         }
         output.Line(name + ": " + (findings.IsOff() ? "not faithful" : "faithful"));
         for (const std::string& line : findings.Lines())
            output.Line(line);
         allFaithful = allFaithful && !findings.IsOff();
      }
      return allFaithful ? eSuccess : eFailure;
   }

private:
   std::vector<std::string> fFiles;
   bool fQuiet = false;
};

} // namespace

std::unique_ptr<Command> MakeCheckCommand()
{
   return std::unique_ptr<Command>(new CheckCommand);
}

} // namespace tools
} // namespace md
