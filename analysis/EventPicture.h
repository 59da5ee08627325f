#ifndef MD_ANALYSIS_EVENT_PICTURE_H
#define MD_ANALYSIS_EVENT_PICTURE_H

#include <iostream>
#include <string>
#include <vector>

class TVirtualPad;

namespace md {

class Event;

/// Pictures of events for a person to look at, drawn with ROOT's graphics.
///
/// A page holds a header (file, position, key name, trigger and date) and, in a grid, one raster per
/// module: time bin across, channel 0 to 63 up, a cell lit where bit i of the module's raw sample at that
/// time bin is set. Channels that carry a signal are drawn in a second colour and marked beside the
/// raster, in row id - 1, the bit of that scintillator.
class EventPicture {
public:
   static constexpr unsigned int kDefaultWidth = 1600;
   static constexpr unsigned int kDefaultHeight = 1200;
   /// Modules per row of the grid: a counter has four.
   static constexpr unsigned int kColumns = 4;

   /// Draws `event` onto `pad`, replacing what it showed. The pad's sub-pads and everything drawn on
   /// them belong to the pad (ROOT deletes them when the pad is cleared or destroyed). Sets the colour
   /// palette of gStyle, which ROOT reads when the pad is painted.
   static void Draw(TVirtualPad& pad, const Event& event, const std::string& file, unsigned int position,
                    const std::string& keyName);

   /// The title line of the page: file, position, key name, trigger and date.
   static std::string Header(const Event& event, const std::string& file, unsigned int position,
                             const std::string& keyName);
};

/// Writes one page per event at `positions` (from 1) of event file `file` into `output`, as PictureBook
/// does: a PDF holds every page; in the other formats several events go each to a file of their own,
/// named with the position before the extension (event-3.png).
///
/// Returns 0 when every picture was written, 1 after an error line on `errors` (a file or position that
/// cannot be read: the other pages are still written).
int WriteEventPictures(const std::string& file, const std::vector<unsigned int>& positions, const std::string& output,
                       std::ostream& errors = std::cerr, unsigned int width = EventPicture::kDefaultWidth,
                       unsigned int height = EventPicture::kDefaultHeight);

} // namespace md

#endif
