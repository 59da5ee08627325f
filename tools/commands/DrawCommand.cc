// mdevent draw: a picture of each chosen event, in ROOT's batch graphics: per module a raster of channel
// against time bin from the raw samples, the channels with a signal marked.

#include "Command.h"
#include "CommandLine.h"
#include "EventPicture.h"
#include "EventWalk.h"
#include "MdFile.h"
#include "Output.h"
#include "PictureBook.h"
#include "Progress.h"

#include <string>
#include <vector>

namespace md {
namespace tools {

namespace {

// Draws the chosen events into a PictureBook, which an EventWalk feeds one at a time. Define binds
// the options to the members by reference, so the object has to outlive the parse; Run then reads
// them. The book is closed before its pages are counted and its files listed.
class DrawCommand : public Command {
public:
   const char* Name() const override { return "draw"; }
   const char* Summary() const override { return "Draw events: a raster of channel against time bin per module"; }

   void Define(CLI::App& command) override
   {
      command.add_option("FILE", fFiles, "Event files, read in this order")->required()->type_name("");
      command.add_option("-o,--output", fOutput, "The picture: .png, .pdf, .svg, .eps, .ps, .jpg or .gif")
         ->required()
         ->type_name("OUT");
      fSelection.Define(command);
      // capture_default_str takes the value fWidth holds at this moment for the help text, so the
      // default has to be in the member before Define runs; fHeight works the same way.
      command.add_option("--width", fWidth, "Width of a page in pixels")
         ->check(WholeNumber(100))
         ->capture_default_str();
      command.add_option("--height", fHeight, "Height of a page in pixels")
         ->check(WholeNumber(100))
         ->capture_default_str();
      command.add_flag("-q,--quiet", fQuiet, "No progress bar");
      command.footer("One page per chosen event (the first one when none is chosen; -e : for all of them): a\n"
                     "header with the file, position, key name, trigger and date, a line that says what the colours\n"
                     "mean, then one raster per module, four to a row: time bin across, channel 0 to 63 up, a cell\n"
                     "lit where bit i of the module's raw sample at that time bin is set. Channels with a signal\n"
                     "are drawn in yellow and marked on the right. A PDF or PostScript file holds every page; in\n"
                     "the other formats several pages go to files of their own, named with the position\n"
                     "(event-3.png). The files written are listed, one a line.\n\n" +
                     Examples({"mdevent draw run.root -e 3 -o event.png", "mdevent draw run.root -e 1:20 -o events.pdf",
                               "mdevent draw run.root --trigger T3 --counter 1761 -o t3.svg"}));
   }

   int Run(Output& output) override
   {
      // Tested before any input is opened, so an output the book refuses ends the run without
      // reading an event.
      PictureBook book(fOutput, fWidth, fHeight);
      if (!book.IsGood()) {
         output.Error(book.GetError());
         return eFailure;
      }
      // Without a choice, the first event only, as dump does.
      const bool firstOnly = fSelection.ChoosesNothing();
      EventWalk walk(fFiles, fSelection, output);
      walk.Open(); // a file that does not open is reported; the others are drawn
      // When nothing is chosen the walk ends after one page, so the bar's total is 1; the number
      // of positions would leave it short of its end.
      Progress progress(firstOnly ? 1 : walk.Positions(), "events", !fQuiet);
      output.SetProgress(&progress);
      const int status = walk.VisitEvents(
         [&](const Place& place, Event& event) {
            // The return value steers the walk: false ends it, here after the first page when
            // nothing was chosen, below when a page fails.
            if (book.Add(event, *place.fFile, place.fPosition, place.fKeyName))
               return !firstOnly;
            output.Error(book.GetError() + "; stopped");
            return false;
         },
         &progress);
      output.SetProgress(nullptr);
      // A notice, not a failure: status stays as it is. With one position in the inputs nothing
      // was left out, so nothing is said.
      if (firstOnly && book.GetPages() == 1 && walk.Positions() > 1)
         output.Error("draw: the first event only; -e : for all of them, -e 2:9 for some");
      // Taken before Close, so that an error the callback has already printed is not printed a
      // second time; only a book that was still good here has its Close error reported.
      const bool drawn = book.IsGood();
      if (book.Close() != File::eOk) {
         if (drawn)
            output.Error(book.GetError());
         return eFailure;
      }
      // A run without a page returns eFailure even when the walk succeeded, for instance when the
      // selection matches no event.
      if (book.GetPages() == 0) {
         if (status == eSuccess)
            output.Error("no event chosen; nothing drawn");
         return eFailure;
      }
      for (const std::string& file : book.GetFiles())
         output.Line(file);
      return status;
   }

private:
   std::vector<std::string> fFiles;
   std::string fOutput;
   Selection fSelection;
   unsigned int fWidth = EventPicture::kDefaultWidth;
   unsigned int fHeight = EventPicture::kDefaultHeight;
   bool fQuiet = false;
};

} // namespace

std::unique_ptr<Command> MakeDrawCommand()
{
   return std::unique_ptr<Command>(new DrawCommand);
}

} // namespace tools
} // namespace md
