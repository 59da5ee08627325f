/*
 * Turns the text of a --compression option into the one integer that ROOT takes as a compression
 * setting. A table gives each name its algorithm number and default level, and ParseCompression
 * either stores the result or returns the problem in words. The option's callback runs it during
 * parsing and throws that problem as a CLI11 error.
 */
#include "CompressionOption.h"

#include <CLI/CLI.hpp>
#include <Compression.h>

namespace md {
namespace tools {

namespace {

struct Algorithm {
   const char* fName;
   int fAlgorithm;
   int fLevel; ///< the one ROOT names as the algorithm's default
};

// The error text in ParseCompression and the option's help list these names by hand, so a new row
// means changing both.
const Algorithm kAlgorithms[] = {
   {"zlib", ROOT::RCompressionSetting::EAlgorithm::kZLIB, ROOT::RCompressionSetting::ELevel::kDefaultZLIB},
   {"lz4", ROOT::RCompressionSetting::EAlgorithm::kLZ4, ROOT::RCompressionSetting::ELevel::kDefaultLZ4},
   {"zstd", ROOT::RCompressionSetting::EAlgorithm::kZSTD, ROOT::RCompressionSetting::ELevel::kDefaultZSTD},
   {"lzma", ROOT::RCompressionSetting::EAlgorithm::kLZMA, ROOT::RCompressionSetting::ELevel::kDefaultLZMA},
};

} // namespace

// A refused text leaves `setting` as it was.
std::string ParseCompression(const std::string& text, int& setting)
{
   if (text == "none") {
      setting = 0;
      return "";
   }
   // Without a colon, substr takes the whole text as the name.
   const std::size_t colon = text.find(':');
   const std::string name = text.substr(0, colon);
   for (const Algorithm& algorithm : kAlgorithms) {
      if (name != algorithm.fName)
         continue;
      int level = algorithm.fLevel;
      if (colon != std::string::npos) {
         const std::string digits = text.substr(colon + 1);
         // The size is tested first, so "zlib:" never reads a missing digit; "zlib:10" is refused
         // too.
         if (digits.size() != 1 || digits[0] < '1' || digits[0] > '9')
            return "the level of " + name + " is a number from 1 to 9, not '" += digits + "'";
         level = digits[0] - '0';
      }
      // "zlib:9" gives 1 * 100 + 9 = 109.
      setting = algorithm.fAlgorithm * 100 + level;
      return "";
   }
   return "'" + name + "' is none of zlib, lz4, zstd, lzma, none";
}

void DefineCompressionOption(CLI::App& command, int& setting)
{
   // The callback keeps a reference, so the caller's `setting` must outlive the parsing.
   command
      .add_option_function<std::string>(
         "--compression",
         [&setting](const std::string& text) {
            const std::string problem = ParseCompression(text, setting);
            if (!problem.empty())
               throw CLI::ValidationError("--compression", problem);
         },
         "How to compress what is written: zlib (the default, level 1), lz4, zstd or lzma, with :LEVEL 1 to "
         "9, or none; ROOT before 6.20 reads only zlib and lzma")
      ->type_name("ALG[:LEVEL]");
}

} // namespace tools
} // namespace md
