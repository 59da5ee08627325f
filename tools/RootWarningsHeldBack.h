#ifndef MD_TOOLS_ROOT_WARNINGS_HELD_BACK_H
#define MD_TOOLS_ROOT_WARNINGS_HELD_BACK_H

#include <TError.h>

#include <algorithm>

namespace md {
namespace tools {

/// Raises ROOT's message threshold to errors for the lifetime of the guard. ROOT's threshold is one for
/// the whole process: a program with threads sets it before they start and gives it back after they end.
class RootWarningsHeldBack {
public:
   RootWarningsHeldBack() : fPrevious(gErrorIgnoreLevel) { gErrorIgnoreLevel = std::max(fPrevious, kError); }
   ~RootWarningsHeldBack() { gErrorIgnoreLevel = fPrevious; }
   RootWarningsHeldBack(const RootWarningsHeldBack&) = delete;
   RootWarningsHeldBack& operator=(const RootWarningsHeldBack&) = delete;

private:
   Int_t fPrevious;
};

} // namespace tools
} // namespace md

#endif
