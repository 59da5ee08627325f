// The model through ROOT's own object I/O: written with TObject::Write, read with TKey::ReadObj in a
// new file handle, compared member by member; and the class descriptions the file records.

#include "ModelEquality.h"
#include "SampleTrees.h"
#include "TempFile.h"

#include "MdFile.h"

#include <TClass.h>
#include <TFile.h>
#include <TKey.h>
#include <TList.h>
#include <TStreamerElement.h>
#include <TStreamerInfo.h>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace md::test;

class RootIo : public testing::Test {
protected:
   static void SetUpTestSuite()
   {
      fgPath.reset(new TempFile("model-io"));
      FillSignal(Signal(), 2);
      FillChannel(Channel(), 1);
      FillEvent(Event(), 1);
      TFile file(fgPath->c_str(), "RECREATE", "", 1);
      ASSERT_FALSE(file.IsZombie());
      ASSERT_GT(Signal().Write("signal"), 0);
      ASSERT_GT(Channel().Write("channel"), 0);
      ASSERT_GT(Event().Write("event"), 0);
      file.Close();
   }
   static void TearDownTestSuite() { fgPath.reset(); }

   static md::Signal& Signal()
   {
      static md::Signal signal;
      return signal;
   }
   static md::Channel& Channel()
   {
      static md::Channel channel(7);
      return channel;
   }
   static md::Event& Event()
   {
      static md::Event event;
      return event;
   }

   /// The object stored under `name`, read in a file handle of its own.
   template <typename T>
   static std::unique_ptr<T> Read(const char* name)
   {
      TFile file(fgPath->c_str(), "READ");
      EXPECT_FALSE(file.IsZombie());
      TKey* key = file.GetKey(name);
      EXPECT_NE(key, nullptr) << name;
      if (!key)
         return nullptr;
      std::unique_ptr<TObject> object(key->ReadObj());
      T* typed = dynamic_cast<T*>(object.get());
      EXPECT_NE(typed, nullptr) << name << " is a " << (object ? object->ClassName() : "null");
      if (typed)
         object.release();
      return std::unique_ptr<T>(typed);
   }

   static std::unique_ptr<TempFile> fgPath;
};

std::unique_ptr<TempFile> RootIo::fgPath;

TEST_F(RootIo, FileUsesCompressionOne)
{
   TFile file(fgPath->c_str(), "READ");
   EXPECT_EQ(file.GetCompressionSettings(), 1);
}

TEST_F(RootIo, SignalComesBackEqual)
{
   auto back = Read<md::Signal>("signal");
   ASSERT_NE(back, nullptr);
   ASSERT_EQ(back->Size(), 4u);
   ExpectEqualTree(Signal(), *back);
}

TEST_F(RootIo, ChannelWithTimedTracesComesBackEqual)
{
   auto back = Read<md::Channel>("channel");
   ASSERT_NE(back, nullptr);
   ASSERT_EQ(back->GetTimes().size(), 3u);
   EXPECT_TRUE(back->GetTimes()[1].second == Channel().GetTimes()[1].second);
   ExpectEqualTree(Channel(), *back);
}

TEST_F(RootIo, WholeEventComesBackEqualInListOrder)
{
   auto back = Read<md::Event>("event");
   ASSERT_NE(back, nullptr);
   ASSERT_EQ(back->CountersSize(), 3u);
   ExpectEqualTree(Event(), *back);
}

TEST_F(RootIo, ReadEventCarriesTheStoredTimeStampNotTheTimeOfReading)
{
   auto back = Read<md::Event>("event");
   ASSERT_NE(back, nullptr);
   EXPECT_EQ(back->GetUTCtime(), Event().GetUTCtime());
   EXPECT_EQ(back->GetUTCdate(), Event().GetUTCdate());
   EXPECT_LT(back->GetUTCtime(), time(nullptr) - 365L * 24 * 3600); // set in 2001 before writing
}

struct StoredClass {
   const char* name;
   int version;                                              // 0: the class has no version of its own to check
   std::vector<std::pair<std::string, std::string>> members; // name and title, in stored order
};

// The titles of the model to the character, trailing blanks included: Signal::fSigSamples ("/< "),
// Module::fPos ("...with respect to tank ") and Event::fId ("...from (to) file ") end in one, which
// ROOT's dictionary generator drops and the library gives back before anything is written.
const StoredClass kStoredClasses[] = {
   {"md::RawSample", 1, {{"fSample", ""}, {"fTimeBin", ""}}},
   {"md::Signal",
    1,
    {{"fSigSamples", "/< "},
     {"fGPSTime", "/< GPS time (should be a T3 from the tank)"},
     {"fEChannel",
      "/< Electronic board channel (Warning: do not correspond to scintillator number neither to PMT pixel number)"}}},
   {"md::Trace<char>", 0, {{"fArray", ""}, {"fBinning", ""}, {"fStart", ""}, {"fStop", ""}}},
   {"md::Channel",
    1,
    {{"fSignal", "/< Channel associated data"},
     {"fId", "/< Channel Id (1-64)"},
     {"fWindowsOn", "number of windows with matched pattern"},
     {"fTimes", ""}}},
   {"md::Pos", 0, {{"X", ""}, {"Y", ""}, {"Z", ""}}},
   {"md::Module",
    2,
    {{"fId", "/< Module Id (1-4)"},
     {"fSigMap", "/< Collection of 64-bit samplings (raw event)"},
     {"fHasT1", ""},
     {"Integrator", ""},
     {"fLTS", "/< Local Time Stamp of event (valid only if fHasT1 == true)."},
     {"fMask", ""},
     {"fChList", "/< Collection of scintillators (Channel objects)"},
     {"fPos", "/< Module position with respect to tank "}}},
   {"md::Counter",
    4,
    {{"fModList", "/< Collection of modules (Module objects)"},
     {"fId", "/< Counter Id"},
     {"fT3Delay", "/< Delay of T3 at station with retrieved T1 (if found)"},
     {"fOffset", ""},
     {"fWindow", ""},
     {"fActiveArea", ""},
     {"fReconstructedMuons", "/< reconstructed muons"},
     {"fCorrectedMuons", "/< muons corrected by pile-up"}}},
   {"md::Trigger",
    4,
    {{"fType", "/< Trigger type"},
     {"fFoldLevel", ""},
     {"fT3Sec", "/< T3Second"},
     {"fT3Mic", "/< T3McroSecond"},
     {"fT3Alg", "/< T3 Algorithm"},
     {"fId", ""}}},
   {"md::Event",
    4,
    {{"fCtrList", "/< Collection of counters (Counter objects)"},
     {"fId", "/< Event Id this value is internally managed when writing (reading) from (to) file "},
     {"fUTCtime", "/< UTC time: if not set by user, it is internally initialize by constructor using machine time"},
     {"fUTCdate", "/< UTC date (uses fUTCtime)"},
     {"fTrigger", "/< Moun detector trigger"}}},
};

/// Every class of the table in the class descriptions of the file at `path`, member by member.
void ExpectStoredClasses(const std::string& path)
{
   TFile file(path.c_str(), "READ");
   std::unique_ptr<TList> infos(file.GetStreamerInfoList());
   ASSERT_NE(infos, nullptr);
   for (const StoredClass& stored : kStoredClasses) {
      SCOPED_TRACE(stored.name);
      auto* info = dynamic_cast<TStreamerInfo*>(infos->FindObject(stored.name));
      ASSERT_NE(info, nullptr);
      if (stored.version != 0) {
         EXPECT_EQ(info->GetClassVersion(), stored.version);
      }
      std::vector<std::pair<std::string, std::string>> members;
      bool derivesFromTObject = false;
      for (TObject* object : *info->GetElements()) {
         auto* element = static_cast<TStreamerElement*>(object);
         if (element->IsBase())
            derivesFromTObject = derivesFromTObject || std::string(element->GetName()) == "TObject";
         else
            members.emplace_back(element->GetName(), element->GetTitle());
      }
      EXPECT_EQ(members, stored.members);
      EXPECT_EQ(derivesFromTObject, std::string(stored.name) != "md::Pos");
   }
}

TEST_F(RootIo, FileRecordsEveryClassWithItsVersionMembersAndTitles)
{
   ExpectStoredClasses(fgPath->Path());
}

TEST(StoredTitles, AFileWrittenThroughTheFileLayerCarriesTheSameDescriptions)
{
   TempFile path("model-io-file");
   {
      md::Event event;
      FillEvent(event, 2);
      md::File file(path.c_str(), md::File::eRecreate);
      ASSERT_EQ(file.Write(event), md::File::eOk);
   }
   ExpectStoredClasses(path.Path());
}

TEST(StoredTitles, FilesWrittenAfterReadingAnOlderBuildsFileStillCarryThem)
{
   // Before, a file of an earlier build, whose titles lack the blank, gave ROOT's descriptions in memory
   // its titles on reading, and every file written afterwards recorded those.
   md::Event event;
   FillEvent(event, 1);
   // What opening such a file does to the description in memory:
   TClass* cl = md::Event::Class();
   auto* id = static_cast<TStreamerElement*>(cl->GetStreamerInfo()->GetElements()->FindObject("fId"));
   ASSERT_NE(id, nullptr);
   id->SetTitle("/< Event Id this value is internally managed when writing (reading) from (to) file");
   TempFile path("model-io-after-old");
   {
      md::File file(path.c_str(), md::File::eRecreate);
      ASSERT_EQ(file.Write(event), md::File::eOk);
   }
   ExpectStoredClasses(path.Path());
}

} // namespace
