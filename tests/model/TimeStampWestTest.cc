// Runs with TZ=<-03>3 (set by the test suite): three hours west of UTC, no daylight-saving time. The UTC
// fields are read back as local time, so the stored seconds move three hours on at every conversion.

#include "MdCommon/CommonMdEvent.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>

namespace {

constexpr md::Event::UTCTime kWest = 10800;

class TimeStampWest : public testing::Test {
protected:
   // The zone is this process's own: set before the first conversion, for every test of the suite.
   static void SetUpTestSuite()
   {
      setenv("TZ", "<-03>3", 1);
      tzset();
   }
};

TEST_F(TimeStampWest, SetUTCtimeShiftsByTheZoneAndShowsTheUTCWallClock)
{
   md::Event event;
   event.SetUTCtime(0);
   EXPECT_EQ(event.GetUTCtime(), kWest);
   EXPECT_EQ(event.GetUTCdate(), "Thu Jan  1 00:00:00 1970\n");
   EXPECT_EQ(event.GetUTCdate().size(), 25u);

   event.SetUTCtime(event.GetUTCtime());
   EXPECT_EQ(event.GetUTCtime(), 2 * kWest);
   EXPECT_EQ(event.GetUTCdate(), "Thu Jan  1 03:00:00 1970\n");
}

TEST_F(TimeStampWest, ConstructionReadsTheClockAndShiftsIt)
{
   const time_t before = time(nullptr);
   const md::Event event;
   const time_t after = time(nullptr);
   EXPECT_GE(event.GetUTCtime(), before + kWest);
   EXPECT_LE(event.GetUTCtime(), after + kWest);
   EXPECT_EQ(event.GetUTCdate().size(), 25u);
}

TEST_F(TimeStampWest, AValueTheCLibraryCannotConvertKeepsItsSecondsAndNoDate)
{
   md::Event event;
   for (md::Event::UTCTime seconds : {253402300800L, LONG_MAX}) {
      event.SetUTCtime(seconds);
      EXPECT_EQ(event.GetUTCtime(), seconds);
      EXPECT_EQ(event.GetUTCdate(), "");
   }
}

} // namespace
