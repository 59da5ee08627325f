#include "EventPicture.h"

#include "MdFile.h"
#include "PictureBook.h"

#include <TColor.h>
#include <TDirectory.h>
#include <TH2.h>
#include <TLatex.h>
#include <TMarker.h>
#include <TPad.h>
#include <TStyle.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>
#include <iomanip>
#include <sstream>
#include <utility>

namespace md {

namespace {

const unsigned int kChannels = 64;
const char* const kFiredColour = "#39a7ff";
const char* const kSignalColour = "#ffd21f";
// Cell values of a raster: a fired channel, and a fired channel that carries a signal.
const double kFired = 1;
const double kFiredWithSignal = 2;
// Text is sized in pixels (a font of precision 3), so that it keeps the size worked out for the page
// whatever the size of the pad it is drawn on.
const Font_t kPixelFont = 43;
/// Seconds from the Unix epoch to the GPS epoch, 1980-01-06 00:00:00 UTC.
const long kGpsEpoch = 315964800;

/// Hands `object` to the pad it is drawn on: the pad deletes it when it is cleared or destroyed.
template <typename T>
T* OwnedByPad(T* object)
{
   object->SetBit(kCanDelete);
   return object;
}

void UseRasterPalette()
{
   static Int_t colors[2] = {TColor::GetColor(kFiredColour), TColor::GetColor(kSignalColour)};
   gStyle->SetPalette(2, colors);
}

/// A T3 time (GPS second and microsecond) as a date on the GPS time scale, which runs ahead of UTC by
/// the leap seconds since 1980: "2015-01-01 00:00:09.786815 GPS".
std::string GpsDate(unsigned int second, unsigned int microsecond)
{
   const std::time_t unixSecond = static_cast<std::time_t>(second) + kGpsEpoch;
   std::tm parts{};
   gmtime_r(&unixSecond, &parts);
   char date[32];
   std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &parts);
   std::ostringstream text;
   text << date << "." << std::setw(6) << std::setfill('0') << microsecond << " GPS";
   return text.str();
}

std::string TriggerText(const Trigger& trigger)
{
   std::ostringstream text;
   switch (trigger.Type()) {
   case Trigger::eOccupancy: text << "occupancy level " << static_cast<int>(trigger.OccupancyLevel()); break;
   case Trigger::eT3: text << "T3 at " << GpsDate(trigger.GetT3Sec(), trigger.GetT3Mic()); break;
   case Trigger::eNone: text << "no trigger"; break;
   default: text << "trigger type " << static_cast<int>(trigger.Type()); break;
   }
   return text.str();
}

/// Bits of the channels that carry a signal: scintillator id lives in bit id - 1.
ULong64_t SignalBits(const Module& module)
{
   ULong64_t bits = 0;
   for (Module::ConstIterator it = module.ChannelsBegin(); it != module.ChannelsEnd(); ++it) {
      Channel& channel = const_cast<Channel&>(**it); // Channel's getters are not const; nothing changes
      if (!channel.GetSignal().IsEmpty() && channel.GetId() >= 1 && channel.GetId() <= kChannels)
         bits |= 1ULL << (channel.GetId() - 1);
   }
   return bits;
}

unsigned int TimeBinsOf(const Event& event)
{
   unsigned int bins = 1;
   for (Event::ConstIterator c = event.CountersBegin(); c != event.CountersEnd(); ++c)
      for (Counter::ConstIterator m = (*c)->ModulesBegin(); m != (*c)->ModulesEnd(); ++m)
         for (Module::ConstRawIterator s = (*m)->RawSignalBegin(); s != (*m)->RawSignalEnd(); ++s)
            bins = std::max(bins, (*s)->GetTimeBin() + 1);
   return bins;
}

double Clamp(double value, double lowest, double highest)
{
   return std::min(std::max(value, lowest), highest);
}

/// Text in pixels, at `x`, `y` of the current pad (its fractions), with ROOT's alignment code.
TLatex* DrawText(double x, double y, const std::string& text, double pixels, Short_t align, double angle = 0)
{
   TLatex* latex = OwnedByPad(new TLatex(x, y, text.c_str()));
   latex->SetNDC();
   latex->SetTextFont(kPixelFont);
   latex->SetTextSize(static_cast<Float_t>(pixels));
   latex->SetTextAlign(align);
   latex->SetTextAngle(static_cast<Float_t>(angle));
   latex->Draw();
   return latex;
}

/// The layout of one raster in its pad, in pixels: the size of its text, and the margins that keep the
/// title, the tick labels and the axis titles each in a band of its own, however small the pad.
struct RasterLayout {
   double fText = 0;   ///< tick labels and titles
   double fLeft = 0;   ///< axis title, then the channel numbers (two digits), then the axis
   double fRight = 0;  ///< the marks of the channels with a signal
   double fTop = 0;    ///< the raster's title
   double fBottom = 0; ///< the time bins (up to four digits), then the axis title
   double fLabels = 0; ///< room the channel numbers take left of the axis
   double fTicks = 0;  ///< gap between the axis and its labels
};

RasterLayout LayOut(double width, double height)
{
   RasterLayout layout;
   layout.fText = std::floor(Clamp(std::min(height * 0.065, width * 0.05), 6, 16));
   const double text = layout.fText;
   layout.fTicks = 0.4 * text;
   layout.fLabels = 1.3 * text; // "64" in Helvetica, with room to spare
   layout.fLeft = 0.5 * text + text + 0.6 * text + layout.fLabels + layout.fTicks;
   layout.fBottom = layout.fTicks + text + 0.6 * text + text + 0.4 * text;
   layout.fTop = 1.8 * text;
   layout.fRight = 1.6 * text;
   return layout;
}

void DrawSignalMarks(ULong64_t signalBits, double bottom, double top, double right, double text)
{
   for (unsigned int bit = 0; bit < kChannels; ++bit) {
      if (!(signalBits & (1ULL << bit)))
         continue;
      const double y = bottom + (bit + 0.5) / kChannels * (1 - bottom - top);
      TMarker* mark = OwnedByPad(new TMarker(1 - right * 0.6, y, 20));
      mark->SetNDC();
      mark->SetMarkerColor(static_cast<Color_t>(TColor::GetColor(kSignalColour)));
      mark->SetMarkerSize(static_cast<Size_t>(std::max(0.3, text / 32))); // a size of 1 is 8 pixels across
      mark->Draw();
   }
}

void DrawModule(TVirtualPad& pad, const Counter& counter, const Module& module, unsigned int bins,
                const std::string& name)
{
   pad.cd();
   const double width = pad.GetWw() * pad.GetAbsWNDC();
   const double height = pad.GetWh() * pad.GetAbsHNDC();
   const RasterLayout layout = LayOut(width, height);
   const double left = layout.fLeft / width;
   const double right = layout.fRight / width;
   const double top = layout.fTop / height;
   const double bottom = layout.fBottom / height;
   pad.SetMargin(static_cast<Float_t>(left), static_cast<Float_t>(right), static_cast<Float_t>(bottom),
                 static_cast<Float_t>(top));
   pad.SetFrameFillColor(kBlack);
   // The raster belongs to its pad, not to the current ROOT directory, where a name could clash. Its
   // titles are drawn below as text of their own, where the layout puts them.
   const TDirectory::TContext noDirectory(nullptr);
   TH2F* raster = OwnedByPad(new TH2F(name.c_str(), "", static_cast<Int_t>(bins), 0, bins, kChannels, 0, kChannels));
   raster->SetStats(false);
   const ULong64_t signalBits = SignalBits(module);
   for (Module::ConstRawIterator it = module.RawSignalBegin(); it != module.RawSignalEnd(); ++it) {
      const ULong64_t sample = (*it)->GetSample();
      for (unsigned int bit = 0; bit < kChannels; ++bit)
         if (sample & (1ULL << bit))
            raster->SetBinContent(static_cast<Int_t>((*it)->GetTimeBin()) + 1, static_cast<Int_t>(bit) + 1,
                                  (signalBits & (1ULL << bit)) ? kFiredWithSignal : kFired);
   }
   const Double_t levels[3] = {0.5, 1.5, 2.5};
   raster->SetContour(3, levels);
   raster->SetMinimum(levels[0]);
   raster->SetMaximum(levels[2]);
   const double frameWidth = width - layout.fLeft - layout.fRight;
   const double frameHeight = height - layout.fTop - layout.fBottom;
   TAxis* timeBins = raster->GetXaxis();
   TAxis* channels = raster->GetYaxis();
   for (TAxis* axis : {timeBins, channels}) {
      axis->SetLabelFont(kPixelFont);
      axis->SetLabelSize(static_cast<Float_t>(layout.fText));
      axis->SetTickLength(static_cast<Float_t>(0.3 * layout.fText / (axis == timeBins ? frameHeight : frameWidth)));
   }
   timeBins->SetLabelOffset(static_cast<Float_t>(layout.fTicks / height));
   channels->SetLabelOffset(static_cast<Float_t>(layout.fTicks / width));
   // As many divisions as labels of four digits fit across, and channel numbers a line apart.
   timeBins->SetNdivisions(static_cast<Int_t>(Clamp(frameWidth / (4 * layout.fText), 2, 10)), kTRUE);
   channels->SetNdivisions(frameHeight >= 16 * layout.fText  ? 8
                           : frameHeight >= 5 * layout.fText ? 4
                                                             : 2,
                           0, 0, kFALSE);
   raster->Draw("COL");
   DrawSignalMarks(signalBits, bottom, top, right, layout.fText);

   const double text = layout.fText;
   std::ostringstream title;
   title << "counter " << counter.GetId() << ", module " << module.GetId();
   DrawText(left + (1 - left - right) / 2, 1 - top + 0.5 * text / height, title.str(), text, 21);
   // Below the time bins' labels, and left of the channels' labels, each with a gap of its own.
   DrawText(left + (1 - left - right) / 2, (layout.fBottom - layout.fTicks - text - 0.6 * text) / height, "time bin",
            text, 23);
   DrawText((layout.fLeft - layout.fTicks - layout.fLabels - 0.6 * text) / width, bottom + (1 - bottom - top) / 2,
            "channel", text, 21, 90);
}

/// The header of a page in two lines of `text` pixels: what the event is, then what the colours mean.
void DrawHeader(TVirtualPad& header, const std::string& title, double text)
{
   header.cd();
   const double width = header.GetWw() * header.GetAbsWNDC();
   const double x = 0.5 * text / width;
   DrawText(x, 0.72, title, text, 12);
   // The key: a sample of each colour, then its meaning, one after the other.
   const struct {
      const char* fColour;
      Style_t fMarker;
      const char* fMeaning;
      double fSize; ///< of the marker, to the text's height
   } entries[] = {{kFiredColour, 21, "channel fired", 0.8},
                  {kSignalColour, 21, "channel fired, with a signal", 0.8},
                  {kSignalColour, 20, "beside a raster: the channel has a signal", 0.5}};
   double at = x;
   for (const auto& entry : entries) {
      TMarker* sample = OwnedByPad(new TMarker(at + 0.4 * text / width, 0.27, entry.fMarker));
      sample->SetNDC();
      sample->SetMarkerColor(static_cast<Color_t>(TColor::GetColor(entry.fColour)));
      sample->SetMarkerSize(static_cast<Size_t>(entry.fSize * text / 8)); // a size of 1 is 8 pixels across
      sample->Draw();
      TLatex* meaning = DrawText(at + 1.2 * text / width, 0.27, entry.fMeaning, text, 12);
      at += (1.2 * text) / width + meaning->GetXsize() + 2 * text / width;
   }
}

} // namespace

std::string EventPicture::Header(const Event& event, const std::string& file, unsigned int position,
                                 const std::string& keyName)
{
   std::string date = event.GetUTCdate();
   while (!date.empty() && (date.back() == '\n' || date.back() == ' '))
      date.pop_back();
   std::ostringstream header;
   header << file << "   position " << position << "   " << keyName << "   " << TriggerText(event.GetTrigger()) << "   "
          << date;
   return header.str();
}

void EventPicture::Draw(TVirtualPad& pad, const Event& event, const std::string& file, unsigned int position,
                        const std::string& keyName)
{
   UseRasterPalette();
   pad.Clear();
   pad.cd();
   // The header's text in pixels: a part of the page's height, no larger than the header's line fits
   // across the page (Helvetica is about half as wide as it is high).
   const std::string title = Header(event, file, position, keyName);
   const double pageWidth = pad.GetWw() * pad.GetAbsWNDC();
   const double pageHeight = pad.GetWh() * pad.GetAbsHNDC();
   const double text = std::floor(Clamp(
      std::min(pageHeight * 0.022, pageWidth / (0.55 * static_cast<double>(std::max<std::size_t>(title.size(), 60)))),
      7, 24));
   const double headerHeight = std::min(0.3, 2.8 * text / pageHeight);
   TPad* header = OwnedByPad(new TPad("header", "", 0, 1 - headerHeight, 1, 1));
   header->Draw();
   DrawHeader(*header, title, text);

   pad.cd();
   TPad* grid = OwnedByPad(new TPad("modules", "", 0, 0, 1, 1 - headerHeight));
   grid->Draw();
   std::vector<std::pair<const Counter*, const Module*>> modules;
   for (Event::ConstIterator c = event.CountersBegin(); c != event.CountersEnd(); ++c)
      for (Counter::ConstIterator m = (*c)->ModulesBegin(); m != (*c)->ModulesEnd(); ++m)
         modules.emplace_back(*c, *m);
   if (modules.empty()) {
      grid->cd();
      DrawText(0.5, 0.5, "no modules in this event", 2 * text, 22);
      pad.cd();
      return;
   }
   const unsigned int columns = std::min<unsigned int>(kColumns, static_cast<unsigned int>(modules.size()));
   const unsigned int rows = static_cast<unsigned int>((modules.size() + columns - 1) / columns);
   grid->Divide(static_cast<Int_t>(columns), static_cast<Int_t>(rows), 0.002f, 0.002f);
   const unsigned int bins = TimeBinsOf(event);
   for (std::size_t i = 0; i < modules.size(); ++i) {
      TVirtualPad* cell = grid->cd(static_cast<Int_t>(i) + 1);
      std::ostringstream name;
      name << "raster_" << position << "_" << i;
      DrawModule(*cell, *modules[i].first, *modules[i].second, bins, name.str());
   }
   pad.cd();
}

int WriteEventPictures(const std::string& file, const std::vector<unsigned int>& positions, const std::string& output,
                       std::ostream& errors, unsigned int width, unsigned int height)
{
   PictureBook book(output, width, height);
   if (!book.IsGood()) {
      errors << book.GetError() << std::endl;
      return File::eFailure;
   }
   File input;
   if (input.Open(file.c_str(), File::eRead) != File::eOk) {
      errors << file << ": cannot be opened as an event file" << std::endl;
      return File::eFailure;
   }
   int status = File::eOk;
   Event event;
   for (unsigned int position : positions) {
      int result = File::eFailure;
      try {
         result = input.Read(event, position);
      } catch (const std::exception& error) {
         errors << file << ": position " << position << " cannot be read: " << error.what() << std::endl;
         status = File::eFailure;
         continue;
      }
      if (result != File::eOk) {
         errors << file << ": position " << position
                << (result == File::eEnd ? " is past the last event" : " holds no event") << std::endl;
         status = File::eFailure;
         continue;
      }
      // The File hands the key name to the trigger's T3 algorithm when it delivers an event.
      if (!book.Add(event, file, position, event.GetTrigger().GetT3Algorithm())) {
         errors << book.GetError() << std::endl;
         return File::eFailure;
      }
   }
   if (book.Close() != File::eOk) {
      errors << book.GetError() << std::endl;
      return File::eFailure;
   }
   return status;
}

} // namespace md
