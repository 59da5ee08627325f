#ifndef MD_COMMON_MD_MODULE_H
#define MD_COMMON_MD_MODULE_H

// The trailing comments of the data members below are stored by ROOT as the member titles in every
// file's class descriptions: they are part of the file format and stay as they are.

// Sibling headers are included behind their own guards: the dictionary carries the text of every model
// header, in this order, and ROOT's interpreter must not look for the files when they are not installed.
#ifndef MD_COMMON_MD_CHANNEL_H
#include "CommonMdChannel.h"
#endif
#ifndef MD_COMMON_MD_SIGNAL_H
#include "CommonMdSignal.h"
#endif
#ifndef MD_COMMON_RAW_SAMPLE_H
#include "CommonRawSample.h"
#endif

#include <cstddef>
#include <vector>

namespace md {

/// One scintillator module of a counter, as seen in one event.
///
/// The module owns its raw samples and its channels: every element of both lists is a heap object that
/// the module alone deletes (on erase, clear, assignment and destruction).
class Module : public TObject {
public:
   // A doc string longer than a line stays on its declaration's line.
   // clang-format off
   typedef std::vector<RawSample*> RawSigMap; // /< map of pairs: (bin, 64-bits integer) -> raw signal each 64-bit contains all the channels at a given sample
   // clang-format on
   typedef RawSigMap::iterator RawIterator;
   typedef RawSigMap::const_iterator ConstRawIterator;
   typedef std::vector<Channel*> ChannelList;
   typedef ChannelList::iterator Iterator;
   typedef ChannelList::const_iterator ConstIterator;

   Module();
   explicit Module(ID id);
   Module(const Module& module);
   /// Deep copy: raw samples first, then channels. The target keeps its own TObject state.
   Module& operator=(const Module& module);
   /// Destroys the channels, then the raw samples.
   virtual ~Module();

   /// Appends a new channel and returns it. The pointer (and any pointer to a channel or raw sample of
   /// this module, from GetChannel or the iterators) stays valid until the module erases or clears that
   /// child, is assigned to, or is destroyed; adding children keeps it valid but invalidates the
   /// iterators of that list.
   Channel* MakeChannel(ID id);
   /// The first channel in list order with that identifier, or null.
   Channel* GetChannel(ID id);
   /// The same as GetChannel: a pointer, not a truth value.
   Channel* HasChannel(ID id) { return GetChannel(id); }
   Iterator ChannelsBegin() { return fChList.begin(); }
   Iterator ChannelsEnd() { return fChList.end(); }
   ConstIterator ChannelsBegin() const { return fChList.begin(); }
   ConstIterator ChannelsEnd() const { return fChList.end(); }
   /// The channels again, for range-for: `for (md::Channel* channel : module)`. The raw samples keep
   /// their own bounds, RawSignalBegin and RawSignalEnd.
   Iterator begin() { return fChList.begin(); }
   Iterator end() { return fChList.end(); }
   ConstIterator begin() const { return fChList.begin(); }
   ConstIterator end() const { return fChList.end(); }
   void ClearChannels();
   void EraseChannel(Iterator cPos);
   void EraseChannels(Iterator cStart, Iterator cEnd);
   size_t ChannelsSize() { return fChList.size(); }
   /// The number of channels, not a bool.
   size_t HasChannels() { return fChList.size(); }

   void AddRawSample(unsigned int time, ULong64_t sample);
   /// The value of the first raw sample whose time bin is `time` (a time bin, never a position), or
   /// 0xFFFFFFFFFFFFFFFF when there is none: a stored all-ones sample cannot be told apart from it.
   ULong64_t GetSampleAt(unsigned int time);
   RawIterator RawSignalBegin() { return fSigMap.begin(); }
   RawIterator RawSignalEnd() { return fSigMap.end(); }
   ConstRawIterator RawSignalBegin() const { return fSigMap.begin(); }
   ConstRawIterator RawSignalEnd() const { return fSigMap.end(); }
   void ClearRawSignal();
   void EraseRawSignal(RawIterator rPos);
   size_t RawSamplesSize() const { return fSigMap.size(); }

   void SetId(ID id) { fId = id; }
   ID GetId() const { return fId; }
   void SetT1(bool T1) { fHasT1 = T1; }  // /< Set if this Module had data when the T3 arrived
   bool HasT1() const { return fHasT1; } // /< True if the T1 was found in this module
   void SetLTS(unsigned int LTS) { fLTS = LTS; }
   UInt_t GetLTS() const { return fLTS; }
   void SetMask(ULong64_t Mask) { fMask = Mask; }
   ULong64_t GetMask() const { return fMask; }
   void SetIntegrator(const std::vector<UShort_t>& v) { Integrator = v; }
   const std::vector<UShort_t>& GetIntegrator() const { return Integrator; }
   void SetPosition(Pos pos) { fPos = pos; }
   Pos GetPosition() const { return fPos; }

private:
   void DeleteChannels();
   void DeleteRawSignal();

   ID fId;            // /< Module Id (1-4)
   RawSigMap fSigMap; // /< Collection of 64-bit samplings (raw event)
   bool fHasT1;
   std::vector<UShort_t> Integrator;
   unsigned int fLTS; // /< Local Time Stamp of event (valid only if fHasT1 == true).
   ULong64_t fMask;
   ChannelList fChList; // /< Collection of scintillators (Channel objects)
   Pos fPos;            // /< Module position with respect to tank

   ClassDef(Module, 2) // Module structure
};

} // namespace md

#endif
