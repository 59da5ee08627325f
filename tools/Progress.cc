/*
 * Draws a one-line progress bar on a terminal and erases it again. Advance() counts steps and,
 * once fNextDraw has passed, has Draw() render the text, write it and set the next time. fShown
 * records whether there is a bar to erase. Hide() lets the bar come back at a later redraw, while
 * Finish() also clears fActive, after which steps are counted but not drawn.
 */
#include "Progress.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace md {
namespace tools {

namespace {

const std::chrono::milliseconds kRedrawInterval(200);
const unsigned int kDefaultColumns = 80;
const unsigned int kMinBarWidth = 10;
const unsigned int kMaxBarWidth = 40;
const char* const kEraseLine = "\r\033[K"; // back to the line's start, then clear to its end

std::string Duration(double seconds)
{
   // Rounding comes before the split into fields, so 59.6 seconds gives "1:00" and not "0:60".
   const long long total = static_cast<long long>(std::llround(seconds));
   char text[32];
   if (total >= 3600)
      std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
   else
      std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
   return text;
}

std::string Rate(double perSecond)
{
   char text[32];
   std::snprintf(text, sizeof text, perSecond >= 100 ? "%.0f" : "%.1f", perSecond);
   return text;
}

} // namespace

// fNextDraw is computed from fStart, which works because the class declares fStart first and
// members are initialized in that order.
Progress::Progress(unsigned long long total, std::string unit, bool enabled, int fd, double delay)
   : fTotal(total), fDone(0), fUnit(std::move(unit)), fFd(fd), fActive(enabled && ::isatty(fd) == 1), fShown(false),
     fStart(Clock::now()),
     fNextDraw(fStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay)))
{
}

Progress::~Progress()
{
   Hide();
}

void Progress::Advance(unsigned long long steps)
{
   fDone += steps;
   if (!fActive)
      return;
   const Clock::time_point now = Clock::now();
   if (now >= fNextDraw)
      Draw(now);
}

void Progress::Hide()
{
   if (fShown)
      Put(kEraseLine);
   fShown = false;
}

void Progress::Finish()
{
   Hide();
   fActive = false;
}

std::string Progress::Render(unsigned long long done, unsigned long long total, const std::string& unit, double seconds,
                             unsigned int columns)
{
   // With no time elapsed the rate is 0, and the time left is then shown as "--:--" instead of
   // dividing by zero.
   const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
   std::string counts = std::to_string(done);
   if (total > 0)
      counts += "/" + std::to_string(total);
   counts += " " + unit + "  " + Rate(rate) + " " + unit + "/s";
   if (total == 0)
      return (counts + "  " + Duration(seconds)).substr(0, columns);

   // The cap matters when more steps are done than announced: without it `filled` would exceed
   // `width`, and the unsigned `width - filled` below would wrap around.
   const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
   char percent[8];
   std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
   std::string left =
      rate > 0 ? Duration(static_cast<double>(total > done ? total - done : 0) / rate) + " left" : "--:-- left";
   const std::string text = std::string("  ") + percent + "  " + counts + "  " + left;
   // The 2 stands for the brackets. With 79 columns and 60 characters of text, 17 are left for the
   // bar; with 71 columns only 9 are, so the text goes out alone. The comparison comes first
   // because the subtraction is unsigned.
   const unsigned int room = columns > text.size() + 2 ? static_cast<unsigned int>(columns - text.size() - 2) : 0;
   if (room < kMinBarWidth)
      return text.substr(text.find_first_not_of(' '), columns);
   const unsigned int width = std::min(room, kMaxBarWidth);
   const unsigned int filled = static_cast<unsigned int>(fraction * width);
   return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]" + text;
}

void Progress::Draw(Clock::time_point now)
{
   const double seconds = std::chrono::duration<double>(now - fStart).count();
   // One column stays free: a terminal that wraps at the last column would push the bar onto a new line.
   Put(kEraseLine + Render(fDone, fTotal, fUnit, seconds, Columns() - 1));
   fShown = true;
   fNextDraw = now + kRedrawInterval;
}

void Progress::Put(const std::string& text) const
{
   // Straight to the descriptor: the bar must not wait in a stream's buffer behind other text.
   std::size_t written = 0;
   // write() may take only part of the text, so the loop goes on from where it stopped.
   while (written < text.size()) {
      const ssize_t n = ::write(fFd, text.data() + written, text.size() - written);
      if (n <= 0)
         return; // a bar that cannot be drawn is not worth an error
      written += static_cast<std::size_t>(n);
   }
}

unsigned int Progress::Columns() const
{
   winsize size{};
   // A width of 0 or 1 is refused, since Draw() subtracts one column and must have at least one
   // left.
   if (::ioctl(fFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
      return size.ws_col;
   return kDefaultColumns;
}

} // namespace tools
} // namespace md
