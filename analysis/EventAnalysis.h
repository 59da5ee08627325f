#ifndef MD_ANALYSIS_EVENT_ANALYSIS_H
#define MD_ANALYSIS_EVENT_ANALYSIS_H

#include <TParameter.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

class TH1D;
class TH2D;
class TList;
class TObject;
class TProfile;

namespace md {

class Event;

/// The results of an analysis: named ROOT objects that it makes once, before its first event, and fills
/// while it sees the events. The results of many runs (the tasks of a cluster, each over a file or a range
/// of positions) add up into one, object by object of the same name, through each class's own Merge, as
/// hadd merges them: histograms and profiles add their bins, a sum adds its value.
///
/// The objects belong to the results: a reference handed out stays valid as long as they do. They are
/// in no ROOT directory, so that opening or closing files never takes them away.
class AnalysisResults {
public:
   AnalysisResults();
   ~AnalysisResults();
   AnalysisResults(const AnalysisResults&) = delete;
   AnalysisResults& operator=(const AnalysisResults&) = delete;

   /// A histogram of `bins` bins from `low` to `high`; `title` in ROOT's form, "title;x axis;y axis".
   TH1D& MakeHisto1D(const std::string& name, const std::string& title, int bins, double low, double high);
   TH2D& MakeHisto2D(const std::string& name, const std::string& title, int xBins, double xLow, double xHigh, int yBins,
                     double yLow, double yHigh);
   /// The mean of y (and its spread) in each bin of x.
   TProfile& MakeProfile1D(const std::string& name, const std::string& title, int bins, double low, double high);
   /// A number that the runs add up (ROOT's TParameter, merged by addition): add to it with
   /// `sum.SetVal(sum.GetVal() + x)`.
   TParameter<Double_t>& MakeSum(const std::string& name, Double_t start = 0);
   /// Any other object that ROOT merges (its class has a Merge(TCollection*) in its dictionary: a TGraph,
   /// a THnSparse, ...); the results take it over. A histogram is taken out of its directory. Throws
   /// std::invalid_argument for a null object.
   TObject& Add(std::unique_ptr<TObject> object);

   /// The object named `name`, or null.
   TObject* Get(const std::string& name) const;
   /// Every object, in the order they were made.
   const TList& GetList() const { return *fObjects; }
   /// Hands the objects over to the caller, in a list that owns them; the results are empty after it.
   std::unique_ptr<TList> Release();

   /// Adds the objects of `part` (the results of another run of the same analysis) into `into`, name by
   /// name, each through its class's Merge; an object that `into` lacks moves over. `part` is left empty.
   /// False, after a line on `errors`, when an object of either cannot be merged (another class under
   /// the same name, or a class without Merge): that object of `into` stays as it was.
   static bool Merge(TList& into, TList& part, std::ostream& errors = std::cerr);

private:
   TObject& Keep(TObject* object);

   std::unique_ptr<TList> fObjects; ///< Owns its objects.
};

/// Where an event that an analysis gets was read: the file's name as it was given, the position in that
/// file (from 1, as `mdevent ls` counts) and the key name it is stored under.
struct EventPlace {
   const std::string& fFile;
   unsigned int fPosition;
   const std::string& fKeyName;
};

/// An analysis of the events themselves, in compiled C++, as a cluster runs it: each task makes a new
/// one, lets it make its results, then hands it the events of its file or range of positions, one by
/// one, in reading order. A task's analysis sees only that task's events; what they have in common
/// belongs in the results, which the tasks' results add up to.
///
///     class MuonCount : public md::EventAnalysis {
///     public:
///        void Begin(md::AnalysisResults& results) override
///        {
///           fMuons = &results.MakeHisto1D("muons", "Muons per counter;muons;counters", 65, -0.5, 64.5);
///        }
///        void Analyse(md::Event& event, const md::EventPlace&) override
///        {
///           for (auto it = event.CountersBegin(); it != event.CountersEnd(); ++it)
///              fMuons->Fill((*it)->GetReconstructedMuons());
///        }
///     private:
///        TH1D* fMuons = nullptr;
///     };
///     MD_REGISTER_ANALYSIS(MuonCount)
class EventAnalysis {
public:
   virtual ~EventAnalysis();
   /// Makes the results, once, before the first event; keep what Make... returns to fill it.
   virtual void Begin(AnalysisResults& results) = 0;
   /// Called for every event. The event belongs to the run and is valid during the call only.
   virtual void Analyse(Event& event, const EventPlace& place) = 0;
};

/// Makes a new analysis.
using AnalysisFactory = std::function<std::unique_ptr<EventAnalysis>()>;

/// Makes the analysis known under `name`, which a cluster's tasks then ask for. False when the name is
/// taken already: the first registration stays. MD_REGISTER_ANALYSIS calls it as its library is loaded
/// (or its code declared to ROOT's interpreter).
bool RegisterAnalysis(const std::string& name, AnalysisFactory factory);
/// A new analysis of the one registered under `name`, or null when none is.
std::unique_ptr<EventAnalysis> MakeAnalysis(const std::string& name);
/// The names registered so far, sorted.
std::vector<std::string> RegisteredAnalyses();

/// What a run of an analysis over a range of positions saw.
struct AnalysisSummary {
   unsigned long long fEvents = 0; ///< Events handed to the analysis.
   unsigned int fPositions = 0;    ///< Positions walked: the events, and those that held none.
   int fStatus = 0;                ///< 0, or 1 when something was not read or the analysis failed.
};

/// Hands the events at positions `first` to `last` of `file` (from 1; a `last` of 0 or past the end goes
/// to the last) to `analysis`, in order, read as a walk from `first` (md::File::Seek, then ReadNext). Whatever cannot be read is named on `errors` in one line ("FILE:
/// cannot be opened as an event file", "FILE: position P holds no event") and the rest is analysed; an
/// exception from the analysis or from reading a damaged event stops the range, named in the same way.
/// `analysis` must have begun already.
AnalysisSummary AnalyseRange(EventAnalysis& analysis, const std::string& file, unsigned int first, unsigned int last,
                             std::ostream& errors = std::cerr);

/// The work of one task: a new analysis of the one registered under `name` makes its results into
/// `results` and is run over the range as AnalyseRange does. An unknown name is a failure, after a line
/// on `errors`, with nothing read.
AnalysisSummary RunAnalysis(const std::string& name, const std::string& file, unsigned int first, unsigned int last,
                            AnalysisResults& results, std::ostream& errors = std::cerr);

} // namespace md

#define MD_ANALYSIS_CONCAT_(a, b) a##b
#define MD_ANALYSIS_CONCAT(a, b) MD_ANALYSIS_CONCAT_(a, b)

/// Registers the EventAnalysis class `Class` (default-constructible) under its own name, spelt as written:
/// MD_REGISTER_ANALYSIS(ChannelActivity) under "ChannelActivity", MD_REGISTER_ANALYSIS(ana::Muons) under
/// "ana::Muons". Put it once, at namespace scope, in the source that defines the class.
#define MD_REGISTER_ANALYSIS(Class)                                                                                    \
   namespace {                                                                                                         \
   const bool MD_ANALYSIS_CONCAT(kMdAnalysisRegistered, __LINE__) = ::md::RegisterAnalysis(                            \
      #Class, []() -> std::unique_ptr<::md::EventAnalysis> { return std::unique_ptr<Class>(new Class); });             \
   }

#endif
