// The stored layout of every class, pinned by its checksum: ROOT derives the checksum from the class's
// stored members (names and types, in order) and records it with the class version in every file. A
// reader tells layouts apart by the version alone, so a layout that changes must change the version as
// well: then this table is updated with both, and the files of earlier releases stay readable through
// ROOT's schema evolution (tests/reference keeps such files).

#include "SampleTrees.h"
#include "TempFile.h"

#include "MdFile.h"

#include <TClass.h>
#include <TFile.h>
#include <TList.h>
#include <TStreamerInfo.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct StoredClass {
   const char* fName;
   int fVersion;           // the version files record
   int fDictionaryVersion; // TClass::GetClassVersion: -1 for a class without ClassDef, which files record as 1
   unsigned int fChecksum; // TClass::GetCheckSum, the same in files
};

const StoredClass kStoredClasses[] = {
   {"md::RawSample", 1, 1, 1940019201u},
   {"md::Signal", 1, 1, 3761338224u},
   {"md::Pos", 1, -1, 281127465u},
   {"md::Trace<char>", 1, -1, 3869408514u},
   {"md::Channel", 1, 1, 729099685u},
   {"md::Module", 2, 2, 2687196943u},
   {"md::Counter", 4, 4, 2796979890u},
   {"md::Trigger", 4, 4, 1081067132u},
   {"md::Event", 4, 4, 598244180u},
   // A channel's timed traces are stored as these pairs, which files describe like a class of their own.
   {"pair<unsigned int,md::Trace<char> >", 1, 1, 4189786128u},
};

TEST(StoredLayout, DictionaryReportsTheVersionAndChecksumOfTheTable)
{
   for (const StoredClass& stored : kStoredClasses) {
      SCOPED_TRACE(stored.fName);
      TClass* cl = TClass::GetClass(stored.fName);
      ASSERT_NE(cl, nullptr);
      EXPECT_EQ(cl->GetClassVersion(), stored.fDictionaryVersion);
      EXPECT_EQ(cl->GetCheckSum(), stored.fChecksum);
      ASSERT_NE(cl->GetStreamerInfo(), nullptr);
      EXPECT_EQ(cl->GetStreamerInfo()->GetCheckSum(), stored.fChecksum);
   }
}

TEST(StoredLayout, WrittenFileRecordsTheVersionAndChecksumOfTheTable)
{
   md::test::TempFile path("stored-layout");
   {
      md::Event event;
      md::test::FillEvent(event, 1);
      md::File file(path.c_str(), md::File::eRecreate);
      ASSERT_EQ(file.Write(event), md::File::eOk);
   }
   TFile file(path.c_str(), "READ");
   ASSERT_FALSE(file.IsZombie());
   std::unique_ptr<TList> infos(file.GetStreamerInfoList());
   ASSERT_NE(infos, nullptr);
   for (const StoredClass& stored : kStoredClasses) {
      SCOPED_TRACE(stored.fName);
      auto* info = dynamic_cast<TStreamerInfo*>(infos->FindObject(stored.fName));
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->GetClassVersion(), stored.fVersion);
      EXPECT_EQ(info->GetCheckSum(), stored.fChecksum);
   }
}

} // namespace
