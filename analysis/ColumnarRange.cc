#include "ColumnarRange.h"

#include "MdFile.h"

#include <stdexcept>

namespace md {

namespace {

/// The copy as an analysis: every event it is handed becomes an entry.
class ColumnarCopy : public EventAnalysis {
public:
   explicit ColumnarCopy(ColumnarWriter& writer) : fWriter(writer) {}
   void Begin(AnalysisResults&) override {}
   void Analyse(Event& event, const EventPlace& place) override
   {
      if (!fWriter.Fill(event, place.fFile, place.fPosition, place.fKeyName))
         throw std::runtime_error(fWriter.GetError()); // stops the range: nothing more can be written
   }

private:
   ColumnarWriter& fWriter;
};

} // namespace

AnalysisSummary ConvertRangeToColumns(const std::string& input, unsigned int first, unsigned int last,
                                      const std::string& output, std::ostream& errors, int compression)
{
   AnalysisSummary summary;
   summary.fStatus = File::eFailure;
   if (IsSameFile(input, output)) {
      errors << output << ": is also the input; the copy must go to another file" << std::endl;
      return summary;
   }
   ColumnarWriter writer(output, compression);
   if (!writer.IsGood()) {
      errors << writer.GetError() << std::endl;
      return summary;
   }
   ColumnarCopy copy(writer);
   summary = AnalyseRange(copy, input, first, last, errors);
   const bool filled = writer.IsGood(); // a failed Fill has been named already
   if (writer.Close() != File::eOk) {
      if (filled)
         errors << writer.GetError() << std::endl;
      summary.fStatus = File::eFailure;
   }
   return summary;
}

} // namespace md
