#ifndef MD_TOOLS_PENDING_OUTPUT_H
#define MD_TOOLS_PENDING_OUTPUT_H

#include <string>

namespace md {
namespace tools {

/// The file that merge and convert write their output into: in the output's folder, under a hidden name
/// of its own (".NAME.XXXXXX"), given the output's name only once it is whole (Keep). A run that fails
/// leaves nothing, since the file is removed unless it was kept; a run that is killed leaves nothing under
/// the output's name, and the next run needs no --force. The output is a local file (OutputGuard).
class PendingOutput {
public:
   /// Makes the file beside `output`. IsGood() tells whether that worked, GetError() why not.
   explicit PendingOutput(std::string output);
   /// Removes the file unless it was kept.
   ~PendingOutput();
   PendingOutput(const PendingOutput&) = delete;
   PendingOutput& operator=(const PendingOutput&) = delete;

   bool IsGood() const { return !fPath.empty(); }
   /// The name to write to.
   const std::string& Path() const { return fPath; }
   /// Why the file could not be made or kept: "OUTPUT: why".
   const std::string& GetError() const { return fError; }
   /// `text` with the name written to given as the output's, for the messages of what wrote it.
   std::string AsOutput(std::string text) const;

   /// Gives the written file the output's name. What has the name is replaced only with `replace`, and
   /// never when it is not a regular file. False, with GetError(), when the output stays as it was.
   bool Keep(bool replace);

private:
   std::string fOutput;
   std::string fPath; ///< empty when there is no file (none made, or kept)
   std::string fError;
};

} // namespace tools
} // namespace md

#endif
