// A file whose key holds something other than an event (a histogram, a tree, a note, an RNTuple): every
// program says the same of it.

#include "ProgramRun.h"

#include <ROOT/RNTupleModel.hxx>
#include <ROOT/RNTupleWriter.hxx>
#include <TFile.h>
#include <TH1F.h>
#include <TNamed.h>
#include <TTree.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using md::test::Execute;
using md::test::Outcome;
using md::test::Program;
using md::test::Quoted;
using md::test::TempFile;

struct Foreign {
   const char* fName;
   std::function<void()> fWrite; ///< writes one object into the current file
};

void PrintTo(const Foreign& f, std::ostream* os)
{
   *os << f.fName;
}

const Foreign kForeign[] = {
   {"Histogram", [] { TH1F("h", "a histogram", 10, 0, 1).Write(); }},
   {"Tree",
    [] {
       TTree tree("t", "a tree");
       int x = 1;
       tree.Branch("x", &x);
       tree.Fill();
       tree.Write();
    }},
   {"Note", [] { TNamed("n", "a note").Write(); }},
   {"RNTuple",
    [] {
       auto model = ROOT::RNTupleModel::Create();
       *model->MakeField<float>("x") = 1;
       auto writer = ROOT::RNTupleWriter::Append(std::move(model), "nt", *gFile);
       writer->Fill();
    }},
};

class ForeignKey : public testing::TestWithParam<Foreign> {};

// Before, mdevent ls listed such a key as an event and exited 0 (its listing comes from the key names
// alone), while every other command said the position holds no event.
TEST_P(ForeignKey, IsNoEventForAnyProgram)
{
   TempFile path("foreign");
   {
      TFile file(path.c_str(), "recreate");
      GetParam().fWrite();
   }
   const std::string name = Quoted(path.Path());
   const std::string mdevent = Program("mdevent");
   TempFile merged("foreign-merged");
   TempFile converted("foreign-converted");
   const std::string runs[] = {
      mdevent + " ls " + name,
      mdevent + " ls --date " + name,
      mdevent + " dump " + name + " 1",
      mdevent + " merge -q " + name + " -o " + Quoted(merged.Path()),
      mdevent + " convert -q " + name + " -o " + Quoted(converted.Path()),
      Program("md-analyse") + " " + name,
   };
   for (const std::string& run : runs) {
      const Outcome outcome = Execute(run);
      EXPECT_FALSE(outcome.fSignalled) << run;
      EXPECT_EQ(outcome.fStatus, 1) << run << "\n" << outcome.fOut << outcome.fErr;
      EXPECT_NE(outcome.fErr.find("position 1 holds no event\n"), std::string::npos) << run << "\n" << outcome.fErr;
      if (run.find(" ls ") != std::string::npos) {
         EXPECT_EQ(outcome.fOut, "total: 0 events in 1 file\n") << run;
      }
   }
}

INSTANTIATE_TEST_SUITE_P(Objects, ForeignKey, testing::ValuesIn(kForeign),
                         [](const testing::TestParamInfo<Foreign>& param) { return std::string(param.param.fName); });

} // namespace
