/*
 * Runs analyses, looked up by name, over a range of positions in an event file and adds up the
 * results of separate runs. RunAnalysis makes a new analysis from its factory and calls Begin to
 * create the result objects, then AnalyseRange feeds it one event at a time. The objects sit in an
 * owning list, which Release hands out and Merge combines with another. The table of factories is
 * shared by the whole process and locked for each access.
 */
#include "EventAnalysis.h"

#include "MdFile.h"

#include <TClass.h>
#include <TDirectory.h>
#include <TH1.h>
#include <TH2.h>
#include <TList.h>
#include <TProfile.h>

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace md {

// ---- Results ----

AnalysisResults::AnalysisResults() : fObjects(new TList)
{
   fObjects->SetOwner(kTRUE);
}

// Defined here, where TList is a complete type; the header only declares it, and unique_ptr needs
// the full class to delete it.
AnalysisResults::~AnalysisResults() = default;

TObject& AnalysisResults::Keep(TObject* object)
{
   // A histogram made while a file is the current directory would belong to that file, and go with it.
   if (TH1* histogram = dynamic_cast<TH1*>(object))
      histogram->SetDirectory(nullptr);
   fObjects->Add(object);
   return *object;
}

TH1D& AnalysisResults::MakeHisto1D(const std::string& name, const std::string& title, int bins, double low, double high)
{
   // A histogram attaches itself to the current directory while it is constructed, before Keep can
   // detach it. The context clears that directory and puts the previous one back on return.
   const TDirectory::TContext noDirectory(nullptr);
   return static_cast<TH1D&>(Keep(new TH1D(name.c_str(), title.c_str(), bins, low, high)));
}

TH2D& AnalysisResults::MakeHisto2D(const std::string& name, const std::string& title, int xBins, double xLow,
                                   double xHigh, int yBins, double yLow, double yHigh)
{
   const TDirectory::TContext noDirectory(nullptr);
   return static_cast<TH2D&>(Keep(new TH2D(name.c_str(), title.c_str(), xBins, xLow, xHigh, yBins, yLow, yHigh)));
}

TProfile& AnalysisResults::MakeProfile1D(const std::string& name, const std::string& title, int bins, double low,
                                         double high)
{
   const TDirectory::TContext noDirectory(nullptr);
   return static_cast<TProfile&>(Keep(new TProfile(name.c_str(), title.c_str(), bins, low, high)));
}

TParameter<Double_t>& AnalysisResults::MakeSum(const std::string& name, Double_t start)
{
   // TParameter merges by addition unless told otherwise.
   return static_cast<TParameter<Double_t>&>(Keep(new TParameter<Double_t>(name.c_str(), start)));
}

TObject& AnalysisResults::Add(std::unique_ptr<TObject> object)
{
   if (!object)
      throw std::invalid_argument("md::AnalysisResults::Add: no object");
   return Keep(object.release());
}

TObject* AnalysisResults::Get(const std::string& name) const
{
   // Finds the first object of that name; Keep does not check for duplicates, so a later one can
   // be reached only through the list.
   return fObjects->FindObject(name.c_str());
}

std::unique_ptr<TList> AnalysisResults::Release()
{
   std::unique_ptr<TList> objects(new TList);
   objects->SetOwner(kTRUE);
   // The results get the new empty list, so fObjects is never null and more objects can still be
   // made.
   std::swap(objects, fObjects);
   return objects;
}

bool AnalysisResults::Merge(TList& into, TList& part, std::ostream& errors)
{
   bool merged = true;
   // Each pass takes the first object out, so the loop ends with part empty, even after failures.
   // If part holds a name twice and into lacks it, the first moves over and the second is merged
   // into it.
   while (TObject* object = part.First()) {
      part.Remove(object); // from here on it is ours to keep or delete
      TObject* target = into.FindObject(object->GetName());
      if (!target) {
         into.Add(object);
         continue;
      }
      ROOT::MergeFunc_t merge = target->IsA()->GetMerge();
      // The classes must match exactly: a TH1F named "muons" meeting a TH1D gives "muons: a TH1F
      // cannot be merged into a TH1D".
      if (target->IsA() != object->IsA() || !merge) {
         errors << object->GetName() << ": " << (merge ? "a " : "no merging of ") << object->ClassName()
                << (merge ? " cannot be merged into a " : "") << (merge ? target->ClassName() : "") << std::endl;
         merged = false;
      } else {
         // This list does not own its entry, so the object outlives it and is deleted once, below.
         TList one;
         one.Add(object);
         merge(target, &one, nullptr);
      }
      delete object;
   }
   return merged;
}

// ---- Analyses and their names ----

EventAnalysis::~EventAnalysis() = default;

namespace {

struct Registry {
   std::mutex fMutex;
   std::map<std::string, AnalysisFactory> fFactories;
};

Registry& TheRegistry()
{
   static Registry registry; // made on first use: registrations run as libraries are loaded
   return registry;
}

} // namespace

bool RegisterAnalysis(const std::string& name, AnalysisFactory factory)
{
   Registry& registry = TheRegistry();
   const std::lock_guard<std::mutex> lock(registry.fMutex);
   return registry.fFactories.emplace(name, std::move(factory)).second;
}

std::unique_ptr<EventAnalysis> MakeAnalysis(const std::string& name)
{
   AnalysisFactory factory;
   {
      Registry& registry = TheRegistry();
      const std::lock_guard<std::mutex> lock(registry.fMutex);
      const auto found = registry.fFactories.find(name);
      if (found == registry.fFactories.end())
         return nullptr;
      // Copied so that the factory runs after the lock is released; a factory that used the
      // registry itself would otherwise block on the mutex.
      factory = found->second;
   }
   return factory();
}

std::vector<std::string> RegisteredAnalyses()
{
   Registry& registry = TheRegistry();
   const std::lock_guard<std::mutex> lock(registry.fMutex);
   std::vector<std::string> names;
   names.reserve(registry.fFactories.size());
   // The map is ordered by key, which makes the names come out sorted.
   for (const auto& entry : registry.fFactories)
      names.push_back(entry.first);
   return names;
}

// ---- Runs ----

AnalysisSummary AnalyseRange(EventAnalysis& analysis, const std::string& file, unsigned int first, unsigned int last,
                             std::ostream& errors)
{
   AnalysisSummary summary;
   File input;
   if (input.Open(file.c_str(), File::eRead) != File::eOk) {
      errors << file << ": cannot be opened as an event file" << std::endl;
      summary.fStatus = File::eFailure;
      return summary;
   }
   const unsigned int positions = input.NumberOfPositions();
   // With 10 positions, first 0 and last 0 become 1 to 10, while first 12 leaves an empty range,
   // which returns zero counts and status 0.
   first = std::max(first, 1U);
   if (last == 0 || last > positions)
      last = positions;
   // Read in order from the range's first position, which reads ahead: over XRootD the next records come
   // in batches, not one request per event.
   if (first > last || (first > 1 && input.Seek(first) != File::eOk))
      return summary;
   Event event;
   // Declared outside the try block so that the handler can name the position that failed.
   unsigned int position = first;
   try {
      for (; position <= last && position >= first; ++position) { // the second test stops a wrap past the top
         const int result = input.ReadNext(event);
         if (result == File::eEnd)
            break;
         // Counted before the result is checked, so a position without an event is included but
         // the end of the file is not.
         ++summary.fPositions;
         if (result != File::eOk) {
            errors << file << ": position " << position << " holds no event" << std::endl;
            summary.fStatus = File::eFailure;
            continue;
         }
         // The File hands the key name over as the trigger's T3 algorithm when it delivers an event.
         const std::string keyName = event.GetTrigger().GetT3Algorithm();
         // EventPlace holds references, so an analysis that wants the file or key name after the
         // call must copy it.
         analysis.Analyse(event, EventPlace{file, position, keyName});
         // Reached only when Analyse returns: if it throws on the third event of an intact range,
         // fPositions is 3 and fEvents is 2.
         ++summary.fEvents;
      }
   } catch (const std::exception& error) {
      errors << file << ": position " << position << ": " << error.what() << std::endl;
      summary.fStatus = File::eFailure;
   }
   return summary;
}

AnalysisSummary RunAnalysis(const std::string& name, const std::string& file, unsigned int first, unsigned int last,
                            AnalysisResults& results, std::ostream& errors)
{
   const std::unique_ptr<EventAnalysis> analysis = MakeAnalysis(name);
   if (!analysis) {
      errors << "no analysis is registered as \"" << name << "\" (MD_REGISTER_ANALYSIS)" << std::endl;
      AnalysisSummary summary;
      summary.fStatus = File::eFailure;
      return summary;
   }
   // Caught apart from the run, since no file is open yet and the message names the analysis
   // instead. Objects made before the exception stay in results.
   try {
      analysis->Begin(results);
   } catch (const std::exception& error) {
      errors << name << ": cannot make its results: " << error.what() << std::endl;
      AnalysisSummary summary;
      summary.fStatus = File::eFailure;
      return summary;
   }
   return AnalyseRange(*analysis, file, first, last, errors);
}

} // namespace md
