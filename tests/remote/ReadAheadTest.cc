// Requests to the server, as ROOT counts them (TFile::GetFileReadCalls: every read and every vector read
// of a file, for the whole process): opening takes two, reading in order fetches the next records in
// batches of at most kReadAheadBytes, and a read out of order takes one.

#include "FileTestKit.h"
#include "MdFile.h"
#include "ModelEquality.h"
#include "SampleTrees.h"
#include "XRootDServer.h"
#include "detail/ReadAhead.h"

#include <TFile.h>
#include <TKey.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using md::Event;
using md::File;
using md::test::RemoteFile;
using md::test::XRootDServer;

/// Requests and bytes that the process sent to files since it was made.
class Requests {
public:
   Requests() : fCalls(TFile::GetFileReadCalls()), fBytes(TFile::GetFileBytesRead()) {}
   int Calls() const { return TFile::GetFileReadCalls() - fCalls; }
   Long64_t Bytes() const { return TFile::GetFileBytesRead() - fBytes; }

private:
   int fCalls;
   Long64_t fBytes;
};

class ReadAhead : public testing::Test {
protected:
   /// Small events (one counter) and larger ones (sample trees of 40 to 150 KB, stored uncompressed),
   /// each file written once for the cases.
   static void SetUpTestSuite()
   {
      const XRootDServer* server = XRootDServer::Shared();
      if (!server->Running())
         return;
      fSmall.reset(new RemoteFile(*server, "ahead-small"));
      fLarge.reset(new RemoteFile(*server, "ahead-large"));
      {
         File out(fSmall->Path().c_str(), File::eRecreate);
         for (unsigned int i = 1; i <= kSmallEvents; ++i) {
            Event event = md::test::MakeEvent(1, md::Trigger::eT3, md::Trigger::eVoid, static_cast<int>(i));
            out.Write(event);
         }
      }
      {
         File out(fLarge->Path().c_str(), File::eRecreate, 0); // uncompressed: the records are as large
         for (unsigned int seed = 1; seed <= kLargeEvents; ++seed) {
            Event event;
            md::test::FillEvent(event, seed % 3 + 1);
            out.Write(event);
         }
      }
      fSmall->Publish();
      fLarge->Publish();
      // The first remote file of the process loads ROOT's client and its dictionaries, which ROOT reads
      // from files of their own and counts among its read calls: that is done before any case counts.
      File warmUp(fSmall->Url().c_str(), File::eRead);
   }
   static void TearDownTestSuite()
   {
      fSmall.reset();
      fLarge.reset();
   }
   void SetUp() override { MD_REQUIRE_XROOTD(XRootDServer::Shared()); }

   static constexpr unsigned int kSmallEvents = 2000;
   static constexpr unsigned int kLargeEvents = 300;
   static std::unique_ptr<RemoteFile> fSmall;
   static std::unique_ptr<RemoteFile> fLarge;
};

std::unique_ptr<RemoteFile> ReadAhead::fSmall;
std::unique_ptr<RemoteFile> ReadAhead::fLarge;

// Before, every event took two requests, the record check's and ROOT's read: 4,003 for 2,000 events.
TEST_F(ReadAhead, AWalkInOrderTakesAFewRequestsAndDeliversWhatTheDiskHolds)
{
   // The local file is read first: its reads count too.
   std::vector<std::string> expected;
   File local(fSmall->Path().c_str(), File::eRead);
   Event event;
   while (local.ReadNext(event) == File::eOk)
      expected.push_back(event.GetTrigger().GetT3Algorithm() + " " + std::to_string(event.GetTrigger().GetT3Sec()));
   ASSERT_EQ(expected.size(), kSmallEvents);

   const Requests requests;
   File remote(fSmall->Url().c_str(), File::eRead);
   // The file's first bytes (header and top directory), then the key list and the class descriptions.
   EXPECT_EQ(requests.Calls(), 2);
   std::vector<std::string> actual;
   while (remote.ReadNext(event) == File::eOk)
      actual.push_back(event.GetTrigger().GetT3Algorithm() + " " + std::to_string(event.GetTrigger().GetT3Sec()));
   EXPECT_EQ(actual, expected);
   // 2,000 small records are one batch.
   EXPECT_EQ(requests.Calls(), 3);
}

TEST_F(ReadAhead, ABatchHoldsAtMostItsBudgetAndLargeEventsComeInSeveral)
{
   Long64_t stored = 0;
   {
      std::unique_ptr<TFile> file(TFile::Open(fLarge->Path().c_str()));
      for (TObject* key : *file->GetListOfKeys())
         stored += static_cast<TKey*>(key)->GetNbytes();
   }
   ASSERT_GT(stored, 3 * md::detail::kReadAheadBytes);
   File remote(fLarge->Url().c_str(), File::eRead);
   const Requests requests;
   Event event;
   ASSERT_EQ(remote.ReadNext(event), File::eOk);
   EXPECT_EQ(requests.Calls(), 1);
   EXPECT_LE(requests.Bytes(), md::detail::kReadAheadBytes);
   EXPECT_GT(requests.Bytes(), md::detail::kReadAheadBytes / 2);
   unsigned int events = 1;
   while (remote.ReadNext(event) == File::eOk)
      ++events;
   EXPECT_EQ(events, kLargeEvents);
   const int batches = static_cast<int>((stored + md::detail::kReadAheadBytes - 1) / md::detail::kReadAheadBytes);
   EXPECT_GE(requests.Calls(), batches);
   EXPECT_LE(requests.Calls(), batches + 1);
}

TEST_F(ReadAhead, AReadOutOfOrderTakesOneRequestAndReadingOnInOrderFetchesAhead)
{
   std::vector<std::unique_ptr<Event>> expected;
   {
      File local(fLarge->Path().c_str(), File::eRead);
      for (unsigned int position = 1; position <= kLargeEvents; ++position) {
         expected.emplace_back(new Event);
         ASSERT_EQ(local.Read(*expected.back(), position), File::eOk);
      }
   }
   File remote(fLarge->Url().c_str(), File::eRead);
   const std::vector<unsigned int> jumps = {300, 7, 250, 12, 299, 2, 123, 42, 200, 77};
   const Requests requests;
   for (const unsigned int position : jumps) {
      Event actual;
      ASSERT_EQ(remote.Read(actual, position), File::eOk);
      md::test::ExpectEqualTree(*expected[position - 1], actual);
   }
   EXPECT_EQ(requests.Calls(), static_cast<int>(jumps.size()));
   // From position 78 on, in order: the next ones come with it.
   const Requests onward;
   Event event;
   for (unsigned int position = 78; position <= 120; ++position)
      ASSERT_EQ(remote.Read(event, position), File::eOk);
   EXPECT_LE(onward.Calls(), 3);
}

} // namespace
