// Writes the reference events (ReferenceEvents.h) through md::File into a new file: the writer of the
// reference files of this folder. make-references.sh builds it from copies of the tree, patched for the
// variant files, and runs it once per file.
//
//   md_write_references FILE

#include "MdFile.h"
#include "ReferenceEvents.h"

#include <iostream>

int main(int argc, char** argv)
{
   if (argc != 2) {
      std::cerr << "usage: md_write_references FILE" << std::endl;
      return 2;
   }
   md::reference::UseUtc();
   md::File file;
   if (file.Open(argv[1], md::File::eRecreate) != md::File::eOk)
      return 1;
   for (md::Event& event : md::reference::Events())
      if (file.Write(event) != md::File::eOk)
         return 1;
   return file.Close() == md::File::eOk ? 0 : 1;
}
