// md::File over root:// URLs of the tests' XRootD server: every event as read from the disk, the same
// checks against damage (tests/files run their damaged and cut files both ways), one clear problem when
// a URL cannot be opened, and never a wait without end.

#include "FileTestKit.h"
#include "MdFile.h"
#include "MdFileName.h"
#include "ModelEquality.h"
#include "SampleTrees.h"
#include "XRootDServer.h"

#include <TEnv.h>
#include <TFile.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using md::Event;
using md::File;
using md::test::RemoteFile;
using md::test::StreamCapture;
using md::test::XRootDServer;

void WriteSampleEvents(const std::string& path, unsigned count)
{
   File out(path.c_str(), File::eRecreate);
   for (unsigned seed = 1; seed <= count; ++seed) {
      Event event;
      md::test::FillEvent(event, seed);
      ASSERT_EQ(out.Write(event), File::eOk);
   }
   ASSERT_EQ(out.Close(), File::eOk);
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
   return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(RemoteFile, EveryEventReadsAsFromTheDiskInOrderAndByPosition)
{
   const XRootDServer* server = XRootDServer::Shared();
   MD_REQUIRE_XROOTD(server);
   RemoteFile first(*server, "remote-a");
   RemoteFile second(*server, "remote-b");
   WriteSampleEvents(first.Path(), 4);
   WriteSampleEvents(second.Path(), 3);
   first.Publish();
   second.Publish();

   File local(std::vector<std::string>{first.Path(), second.Path()});
   File remote(std::vector<std::string>{first.Url(), second.Url()});
   ASSERT_EQ(remote.NumberOfEvents(), 7u);
   EXPECT_EQ(remote.NumberOfPositions(), local.NumberOfPositions());
   EXPECT_EQ(remote.GetFileNames(), first.Url() + " " + second.Url() + " ");
   for (unsigned int position = 1; position <= 7; ++position) {
      SCOPED_TRACE(position);
      Event expected;
      Event actual;
      ASSERT_EQ(local.ReadNext(expected), File::eOk);
      ASSERT_EQ(remote.ReadNext(actual), File::eOk);
      md::test::ExpectEqualTree(expected, actual);
      std::string name;
      ASSERT_EQ(remote.GetKeyName(position, name), File::eOk);
      EXPECT_EQ(name, expected.GetTrigger().GetT3Algorithm());
   }
   Event event;
   EXPECT_EQ(remote.ReadNext(event), File::eEnd);
   for (const unsigned int position : {6u, 2u, 7u}) {
      Event expected;
      Event actual;
      ASSERT_EQ(local.Read(expected, position), File::eOk);
      ASSERT_EQ(remote.Read(actual, position), File::eOk);
      md::test::ExpectEqualTree(expected, actual);
   }
   EXPECT_EQ(remote.Read(event, 8), File::eEnd);
}

// Before, a URL went to TFile::Open as it was: ROOT printed the client's errors, and a server that was
// not running kept the caller waiting for many minutes (the client's defaults: five tries of 120 s).
TEST(RemoteFile, AUrlThatCannotBeOpenedSaysWhyInOneLine)
{
   const XRootDServer* server = XRootDServer::Shared();
   MD_REQUIRE_XROOTD(server);
   RemoteFile folder(*server, "remote-folder");
   ASSERT_EQ(::mkdir(folder.Path().c_str(), 0755), 0);
   RemoteFile notRoot(*server, "remote-text");
   md::test::WriteBytes(notRoot.Path(), "this is no ROOT file at all, however long it is made to be");
   notRoot.Publish();
   struct Case {
      std::string fUrl;
      std::string fProblem;
   };
   const std::string nobodyListens = "root://127.0.0.1:1//data/events.root";
   for (const Case& c :
        {Case{server->Url("no-such-file.root"), "no such file"}, Case{folder.Url(), "a directory, not a file"},
         Case{notRoot.Url(), "not a ROOT file, or damaged beyond use"},
         Case{nobodyListens, "its server does not answer ([FATAL] Connection error)"}}) {
      SCOPED_TRACE(c.fUrl);
      const auto start = std::chrono::steady_clock::now();
      testing::internal::CaptureStderr();
      File file;
      EXPECT_EQ(file.Open(c.fUrl.c_str(), File::eRead), File::eFailure);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error opening file: " + c.fUrl + "\n");
      EXPECT_EQ(md::LastOpeningProblem(), c.fProblem);
      // Two tries of a five-second connection window for a port that nobody listens on: about 5 s.
      EXPECT_LT(SecondsSince(start), 20.0);
   }
   ::rmdir(folder.Path().c_str());
}

// The client's defaults would keep a caller waiting for minutes; the library bounds them unless ROOT's
// settings or the client's environment chose.
TEST(RemoteFile, TheClientsWaitingIsBoundedOnceARemoteFileIsOpened)
{
   const XRootDServer* server = XRootDServer::Shared();
   MD_REQUIRE_XROOTD(server);
   const StreamCapture errors(std::cerr);
   File file(server->Url("no-such-file.root").c_str(), File::eRead);
   EXPECT_EQ(gEnv->GetValue("NetXNG.ConnectionWindow", 0), 5);
   EXPECT_EQ(gEnv->GetValue("NetXNG.RequestTimeout", 0), 30);
   EXPECT_EQ(gEnv->GetValue("NetXNG.TimeoutResolution", 0), 1);
   ASSERT_NE(std::getenv("XRD_CONNECTIONRETRY"), nullptr);
   EXPECT_STREQ(std::getenv("XRD_CONNECTIONRETRY"), "2");
}

// A server that stops answering: the read waits out the request's time limit once, and then the file is
// taken for lost, so that the rest of its positions read as 1 at once. What the opening kept of the
// file's first bytes may still be served, but never a byte that was not read: the failed batch of the
// read-ahead hands out nothing.
TEST(RemoteFile, AServerThatStopsAnsweringEndsTheWalkInErrorsNotInAWait)
{
   const XRootDServer* server = XRootDServer::Shared();
   MD_REQUIRE_XROOTD(server);
   // The time limit of a request, short for the test; set before the client first starts here.
   ::setenv("XRD_REQUESTTIMEOUT", "2", 1);
   const unsigned count = 30;
   RemoteFile events(*server, "remote-stalled");
   WriteSampleEvents(events.Path(), count);
   events.Publish();
   md::test::DelayRelay relay(server->Port(), 0);
   ASSERT_NE(relay.Port(), 0u);
   File file(events.Url(relay.Port()).c_str(), File::eRead);
   ASSERT_EQ(file.NumberOfEvents(), count);
   // Opened, and then no answer: the first read (which would fetch every record ahead) waits out its
   // time limit.
   relay.Freeze();
   File local(events.Path().c_str(), File::eRead);
   const auto start = std::chrono::steady_clock::now();
   testing::internal::CaptureStderr();
   std::vector<int> results;
   Event event;
   for (int result; (result = file.ReadNext(event)) != File::eEnd;) {
      results.push_back(result);
      Event expected;
      ASSERT_EQ(local.ReadNext(expected), File::eOk);
      if (result == File::eOk) {
         SCOPED_TRACE(results.size());
         md::test::ExpectEqualTree(expected, event);
      }
   }
   testing::internal::GetCapturedStderr();
   ASSERT_EQ(results.size(), count);
   EXPECT_EQ(results.front(), File::eFailure);
   // The file's first bytes hold a few of these small events at most.
   EXPECT_EQ(std::vector<int>(results.end() - 20, results.end()), std::vector<int>(20, File::eFailure));
   EXPECT_LT(SecondsSince(start), 20.0);
   EXPECT_EQ(file.Read(event, count), File::eFailure);
   relay.Thaw();
}

} // namespace
