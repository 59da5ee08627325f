#ifndef MD_TOOLS_OUTPUT_GUARD_H
#define MD_TOOLS_OUTPUT_GUARD_H

#include <string>
#include <vector>

namespace md {
namespace tools {

class Output;

/// The guard that merge and convert keep before they write `output`: it is a local name (nothing is
/// written to a URL), never one of the inputs
/// (the same file, however its path is spelled: md::IsSameFile), and an existing file is replaced only
/// with `force`. False, after a line through `messages` that says why and that nothing was written,
/// when the output must be left alone.
bool MayWriteOutput(const std::vector<std::string>& inputs, const std::string& output, bool force, Output& messages);

} // namespace tools
} // namespace md

#endif
