/*
 * Sends a program's data to one stream and its messages to another, and hides the attached
 * progress bar before text that would land on the bar's line.
 */
#include "Output.h"

#include "Progress.h"

#include <iostream>
#include <unistd.h>
#include <utility>

namespace md {
namespace tools {

Output::Output(std::string program) : Output(std::move(program), std::cout, std::cerr) {}

// Only std::cout is tested for a terminal: with a string stream as `data`, fDataOnTerminal is
// false and Line() leaves the bar standing.
Output::Output(std::string program, std::ostream& data, std::ostream& messages)
   : fProgram(std::move(program)), fData(data), fMessages(messages),
     fDataOnTerminal(&data == &std::cout && ::isatty(STDOUT_FILENO) == 1), fProgress(nullptr)
{
}

void Output::SetProgress(Progress* progress)
{
   // Setting the same bar again must not finish it, because Finish() switches a bar off for good.
   if (fProgress && fProgress != progress)
      fProgress->Finish();
   fProgress = progress;
}

void Output::Line(const std::string& text)
{
   MakeRoomOnTerminal(true);
   fData << text << std::endl;
}

std::ostream& Output::Data()
{
   MakeRoomOnTerminal(true);
   return fData;
}

void Output::Flush()
{
   fData.flush();
}

void Output::Error(const std::string& text)
{
   MakeRoomOnTerminal(false);
   fMessages << fProgram << ": " << text << std::endl;
}

// A bar on standard error shares the terminal with data only when standard output is a terminal too.
void Output::MakeRoomOnTerminal(bool forData)
{
   if (fProgress && (!forData || fDataOnTerminal))
      fProgress->Hide();
}

} // namespace tools
} // namespace md
