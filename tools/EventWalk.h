#ifndef MD_TOOLS_EVENT_WALK_H
#define MD_TOOLS_EVENT_WALK_H

#include "MdFile.h"
#include "MdKey.h"
#include "Selection.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace md {
namespace tools {

class Output;
class Progress;

/// One chosen position of a walk.
struct Place {
   const std::string* fFile = nullptr; ///< the file's name as given; owned by the walk
   unsigned int fPosition = 0;         ///< in the sequence of all files, from 1
   std::string fKeyName;
   ParsedKeyName fKey; ///< what the key name says
};

/// The events of a list of files in reading order, with the positions that one md::File over the files
/// that open would give them (which is also the identifier reading gives an event), taking only the
/// positions, keys and events that a Selection chooses.
///
/// A file that cannot be read is reported through the Output and left out; the others are still walked.
/// A walk is made once: each file closes as the walk leaves it, which bounds the memory of long lists.
class EventWalk {
public:
   /// The selection must outlive the walk.
   EventWalk(std::vector<std::string> files, const Selection& selection, Output& output);
   ~EventWalk();
   EventWalk(const EventWalk&) = delete;
   EventWalk& operator=(const EventWalk&) = delete;

   /// Helper threads for each file's reading, which decode the events ahead of the walk (md::File::SetThreads);
   /// before Open. Only VisitEvents uses them, and it reads the chosen positions in order.
   void SetThreads(unsigned int threads) { fThreads = threads; }
   /// Asked of each file as it opens, with the File of that file alone: why it holds no events to walk
   /// ("a columnar copy: ..."), or "". A file with a reason is reported with it and left out, as one that
   /// does not open. Set it before the walk opens the files.
   typedef std::function<std::string(const std::string& name, File& file)> FileCheck;
   void SetFileCheck(FileCheck check) { fFileCheck = std::move(check); }

   /// Opens every file, reporting each one that cannot be read; true when all of them opened.
   bool Open();
   /// The names of the files that opened, in order.
   std::vector<std::string> OpenFiles() const;
   /// The positions a walk goes through at most (for a progress bar): all of them, or fewer when the
   /// selection ends earlier.
   unsigned long long Positions() const;

   /// Return false to stop the walk.
   typedef std::function<bool(const Place& place)> KeyVisit;
   typedef std::function<bool(const Place& place, Event& event)> EventVisit;

   /// Visits every chosen position without reading its event, unless the selection needs the event.
   /// Returns eSuccess, or eFailure when a file did not open or a chosen position held no event (each
   /// reported on the way).
   int VisitKeys(const KeyVisit& visit, Progress* progress = nullptr);
   /// Reads and visits every chosen event; the event carries its position as its identifier. The same
   /// results as VisitKeys. (md::ForEachEvent, the library's walk on threads, numbers each file alone.)
   int VisitEvents(const EventVisit& visit, Progress* progress = nullptr);

private:
   struct Input {
      std::string fName;
      std::unique_ptr<File> fFile; ///< null when the file did not open
      unsigned int fFirst = 0;     ///< the position before its first
      unsigned int fKeys = 0;
      bool fOpened = false; ///< stays true once the walk has closed the file
   };

   unsigned long long AllPositions() const;

   int Walk(bool readEvents, const KeyVisit& visitKey, const EventVisit& visitEvent, Progress* progress);
   /// False when the walk must stop.
   bool WalkFile(Input& input, bool readEvents, const KeyVisit& visitKey, const EventVisit& visitEvent,
                 Progress* progress);
   void ReportEmpty(const Place& place);
   void ReportNoEvent(const Place& place);

   std::vector<Input> fInputs;
   FileCheck fFileCheck;
   const Selection& fSelection;
   Output& fOutput;
   bool fOpened;
   bool fAllOpened;
   bool fFailed; ///< a chosen position held no event
   unsigned int fThreads = 0;
};

} // namespace tools
} // namespace md

#endif
