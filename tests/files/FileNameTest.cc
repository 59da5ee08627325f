// What a file name means: a local name is the file of that name, characters that ROOT reads in names
// included; a URL form is a URL, read and never written.

#include "FileTestKit.h"
#include "MdFileName.h"
#include "TempFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

namespace {

using md::Event;
using md::File;
using md::Trigger;
using md::test::MakeEvent;
using md::test::StreamCapture;
using md::test::TempFolder;

// Counts by reading until ReadNext returns anything but eOk. The end of the file and a read
// failure both stop the loop, so a damaged file shows up as a count that is too low, not as an
// error.
unsigned int CountEvents(const std::string& name)
{
   File file(name.c_str(), File::eRead);
   Event event;
   unsigned int events = 0;
   while (file.ReadNext(event) == File::eOk)
      ++events;
   return events;
}

TEST(FileName, UrlFormsAreUrlsAndEveryOtherNameIsALocalPathAsWritten)
{
   struct Case {
      const char* fName;
      bool fUrl;
      const char* fLocalPath;
   };
   // A question mark, hash, dollar sign, tilde or unrecognised prefix such as "run:" leaves a name
   // local and unchanged. For the "file:" form the local path is what follows the prefix, without
   // the options: "file:/data/a.root?x=1" gives "/data/a.root", while a tilde stays as written.
   // The remote forms have no local path and give an empty string.
   for (const Case& c : {Case{"a.root?x=1", false, "a.root?x=1"}, Case{"hash#1.root", false, "hash#1.root"},
                         Case{"$HOME.root", false, "$HOME.root"}, Case{"~/a.root", false, "~/a.root"},
                         Case{"run:5.root", false, "run:5.root"}, Case{"/data/a.root", false, "/data/a.root"},
                         Case{"file:a.root", true, "a.root"}, Case{"file:/data/a.root?x=1", true, "/data/a.root"},
                         Case{"file:~/a.root", true, "~/a.root"}, Case{"root://127.0.0.1:1//nowhere/a.root", true, ""},
                         Case{"xroot://host.example//a.root", true, ""}, Case{"https://host.example/a.root", true, ""},
                         Case{"http://host.example/a.root", true, ""}}) {
      SCOPED_TRACE(c.fName);
      EXPECT_EQ(md::IsUrl(c.fName), c.fUrl);
      EXPECT_EQ(md::LocalPath(c.fName), c.fLocalPath);
   }
}

// Before, ROOT took "?" for the start of options and "#" for an anchor, and expanded "$HOME": such names
// wrote other files than they said (md-acquire 'hash#1.root' wrote "hash"), which reading by the same name
// then did not find.
TEST(FileName, ALocalNameIsThatFileForWritingUpdatingAndReading)
{
   const TempFolder folder("mdevent-names");
   // Two of these names differ only after the question mark. If that part were cut off as options,
   // both would land on "a.root" and the listing at the end would come out short.
   for (const char* name :
        {"a.root?x=1", "hash#1.root", "$HOME.root", "what?.root", "colon:1.root", "a.root?filetype=raw", "b.root#x"}) {
      SCOPED_TRACE(name);
      const std::string path = folder / name;
      {
         File out(path.c_str(), File::eRecreate);
         Event event = MakeEvent(2, Trigger::eT3);
         ASSERT_EQ(out.Write(event), File::eOk);
         ASSERT_EQ(out.Close(), File::eOk);
      }
      // access takes the path literally, so this proves that the file exists under the exact name.
      // Reading back through File alone could not tell that from a name altered the same way each
      // time.
      EXPECT_EQ(::access(path.c_str(), R_OK), 0);
      {
         // The update has to find the file just written: its 1 event and this one make the 2
         // counted below. The writer is destroyed at the end of this scope, before the count opens
         // the file.
         File more(path.c_str(), File::eUpdate);
         Event event = MakeEvent(1, Trigger::eOccupancy, Trigger::eOcc2);
         ASSERT_EQ(more.Write(event), File::eOk);
      }
      EXPECT_EQ(CountEvents(path), 2u);
   }
   // Comparing the whole set also catches stray files, such as "hash" or "a.root", that a
   // shortened name would leave behind.
   EXPECT_EQ(folder.Names(), (std::set<std::string>{"a.root?x=1", "hash#1.root", "$HOME.root", "what?.root",
                                                    "colon:1.root", "a.root?filetype=raw", "b.root#x"}));
}

TEST(FileName, VariablesAndTheHomeSignAreNeverExpanded)
{
   const TempFolder folder("mdevent-names");
   md::test::WriteFile(folder / "events.root", {MakeEvent(1, Trigger::eT3)});
   ::setenv("MDEVENT_NAME_TEST", (folder / "events.root").c_str(), 1);
   const StreamCapture errors(std::cerr);
   File file;
   // The variable holds the path of a file that exists, so expanding it would make this opening
   // succeed. Failure shows that the name was taken as written.
   EXPECT_EQ(file.Open("$MDEVENT_NAME_TEST", File::eRead), File::eFailure);
   EXPECT_EQ(md::LastOpeningProblem(), "no such file");
   EXPECT_EQ(file.Open("${MDEVENT_NAME_TEST}", File::eRead), File::eFailure);
   EXPECT_EQ(file.Open("~/mdevent-no-such-file.root", File::eRead), File::eFailure);
   ::unsetenv("MDEVENT_NAME_TEST");
}

TEST(FileName, AFileUrlReadsItsPath)
{
   const TempFolder folder("mdevent-names");
   md::test::WriteFile(folder / "events.root", {MakeEvent(1, Trigger::eT3), MakeEvent(2, Trigger::eT3)});
   // Both spellings, with and without the two slashes, must lead to the same file and its 2
   // events.
   EXPECT_EQ(CountEvents("file:" + (folder / "events.root")), 2u);
   EXPECT_EQ(CountEvents("file://" + (folder / "events.root")), 2u);
}

// Before, `-o file:a.root` replaced a.root: a URL form named the input it was not compared with.
TEST(FileName, NothingIsWrittenToAUrl)
{
   const TempFolder folder("mdevent-names");
   // The "file:" URL points into the test's own folder, where a plain path can be written, so its
   // refusal comes from the form of the name alone.
   for (const std::string& name : {"file:" + (folder / "new.root"), std::string("root://127.0.0.1:1//data/new.root"),
                                   std::string("https://host.example/new.root")})
      for (const File::Mode mode : {File::eRecreate, File::eUpdate}) {
         SCOPED_TRACE(name);
         const StreamCapture errors(std::cerr);
         File file;
         EXPECT_EQ(file.Open(name.c_str(), mode), File::eFailure);
         // The text is compared whole and in order: first the reason, then the general line for a
         // failed opening.
         EXPECT_EQ(errors.Text(), "Files are written only to local paths, not to URLs: " + name +
                                     "\nError opening file: " + name + "\n");
         EXPECT_EQ(md::LastOpeningProblem(), "a URL: files are written only to local paths");
      }
   // Neither mode may have created "new.root" or left anything else behind.
   EXPECT_TRUE(folder.Names().empty());
}

TEST(FileName, TheProblemOfAFailedOpeningIsSaid)
{
   const TempFolder folder("mdevent-names");
   md::test::WriteBytes(folder / "text.root", "not a ROOT file at all");
   struct Case {
      std::string fName;
      File::Mode fMode;
      const char* fProblem;
   };
   // Joining the folder with an empty name gives the folder itself, hence the directory cases. A
   // missing parent folder and a wholly empty name are both reported as "no such file".
   for (const Case& c : {Case{folder / "none.root", File::eRead, "no such file"},
                         Case{folder / "missing/x.root", File::eRecreate, "no such file"},
                         Case{folder / "", File::eRead, "a directory, not a file"},
                         Case{folder / "", File::eUpdate, "a directory, not a file"},
                         Case{"/dev/null", File::eRead, "not a regular file (a FIFO, a socket or a device)"},
                         Case{folder / "text.root", File::eRead, "not a ROOT file, or damaged beyond use"},
                         Case{folder / "text.root", File::eUpdate, "not a ROOT file, or damaged beyond use"},
                         Case{"", File::eRead, "no such file"}}) {
      SCOPED_TRACE(c.fName);
      const StreamCapture errors(std::cerr);
      File file;
      EXPECT_EQ(file.Open(c.fName.c_str(), c.fMode), File::eFailure);
      // The problem is kept outside the File object and replaced by a later opening, so it has to
      // be read before the next Open.
      EXPECT_EQ(md::LastOpeningProblem(), c.fProblem);
      // For these failures the stream names only the file; the reason is available from
      // LastOpeningProblem alone.
      EXPECT_EQ(errors.Text(), "Error opening file: " + c.fName + "\n");
   }
   File file;
   md::test::WriteFile(folder / "events.root", {MakeEvent(1, Trigger::eT3)});
   EXPECT_EQ(file.Open((folder / "events.root").c_str(), File::eRead), File::eOk);
   // The last case of the loop left a problem text, so the empty string shows that a successful
   // opening clears it.
   EXPECT_EQ(md::LastOpeningProblem(), "");
}

} // namespace
