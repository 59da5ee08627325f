// Pictures of events, read back as images: the size, something drawn, and the right cells lit.

#include "EventPicture.h"
#include "PictureBook.h"
#include "MdFile.h"
#include "TempFile.h"

#include <TASImage.h>
#include <TCanvas.h>
#include <TROOT.h>
#include <TSystem.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using md::test::TempFile;

const unsigned int kWidth = 1200;
const unsigned int kHeight = 800;

/// Two modules; in the first, scintillator 6 (bit 5) fires from time bin 100 to 139 and carries a
/// signal, scintillator 41 (bit 40) fires from 20 to 59 without one. Nothing else fires.
md::Event MakeKnownEvent()
{
   md::Event event;
   event.GetTrigger().SetOccupancyLevel(md::Trigger::eOcc2);
   md::Counter* counter = event.MakeCounter(1761);
   md::Module* module = counter->MakeModule(1);
   for (unsigned int bin = 0; bin < 200; ++bin) {
      ULong64_t sample = 0;
      if (bin >= 100 && bin < 140)
         sample |= 1ULL << 5;
      if (bin >= 20 && bin < 60)
         sample |= 1ULL << 40;
      module->AddRawSample(bin, sample);
   }
   module->MakeChannel(6)->GetSignal().AddSample(100, 1ULL << 5);
   module->MakeChannel(41);
   counter->MakeModule(2)->AddRawSample(0, 0);
   return event;
}

struct Rgb {
   unsigned int fRed, fGreen, fBlue;
   unsigned int Brightness() const { return fRed + fGreen + fBlue; }
};

class PngImage {
public:
   explicit PngImage(const std::string& path) : fImage(path.c_str()) {}
   unsigned int Width() const { return fImage.GetWidth(); }
   unsigned int Height() const { return fImage.GetHeight(); }
   Rgb At(int x, int y)
   {
      const UInt_t argb = fImage.GetArgbArray()[y * static_cast<int>(Width()) + x];
      return {(argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff};
   }
   std::size_t Colours()
   {
      std::set<UInt_t> colours(fImage.GetArgbArray(), fImage.GetArgbArray() + Width() * Height());
      return colours.size();
   }

private:
   TASImage fImage;
};

class EventPicture : public testing::Test {
protected:
   void SetUp() override
   {
      gROOT->SetBatch(kTRUE);
      md::File out(fEvents.c_str(), md::File::eRecreate);
      md::Event known = MakeKnownEvent();
      out.Write(known);
      md::Event second = MakeKnownEvent();
      out.Write(second);
   }

   /// Where the first module's raster lies on a page of `width` x `height` laid out as WriteEventPictures
   /// lays out the known event, in pixels: its pad, its frame, and the centre of each of its cells.
   struct Layout {
      int fPadLeft, fPadRight, fPadTop, fPadBottom;
      int fFrameLeft, fFrameRight, fFrameTop, fFrameBottom;
      std::vector<std::vector<std::pair<int, int>>> fCells; ///< [time bin][channel]
   };
   Layout LayOut(unsigned int width = kWidth, unsigned int height = kHeight)
   {
      md::File in(fEvents.c_str(), md::File::eRead);
      md::Event event;
      EXPECT_EQ(in.Read(event, 1), md::File::eOk);
      TCanvas canvas("layout", "", static_cast<Int_t>(width), static_cast<Int_t>(height));
      canvas.SetCanvasSize(width, height);
      md::EventPicture::Draw(canvas, event, fEvents.Path(), 1, event.GetTrigger().GetT3Algorithm());
      canvas.Update();
      TVirtualPad* cell = static_cast<TVirtualPad*>(canvas.GetPrimitive("modules"))->GetPad(1);
      Layout layout{cell->XtoAbsPixel(cell->GetX1()),
                    cell->XtoAbsPixel(cell->GetX2()),
                    cell->YtoAbsPixel(cell->GetY2()),
                    cell->YtoAbsPixel(cell->GetY1()),
                    cell->XtoAbsPixel(0),
                    cell->XtoAbsPixel(kBins),
                    cell->YtoAbsPixel(64),
                    cell->YtoAbsPixel(0),
                    {}};
      for (unsigned int bin = 0; bin < kBins; ++bin) {
         layout.fCells.emplace_back();
         for (unsigned int channel = 0; channel < 64; ++channel)
            layout.fCells.back().emplace_back(cell->XtoAbsPixel(bin + 0.5), cell->YtoAbsPixel(channel + 0.5));
      }
      return layout;
   }

   /// The known event's first page, `width` x `height`, as an image.
   std::unique_ptr<PngImage> Page(unsigned int width = kWidth, unsigned int height = kHeight)
   {
      const std::string png = fEvents.Path() + ".png";
      std::ostringstream errors;
      EXPECT_EQ(md::WriteEventPictures(fEvents.Path(), {1}, png, errors, width, height), md::File::eOk) << errors.str();
      std::unique_ptr<PngImage> image(new PngImage(png));
      std::remove(png.c_str());
      return image;
   }

   static constexpr unsigned int kBins = 200; ///< time bins of the known event

   TempFile fEvents{"picture_events"};
};

TEST_F(EventPicture, LightsTheCellsWhereChannelsFiredAndNoOthers)
{
   const std::unique_ptr<PngImage> image = Page();
   ASSERT_EQ(image->Width(), kWidth);
   ASSERT_EQ(image->Height(), kHeight);
   EXPECT_GT(image->Colours(), 4u) << "a blank page";
   const Layout layout = LayOut();
   const auto at = [&](unsigned int bin, unsigned int channel) {
      const std::pair<int, int> pixel = layout.fCells[bin][channel];
      return image->At(pixel.first, pixel.second);
   };

   // Each run lit from its first time bin to its last, and dark on either side of it and in the rows
   // beside it: a picture shifted by one bin or one channel fails here.
   for (unsigned int bin : {100u, 120u, 139u}) {
      const Rgb withSignal = at(bin, 5);
      EXPECT_GT(withSignal.Brightness(), 400u) << bin;
      EXPECT_LT(withSignal.fBlue, withSignal.fGreen) << "a channel with a signal has the second colour, bin " << bin;
   }
   for (unsigned int bin : {20u, 40u, 59u}) {
      const Rgb withoutSignal = at(bin, 40);
      EXPECT_GT(withoutSignal.Brightness(), 300u) << bin;
      EXPECT_GT(withoutSignal.fBlue, withoutSignal.fRed)
         << "a channel without a signal has the first colour, bin " << bin;
   }
   const std::pair<unsigned int, unsigned int> dark[] = {{99, 5},  {140, 5}, {120, 4}, {120, 6},  {19, 40},
                                                         {60, 40}, {40, 39}, {40, 41}, {120, 30}, {10, 40}};
   for (const auto& cell : dark)
      EXPECT_LT(at(cell.first, cell.second).Brightness(), 60u)
         << "lit at bin " << cell.first << ", channel " << cell.second;
}

/// The runs of consecutive lines (rows, or columns with `columns`) of [from, to) that hold ink (anything
/// darker than a light grey) between `low` and `high` across.
unsigned int InkRuns(PngImage& image, bool columns, int from, int to, int low, int high)
{
   unsigned int runs = 0;
   bool inRun = false;
   for (int line = from; line < to; ++line) {
      bool ink = false;
      for (int across = low; across <= high && !ink; ++across)
         ink = (columns ? image.At(line, across) : image.At(across, line)).Brightness() < 600;
      runs += ink && !inRun;
      inRun = ink;
   }
   return runs;
}

// Before, "channel" sat on the channel numbers of a small page and "time bin" on the last time bin's
// number: each axis title now has a band of its own beside its labels, at every size.
TEST_F(EventPicture, AxisTitlesStandClearOfTheTickLabelsAtEverySize)
{
   const std::pair<unsigned int, unsigned int> sizes[] = {{300, 250},   {600, 450},  {1200, 800},
                                                          {1600, 1200}, {2400, 800}, {800, 1600}};
   for (const auto& size : sizes) {
      SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
      const Layout layout = LayOut(size.first, size.second);
      const std::unique_ptr<PngImage> image = Page(size.first, size.second);
      // Left of the frame, the title and then the labels; below it, the labels and then the title.
      EXPECT_EQ(InkRuns(*image, true, layout.fPadLeft, layout.fFrameLeft - 2, layout.fFrameTop, layout.fFrameBottom),
                2u);
      EXPECT_EQ(
         InkRuns(*image, false, layout.fFrameBottom + 2, layout.fPadBottom, layout.fFrameLeft + 3, layout.fFrameRight),
         2u);
   }
}

// The key: each colour shown on the page's header line beside what it means.
TEST_F(EventPicture, TheHeaderSaysWhatTheColoursMean)
{
   const std::unique_ptr<PngImage> image = Page();
   const Layout layout = LayOut();
   std::set<std::string> colours;
   for (int y = 0; y < layout.fPadTop; ++y)
      for (int x = 0; x < static_cast<int>(kWidth); ++x) {
         const Rgb pixel = image->At(x, y);
         if (pixel.fBlue > 200 && pixel.fRed < 100)
            colours.insert("fired");
         if (pixel.fRed > 200 && pixel.fGreen > 160 && pixel.fBlue < 80)
            colours.insert("signal");
      }
   EXPECT_EQ(colours, (std::set<std::string>{"fired", "signal"}));
}

// Before, the T3 time was its GPS second as a bare number (1104105609.786815).
TEST(EventPictureHeader, GivesTheT3TimeAsADateOnTheGpsScale)
{
   md::Event event;
   event.GetTrigger().SetType(md::Trigger::eT3);
   event.GetTrigger().SetT3Sec(1104105609);
   event.GetTrigger().SetT3Mic(786815);
   const std::string header = md::EventPicture::Header(event, "run.root", 3, "#T3#Id:3#Counters:0#");
   EXPECT_NE(header.find("run.root   position 3   #T3#Id:3#Counters:0#   T3 at 2015-01-01 00:00:09.786815 GPS"),
             std::string::npos)
      << header;
}

TEST_F(EventPicture, OnePagePerEventAndAFilePerPageUnlessTheFormatHoldsPages)
{
   const std::string stem = fEvents.Path() + "-page";
   std::ostringstream errors;
   EXPECT_EQ(md::WriteEventPictures(fEvents.Path(), {1, 2}, stem + ".svg", errors), md::File::eOk) << errors.str();
   EXPECT_EQ(md::WriteEventPictures(fEvents.Path(), {1, 2}, stem + ".pdf", errors), md::File::eOk) << errors.str();
   for (const std::string& written : {stem + "-1.svg", stem + "-2.svg", stem + ".pdf"}) {
      EXPECT_FALSE(gSystem->AccessPathName(written.c_str())) << written;
      std::remove(written.c_str());
   }
   EXPECT_EQ(md::PictureBook::PageName("a/ev.png", 3), "a/ev-3.png");
}

TEST_F(EventPicture, PositionsThatCannotBeDrawnAreNamedAndTheOthersDrawn)
{
   const std::string png = fEvents.Path() + "-some.png";
   std::ostringstream errors;
   EXPECT_EQ(md::WriteEventPictures(fEvents.Path(), {2, 9}, png, errors), md::File::eFailure);
   EXPECT_NE(errors.str().find("position 9 is past the last event"), std::string::npos) << errors.str();
   EXPECT_FALSE(gSystem->AccessPathName(png.c_str())) << "the one page drawn goes to the name given";
   std::remove(png.c_str());

   errors.str("");
   EXPECT_EQ(md::WriteEventPictures(fEvents.Path(), {1}, fEvents.Path() + ".xyz", errors), md::File::eFailure);
   EXPECT_NE(errors.str().find("unknown picture format"), std::string::npos) << errors.str();
}

} // namespace
