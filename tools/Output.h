#ifndef MD_TOOLS_OUTPUT_H
#define MD_TOOLS_OUTPUT_H

#include <iosfwd>
#include <string>

namespace md {
namespace tools {

class Progress;

/// Where a program's text goes: data to standard output, messages to standard error under the program's
/// name. Every line leaves at once (the stream is flushed), so that a pipe or a terminal sees each one as
/// soon as it is known; a progress bar on the same terminal is erased first, and redraws itself later.
class Output {
public:
   /// `program` prefixes every message ("mdevent: ...").
   explicit Output(std::string program);
   Output(std::string program, std::ostream& data, std::ostream& messages);

   /// One line of data; the line end is added.
   void Line(const std::string& text);
   /// The data stream, for text of several lines; end it with Flush().
   std::ostream& Data();
   void Flush();
   /// One message line on standard error: "program: text".
   void Error(const std::string& text);

   const std::string& Program() const { return fProgram; }

   /// The bar that data and messages must not overwrite, or null; the bar is not owned. The bar set
   /// before is finished (Progress::Finish): a program sets null when its long work is done, so that its
   /// summary line never starts on the line of the bar.
   void SetProgress(Progress* progress);

private:
   void MakeRoomOnTerminal(bool forData);

   std::string fProgram;
   std::ostream& fData;
   std::ostream& fMessages;
   bool fDataOnTerminal;
   Progress* fProgress;
};

} // namespace tools
} // namespace md

#endif
