// Runs with TZ=UTC (set by the test suite): the stored seconds are the given ones.

#include "MdCommon/CommonMdEvent.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

class TimeStampUtc : public testing::Test {
protected:
   // The zone is this process's own: set before the first conversion, for every test of the suite.
   static void SetUpTestSuite()
   {
      setenv("TZ", "UTC", 1);
      tzset();
   }
};

std::string CTime(md::Event::UTCTime seconds)
{
   const time_t t = seconds;
   return std::ctime(&t);
}

TEST_F(TimeStampUtc, ConstructionReadsTheClock)
{
   const time_t before = time(nullptr);
   const md::Event event;
   const md::Event withId(9);
   const time_t after = time(nullptr);
   for (const md::Event* e : {&event, &withId}) {
      EXPECT_GE(e->GetUTCtime(), before);
      EXPECT_LE(e->GetUTCtime(), after);
      EXPECT_EQ(e->GetUTCdate(), CTime(e->GetUTCtime()));
      EXPECT_EQ(e->GetUTCdate().size(), 25u);
      EXPECT_EQ(e->GetUTCdate().back(), '\n');
   }
}

TEST_F(TimeStampUtc, SetUTCtimeKeepsTheGivenSeconds)
{
   struct Case {
      md::Event::UTCTime seconds;
      const char* date;
   };
   const Case cases[] = {
      {0, "Thu Jan  1 00:00:00 1970\n"},
      {-1, "Wed Dec 31 23:59:59 1969\n"}, // mktime's -1 is a time here, not a failure
      {1000000000, "Sun Sep  9 01:46:40 2001\n"},
      {253402300799, "Fri Dec 31 23:59:59 9999\n"},
   };
   md::Event event;
   for (const Case& c : cases) {
      event.SetUTCtime(c.seconds);
      EXPECT_EQ(event.GetUTCtime(), c.seconds);
      EXPECT_EQ(event.GetUTCdate(), c.date);
   }
   event.SetUTCtime(event.GetUTCtime());
   EXPECT_EQ(event.GetUTCtime(), 253402300799);
}

TEST_F(TimeStampUtc, AValueTheCLibraryCannotConvertKeepsItsSecondsAndNoDate)
{
   // Year 10000 has no 24-character ctime form; LONG_MAX seconds lie beyond gmtime's years.
   const md::Event::UTCTime unconvertible[] = {253402300800, LONG_MAX, LONG_MIN};
   md::Event event;
   for (md::Event::UTCTime seconds : unconvertible) {
      event.SetUTCtime(0);
      event.SetUTCtime(seconds);
      EXPECT_EQ(event.GetUTCtime(), seconds);
      EXPECT_EQ(event.GetUTCdate(), "");
   }
}

} // namespace
