// The C++ side of python_arrays.py: the same walk over every raw sample of every event, compiled by ROOT
// (ACLiC, optimised) and called once from Python, so that both walks run in one process on one file.

#include "MdFile.h"

#include <RtypesCore.h>

/// Reads every event of `name` in order and adds up its raw samples; returns the sum (modulo 2^64) and
/// sets `samples` to their number, so that the Python walk can be checked against it.
ULong64_t RawSampleWalk(const char* name, ULong64_t& samples)
{
   md::File file(name, md::File::eRead);
   md::Event event;
   ULong64_t sum = 0;
   samples = 0;
   while (file.ReadNext(event) != md::File::eEnd)
      for (const md::Counter* counter : event)
         for (const md::Module* module : *counter)
            for (md::Module::ConstRawIterator it = module->RawSignalBegin(); it != module->RawSignalEnd(); ++it) {
               sum += (*it)->GetSample();
               ++samples;
            }
   return sum;
}
