// Event files served by the tests' XRootD server and read through ROOT's XRootD client, against the
// same files read from disk.

#include "MdCommon/CommonMdEvent.h"
#include "MdFile.h"
#include "ModelEquality.h"
#include "SampleTrees.h"
#include "XRootDServer.h"

#include <TFile.h>
#include <TKey.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace md {
namespace test {
namespace {

void WriteSampleEvents(const std::string& path, unsigned count)
{
   File out(path.c_str(), File::eRecreate);
   for (unsigned seed = 1; seed <= count; ++seed) {
      Event event;
      FillEvent(event, seed);
      ASSERT_EQ(out.Write(event), 0);
   }
   ASSERT_EQ(out.Close(), File::eOk);
}

/// Every key of the file that ROOT opens at `name`, read as events, in key-list order.
std::vector<std::unique_ptr<Event>> ReadKeys(TFile& file)
{
   std::vector<std::unique_ptr<Event>> events;
   for (TObject* entry : *file.GetListOfKeys())
      events.emplace_back(static_cast<TKey*>(entry)->ReadObject<Event>());
   return events;
}

/// Plain ROOT reads the file through the server, not from the disk: the URL's path does not exist on
/// this machine, so that ROOT cannot take a short cut to the local file.
void ExpectSameEventsRemotely(const std::string& path, const std::string& url)
{
   std::unique_ptr<TFile> local(TFile::Open(path.c_str()));
   std::unique_ptr<TFile> remote(TFile::Open(url.c_str()));
   ASSERT_TRUE(local && remote) << url;
   EXPECT_STREQ(remote->ClassName(), "TNetXNGFile");
   EXPECT_STREQ(local->ClassName(), "TFile");
   const auto expected = ReadKeys(*local);
   const auto actual = ReadKeys(*remote);
   ASSERT_EQ(actual.size(), 3u);
   ASSERT_EQ(actual.size(), expected.size());
   for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_TRUE(expected[i] && actual[i]) << "key #" << i;
      ExpectEqualTree(*expected[i], *actual[i]);
   }
}

TEST(RemoteFixture, RootReadsAnEventFileThroughTheServer)
{
   const XRootDServer* server = XRootDServer::Shared();
   MD_REQUIRE_XROOTD(server);
   RemoteFile file(*server, "fixture");
   WriteSampleEvents(file.Path(), 3);
   file.Publish();
   ExpectSameEventsRemotely(file.Path(), file.Url());
}

TEST(RemoteFixture, TheDelayingRelayPassesEveryByte)
{
   const XRootDServer* server = XRootDServer::Shared();
   MD_REQUIRE_XROOTD(server);
   RemoteFile file(*server, "relayed");
   WriteSampleEvents(file.Path(), 3);
   file.Publish();
   DelayRelay relay(server->Port(), 5);
   ASSERT_NE(relay.Port(), 0u);
   ExpectSameEventsRemotely(file.Path(), file.Url(relay.Port()));
}

} // namespace
} // namespace test
} // namespace md
