// Writes two events to a file, for tests that need a writer in a process of its own (a working folder
// with its own .rootrc, for instance):
//
//   files_event_writer root PATH       through ROOT alone: TFile with setting 1, TObject::Write
//   files_event_writer recreate PATH   through md::File, a new file
//   files_event_writer update PATH     through md::File, appended to PATH
//
// Exit status 0 when both events were written and the file closed.

#include "MdFile.h"
#include "SampleTrees.h"

#include <TFile.h>

#include <cstring>
#include <iostream>
#include <string>

namespace {

int WriteThroughRoot(const char* path)
{
   TFile file(path, "recreate", "", 1);
   if (file.IsZombie())
      return 1;
   for (unsigned seed = 1; seed <= 2; ++seed) {
      md::Event event;
      md::test::FillEvent(event, seed);
      if (event.Write(("event" + std::to_string(seed)).c_str()) <= 0)
         return 1;
   }
   file.Close();
   return 0;
}

int WriteThroughFile(const char* path, md::File::Mode mode)
{
   md::File file(path, mode);
   for (unsigned seed = 1; seed <= 2; ++seed) {
      md::Event event;
      md::test::FillEvent(event, seed);
      if (file.Write(event) != md::File::eOk)
         return 1;
   }
   file.Close();
   return 0;
}

} // namespace

int main(int argc, char** argv)
{
   if (argc != 3) {
      std::cerr << "usage: files_event_writer root|recreate|update PATH" << std::endl;
      return 2;
   }
   if (std::strcmp(argv[1], "root") == 0)
      return WriteThroughRoot(argv[2]);
   if (std::strcmp(argv[1], "recreate") == 0)
      return WriteThroughFile(argv[2], md::File::eRecreate);
   if (std::strcmp(argv[1], "update") == 0)
      return WriteThroughFile(argv[2], md::File::eUpdate);
   std::cerr << "files_event_writer: unknown way of writing " << argv[1] << std::endl;
   return 2;
}
