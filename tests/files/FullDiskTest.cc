#include "FileTestKit.h"
#include "TempFile.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using md::Event;
using md::File;
using md::Trigger;
using md::test::MakeEvent;
using md::test::TempFile;

const int kEvents = 30;

Event NumberedEvent(int mark)
{
   return MakeEvent(40, Trigger::eT3, Trigger::eVoid, mark);
}

/// Where ROOT put the records of a file written by File with kEvents events: the byte at which a
/// file-size limit cuts each part of it in two.
struct Layout {
   Long64_t fInsideEvent10;
   Long64_t fInsideClassDescriptions;
   Long64_t fInsideKeyList;
   Long64_t fInsideFreeSegments;
};

/// Measured on a file written to `path` itself: its name is stored in some of the records.
Layout MeasureLayout(const std::string& path)
{
   {
      File file(path.c_str(), File::eRecreate);
      for (int i = 1; i <= kEvents; ++i) {
         Event event = NumberedEvent(i);
         file.Write(event);
      }
   }
   std::unique_ptr<TFile> file(TFile::Open(path.c_str(), "read"));
   if (!file)
      return Layout();
   const TKey* tenth = static_cast<const TKey*>(file->GetListOfKeys()->At(9));
   const Layout layout{tenth->GetSeekKey() + tenth->GetNbytes() / 2, file->GetSeekInfo() + file->GetNbytesInfo() / 2,
                       file->GetSeekKeys() + file->GetNbytesKeys() / 2,
                       file->GetSeekFree() + file->GetNbytesFree() / 2};
   file.reset();
   std::remove(path.c_str());
   return layout;
}

std::string ReadText(const std::string& path)
{
   std::ifstream in(path, std::ios::binary);
   return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// What a writer saw when the disk filled up under it.
struct Outcome {
   bool fLimited = false;    ///< false when the file-size limit could not be set
   std::vector<int> fWrites; ///< the result of every Write
   int fClose = -1;          ///< the result of Close(), or -1 when the File was destroyed unclosed
   std::string fErrors;      ///< what the writer wrote on standard error
};

/// Has a child process write kEvents events to `path` with its file size limited to `limit` bytes
/// (a full disk, as the writer sees it), then close the file by Close() or by destroying the File.
Outcome WriteOnAFullDisk(const std::string& path, Long64_t limit, bool closeExplicitly)
{
   TempFile errors("disk-errors");
   int channel[2];
   if (::pipe(channel) != 0)
      return Outcome();
   const pid_t child = ::fork();
   if (child == 0) {
      ::close(channel[0]);
      const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, 2);
      // Beyond the limit, write() fails with EFBIG instead of the process being killed.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit size = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
      int limited = ::setrlimit(RLIMIT_FSIZE, &size) == 0;
      if (::write(channel[1], &limited, sizeof limited) != sizeof limited || !limited) {
         ::_exit(0);
      }
      int closed = -1;
      {
         File file(path.c_str(), File::eRecreate);
         for (int i = 1; i <= kEvents; ++i) {
            Event event = NumberedEvent(i);
            const int written = file.Write(event);
            if (::write(channel[1], &written, sizeof written) != sizeof written)
               ::_exit(1);
         }
         if (closeExplicitly)
            closed = file.Close();
      }
      if (::write(channel[1], &closed, sizeof closed) != sizeof closed)
         ::_exit(1);
      ::_exit(0);
   }
   ::close(channel[1]);
   Outcome outcome;
   int limited = 0;
   if (::read(channel[0], &limited, sizeof limited) == sizeof limited && limited) {
      outcome.fLimited = true;
      int value;
      for (int i = 0; i < kEvents && ::read(channel[0], &value, sizeof value) == sizeof value; ++i)
         outcome.fWrites.push_back(value);
      if (::read(channel[0], &value, sizeof value) == sizeof value)
         outcome.fClose = value;
   }
   ::close(channel[0]);
   int status = 0;
   ::waitpid(child, &status, 0);
   EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer died, status " << status;
   outcome.fErrors = ReadText(errors.Path());
   return outcome;
}

struct FullDisk {
   const char* fWhere;
   Long64_t Layout::*fLimit;
   int fEventsStored; ///< events whose Write returned 0
   bool fCloseExplicitly;
};

void PrintTo(const FullDisk& c, std::ostream* os)
{
   *os << c.fWhere;
}

class DiskFullWhileWriting : public testing::TestWithParam<FullDisk> {};

// Before, Close() returned nothing and said nothing when ROOT could not write the key list or the
// class descriptions, and a reader then refused the file or read a part of it as if it were whole.
TEST_P(DiskFullWhileWriting, TheWriterIsToldAndNoStoredEventIsLost)
{
   const FullDisk& c = GetParam();
   TempFile path("disk-full");
   const Layout layout = MeasureLayout(path.Path());
   ASSERT_GT(layout.*c.fLimit, 0);
   const Outcome outcome = WriteOnAFullDisk(path.Path(), layout.*c.fLimit, c.fCloseExplicitly);
   if (!outcome.fLimited)
      GTEST_SKIP() << "this machine does not let a process limit the size of its files (RLIMIT_FSIZE)";

   ASSERT_EQ(outcome.fWrites.size(), static_cast<std::size_t>(kEvents));
   std::vector<int> expected(kEvents, File::eFailure);
   std::fill(expected.begin(), expected.begin() + c.fEventsStored, File::eOk);
   EXPECT_EQ(outcome.fWrites, expected);
   if (c.fCloseExplicitly) {
      EXPECT_EQ(outcome.fClose, File::eFailure);
   }
   EXPECT_NE(outcome.fErrors.find("Error closing file: " + path.Path() + "\n"), std::string::npos) << outcome.fErrors;

   testing::internal::CaptureStderr();
   File file;
   const int opened = file.Open(path.c_str(), File::eRead);
   const std::string diagnostics = testing::internal::GetCapturedStderr();
   ASSERT_EQ(opened, File::eOk) << diagnostics;
   EXPECT_NE(diagnostics.find("Recovered " + std::to_string(c.fEventsStored) +
                              " events from incomplete file: " + path.Path() + "\n"),
             std::string::npos)
      << diagnostics;
   std::vector<unsigned int> marks;
   Event event;
   int result;
   while ((result = file.ReadNext(event)) != File::eEnd) {
      ASSERT_EQ(result, File::eOk);
      marks.push_back(event.GetTrigger().GetT3Sec());
   }
   std::vector<unsigned int> stored(static_cast<std::size_t>(c.fEventsStored));
   std::iota(stored.begin(), stored.end(), 1u);
   EXPECT_EQ(marks, stored);
}

INSTANTIATE_TEST_SUITE_P(
   Limits, DiskFullWhileWriting,
   testing::Values(FullDisk{"InsideAnEvent", &Layout::fInsideEvent10, 9, true},
                   FullDisk{"InsideTheClassDescriptions", &Layout::fInsideClassDescriptions, kEvents, true},
                   FullDisk{"InsideTheKeyList", &Layout::fInsideKeyList, kEvents, true},
                   FullDisk{"InsideTheFreeSegments", &Layout::fInsideFreeSegments, kEvents, true},
                   FullDisk{"InsideTheKeyListWhenDestroyed", &Layout::fInsideKeyList, kEvents, false},
                   FullDisk{"InsideTheClassDescriptionsWhenDestroyed", &Layout::fInsideClassDescriptions, kEvents,
                            false}),
   [](const testing::TestParamInfo<FullDisk>& param) { return param.param.fWhere; });

TEST(DiskWithRoom, CloseAndDestructionSayNothing)
{
   TempFile path("disk-roomy");
   Event event = NumberedEvent(1);
   testing::internal::CaptureStderr();
   {
      File file(path.c_str(), File::eRecreate);
      ASSERT_EQ(file.Write(event), File::eOk);
      EXPECT_EQ(file.Close(), File::eOk);
   }
   {
      File file(path.c_str(), File::eUpdate);
      ASSERT_EQ(file.Write(event), File::eOk);
   }
   {
      File file(path.c_str(), File::eRead);
      EXPECT_EQ(file.NumberOfEvents(), 2u);
      EXPECT_EQ(file.Close(), File::eOk);
   }
   EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
