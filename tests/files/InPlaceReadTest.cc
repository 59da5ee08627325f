// Reading in place: the File decodes every event into a spare event of its own, through a buffer that
// enters no raw sample in its maps, and hands the tree over only once it is whole and sound.

#include "FileTestKit.h"
#include "ModelEquality.h"
#include "SampleTrees.h"
#include "TempFile.h"

#include "MdKey.h"

#include <TFile.h>
#include <TNamed.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using md::Event;
using md::File;
using md::test::SlotSwap;
using md::test::TempFile;

md::Module& ModuleAt(Event& event, int counter, int module)
{
   return **((*(event.CountersBegin() + counter))->ModulesBegin() + module);
}

/// Stores `event` through bare ROOT under its key name: ROOT writes a reference for an object that it
/// meets a second time.
void WriteWithRoot(const std::string& path, Event& event)
{
   std::unique_ptr<TFile> file(TFile::Open(path.c_str(), "recreate"));
   event.SetId(1);
   event.Write(md::Key(event).GetKeyName().c_str());
   file->Close();
}

/// A counter that tells when it is destroyed.
class WatchedCounter : public md::Counter {
public:
   explicit WatchedCounter(bool& gone) : md::Counter(1), fGone(gone) {}
   ~WatchedCounter() override { fGone = true; }

private:
   bool& fGone;
};

/// What the stored trees of a file read back as, one after the other, into one caller's event.
class InPlaceRead : public testing::Test {
protected:
   InPlaceRead() : fPath("in-place") { md::test::FillEvent(fStored, 3); }

   TempFile fPath;
   Event fStored;
};

// A changed byte can make a list refer to an object read before; for a raw sample, which no map holds,
// the reference finds nothing, as for any object it makes the tree unsound, and the read fails.
TEST_F(InPlaceRead, ARecordThatRefersToOneObjectTwiceHoldsNoEvent)
{
   struct Case {
      const char* fWhat;
      std::function<void(Event&, const std::function<void()>&)> fTwice;
   };
   const Case cases[] = {
      {"a raw sample in two lists",
       [](Event& event, const std::function<void()>& write) {
          md::Module& module = ModuleAt(event, 0, 1);
          md::Signal& signal = (*ModuleAt(event, 0, 0).ChannelsBegin())->GetSignal();
          SlotSwap<md::RawSample> twice(*signal.Begin(), *module.RawSignalBegin());
          write();
       }},
      {"a module under two counters",
       [](Event& event, const std::function<void()>& write) {
          SlotSwap<md::Module> twice(*(*(event.CountersBegin() + 1))->ModulesBegin(), &ModuleAt(event, 0, 0));
          write();
       }},
   };
   for (const Case& test : cases) {
      SCOPED_TRACE(test.fWhat);
      test.fTwice(fStored, [this] { WriteWithRoot(fPath.Path(), fStored); });
      Event caller;
      md::test::FillEvent(caller, 7);
      Event before(caller);
      File file(fPath.c_str(), File::eRead);
      EXPECT_EQ(file.ReadNext(caller), File::eFailure);
      EXPECT_EQ(file.Read(caller, 1), File::eFailure);
      md::test::ExpectEqualTree(before, caller); // the caller's event is left alone
   }
}

// The spare event is the File's from one read to the next: whatever a read leaves in it, a failed one
// included, the next read gets a tree of its own, and the caller's old tree goes.
TEST_F(InPlaceRead, EveryReadDeliversItsOwnTreeWhateverTheReadBeforeLeft)
{
   Event other;
   md::test::FillEvent(other, 5);
   {
      File out(fPath.c_str(), File::eRecreate);
      Event first(fStored), second(other);
      out.Write(first);
      TNamed foreign("foreign", "not an event");
      foreign.Write(); // into the file that Write made the current directory
      out.Write(second);
   }
   File file(fPath.c_str(), File::eRead);
   Event caller;
   for (unsigned int position : {1u, 3u, 2u, 1u, 2u, 3u}) {
      SCOPED_TRACE("position " + std::to_string(position));
      if (position == 2) {
         EXPECT_EQ(file.Read(caller, position), File::eFailure);
         continue;
      }
      ASSERT_EQ(file.Read(caller, position), File::eOk);
      Event expected(position == 3 ? other : fStored);
      std::string name;
      file.GetKeyName(position, name);
      expected.SetId(position);
      expected.GetTrigger().SetT3Algorithm(name);
      md::test::ExpectEqualTree(expected, caller);
   }
}

// The caller's old tree waits in the File until the next read, which frees it just before ROOT builds
// the new tree, or until the File goes; a large one goes with the read that replaces it, so that no big
// event is kept from one read to the next.
TEST_F(InPlaceRead, TheCallersOldTreeGoesAtTheNextReadAtOnceWhenLarge)
{
   {
      File out(fPath.c_str(), File::eRecreate);
      for (int i = 0; i < 2; ++i) {
         Event copy(fStored);
         ASSERT_EQ(out.Write(copy), File::eOk);
      }
   }
   struct Case {
      const char* fWhat;
      unsigned int fRawSamples;
      bool fGoesWithTheRead;
   };
   for (const Case& test : {Case{"a small tree", 10, false}, Case{"a large tree", 5000, true}}) {
      SCOPED_TRACE(test.fWhat);
      for (bool readAgain : {true, false}) {
         bool gone = false;
         Event caller;
         auto* counter = new WatchedCounter(gone);
         md::Module* module = counter->MakeModule(1);
         for (unsigned int bin = 0; bin < test.fRawSamples; ++bin)
            module->AddRawSample(bin, bin);
         caller.AddCounter(counter);
         {
            File file(fPath.c_str(), File::eRead);
            ASSERT_EQ(file.ReadNext(caller), File::eOk);
            EXPECT_EQ(gone, test.fGoesWithTheRead);
            if (readAgain) {
               ASSERT_EQ(file.ReadNext(caller), File::eOk);
               EXPECT_TRUE(gone);
            }
         }
         EXPECT_TRUE(gone);
         Event expected(fStored);
         std::string name;
         File(fPath.c_str(), File::eRead).GetKeyName(readAgain ? 2 : 1, name);
         expected.SetId(readAgain ? 2 : 1);
         expected.GetTrigger().SetT3Algorithm(name);
         md::test::ExpectEqualTree(expected, caller);
      }
   }
}

} // namespace
