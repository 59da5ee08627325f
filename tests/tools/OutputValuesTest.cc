// What mdevent prints, value by value, against the events as the library reads them: a value under
// the wrong label, in the wrong column or of the wrong child fails here, whatever the labels say.

#include "ProgramRun.h"

#include "MdFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using md::test::Execute;
using md::test::Lines;
using md::test::Outcome;
using md::test::Program;
using md::test::Quoted;
using md::test::TempFile;

// Splits at any run of white space, so column padding does not count and blank text gives no
// words.
std::vector<std::string> Words(const std::string& text)
{
   std::vector<std::string> words;
   std::istringstream in(text);
   for (std::string word; in >> word;)
      words.push_back(word);
   return words;
}

/// Words joined by single blanks: the parsed dump keeps words, not the blanks between them.
std::string Joined(const std::vector<std::string>& words)
{
   std::string text;
   for (const std::string& word : words)
      text += (text.empty() ? "" : " ") + word;
   return text;
}

/// A block of the dump: its header line ("counter 1761"), its fields and the blocks under it.
struct Block {
   std::string fHeader;
   std::vector<std::pair<std::string, std::vector<std::string>>> fFields; ///< label, then the words
   // Children are held by value, so a pointer to one lasts only until this vector grows or the
   // block is destroyed or moved.
   std::vector<Block> fChildren;

   const std::vector<std::string>& Field(const std::string& label) const
   {
      // A label also matches when a remark in brackets follows it: "position" finds "position (m)"
      // but not "positions". The first match wins.
      for (const auto& field : fFields)
         if (field.first == label || field.first.rfind(label + " (", 0) == 0)
            return field.second;
      static const std::vector<std::string> kNone{"<no field " + label + ">"};
      // This marks the test as failed without stopping it, so the caller still needs a list to
      // read; that list is static because a reference to it is returned.
      ADD_FAILURE() << fHeader << ": no field '" << label << "'";
      return kNone;
   }
   std::string Value(const std::string& label) const;
   /// The children whose header starts with `kind` ("module "), in order.
   std::vector<const Block*> Children(const std::string& kind) const
   {
      // The blank at the end of a kind matters, since the test is on the start of the header:
      // "module " cannot match a header that starts with "modules". The pointers refer into
      // fChildren and hold as long as this block is left unchanged.
      std::vector<const Block*> found;
      for (const Block& child : fChildren)
         if (child.fHeader.rfind(kind, 0) == 0)
            found.push_back(&child);
      return found;
   }
};

// Gives a field of several words as one string, so that it can be compared with a single expected
// text.
std::string Block::Value(const std::string& label) const
{
   return Joined(Field(label));
}

/// The dump's indentation gives the tree: two spaces a level; a line that starts with a digit carries
/// on the values of the field above it.
std::vector<Block> ParseDump(const std::string& text)
{
   std::vector<Block> events;
   // The blocks from the event down to the one being filled, outermost first. The pointers stay
   // valid because a list of siblings grows only after the earlier sibling at that depth, and all
   // below it, have been popped.
   std::vector<std::pair<std::size_t, Block*>> open; // depth, block
   std::vector<std::string>* lastValues = nullptr;
   for (const std::string& line : Lines(text)) {
      const std::size_t depth = line.find_first_not_of(' ');
      if (depth == std::string::npos)
         continue;
      const std::string content = line.substr(depth);
      // Handled before the depth is looked at, so a continued line closes no block however it is
      // indented. It needs a field before it, as lastValues is null until the first one.
      if (content[0] >= '0' && content[0] <= '9') {
         for (const std::string& word : Words(content))
            lastValues->push_back(word);
         continue;
      }
      // Closes each block that is not an ancestor of this line. With blocks open at depths 0, 2
      // and 4, a line at depth 2 closes those at 4 and 2 and leaves the event at 0 as its parent.
      while (!open.empty() && open.back().first >= depth)
         open.pop_back();
      // A line without a colon opens a block and a line with one is a field. Only the first colon
      // separates the label, so a time such as 12:30:00 keeps its own colons among the words.
      const std::size_t colon = content.find(':');
      if (colon == std::string::npos) {
         Block block;
         block.fHeader = content;
         std::vector<Block>& siblings = open.empty() ? events : open.back().second->fChildren;
         siblings.push_back(block);
         // The address is taken from the list and not from the local block, which was copied into
         // it and ends with this iteration.
         open.emplace_back(depth, &siblings.back());
         continue;
      }
      // A field belongs to the innermost block still open, so the text must start with a header
      // line and fields must be indented deeper than their header.
      Block& owner = *open.back().second;
      owner.fFields.emplace_back(content.substr(0, colon), Words(content.substr(colon + 1)));
      // Set anew after each field, because adding one to fFields can move the word lists stored
      // before it.
      lastValues = &owner.fFields.back().second;
   }
   return events;
}

// Writes a value as a default stream does. A character type would come out as a character, so
// callers cast such values to an integer first.
template <typename T>
std::string Text(const T& value)
{
   std::ostringstream text;
   text << value;
   return text.str();
}

/// Printed doubles keep six significant digits.
void ExpectNear(const std::string& printed, double value, const std::string& what)
{
   // The tolerance is relative above 1 and absolute below it. 1234.567 printed as 1234.57 is off
   // by 0.003, within the 0.012 allowed; rounding to six digits is off by at most 5 parts in a
   // million.
   EXPECT_NEAR(std::stod(printed), value, 1e-5 * std::max(1.0, std::fabs(value))) << what;
}

/// (time bin, 64-bit sample) pairs as the dump prints them, in order.
template <typename Iterator>
void ExpectSamples(const std::vector<std::string>& words, Iterator begin, Iterator end, const std::string& what)
{
   std::size_t i = 0;
   for (Iterator it = begin; it != end; ++it, i += 2) {
      // Both words of the pair must be there before they are read; a failure here leaves this
      // helper only, and the caller goes on.
      ASSERT_LT(i + 1, words.size()) << what;
      EXPECT_EQ(words[i], Text((*it)->GetTimeBin())) << what;
      EXPECT_EQ(std::stoull(words[i + 1], nullptr, 16), (*it)->GetSample()) << what;
   }
   // Catches words left over after the last stored sample: three samples use words 0 to 5 and end
   // with i at 6.
   EXPECT_EQ(i, words.size()) << what;
}

void ExpectChannel(const Block& block, md::Channel& channel)
{
   const std::string what = block.fHeader;
   EXPECT_EQ(block.fHeader, "channel " + Text(channel.GetId()));
   EXPECT_EQ(block.Value("id"), Text(channel.GetId())) << what;
   EXPECT_EQ(block.Value("windows on"), Text(channel.GetWindowsOn())) << what;
   const std::vector<const Block*> signal = block.Children("signal");
   // Fatal, unlike the checks around it, because signal[0] is used next.
   ASSERT_EQ(signal.size(), 1u) << what;
   const md::Signal& stored = channel.GetSignal();
   EXPECT_EQ(signal[0]->Value("GPS"), Text(stored.GetGPS())) << what;
   EXPECT_EQ(signal[0]->Value("channel"), Text(stored.GetChannel())) << what;
   ExpectSamples(signal[0]->Field("samples"), stored.Begin(), stored.End(), what + " signal");

   EXPECT_EQ(block.Value("timed traces"), Text(channel.GetTimes().size())) << what;
   const std::vector<const Block*> traces = block.Children("trace at time ");
   ASSERT_EQ(traces.size(), channel.GetTimes().size()) << what;
   for (std::size_t t = 0; t < traces.size(); ++t) {
      // Blocks and stored traces are paired by index, so a trace printed out of order fails on its
      // time or its values.
      const md::Trace<char>& trace = channel.GetTimes()[t].second;
      EXPECT_EQ(traces[t]->fHeader, "trace at time " + Text(channel.GetTimes()[t].first)) << what;
      ExpectNear(traces[t]->Value("binning"), trace.GetBinning(), what + " binning");
      EXPECT_EQ(traces[t]->Value("start"), Text(trace.GetStart())) << what;
      EXPECT_EQ(traces[t]->Value("stop"), Text(trace.GetStop())) << what;
      const std::vector<std::string>& values = traces[t]->Field("values");
      ASSERT_EQ(values.size(), trace.GetSize()) << what;
      for (std::size_t v = 0; v < values.size(); ++v)
         EXPECT_EQ(values[v], Text(static_cast<int>(trace[v]))) << what << " value " << v;
   }
}

// With everything false, the module is expected as a summary without channel blocks; with it true,
// its samples and channels are compared too.
void ExpectModule(const Block& block, md::Module& module, bool everything)
{
   const std::string what = block.fHeader;
   EXPECT_EQ(block.fHeader, "module " + Text(module.GetId()));
   EXPECT_EQ(block.Value("id"), Text(module.GetId())) << what;
   EXPECT_EQ(block.Value("T1"), module.HasT1() ? "yes" : "no") << what;
   EXPECT_EQ(block.Value("LTS"), Text(module.GetLTS())) << what;
   // Compared as a number read in base 16, so leading zeros or an 0x prefix make no difference.
   EXPECT_EQ(std::stoull(block.Value("mask"), nullptr, 16), module.GetMask()) << what;
   const std::vector<std::string>& integrator = block.Field("integrator");
   ASSERT_EQ(integrator.size(), module.GetIntegrator().size()) << what;
   for (std::size_t i = 0; i < integrator.size(); ++i)
      EXPECT_EQ(integrator[i], Text(module.GetIntegrator()[i])) << what << " integrator " << i;
   const std::vector<std::string>& position = block.Field("position");
   ASSERT_EQ(position.size(), 3u) << what;
   ExpectNear(position[0], module.GetPosition().X, what + " X");
   ExpectNear(position[1], module.GetPosition().Y, what + " Y");
   ExpectNear(position[2], module.GetPosition().Z, what + " Z");
   EXPECT_EQ(block.Value("channels"), Text(module.ChannelsSize())) << what;
   // The same label has two meanings: in the summary "raw samples" holds their number, in the full
   // dump the samples themselves as pairs.
   if (!everything) {
      EXPECT_EQ(block.Value("raw samples"), Text(module.RawSamplesSize())) << what;
      EXPECT_TRUE(block.fChildren.empty()) << what;
      return;
   }
   ExpectSamples(block.Field("raw samples"), module.RawSignalBegin(), module.RawSignalEnd(), what + " raw");
   const std::vector<const Block*> channels = block.Children("channel ");
   ASSERT_EQ(channels.size(), module.ChannelsSize()) << what;
   std::size_t c = 0;
   for (md::Channel* channel : module)
      ExpectChannel(*channels[c++], *channel);
}

void ExpectCounter(const Block& block, md::Counter& counter, bool modules, bool everything)
{
   const std::string what = block.fHeader;
   EXPECT_EQ(block.fHeader, "counter " + Text(counter.GetId()));
   EXPECT_EQ(block.Value("id"), Text(counter.GetId())) << what;
   EXPECT_EQ(block.Value("T3 delay"), Text(counter.GetT3Delay())) << what;
   EXPECT_EQ(block.Value("offset"), Text(static_cast<int>(counter.GetOffset()))) << what;
   EXPECT_EQ(block.Value("window"), Text(static_cast<unsigned int>(counter.GetWindow()))) << what;
   ExpectNear(block.Value("active area"), counter.GetActiveArea(), what + " active area");
   EXPECT_EQ(block.Value("reconstructed muons"), Text(counter.GetReconstructedMuons())) << what;
   EXPECT_EQ(block.Value("corrected muons"), Text(counter.GetCorrectedMuons())) << what;
   EXPECT_EQ(block.Value("modules"), Text(counter.ModulesSize())) << what;
   const std::vector<const Block*> blocks = block.Children("module ");
   // The number of modules is printed at each level that shows counters, but their blocks only
   // when modules is set; otherwise none may appear.
   ASSERT_EQ(blocks.size(), modules ? counter.ModulesSize() : 0u) << what;
   std::size_t m = 0;
   for (md::Module* module : counter)
      if (modules)
         ExpectModule(*blocks[m++], *module, everything);
}

// The level is the depth of detail: 0 shows the event and its trigger, 1 adds counters, 2 their
// modules, 3 the channels and samples.
void ExpectEvent(const Block& block, md::Event& event, int level)
{
   EXPECT_EQ(block.fHeader, "event " + Text(event.GetId()));
   EXPECT_EQ(block.Value("id"), Text(event.GetId()));
   EXPECT_EQ(block.Value("UTC time"), Text(event.GetUTCtime()));
   // Both sides are split and joined again, so a day padded with an extra blank still compares
   // equal.
   EXPECT_EQ(block.Value("UTC date"), Joined(Words(event.GetUTCdate())));
   const std::vector<const Block*> trigger = block.Children("trigger");
   ASSERT_EQ(trigger.size(), 1u);
   const md::Trigger& stored = event.GetTrigger();
   // Only the first word is compared, the type as a number; the field may carry more words after
   // it.
   EXPECT_EQ(trigger[0]->Field("type").front(), Text(static_cast<int>(stored.Type())));
   EXPECT_EQ(trigger[0]->Value("occupancy level"), Text(static_cast<int>(stored.OccupancyLevel())));
   EXPECT_EQ(trigger[0]->Value("T3 second"), Text(stored.GetT3Sec()));
   EXPECT_EQ(trigger[0]->Value("T3 microsecond"), Text(stored.GetT3Mic()));
   EXPECT_EQ(trigger[0]->Value("T3 algorithm"), stored.GetT3Algorithm());
   EXPECT_EQ(trigger[0]->Value("id"), Text(stored.GetId()));
   EXPECT_EQ(block.Value("counters"), Text(event.CountersSize()));
   const std::vector<const Block*> counters = block.Children("counter ");
   ASSERT_EQ(counters.size(), level >= 1 ? event.CountersSize() : 0u);
   std::size_t c = 0;
   for (md::Counter* counter : event)
      if (level >= 1)
         ExpectCounter(*counters[c++], *counter, level >= 2, level >= 3);
}

class OutputValues : public ::testing::Test {
protected:
   // The file is written once and shared by the tests of this suite, which must therefore only
   // read it. The fixed seed asks for the same run each time.
   static void SetUpTestSuite()
   {
      fEvents.reset(new TempFile("values"));
      ASSERT_EQ(Execute(Program("md-acquire") + " --events 4 --seed 11 " + Quoted(fEvents->Path())).fStatus, 0);
   }
   static void TearDownTestSuite() { fEvents.reset(); }

   static std::unique_ptr<TempFile> fEvents;
};

std::unique_ptr<TempFile> OutputValues::fEvents;

TEST_F(OutputValues, DumpShowsEachMemberUnderItsOwnLabelAtEveryLevel)
{
   // The order matters: the index of a name is the level handed to ExpectEvent.
   const char* const levels[] = {"event", "counters", "modules", "all"};
   for (int level = 0; level < 4; ++level) {
      SCOPED_TRACE(levels[level]);
      const Outcome dumped =
         Execute(Program("mdevent") + " dump --level " + levels[level] + " -e : " + Quoted(fEvents->Path()));
      ASSERT_EQ(dumped.fStatus, 0) << dumped.fErr;
      const std::vector<Block> blocks = ParseDump(dumped.fOut);
      ASSERT_EQ(blocks.size(), 4u);
      md::File file(fEvents->c_str(), md::File::eRead);
      // Positions in a file count from 1 and the parsed blocks from 0, hence the minus one below.
      for (unsigned int position = 1; position <= 4; ++position) {
         md::Event event;
         ASSERT_EQ(file.Read(event, position), md::File::eOk);
         ExpectEvent(blocks[position - 1], event, level);
      }
   }
}

TEST_F(OutputValues, ListingColumnsHoldTheirOwnValues)
{
   const Outcome listed = Execute(Program("mdevent") + " ls --date " + Quoted(fEvents->Path()));
   ASSERT_EQ(listed.fStatus, 0) << listed.fErr;
   const std::vector<std::string> lines = Lines(listed.fOut);
   // One line for each of the four events, then the total.
   ASSERT_EQ(lines.size(), 5u);
   md::File file(fEvents->c_str(), md::File::eRead);
   for (unsigned int position = 1; position <= 4; ++position) {
      md::Event event;
      ASSERT_EQ(file.Read(event, position), md::File::eOk);
      const std::vector<std::string> words = Words(lines[position - 1]);
      // The fixed count guards the indexes below: a blank inside a column, such as the trigger
      // text, would shift those after it. The date comes last, so its own blanks shift nothing.
      ASSERT_EQ(words.size(), 9u + 5u) << lines[position - 1]; // nine columns, then the date's five words
      EXPECT_EQ(words[0], Text(position));
      EXPECT_EQ(words[1], event.GetTrigger().GetT3Algorithm());
      EXPECT_EQ(words[3], Text(event.GetId()));
      EXPECT_EQ(words[4], event.GetTrigger().Type() == md::Trigger::eT3 ? "T3" : "Occupancy");
      EXPECT_EQ(words[6], Text(static_cast<int>(event.GetTrigger().OccupancyLevel())));
      EXPECT_EQ(words[8], Text(event.CountersSize()));
      EXPECT_EQ(Joined(std::vector<std::string>(words.begin() + 9, words.end())), Joined(Words(event.GetUTCdate())));
   }
}

} // namespace
