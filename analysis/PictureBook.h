#ifndef MD_ANALYSIS_PICTURE_BOOK_H
#define MD_ANALYSIS_PICTURE_BOOK_H

// Behind its guard: the dictionary carries the text of the analysis headers, and ROOT's interpreter must
// not look for the file when it is not installed.
#ifndef MD_ANALYSIS_EVENT_PICTURE_H
#include "EventPicture.h"
#endif

#include <memory>
#include <string>
#include <vector>

class TCanvas;

namespace md {

class Event;

/// Writes pictures of events (EventPicture), one page per event, in ROOT's batch graphics, to a file in
/// the format its extension names: png, pdf, svg, eps, ps, jpg or gif.
///
/// A PDF or PostScript file holds every page. In the other formats the first page goes to the output
/// name itself; once a second one comes, every page goes to a file of its own, named with the event's
/// position before the extension (event-3.png, event-7.png), the first page renamed to match.
///
/// While a book is open, ROOT runs in batch mode (no window opens) and does not announce each file it
/// writes; both are restored when the book is destroyed.
class PictureBook {
public:
   PictureBook(const std::string& output, unsigned int width = EventPicture::kDefaultWidth,
               unsigned int height = EventPicture::kDefaultHeight);
   /// Closes the book if Close() was not called; an error is then lost.
   ~PictureBook();
   PictureBook(const PictureBook&) = delete;
   PictureBook& operator=(const PictureBook&) = delete;

   /// True while pages can be added: the format is known and no page has failed.
   bool IsGood() const { return fError.empty(); }
   /// Why the book failed, as "OUTPUT: what", or "".
   const std::string& GetError() const { return fError; }

   /// Draws `event`, read from position `position` of `file` under `keyName`, and writes its page.
   /// False when it could not be written (GetError says why).
   bool Add(const Event& event, const std::string& file, unsigned int position, const std::string& keyName);
   /// Finishes the output (a PDF's closing): 0 when every page is written, 1 after an error.
   int Close();
   /// The files written, in the order of their pages (one name for a PDF).
   const std::vector<std::string>& GetFiles() const { return fFiles; }
   unsigned int GetPages() const { return fPages; }

   /// The name of the page of `position` when the pages go to files of their own.
   static std::string PageName(const std::string& output, unsigned int position);

private:
   class Batch;

   bool Print(const std::string& name, const std::string& written, const char* option = nullptr);
   bool Fail(const std::string& what);

   std::string fOutput;
   bool fHoldsPages;
   std::unique_ptr<Batch> fBatch; ///< ROOT's batch flag and message threshold, restored at the end
   std::unique_ptr<TCanvas> fCanvas;
   std::string fError;
   bool fOpen; ///< a PDF was opened and awaits its closing
   unsigned int fPages;
   unsigned int fFirstPosition; ///< position of the first page, named after it once a second comes
   std::vector<std::string> fFiles;
};

} // namespace md

#endif
