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
#include <exception>
#include <iomanip>
#include <sstream>
#include <utility>

namespace md {

namespace {

const unsigned int kChannels = 64;
const double kHeaderHeight = 0.05; // part of the page above the grid
const Float_t kLeftMargin = 0.09f;
const Float_t kRightMargin = 0.05f;
const Float_t kTopMargin = 0.11f;
const Float_t kBottomMargin = 0.13f;
const char* const kFiredColour = "#39a7ff";
const char* const kSignalColour = "#ffd21f";
// Cell values of a raster: a fired channel, and a fired channel that carries a signal.
const double kFired = 1;
const double kFiredWithSignal = 2;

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

std::string TriggerText(const Trigger& trigger)
{
   std::ostringstream text;
   switch (trigger.Type()) {
   case Trigger::eOccupancy: text << "occupancy level " << static_cast<int>(trigger.OccupancyLevel()); break;
   case Trigger::eT3:
      text << "T3 at " << trigger.GetT3Sec() << "." << std::setw(6) << std::setfill('0') << trigger.GetT3Mic();
      break;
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

void DrawSignalMarks(ULong64_t signalBits)
{
   for (unsigned int bit = 0; bit < kChannels; ++bit) {
      if (!(signalBits & (1ULL << bit)))
         continue;
      const double y = kBottomMargin + (bit + 0.5) / kChannels * (1 - kBottomMargin - kTopMargin);
      TMarker* mark = OwnedByPad(new TMarker(1 - kRightMargin * 0.6, y, 20));
      mark->SetNDC();
      mark->SetMarkerColor(static_cast<Color_t>(TColor::GetColor(kSignalColour)));
      mark->SetMarkerSize(0.4);
      mark->Draw();
   }
}

void DrawModule(TVirtualPad& pad, const Counter& counter, const Module& module, unsigned int bins,
                const std::string& name)
{
   pad.cd();
   pad.SetMargin(kLeftMargin, kRightMargin, kBottomMargin, kTopMargin);
   pad.SetFrameFillColor(kBlack);
   std::ostringstream title;
   title << "counter " << counter.GetId() << ", module " << module.GetId() << ";time bin;channel";
   // The raster belongs to its pad, not to the current ROOT directory, where a name could clash.
   const TDirectory::TContext noDirectory(nullptr);
   TH2F* raster = OwnedByPad(
      new TH2F(name.c_str(), title.str().c_str(), static_cast<Int_t>(bins), 0, bins, kChannels, 0, kChannels));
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
   for (TAxis* axis : {raster->GetXaxis(), raster->GetYaxis()}) {
      axis->SetLabelSize(0.05);
      axis->SetTitleSize(0.05);
   }
   raster->GetYaxis()->SetTitleOffset(0.8);
   raster->GetYaxis()->SetNdivisions(8, 0, 0);
   raster->Draw("COL");
   DrawSignalMarks(signalBits);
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
   TPad* header = OwnedByPad(new TPad("header", "", 0, 1 - kHeaderHeight, 1, 1));
   header->Draw();
   header->cd();
   TLatex* text = OwnedByPad(new TLatex(0.01, 0.5, Header(event, file, position, keyName).c_str()));
   text->SetNDC();
   text->SetTextAlign(12);
   text->SetTextSize(0.45);
   text->SetTextFont(42);
   text->Draw();

   pad.cd();
   TPad* grid = OwnedByPad(new TPad("modules", "", 0, 0, 1, 1 - kHeaderHeight));
   grid->Draw();
   std::vector<std::pair<const Counter*, const Module*>> modules;
   for (Event::ConstIterator c = event.CountersBegin(); c != event.CountersEnd(); ++c)
      for (Counter::ConstIterator m = (*c)->ModulesBegin(); m != (*c)->ModulesEnd(); ++m)
         modules.emplace_back(*c, *m);
   if (modules.empty()) {
      grid->cd();
      TLatex* none = OwnedByPad(new TLatex(0.5, 0.5, "no modules in this event"));
      none->SetNDC();
      none->SetTextAlign(22);
      none->Draw();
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
