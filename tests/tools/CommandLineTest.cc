// The command-line helpers that every program shares: number and compression options, and the way a
// program ends on an exception.

#include "CommandLine.h"
#include "CompressionOption.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(CommandLine, WholeNumbersAreDecimalAndNeverNegative)
{
   struct Case {
      const char* fText;
      bool fValid;
      const char* fRead; ///< what CLI11 is handed to convert
   };
   // A leading zero is dropped, so "010" is handed on as 10 and cannot be taken for octal 8, while
   // "000" still keeps one digit.
   const Case cases[] = {{"10", true, "10"}, {"010", true, "10"}, {"0", true, "0"}, {"000", true, "0"},
                         {"-1", false, ""},  {"0x10", false, ""}, {"", false, ""},  {"1e3", false, ""},
                         {" 5", false, ""},  {"5 ", false, ""}};
   for (const Case& c : cases) {
      // The check takes its text by reference and may rewrite it, so each case works on a copy; an
      // empty result means accepted.
      std::string text = c.fText;
      const std::string problem = md::tools::WholeNumber()(text);
      EXPECT_EQ(problem.empty(), c.fValid) << c.fText << ": " << problem;
      if (c.fValid) {
         EXPECT_EQ(text, c.fRead);
      }
   }
   // The argument is the least number accepted, itself included: with 1, "0" is refused and "1"
   // passes.
   std::string zero = "0";
   EXPECT_FALSE(md::tools::WholeNumber(1)(zero).empty());
   std::string one = "1";
   EXPECT_TRUE(md::tools::WholeNumber(1)(one).empty());
}

TEST(CommandLine, CompressionNamesGiveRootsSettings)
{
   struct Case {
      const char* fText;
      int fSetting; ///< -1: refused
   };
   // A setting is 100 times ROOT's algorithm number plus the level, so "zlib:6" gives 106; a bare
   // name takes that algorithm's own default level, such as 4 for lz4.
   const Case cases[] = {{"zlib", 101},   {"zlib:6", 106}, {"lz4", 404}, {"lz4:1", 401}, {"zstd", 505},
                         {"zstd:9", 509}, {"lzma", 207},   {"none", 0},  {"zstd:0", -1}, {"zstd:10", -1},
                         {"zstd:", -1},   {"gzip", -1},    {"ZLIB", -1}, {"", -1},       {"zlib:x", -1}};
   for (const Case& c : cases) {
      int setting = -1;
      const std::string problem = md::tools::ParseCompression(c.fText, setting);
      EXPECT_EQ(problem.empty(), c.fSetting >= 0) << c.fText << ": " << problem;
      if (c.fSetting >= 0) {
         EXPECT_EQ(setting, c.fSetting) << c.fText;
      }
   }
}

// Before, mdevent caught such an exception, returned, and crashed in ROOT's teardown at exit.
TEST(CommandLineDeathTest, AnExceptionEndsTheProgramAtOnceWithAMessage)
{
   EXPECT_EXIT(
      {
         try {
            throw std::length_error("basic_string::_M_create");
         } catch (...) {
            // Only the program's name is passed, so the message has to come from the exception
            // being handled; the call must stay inside the catch block.
            md::tools::EndOnException("mdevent");
         }
      },
      ::testing::ExitedWithCode(md::tools::eFailure), "^mdevent: stopped by an error: basic_string::_M_create\n$");
}

} // namespace
