// The compression of what a File writes: zlib level 1 unless the caller asks for another of ROOT's
// algorithms, whatever the process's own settings say. Each compressed block of a ROOT file starts with
// its algorithm's two-letter tag, which is what a reader's ROOT goes by.

#include "FileTestKit.h"
#include "MdKey.h"
#include "ModelEquality.h"
#include "SampleTrees.h"
#include "TempFile.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using md::Event;
using md::File;
using md::test::StreamCapture;
using md::test::TempFile;

/// The tags of the compressed blocks of every event key of a file ("ZL", "ZS", ...), one per tag found.
std::set<std::string> EventBlockTags(const std::string& path)
{
   std::set<std::string> tags;
   TFile file(path.c_str(), "read");
   std::ifstream bytes(path, std::ios::binary);
   for (TObject* entry : *file.GetListOfKeys()) {
      auto* key = static_cast<TKey*>(entry);
      if (std::string(key->GetClassName()) != "md::Event")
         continue;
      const bool compressed = key->GetObjlen() > key->GetNbytes() - key->GetKeylen();
      if (!compressed) {
         tags.insert("none");
         continue;
      }
      char tag[2] = {0, 0};
      bytes.seekg(key->GetSeekKey() + key->GetKeylen());
      bytes.read(tag, sizeof tag);
      tags.insert(std::string(tag, sizeof tag));
   }
   return tags;
}

Int_t StoredSetting(const std::string& path)
{
   TFile file(path.c_str(), "read");
   return file.GetCompressionSettings();
}

/// Events large enough that every algorithm compresses them.
std::vector<Event> SampleEvents()
{
   std::vector<Event> events(3);
   for (unsigned seed = 0; seed < events.size(); ++seed)
      md::test::FillEvent(events[seed], seed + 1);
   return events;
}

struct Compression {
   int fSetting;
   const char* fTag;
   Int_t fStored;
};

void PrintTo(const Compression& c, std::ostream* os)
{
   *os << c.fSetting;
}

class WrittenWith : public testing::TestWithParam<Compression> {};

TEST_P(WrittenWith, EveryEventBlockCarriesTheAlgorithmAndEveryEventComesBackEqual)
{
   TempFile path("compression");
   std::vector<Event> events = SampleEvents();
   {
      File file(path.c_str(), File::eRecreate, GetParam().fSetting);
      for (Event& event : events) {
         ASSERT_EQ(file.Write(event), 0);
         event.GetTrigger().SetT3Algorithm(md::Key(event).GetKeyName()); // what reading sets
      }
   }
   EXPECT_EQ(StoredSetting(path.Path()), GetParam().fStored);
   EXPECT_EQ(EventBlockTags(path.Path()), std::set<std::string>{GetParam().fTag});

   File file(path.c_str(), File::eRead);
   for (Event& expected : events) {
      Event back;
      ASSERT_EQ(file.ReadNext(back), 0);
      md::test::ExpectEqualTree(expected, back);
   }
}

// Algorithm 0 is ROOT's "the process's default algorithm": a File takes it as zlib.
INSTANTIATE_TEST_SUITE_P(Settings, WrittenWith,
                         testing::Values(Compression{File::kDefaultCompression, "ZL", 101}, Compression{106, "ZL", 106},
                                         Compression{505, "ZS", 505}, Compression{404, "L4", 404},
                                         Compression{207, "XZ", 207}, Compression{1, "ZL", 101},
                                         Compression{0, "none", 0}));

TEST(FileCompression, WithoutASettingAFileWritesZlibLevelOne)
{
   TempFile path("compression-default");
   md::test::WriteFile(path.Path(), SampleEvents());
   EXPECT_EQ(StoredSetting(path.Path()), 101);
   EXPECT_EQ(EventBlockTags(path.Path()), std::set<std::string>{"ZL"});
}

TEST(FileCompression, AnUpdateWritesWithTheSettingAskedForNotTheOneStored)
{
   TempFile path("compression-update");
   {
      File file(path.c_str(), File::eRecreate, 505);
      Event event = SampleEvents()[0];
      ASSERT_EQ(file.Write(event), 0);
   }
   {
      File file(path.c_str(), File::eUpdate);
      Event event = SampleEvents()[1];
      ASSERT_EQ(file.Write(event), 0);
   }
   EXPECT_EQ(StoredSetting(path.Path()), 101);
   EXPECT_EQ(EventBlockTags(path.Path()), (std::set<std::string>{"ZL", "ZS"}));
}

TEST(FileCompression, ASettingROOTDoesNotKnowOpensNothing)
{
   for (int setting : {-1, 110, 606, 10000}) {
      TempFile path("compression-unknown");
      File file;
      StreamCapture err(std::cerr);
      EXPECT_EQ(file.Open(path.c_str(), File::eRecreate, setting), 1) << setting;
      EXPECT_EQ(err.Text(), "File:: Unknown compression " + std::to_string(setting) + "\n");
      EXPECT_EQ(file.GetFileNames(), " ");
      EXPECT_FALSE(std::ifstream(path.Path()).good()) << "no file is created for " << setting;
   }
}

/// Runs the test writer in a folder of its own whose .rootrc asks for zstd, as a user's may.
class ProcessAsksForZstd : public testing::Test {
protected:
   ProcessAsksForZstd()
   {
      const char* tmp = std::getenv("TMPDIR");
      std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/rootrc-zstd.XXXXXX";
      if (::mkdtemp(&pattern[0]))
         fFolder = pattern;
      std::ofstream(fFolder + "/.rootrc") << "Root.CompressionAlgorithm: 5\n";
   }
   ~ProcessAsksForZstd() override
   {
      for (const char* name : {"/.rootrc", "/root.root", "/file.root"})
         std::remove((fFolder + name).c_str());
      ::rmdir(fFolder.c_str());
   }

   /// Runs the writer with `how` and `path` (relative to the folder); true when it ended with status 0.
   bool Write(const char* how, const char* path)
   {
      const pid_t child = ::fork();
      if (child == 0) {
         if (::chdir(fFolder.c_str()) == 0)
            ::execl(MDEVENT_TEST_EVENT_WRITER, MDEVENT_TEST_EVENT_WRITER, how, path, static_cast<char*>(nullptr));
         ::_exit(127);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
   }

   std::string In(const char* name) const { return fFolder + "/" + name; }

   std::string fFolder;
};

TEST_F(ProcessAsksForZstd, AFileStillWritesZlib)
{
   ASSERT_FALSE(fFolder.empty());
   // ROOT itself follows the .rootrc: its setting 1 means "level 1 of the process's algorithm".
   ASSERT_TRUE(Write("root", "root.root"));
   ASSERT_EQ(EventBlockTags(In("root.root")), std::set<std::string>{"ZS"});

   ASSERT_TRUE(Write("recreate", "file.root"));
   EXPECT_EQ(EventBlockTags(In("file.root")), std::set<std::string>{"ZL"});
   // A file whose stored setting is 1 gets zlib blocks from a File that updates it.
   ASSERT_TRUE(Write("update", "root.root"));
   EXPECT_EQ(EventBlockTags(In("root.root")), (std::set<std::string>{"ZS", "ZL"}));
}

} // namespace
