/*
 * Walks the events of several files as one numbered sequence. Opening gives each usable file its
 * offset in that sequence; the walk then filters positions by number, by key name and, where
 * needed, by the event itself, before the visitor sees them. Key visits and event visits share
 * this one path. The key counts outlive the closed files, so the total and the missing positions
 * can still be worked out at the end.
 */
#include "EventWalk.h"

#include "CommandLine.h"
#include "InputCheck.h"
#include "Output.h"
#include "Progress.h"

#include <algorithm>
#include <limits>

namespace md {
namespace tools {

namespace {

// Sums of positions are kept in a wider type and clamped to this before they go into an unsigned
// int, so that they saturate instead of wrapping.
const unsigned long long kNoPosition = std::numeric_limits<unsigned int>::max();

} // namespace

EventWalk::EventWalk(std::vector<std::string> files, const Selection& selection, Output& output)
   : fSelection(selection), fOutput(output), fOpened(false), fAllOpened(true), fFailed(false)
{
   for (std::string& name : files) {
      fInputs.emplace_back();
      fInputs.back().fName = std::move(name);
   }
}

EventWalk::~EventWalk() = default;

bool EventWalk::Open()
{
   // A repeated call returns the first result, so a caller may open early to get the names or the
   // total, and the walk's own call neither opens nor reports again.
   if (fOpened)
      return fAllOpened;
   fOpened = true;
   for (Input& input : fInputs) {
      std::unique_ptr<File> file(new File);
      if (!OpenInput(*file, input.fName, fOutput)) {
         fAllOpened = false;
         continue;
      }
      const std::string problem = fFileCheck ? fFileCheck(input.fName, *file) : std::string();
      if (!problem.empty()) {
         fOutput.Error(input.fName + ": " + problem);
         fAllOpened = false;
         continue;
      }
      input.fKeys = file->NumberOfEvents();
      // Must come before fOpened is set: AllPositions sums the opened inputs, and the offset would
      // otherwise include this file's own keys.
      input.fFirst = static_cast<unsigned int>(std::min<unsigned long long>(AllPositions(), kNoPosition));
      input.fFile = std::move(file);
      input.fOpened = true;
   }
   return fAllOpened;
}

std::vector<std::string> EventWalk::OpenFiles() const
{
   std::vector<std::string> names;
   for (const Input& input : fInputs)
      if (input.fOpened)
         names.push_back(input.fName);
   return names;
}

unsigned long long EventWalk::Positions() const
{
   return std::min<unsigned long long>(AllPositions(), fSelection.LastPosition());
}

unsigned long long EventWalk::AllPositions() const
{
   unsigned long long positions = 0;
   // Marks the earliest file that opened, which need not be the first in the list.
   bool first = true;
   for (const Input& input : fInputs)
      if (input.fOpened) {
         positions += File::PositionsOfFile(input.fKeys, first);
         first = false;
      }
   return positions;
}

int EventWalk::VisitKeys(const KeyVisit& visit, Progress* progress)
{
   return Walk(fSelection.NeedsEvent(), visit, nullptr, progress);
}

int EventWalk::VisitEvents(const EventVisit& visit, Progress* progress)
{
   return Walk(true, nullptr, visit, progress);
}

int EventWalk::Walk(bool readEvents, const KeyVisit& visitKey, const EventVisit& visitEvent, Progress* progress)
{
   Open();
   for (Input& input : fInputs) {
      if (!input.fFile)
         continue;
      if (readEvents) // the threads of the file being walked, one file at a time
         input.fFile->SetThreads(fThreads);
      const bool goOn = WalkFile(input, readEvents, visitKey, visitEvent, progress);
      input.fFile.reset();
      if (!goOn)
         break;
   }
   const unsigned long long positions = AllPositions();
   const bool anyOpened = !OpenFiles().empty();
   // When no file opened, the opening errors already say why, so missing positions are not
   // reported on top of them.
   for (unsigned int missing : anyOpened ? fSelection.MissingPositions(positions) : std::vector<unsigned int>()) {
      fOutput.Error("no position " + std::to_string(missing) + ": the files hold " + std::to_string(positions));
      fFailed = true;
   }
   return fAllOpened && !fFailed ? eSuccess : eFailure;
}

bool EventWalk::WalkFile(Input& input, bool readEvents, const KeyVisit& visitKey, const EventVisit& visitEvent,
                         Progress* progress)
{
   Place place;
   place.fFile = &input.fName;
   if (input.fKeys == 0) {
      ReportEmpty(place);
      return true;
   }
   const unsigned int last = fSelection.LastPosition();
   Event event;
   // The events are read in order, by the file's own walk, which its helper threads read ahead of; a
   // position that the selection passes over moves the walk on.
   unsigned int next = 0; // the position the walk reads next
   for (unsigned int local = 1; local <= input.fKeys; ++local) {
      place.fPosition = input.fFirst + local;
      // Positions only rise, so later files lie past the end too and the whole walk stops.
      if (place.fPosition > last)
         return false;
      // Counted before the selection is asked, because Positions() includes the positions that it
      // passes over.
      if (progress)
         progress->Advance();
      if (!fSelection.TakesPosition(place.fPosition))
         continue;
      // Both by position, in constant time: the key's name tells its trigger without the event.
      if (input.fFile->GetKeyName(local, place.fKeyName) != File::eOk) {
         ReportNoEvent(place);
         continue;
      }
      place.fKey = ParseKeyName(place.fKeyName);
      if (!fSelection.TakesKey(place.fKey))
         continue;
      if (readEvents) {
         // No local position is 0, so the first event read is always sought. For positions 2, 3
         // and 7 the walk seeks to 2, reads straight on to 3 and seeks again for 7.
         if (local != next)
            input.fFile->Seek(local);
         next = local + 1;
         if (input.fFile->ReadNext(event) != File::eOk) {
            ReportNoEvent(place);
            continue;
         }
         if (!fSelection.TakesEvent(event))
            continue;
         // Each file is opened alone, so the number has to come from the whole sequence: with
         // fFirst at 10, the file's third event becomes 13.
         event.SetId(place.fPosition);
      }
      // For VisitKeys the event visitor is empty, so an event read only for the selection's sake
      // is not passed on.
      const bool goOn = visitEvent ? visitEvent(place, event) : visitKey(place);
      // After the largest unsigned int the next position would wrap to 0.
      if (!goOn || place.fPosition == std::numeric_limits<unsigned int>::max())
         return false;
   }
   return true;
}

void EventWalk::ReportNoEvent(const Place& place)
{
   fOutput.Error(*place.fFile + ": position " + std::to_string(place.fPosition) + " holds no event");
   fFailed = true;
}

// Leaves fFailed alone: an empty file is reported but does not by itself make the result eFailure.
void EventWalk::ReportEmpty(const Place& place)
{
   fOutput.Error(*place.fFile + ": holds no events");
}

} // namespace tools
} // namespace md
