/*
 * Checks a counter's start values, its plain setters and the list of modules it holds. Modules
 * enter the list either by MakeModule, which creates one in place and returns it, or by AddModule,
 * which copies the one given. Look-ups by id walk to the first match, and erasing works on
 * iterators taken from the list.
 */
#include "MdCommon/CommonMdCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Counter, StartValues)
{
   md::Counter counters[] = {md::Counter(12), md::Counter()};
   const md::ID ids[] = {12, 4294967295u};
   for (int i = 0; i < 2; ++i) {
      md::Counter& counter = counters[i];
      EXPECT_EQ(counter.GetId(), ids[i]);
      EXPECT_EQ(counter.GetT3Delay(), 4294967295u);
      EXPECT_EQ(counter.GetOffset(), 0);
      EXPECT_EQ(counter.GetWindow(), 255);
      EXPECT_EQ(counter.GetActiveArea(), 0.0);
      EXPECT_EQ(counter.GetReconstructedMuons(), 0u);
      EXPECT_EQ(counter.GetCorrectedMuons(), 0u);
      EXPECT_EQ(counter.ModulesSize(), 0u);
      // HasModules returns the number of modules, and HasModule below a pointer that is null when
      // no id matches.
      EXPECT_EQ(counter.HasModules(), 0u);
      EXPECT_EQ(counter.HasModule(3), nullptr);
   }
}

TEST(Counter, ScalarsAreStoredUnchanged)
{
   md::Counter counter(1);
   counter.SetId(2);
   counter.SetT3Delay(17);
   // The offset must hold negative numbers and the window values above 127, so the two cannot
   // share a signed 8-bit type.
   counter.SetOffset(-3);
   counter.SetWindow(200);
   counter.SetActiveArea(-2.5);
   counter.SetReconstructedMuons(0xFFFFFFFFu);
   counter.SetCorrectedMuons(41);
   EXPECT_EQ(counter.GetId(), 2u);
   EXPECT_EQ(counter.GetT3Delay(), 17u);
   EXPECT_EQ(counter.GetOffset(), -3);
   EXPECT_EQ(counter.GetWindow(), 200);
   EXPECT_EQ(counter.GetActiveArea(), -2.5);
   EXPECT_EQ(counter.GetReconstructedMuons(), 0xFFFFFFFFu);
   EXPECT_EQ(counter.GetCorrectedMuons(), 41u);
}

TEST(Counter, MakeModuleGivesANewModule)
{
   md::Counter counter(1);
   md::Module* module = counter.MakeModule(2);
   ASSERT_NE(module, nullptr);
   EXPECT_EQ(module->GetId(), 2u);
   EXPECT_FALSE(module->HasT1());
   EXPECT_EQ(module->ChannelsSize(), 0u);
   EXPECT_EQ(counter.ModulesSize(), 1u);
   EXPECT_EQ(counter.HasModules(), 1u);
   // The pointer returned is the list's own element, so filling it later changes the counter.
   EXPECT_EQ(counter.GetModule(2), module);
}

TEST(Counter, AddModuleAppendsACopy)
{
   md::Module module(4);
   module.SetLTS(10);
   module.MakeChannel(1);
   md::Counter counter(1);
   counter.AddModule(module);
   // Adding the same module twice is allowed and gives two elements with id 4; GetModule finds the
   // first.
   counter.AddModule(module);
   // Changes to the source after adding must not reach the copies, which keep LTS 10 and their one
   // channel.
   module.SetLTS(99);
   module.ClearChannels();

   ASSERT_EQ(counter.ModulesSize(), 2u);
   md::Module* first = *counter.ModulesBegin();
   md::Module* second = *(counter.ModulesBegin() + 1);
   EXPECT_NE(first, &module);
   EXPECT_NE(first, second);
   EXPECT_EQ(counter.GetModule(4), first);
   EXPECT_EQ(first->GetLTS(), 10u);
   EXPECT_EQ(first->ChannelsSize(), 1u);
}

TEST(Counter, EraseAndClearModules)
{
   md::Counter counter(1);
   for (md::ID id : {1, 2, 3})
      counter.MakeModule(id);
   // Iterators are fetched anew for every call, since each erase shifts the list.
   counter.EraseModule(counter.ModulesBegin());
   ASSERT_EQ(counter.ModulesSize(), 2u);
   EXPECT_EQ((*counter.ModulesBegin())->GetId(), 2u);
   EXPECT_EQ((*(counter.ModulesBegin() + 1))->GetId(), 3u);
   // Erasing at the end, or an empty range, does nothing: modules 2 and 3 stay.
   counter.EraseModule(counter.ModulesEnd());
   counter.EraseModules(counter.ModulesEnd(), counter.ModulesEnd());
   EXPECT_EQ(counter.ModulesSize(), 2u);
   counter.EraseModules(counter.ModulesBegin(), counter.ModulesEnd());
   EXPECT_EQ(counter.HasModules(), 0u);
   counter.MakeModule(1);
   counter.ClearModules();
   EXPECT_EQ(counter.ModulesSize(), 0u);
   // After clearing, a look-up gives null, not a pointer to a module that is gone.
   EXPECT_EQ(counter.GetModule(1), nullptr);
}

} // namespace
