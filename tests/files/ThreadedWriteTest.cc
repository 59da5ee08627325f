// Writing with helper threads (File::SetThreads): the bytes of the file are those of a write without
// them, which are those of bare ROOT's TObject::Write, times and UUID aside; a failed write still reaches the writer; an event
// larger than ROOT can store is refused and leaves the file as it was.

#include "FileTestKit.h"
#include "SampleTrees.h"
#include "TempFile.h"

#include "MdKey.h"

#include <TFile.h>
#include <TKey.h>
#include <TList.h>
#include <TProcessID.h>
#include <TRef.h>
#include <TROOT.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using md::Event;
using md::File;
using md::Trigger;
using md::test::TempFile;

/// Events of every kind a writer meets: small ones that ROOT stores uncompressed (256 bytes or less),
/// trees of every level, small and large, one of more than one compressed block (ROOT compresses 16 MB
/// at a time), and a run of small ones longer than the helpers take in one task.
std::vector<Event> Events()
{
   std::vector<Event> events;
   for (unsigned int i = 0; i < 12; ++i) {
      events.push_back(md::test::MakeEvent(i % 3, i % 2 ? Trigger::eT3 : Trigger::eOccupancy, Trigger::eOcc2, 100 + i));
      Event tree;
      md::test::FillEvent(tree, i % 4);
      if (i % 2) { // large enough for a task of its own, 16 KB or more
         md::Module* module = *(*tree.CountersBegin())->ModulesBegin();
         for (unsigned int bin = 0; bin < 1000; ++bin)
            module->AddRawSample(5000 + bin, 0xBF58476D1CE4E5B9ULL * (bin + i));
      }
      events.push_back(tree);
   }
   Event big;
   md::Module* module = big.MakeCounter(1)->MakeModule(1);
   for (unsigned int bin = 0; bin < 500000; ++bin) // 36 bytes a sample: 18 MB
      module->AddRawSample(bin, 0x9E3779B97F4A7C15ULL * bin);
   events.insert(events.begin() + 7, big);
   for (unsigned int i = 0; i < 2 * File::kSmallEventsPerTask + 3; ++i)
      events.push_back(md::test::MakeEvent(1 + i % 3, Trigger::eT3, Trigger::eVoid, 200 + i));
   return events;
}

/// Makes the ROOT file that `path` names, once open, write no time and no UUID of its own from then on
/// (TFile's "reproducible" files).
void MakeReproducible(const std::string& path)
{
   TFile* file = dynamic_cast<TFile*>(gROOT->GetListOfFiles()->FindObject(path.c_str()));
   ASSERT_NE(file, nullptr);
   file->SetBit(TFile::kReproducible);
}

/// The bytes of the file at `path` but for the one time that a reproducible file still writes: that of
/// the top directory's key, written as the file opens, 10 bytes into the record at the file's fBEGIN.
std::string FileBytes(const std::string& path)
{
   std::string bytes = md::test::ReadBytes(path);
   if (bytes.size() < 12)
      return bytes;
   const unsigned char* begin = reinterpret_cast<const unsigned char*>(bytes.data()) + 8;
   const std::size_t at =
      (std::size_t{begin[0]} << 24 | std::size_t{begin[1]} << 16 | std::size_t{begin[2]} << 8 | std::size_t{begin[3]}) +
      10;
   if (at + 4 <= bytes.size())
      bytes.replace(at, 4, 4, '\0');
   return bytes;
}

/// What is done to every event just before it is written: nothing, or a reference (TRef) made to one of
/// its objects, which then carries the process's identifier into the file. Object numbers start again
/// at every write, so that each file holds the same.
using Preparation = void (*)(Event& event);

void AsItIs(Event&) {}

void ReferenceTheFirstCounter(Event& event)
{
   if (event.CountersBegin() != event.CountersEnd())
      TRef reference(*event.CountersBegin());
}

std::string WriteWithRoot(const std::string& path, std::vector<Event> events, int compression)
{
   {
      std::unique_ptr<TFile> file(TFile::Open(path.c_str(), "recreate", "", compression));
      file->SetBit(TFile::kReproducible);
      md::ID id = 0;
      for (Event& event : events) {
         event.SetId(++id);
         event.Write(md::Key(event).GetKeyName().c_str());
      }
      file->Close();
   }
   return FileBytes(path);
}

/// `given`: the File takes the events (Write of a std::unique_ptr), which its helpers then serialise.
std::string WriteWithFile(const std::string& path, std::vector<Event> events, int compression, unsigned int threads,
                          bool given = false, Preparation prepare = AsItIs)
{
   {
      File file(path.c_str(), File::eRecreate, compression);
      MakeReproducible(path);
      file.SetThreads(threads);
      TProcessID::SetObjectCount(0);
      for (Event& event : events) {
         if (!given) {
            prepare(event);
            EXPECT_EQ(file.Write(event), File::eOk);
            continue;
         }
         std::unique_ptr<Event> taken(new Event(std::move(event)));
         prepare(*taken);
         EXPECT_EQ(file.Write(taken), File::eOk);
         EXPECT_EQ(taken, nullptr) << "the File took the event";
      }
      EXPECT_EQ(file.NumberOfEvents(), events.size() + (prepare == AsItIs ? 0 : 1))
         << "the events in the helpers' hands count (and the record of the references)";
      EXPECT_EQ(file.Close(), File::eOk);
   }
   return FileBytes(path);
}

class ThreadedWrite : public testing::TestWithParam<int> {};

TEST_P(ThreadedWrite, TheBytesAreThoseOfBareRootWithOrWithoutHelpers)
{
   const std::vector<Event> events = Events();
   TempFile path("threaded-write");
   const std::string bare = WriteWithRoot(path.Path(), events, GetParam());
   ASSERT_FALSE(bare.empty());
   EXPECT_TRUE(WriteWithFile(path.Path(), events, GetParam(), 0) == bare) << "the write without helpers";
   for (unsigned int threads : {1u, 3u}) {
      EXPECT_TRUE(WriteWithFile(path.Path(), events, GetParam(), threads) == bare) << threads << " helpers";
      EXPECT_TRUE(WriteWithFile(path.Path(), events, GetParam(), threads, true) == bare)
         << threads << " helpers that serialise the events too";
   }
}

// A referenced object needs its process's identifier recorded in the file, which only the file's thread
// may do: an event that the helpers streamed without it is streamed again there. (The record of the
// identifier is written while the event is streamed, and a key joins the file's list when it is written,
// so the list holds it before that event's key, where TObject::Write puts it after: the records are
// TObject::Write's, the order of the list is not.)
TEST(ThreadedWrite, EventsWithAReferencedObjectAreWrittenAsWithoutHelpers)
{
   const std::vector<Event> events = Events();
   TempFile path("threaded-write-referenced");
   const std::string plain = WriteWithFile(path.Path(), events, 101, 0, false, ReferenceTheFirstCounter);
   ASSERT_FALSE(plain.empty());
   {
      std::unique_ptr<TFile> file(TFile::Open(path.c_str(), "read"));
      ASSERT_NE(file->FindKey("ProcessID0"), nullptr) << "the references reached the file";
   }
   EXPECT_TRUE(WriteWithFile(path.Path(), events, 101, 3, true, ReferenceTheFirstCounter) == plain);
}

INSTANTIATE_TEST_SUITE_P(Compression, ThreadedWrite, testing::Values(101, 505, 0),
                         [](const testing::TestParamInfo<int>& setting) { return std::to_string(setting.param); });

/// The result of every Write of `events` events and of Close, by a process of its own whose file size
/// Event `i` of the writes onto a full disk: `large` ones are a task of their own for the helpers, the
/// others go to them together.
Event Marked(int i, bool large)
{
   Event event = md::test::MakeEvent(40, Trigger::eT3, Trigger::eVoid, i);
   if (large) {
      md::Module* module = (*event.CountersBegin())->MakeModule(1);
      for (unsigned int bin = 0; bin < 1000; ++bin)
         module->AddRawSample(5000 + bin, 0xBF58476D1CE4E5B9ULL * (bin + static_cast<unsigned int>(i)));
   }
   return event;
}

/// is limited to `limit` bytes: a full disk as the writer sees it. Empty when the limit cannot be set.
std::vector<int> WriteOnAFullDisk(const std::string& path, long long limit, int events, unsigned int threads,
                                  bool given, bool large)
{
   int channel[2];
   if (::pipe(channel) != 0)
      return {};
   const pid_t child = ::fork();
   if (child == 0) {
      ::close(channel[0]);
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, 2);
      std::signal(SIGXFSZ, SIG_IGN); // beyond the limit, write() fails with EFBIG
      const rlimit size = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
      if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
         ::_exit(0);
      File file(path.c_str(), File::eRecreate);
      file.SetThreads(threads);
      for (int i = 1; i <= events + 1; ++i) {
         Event event = Marked(i, large);
         std::unique_ptr<Event> taken(new Event(event));
         int result = File::eOk;
         if (i > events)
            result = file.Close();
         else if (!given)
            result = file.Write(event);
         else if ((result = file.Write(taken)) != File::eOk &&
                  (!taken || taken->GetTrigger().GetT3Sec() != static_cast<unsigned int>(i)))
            ::_exit(2); // a refused event stays the caller's, as it was

         if (::write(channel[1], &result, sizeof result) != sizeof result)
            ::_exit(1);
      }
      ::_exit(0);
   }
   ::close(channel[1]);
   std::vector<int> results;
   for (int value; ::read(channel[0], &value, sizeof value) == sizeof value;)
      results.push_back(value);
   ::close(channel[0]);
   int status = 0;
   ::waitpid(child, &status, 0);
   EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer died, status " << status;
   return results;
}

// With helpers, Write returns before the event's bytes are written: the first Write (or the Close) after
// the write that failed says so, every call after it fails too, and the file holds the events before the
// failed one, in order, as a reader recovers them. The helpers hold at most 2 x threads + 1 tasks: that
// many events of 16 KB or more, or that many times kSmallEventsPerTask smaller ones.
TEST(ThreadedWrite, AFailedWriteIsReportedByALaterCallAndNothingIsLostBeforeIt)
{
   const unsigned int threads = 2;
   const std::size_t tasks = 2 * threads + 1;
   TempFile path("threaded-full");
   for (const bool large : {true, false}) {
      const std::size_t mostWaiting = large ? tasks : tasks * File::kSmallEventsPerTask;
      const int events = static_cast<int>(9 + mostWaiting + 5);
      long long limit = 0;
      {
         File file(path.c_str(), File::eRecreate);
         for (int i = 1; i <= 10; ++i) {
            Event event = Marked(i, large);
            file.Write(event);
         }
         file.Close();
         std::unique_ptr<TFile> written(TFile::Open(path.c_str(), "read"));
         const TKey* tenth = static_cast<const TKey*>(written->GetListOfKeys()->At(9));
         ASSERT_EQ(tenth->GetObjlen() >= 16 * 1024, large);
         limit = tenth->GetSeekKey() + tenth->GetNbytes() / 2; // the disk is full inside the tenth event
      }
      for (const bool given : {false, true}) {
         SCOPED_TRACE(std::string(large ? "events of 16 KB or more, " : "small events, ") +
                      (given ? "which the File takes" : "the caller's"));
         const std::vector<int> results = WriteOnAFullDisk(path.Path(), limit, events, threads, given, large);
         if (results.empty())
            GTEST_SKIP() << "this machine does not let a process limit the size of its files (RLIMIT_FSIZE)";
         ASSERT_EQ(results.size(), static_cast<std::size_t>(events + 1));
         std::size_t firstFailure = 0;
         while (firstFailure < results.size() && results[firstFailure] == File::eOk)
            ++firstFailure;
         EXPECT_GE(firstFailure, 9u) << "the events before the failed one were written";
         EXPECT_LE(firstFailure, 9u + mostWaiting) << "the failure waited longer than the helpers' events";
         for (std::size_t i = firstFailure; i < results.size(); ++i)
            EXPECT_EQ(results[i], File::eFailure) << "call " << i + 1;

         testing::internal::CaptureStderr();
         File file(path.c_str(), File::eRead);
         testing::internal::GetCapturedStderr();
         std::vector<unsigned int> marks;
         Event event;
         for (int result; (result = file.ReadNext(event)) != File::eEnd;)
            if (result == File::eOk)
               marks.push_back(event.GetTrigger().GetT3Sec());
         EXPECT_EQ(marks, (std::vector<unsigned int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
      }
   }
}

// Before, ROOT said "bytecount too large", Write returned 0 and Close 0, and the event could not be read.
TEST(LargeEvent, AnEventLargerThanRootCanStoreIsRefusedAndTheFileStaysAsItWas)
{
   TempFile path("too-large");
   Event small = md::test::MakeEvent(2, Trigger::eT3, Trigger::eVoid, 1);
   const std::string without = WriteWithFile(path.Path(), {small, small}, 101, 0);

   Event huge;
   try {
      std::vector<std::pair<unsigned int, md::Trace<char>>> times;
      times.emplace_back(0, md::Trace<char>(static_cast<md::Trace<char>::SizeType>(File::kMaxEventBytes + 1), 1.0));
      huge.MakeCounter(1)->MakeModule(1)->MakeChannel(1)->SetTimes(times);
   } catch (const std::bad_alloc&) {
      GTEST_SKIP() << "this machine has not the 2 GB that building the event takes";
   }
   for (unsigned int threads : {0u, 2u}) {
      SCOPED_TRACE(std::to_string(threads) + " helpers");
      {
         File file(path.c_str(), File::eRecreate);
         MakeReproducible(path.Path());
         file.SetThreads(threads);
         Event first(small), second(small);
         huge.SetId(77);
         EXPECT_EQ(file.Write(first), File::eOk);
         testing::internal::CaptureStderr();
         EXPECT_EQ(file.Write(huge), File::eFailure);
         const std::string said = testing::internal::GetCapturedStderr();
         EXPECT_NE(said.find("Error trying to write in root file: the event takes at least"), std::string::npos)
            << said;
         EXPECT_NE(said.find("more than the 1073741826 bytes (1 GiB) that ROOT can store"), std::string::npos) << said;
         EXPECT_EQ(huge.GetId(), 77u) << "the refused event keeps its number";
         EXPECT_EQ(file.GetCycle(), 1);
         EXPECT_EQ(file.Write(second), File::eOk) << "the file takes the next event";
         EXPECT_EQ(file.Close(), File::eOk);
      }
      EXPECT_TRUE(FileBytes(path.Path()) == without) << "the file is the one written without it";
   }
}

} // namespace
