#ifndef MD_ANALYSIS_COLUMNAR_WRITER_H
#define MD_ANALYSIS_COLUMNAR_WRITER_H

// Behind its guard: the dictionary carries the text of both headers, and ROOT's interpreter must not look
// for the file when it is not installed.
#ifndef MD_ANALYSIS_EVENT_COLUMNS_H
#include "EventColumns.h"
#endif

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace ROOT {
class RNTupleWriter;
}

namespace md {

class Event;

/// Writes events into a columnar copy: an RNTuple named "events" that RDataFrame, uproot and
/// ROOT::RNTupleReader read, one entry per event, with the event's scalars as top-level columns and its
/// counters, modules, raw samples, channels and traces as nested collections (the records of
/// EventColumns.h). The event files themselves are left as they are.
///
/// The top-level columns: `file` and `position` (where the event was read: the input file, and the
/// position in the sequence of all inputs, from 1, as md::File over those files and `mdevent ls` count
/// it), `keyName`, `id`, `utcTime`,
/// `utcDate`, `triggerType` (0 occupancy, 1 T3, 2 none), `occupancyLevel`, `triggerId`, `t3Sec`, `t3Mic`,
/// `t3Algorithm` and `counters`.
///
/// An error (the output cannot be created or written) is kept as a line of text, GetError(); after one,
/// the writer takes no more events.
class ColumnarWriter {
public:
   /// Name of the RNTuple inside the copy.
   static const char* const kNTupleName;
   /// RNTuple's own default, zstd level 5: the copy is read by analysis code, not by older ROOT versions.
   static const int kDefaultCompression = 505;

   /// Creates `output` (replacing a file of that name) for the copy; `compression` in ROOT's setting
   /// form, algorithm x 100 + level.
   explicit ColumnarWriter(const std::string& output, int compression = kDefaultCompression);
   /// Closes the copy if Close() was not called; an error is then lost.
   ~ColumnarWriter();
   ColumnarWriter(const ColumnarWriter&) = delete;
   ColumnarWriter& operator=(const ColumnarWriter&) = delete;

   /// True while the copy is open and no write has failed.
   bool IsGood() const { return fWriter != nullptr; }
   /// Appends one entry for `event`, read from position `position` of `file` under `keyName`.
   /// Returns false when the copy cannot take it (GetError says why).
   bool Fill(const Event& event, const std::string& file, unsigned int position, const std::string& keyName);
   /// Entries appended so far.
   std::uint64_t GetEntries() const { return fEntries; }
   /// Writes what is left and closes the copy: 0 when everything was written, 1 after an error.
   int Close();
   /// Why the copy failed, as "OUTPUT: what: why", or "" while it has not.
   const std::string& GetError() const { return fError; }

private:
   void Report(const std::string& what, const char* why);

   std::string fOutput;
   std::string fError;
   std::unique_ptr<ROOT::RNTupleWriter> fWriter; ///< Null once closed or after a failure.
   std::uint64_t fEntries;

   // The values of the default entry: the model owns them, Fill() overwrites them for each event.
   std::shared_ptr<std::string> fFile;
   std::shared_ptr<std::uint32_t> fPosition;
   std::shared_ptr<std::string> fKeyName;
   std::shared_ptr<std::uint32_t> fId;
   std::shared_ptr<std::int64_t> fUtcTime;
   std::shared_ptr<std::string> fUtcDate;
   std::shared_ptr<std::int32_t> fTriggerType;
   std::shared_ptr<std::int32_t> fOccupancyLevel;
   std::shared_ptr<std::uint32_t> fTriggerId;
   std::shared_ptr<std::uint32_t> fT3Sec;
   std::shared_ptr<std::uint32_t> fT3Mic;
   std::shared_ptr<std::string> fT3Algorithm;
   std::shared_ptr<std::vector<columns::Counter>> fCounters;
};

/// Copies every event of `inputs`, in reading order (file after file, each from its first key), into a
/// new columnar copy `output` (see ColumnarWriter), numbered with its position in that sequence, as an
/// md::File over the inputs that open delivers them. An input that cannot be opened, or a position that
/// holds no event, gets an error line on `errors` and the rest is converted.
///
/// Returns 0 when every input was converted whole, 1 when something could not be read or written.
/// The output is never one of the inputs: such a request is refused before anything is touched.
int ConvertToColumns(const std::vector<std::string>& inputs, const std::string& output,
                     std::ostream& errors = std::cerr, int compression = ColumnarWriter::kDefaultCompression);

/// True when `a` and `b` open the same existing file (the same device and inode), however they are
/// spelled: links, other spellings of a path and a file: URL included (md::LocalPath says what a name
/// opens). Two URLs that are read from elsewhere are the same file when they are the same URL. The one
/// same-file test of the project.
bool IsSameFile(const std::string& a, const std::string& b);

/// What a program that reads event files says of `name` when it is a columnar copy, a file that holds
/// the RNTuple of ColumnarWriter at its top: "a columnar copy: read it with RDataFrame or uproot"; ""
/// for any other file. Only looks: ROOT's messages are held back, and nothing is read but the key list.
/// A local name from which ROOT would read options ('?', '#') is taken for no copy.
std::string ColumnarCopyProblem(const std::string& name);

} // namespace md

#endif
