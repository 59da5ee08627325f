#ifndef MD_TOOLS_PROGRESS_H
#define MD_TOOLS_PROGRESS_H

#include <chrono>
#include <string>

namespace md {
namespace tools {

/// A progress bar for long work, with its rate and the time left, on one line of a terminal:
///
///    [##########..........]  52%  52000/100000 events  1234 events/s  0:42 left
///
/// It draws nothing unless it is enabled, its stream is a terminal and the work has already gone on for
/// `delay` seconds: short work and output to a file or a pipe stay free of it. It redraws a few times a
/// second at most and erases itself when it is destroyed.
class Progress {
public:
   /// `total` steps of work, 0 when not known beforehand (the bar then shows the count and the rate);
   /// `unit` names a step in the plural ("events"). `fd` is the terminal's descriptor, standard error
   /// unless a test gives another.
   Progress(unsigned long long total, std::string unit, bool enabled, int fd = 2, double delay = 1.0);
   ~Progress();
   Progress(const Progress&) = delete;
   Progress& operator=(const Progress&) = delete;

   /// Counts `steps` more steps done, and redraws when it is time.
   void Advance(unsigned long long steps = 1);
   /// Erases the bar until its next redraw, so that other text can go to the same terminal.
   void Hide();
   /// Erases the bar for good: the work is done, and what the program says next has the line to itself.
   void Finish();
   /// True while the bar stands on the terminal.
   bool IsShown() const { return fShown; }
   /// True when the bar can ever appear: enabled, and its stream a terminal.
   bool IsActive() const { return fActive; }

   /// The text of the bar after `done` of `total` steps in `seconds`, cut to `columns` characters.
   static std::string Render(unsigned long long done, unsigned long long total, const std::string& unit, double seconds,
                             unsigned int columns);

private:
   typedef std::chrono::steady_clock Clock;

   void Draw(Clock::time_point now);
   void Put(const std::string& text) const;
   unsigned int Columns() const;

   unsigned long long fTotal;
   unsigned long long fDone;
   std::string fUnit;
   int fFd;
   bool fActive;
   bool fShown;
   Clock::time_point fStart;
   Clock::time_point fNextDraw; ///< Nothing is drawn before this time: the delay, then the redraw interval.
};

} // namespace tools
} // namespace md

#endif
