// The C++ side of uproot_reader.py: every event of a file read by md::File, compiled by ROOT (ACLiC,
// optimised) and called from Python, so that both readers run in one process on one file.

#include "MdFile.h"

#include <RtypesCore.h>

/// Reads every event of `name` in order, as ReadNext delivers them; returns how many there were.
Long64_t EventRead(const char* name)
{
   md::File file(name, md::File::eRead);
   md::Event event;
   Long64_t events = 0;
   for (int result; (result = file.ReadNext(event)) != md::File::eEnd;)
      if (result == md::File::eOk)
         ++events;
   return events;
}
