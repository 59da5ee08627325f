#ifndef MD_TOOLS_COMPRESSION_OPTION_H
#define MD_TOOLS_COMPRESSION_OPTION_H

#include <string>

namespace CLI {
class App;
}

namespace md {
namespace tools {

/// ROOT's compression setting (algorithm x 100 + level, as md::File takes it) for the text of the
/// --compression option: "zlib", "zstd", "lz4" or "lzma", optionally ":LEVEL" (1 to 9; without it the
/// algorithm's usual level: zlib 1, lz4 4, zstd 5, lzma 7), or "none". Returns "" or what is wrong.
std::string ParseCompression(const std::string& text, int& setting);

/// Adds `--compression ALG[:LEVEL]` to a command that writes files; the setting lands in `setting`,
/// which keeps its value (md::File's default, zlib level 1) when the option is not given.
void DefineCompressionOption(CLI::App& command, int& setting);

} // namespace tools
} // namespace md

#endif
