/*
 * Draws events on one off-screen canvas and saves them either as pages of a single document or as
 * one picture file per event. The constructor checks the format and creates the canvas, then each
 * Add draws an event and prints it at once. The first failure is remembered as the error message.
 * Close ends a document that Add has opened, and the destructor calls it as well.
 */
#include "PictureBook.h"

#include "MdFile.h"

#include <TCanvas.h>
#include <TError.h>
#include <TROOT.h>
#include <TSystem.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <string>

namespace md {

namespace {

bool HoldsPages(const std::string& extension)
{
   return extension == "pdf" || extension == "ps";
}

// Lower-cased text after the last dot, so "a/Event.PDF" gives "pdf". A dot before the last slash
// belongs to a directory: "run.1/event" gives an empty string.
std::string ExtensionOf(const std::string& name)
{
   const std::string::size_type dot = name.rfind('.');
   const std::string::size_type slash = name.rfind('/');
   if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
      return "";
   std::string extension = name.substr(dot + 1);
   for (char& c : extension)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
   return extension;
}

bool IsPictureFormat(const std::string& extension)
{
   static const char* const kFormats[] = {"png", "pdf", "svg", "eps", "ps", "jpg", "gif"};
   return std::find(std::begin(kFormats), std::end(kFormats), extension) != std::end(kFormats);
}

/// Canvases are looked up by name in ROOT: every book gets one of its own.
std::string CanvasName()
{
   static unsigned int books = 0;
   return "mdevent_picture_" + std::to_string(++books);
}

} // namespace

// Holds ROOT's batch mode and message level for the life of a book and puts the earlier values
// back at the end. Both are global to the process, and a copy would restore them twice, hence no
// copying.
class PictureBook::Batch {
public:
   Batch() : fBatch(gROOT->IsBatch()), fIgnoreLevel(gErrorIgnoreLevel)
   {
      gROOT->SetBatch(kTRUE);
      // TCanvas::Print announces every file it writes; failures still come through.
      gErrorIgnoreLevel = std::max(gErrorIgnoreLevel, static_cast<Int_t>(kWarning));
   }
   ~Batch()
   {
      gErrorIgnoreLevel = fIgnoreLevel;
      gROOT->SetBatch(fBatch);
   }
   Batch(const Batch&) = delete;
   Batch& operator=(const Batch&) = delete;

private:
   Bool_t fBatch;
   Int_t fIgnoreLevel;
};

PictureBook::PictureBook(const std::string& output, unsigned int width, unsigned int height)
   : fOutput(output), fHoldsPages(HoldsPages(ExtensionOf(output))), fBatch(new Batch), fCanvas(), fError(),
     fOpen(false), fPages(0), fFirstPosition(0), fFiles()
{
   // An unknown format leaves fCanvas null, so nothing may draw or print after this return.
   if (!IsPictureFormat(ExtensionOf(output))) {
      Fail("unknown picture format (png, pdf, svg, eps, ps, jpg, gif)");
      return;
   }
   fCanvas.reset(new TCanvas(CanvasName().c_str(), "event", static_cast<Int_t>(width), static_cast<Int_t>(height)));
   // The window size that the constructor takes includes a frame; the picture is the canvas itself.
   fCanvas->SetCanvasSize(width, height);
}

PictureBook::~PictureBook()
{
   // Closing prints to the canvas, so it comes first. The canvas then goes while fBatch, a member
   // destroyed after this body, still keeps ROOT in batch mode.
   Close();
   fCanvas.reset();
}

// Keeps only the first message, the cause of what follows, and returns false so that callers can
// return its result directly.
bool PictureBook::Fail(const std::string& what)
{
   if (fError.empty())
      fError = fOutput + ": " + what;
   return false;
}

/// An option, even an empty one, takes the place of the format that the extension names, hence the two
/// calls. TCanvas::Print says nothing of a failure but a message: the file must be there afterwards.
bool PictureBook::Print(const std::string& name, const std::string& written, const char* option)
{
   if (option)
      fCanvas->Print(name.c_str(), option);
   else
      fCanvas->Print(name.c_str());
   // AccessPathName returns true when the path can't be accessed, hence the negation.
   return !gSystem->AccessPathName(written.c_str());
}

// The output must have an extension, which the constructor's format check ensures. For "event.png"
// and position 3, 9 - 3 - 1 leaves "event", giving "event-3.png".
std::string PictureBook::PageName(const std::string& output, unsigned int position)
{
   const std::string extension = ExtensionOf(output);
   return output.substr(0, output.size() - extension.size() - 1) + "-" + std::to_string(position) + "." + extension;
}

bool PictureBook::Add(const Event& event, const std::string& file, unsigned int position, const std::string& keyName)
{
   if (!IsGood())
      return false;
   EventPicture::Draw(*fCanvas, event, file, position, keyName);
   const std::string page = "page of position " + std::to_string(position);
   if (fHoldsPages) {
      if (!fOpen) {
         // The "[" opens the document without adding a page. Waiting for the first event means
         // that a book without events creates no file.
         fOpen = Print(fOutput + "[", fOutput);
         if (!fOpen)
            return Fail("cannot be written");
      }
      if (!Print(fOutput, fOutput, ("Title:position " + std::to_string(position)).c_str()))
         return Fail("cannot write the " + page);
      if (fFiles.empty())
         fFiles.push_back(fOutput);
   } else if (fPages == 0) {
      if (!Print(fOutput, fOutput))
         return Fail("cannot write the " + page);
      fFirstPosition = position;
      fFiles.push_back(fOutput);
   } else {
      // A lone picture keeps the name asked for; only a second one makes the first take its
      // position. Positions 3 and 7 write event.png, rename it to event-3.png, then write
      // event-7.png.
      if (fPages == 1) {
         const std::string first = PageName(fOutput, fFirstPosition);
         if (std::rename(fOutput.c_str(), first.c_str()) != 0)
            return Fail("cannot be renamed to " + first);
         fFiles.front() = first;
      }
      const std::string name = PageName(fOutput, position);
      if (!Print(name, name))
         return Fail("cannot write the " + page + " to " + name);
      fFiles.push_back(name);
   }
   ++fPages;
   return true;
}

int PictureBook::Close()
{
   if (fOpen) {
      // Cleared first, so that a later call, such as the destructor's, doesn't end the document
      // twice.
      fOpen = false;
      fCanvas->Print((fOutput + "]").c_str());
   }
   return IsGood() ? File::eOk : File::eFailure;
}

} // namespace md
