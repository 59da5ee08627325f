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
#include <set>
#include <sstream>
#include <string>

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

   /// Pixel of the cell (time bin, channel) of the first module, on a page laid out as WriteEventPictures
   /// lays out the known event.
   std::pair<int, int> PixelOf(unsigned int timeBin, unsigned int channel)
   {
      md::File in(fEvents.c_str(), md::File::eRead);
      md::Event event;
      EXPECT_EQ(in.Read(event, 1), md::File::eOk);
      TCanvas canvas("layout", "", kWidth, kHeight);
      canvas.SetCanvasSize(kWidth, kHeight);
      md::EventPicture::Draw(canvas, event, fEvents.Path(), 1, event.GetTrigger().GetT3Algorithm());
      canvas.Update();
      TVirtualPad* cell = static_cast<TVirtualPad*>(canvas.GetPrimitive("modules"))->GetPad(1);
      return {cell->XtoAbsPixel(timeBin + 0.5), cell->YtoAbsPixel(channel + 0.5)};
   }

   TempFile fEvents{"picture_events"};
};

TEST_F(EventPicture, LightsTheCellsWhereChannelsFiredAndNoOthers)
{
   const std::string png = fEvents.Path() + ".png";
   std::ostringstream errors;
   ASSERT_EQ(md::WriteEventPictures(fEvents.Path(), {1}, png, errors, kWidth, kHeight), md::File::eOk) << errors.str();
   PngImage image(png);
   std::remove(png.c_str());
   ASSERT_EQ(image.Width(), kWidth);
   ASSERT_EQ(image.Height(), kHeight);
   EXPECT_GT(image.Colours(), 4u) << "a blank page";

   const auto signalCell = PixelOf(120, 5);
   const Rgb withSignal = image.At(signalCell.first, signalCell.second);
   EXPECT_GT(withSignal.Brightness(), 400u);
   EXPECT_LT(withSignal.fBlue, withSignal.fGreen) << "a channel with a signal has the second colour";

   const auto plainCell = PixelOf(40, 40);
   const Rgb withoutSignal = image.At(plainCell.first, plainCell.second);
   EXPECT_GT(withoutSignal.Brightness(), 300u);
   EXPECT_GT(withoutSignal.fBlue, withoutSignal.fRed) << "a channel without a signal has the first colour";

   for (const auto& dark : {PixelOf(150, 5), PixelOf(120, 30), PixelOf(10, 40)})
      EXPECT_LT(image.At(dark.first, dark.second).Brightness(), 60u) << "lit at " << dark.first << "," << dark.second;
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
