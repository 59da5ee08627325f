/*
 * Sends one small event through a temporary file: the inner block writes it, then a second file
 * object reads it back and finds nothing further.
 */
#include "MdCommon/CommonMdEvent.h"
#include "MdFile.h"
#include "TempFile.h"

#include <gtest/gtest.h>

TEST(Smoke, EventSurvivesAFile)
{
   md::test::TempFile path("smoke");
   {
      md::File file(path.c_str(), md::File::eRecreate);
      md::Event event;
      event.MakeCounter(3)->MakeModule(1)->MakeChannel(7)->GetSignal().AddSample(1, 2);
      event.GetTrigger().SetOccupancyLevel(md::Trigger::eOcc2);
      ASSERT_EQ(file.Write(event, false), 0);
   }
   md::File file(path.c_str(), md::File::eRead);
   md::Event back;
   ASSERT_EQ(file.ReadNext(back), 0);
   // No algorithm text was set above: the one read back carries level 2, identifier 1 and the
   // count of one counter.
   EXPECT_EQ(back.GetTrigger().GetT3Algorithm(), "#OCC2#Id:1#Counters:1#");
   EXPECT_EQ(back.GetCounter(3)->GetModule(1)->GetChannel(7)->GetSignal().Size(), 1u);
   EXPECT_EQ(file.ReadNext(back), 2);
}
