// The model from ROOT's interpreter. Nothing here includes a model header: the interpreter finds the
// classes through the library's rootmap, as in a ROOT session.

#include <TInterpreter.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

/// Sends standard error to /dev/null while it lives: for a diagnostic the test expects.
class QuietStderr {
public:
   QuietStderr() : fSaved(dup(STDERR_FILENO))
   {
      std::fflush(stderr);
      if (FILE* null = std::fopen("/dev/null", "w")) {
         dup2(fileno(null), STDERR_FILENO);
         std::fclose(null);
      }
   }
   ~QuietStderr()
   {
      std::fflush(stderr);
      if (fSaved >= 0) {
         dup2(fSaved, STDERR_FILENO);
         close(fSaved);
      }
   }
   QuietStderr(const QuietStderr&) = delete;
   QuietStderr& operator=(const QuietStderr&) = delete;

private:
   int fSaved;
};

/// Runs one line of a session.
void Evaluate(const char* line, TInterpreter::EErrorCode* error)
{
   gInterpreter->ProcessLine(line, error);
}

/// The value of an expression, without printing it.
Long_t Calc(const char* expression, TInterpreter::EErrorCode* error)
{
   return gInterpreter->Calc(expression, error);
}

class Interpreter : public testing::Test {
protected:
   // Line by line, as in a ROOT session: the first use of md::Event makes ROOT load the library and
   // parse its headers through the rootmap.
   static void SetUpTestSuite()
   {
      const char* const session[] = {
         "md::Event* mdtestEvent = new md::Event(5);",
         "md::Counter* mdtestCounter = mdtestEvent->MakeCounter(3);",
         "mdtestCounter->SetActiveArea(2.5);",
         "md::Channel* mdtestChannel = mdtestCounter->MakeModule(1)->MakeChannel(7);",
         "mdtestChannel->GetSignal().AddSample(1, 20);",
         "mdtestChannel->GetSignal().AddSample(2, 30);",
         "mdtestEvent->GetTrigger().SetOccupancyLevel(md::Trigger::eOcc2);",
         "mdtestEvent->GetTrigger().SetT3Algorithm(\"#OCC2#Id:41#Counters:1#\");",
      };
      for (const char* line : session) {
         TInterpreter::EErrorCode error = TInterpreter::kNoError;
         Evaluate(line, &error);
         ASSERT_EQ(error, TInterpreter::kNoError) << line;
      }
   }
   static void TearDownTestSuite() { Evaluate("delete mdtestEvent;", nullptr); }
};

TEST_F(Interpreter, BuildsAnEventAndReadsItBack)
{
   const struct {
      const char* expression;
      Long_t value;
   } cases[] = {
      {"mdtestEvent->GetId()", 5},
      {"mdtestEvent->CountersSize()", 1},
      {"mdtestEvent->GetCounter(3)->GetModule(1)->GetChannel(7)->GetSignal().Size()", 2},
      {"mdtestEvent->GetCounter(3)->GetModule(1)->GetChannel(7)->HasSignal()", 0},
      {"(long)mdtestEvent->GetCounter(3)->GetModule(1)->GetSampleAt(9)", -1},
      {"(long)(mdtestEvent->GetCounter(3)->GetActiveArea() * 10)", 25},
      {"mdtestEvent->GetTrigger().Type() == md::Trigger::eOccupancy", 1},
      {"mdtestEvent->GetTrigger().OccupancyLevel()", 2},
      {"mdtestEvent->GetTrigger().GetId()", 41},
      {"md::Event::Class_Version()", 4},
      {"md::Event(*mdtestEvent).GetCounter(3)->GetModule(1)->ChannelsSize()", 1},
      {"[] { long sum = 0; for (md::Counter* c : *mdtestEvent) for (md::Module* m : *c) for (md::Channel* h : *m)"
       " for (md::RawSample* s : h->GetSignal()) sum += s->GetSample(); return sum; }()",
       50},
   };
   for (const auto& c : cases) {
      TInterpreter::EErrorCode error = TInterpreter::kNoError;
      EXPECT_EQ(Calc(c.expression, &error), c.value) << c.expression;
      EXPECT_EQ(error, TInterpreter::kNoError) << c.expression;
   }
}

TEST_F(Interpreter, PrivateOperationsDoNotCompile)
{
   const char* const calls[] = {"mdtestEvent->DeleteCounters();", "mdtestEvent->GetTrigger()._getId();"};
   for (const char* call : calls) {
      TInterpreter::EErrorCode error = TInterpreter::kNoError;
      {
         QuietStderr quiet;
         Evaluate(call, &error);
      }
      EXPECT_NE(error, TInterpreter::kNoError) << call;
   }
   TInterpreter::EErrorCode error = TInterpreter::kNoError;
   Evaluate("mdtestEvent->HasCounters();", &error); // a public call in the same form compiles
   EXPECT_EQ(error, TInterpreter::kNoError);
   EXPECT_EQ(Calc("mdtestEvent->CountersSize()", &error), 1); // the counters were not touched
   QuietStderr quiet;
   EXPECT_FALSE(gInterpreter->Declare("void mdtestDelete(md::Counter& c) { c.DeleteModules(); }"));
}

} // namespace
