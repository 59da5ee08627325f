#ifndef MD_ANALYSIS_COLUMNAR_RANGE_H
#define MD_ANALYSIS_COLUMNAR_RANGE_H

#ifndef MD_ANALYSIS_COLUMNAR_WRITER_H
#include "ColumnarWriter.h"
#endif
#ifndef MD_ANALYSIS_EVENT_ANALYSIS_H
#include "EventAnalysis.h"
#endif

#include <iostream>
#include <string>

namespace md {

/// Copies the events at positions `first` to `last` of one event file (from 1; a `last` of 0 or past the
/// end goes to the last) into a new columnar copy `output` (see ColumnarWriter), replacing a file of that
/// name: the copy that `mdevent convert INPUT -e FIRST:LAST -o OUTPUT` writes, with the positions of that
/// file. A cluster converts many files this way, each file or range into a copy of its own.
///
/// What cannot be read is named on `errors` and the rest is converted, as AnalyseRange reports it; a copy
/// that cannot be written, in a line "OUTPUT: what: why". fStatus of the result is 1 after any of them.
/// The output is never the input: such a request is refused before anything is touched.
AnalysisSummary ConvertRangeToColumns(const std::string& input, unsigned int first, unsigned int last,
                                      const std::string& output, std::ostream& errors = std::cerr,
                                      int compression = ColumnarWriter::kDefaultCompression);

} // namespace md

#endif
