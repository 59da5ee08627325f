// md-campaign-reader: reads one event file through md::File the way an analysis does, and prints what it
// delivered, for the fault campaign to hold against the intact file.
//
//   md-campaign-reader FILE           ReadNext to the end, then Read at every position
//   md-campaign-reader --layout FILE  where the intact file keeps its records, and every key
//
// One record a line, fields separated by tabs; the last line is "done", so that a reader that died
// or was cut short can be told from one that finished:
//
//   open    RESULT  NUMBER_OF_EVENTS
//   next    CALL    RESULT  KEY_NAME  DIGEST    (name and digest "-" unless RESULT is 0)
//   read    POSITION RESULT KEY_NAME  DIGEST
//   runaway WHAT                                 (the walk went on past every key the file lists)
//   file    SIZE  SEEK_KEYS  NBYTES_KEYS  SEEK_INFO  NBYTES_INFO  SEEK_FREE  NBYTES_FREE  END
//   key     SEEK  NBYTES  KEYLEN  OBJLEN  KEY_NAME  DIGEST
//   done

#include "MdFile.h"

#include <TBufferFile.h>
#include <TFile.h>
#include <TKey.h>
#include <TList.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

// The campaign's files hold at most a few hundred events; a damaged key list may claim more, and Read
// walks from the first key every time.
const unsigned int kMaxPositions = 2000;

/// FNV-1a over the event as ROOT streams it, with the fields the reader sets (identifier, key name)
/// cleared, so that an event compares equal to itself read at another position.
std::string Digest(const md::Event& event)
{
   md::Event stored(event);
   stored.SetId(0);
   stored.GetTrigger().SetT3Algorithm("");
   TBufferFile buffer(TBuffer::kWrite);
   stored.Streamer(buffer);
   std::uint64_t hash = 14695981039346656037ull;
   const unsigned char* bytes = reinterpret_cast<const unsigned char*>(buffer.Buffer());
   for (Int_t i = 0; i < buffer.Length(); ++i)
      hash = (hash ^ bytes[i]) * 1099511628211ull;
   char text[17];
   std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
   return text;
}

void PrintDelivery(const char* what, unsigned int at, int result, const md::Event& event)
{
   std::cout << what << '\t' << at << '\t' << result << '\t';
   if (result == md::File::eOk)
      std::cout << event.GetTrigger().GetT3Algorithm() << '\t' << Digest(event) << '\n';
   else
      std::cout << "-\t-\n";
}

/// Every ReadNext until the end, then Read at every position and one past the last.
void Walk(const char* name)
{
   md::File file;
   const int opened = file.Open(name, md::File::eRead);
   const unsigned int events = file.NumberOfEvents();
   std::cout << "open\t" << opened << '\t' << events << std::endl;
   const unsigned int positions = events < kMaxPositions ? events + 1 : kMaxPositions;
   unsigned int call = 1;
   for (;; ++call) {
      if (call > positions) {
         std::cout << "runaway\tReadNext\n";
         break;
      }
      md::Event event;
      const int result = file.ReadNext(event);
      PrintDelivery("next", call, result, event);
      if (result == md::File::eEnd)
         break;
   }
   std::cout << std::flush;
   for (unsigned int position = 1; position <= positions; ++position) {
      md::Event event;
      const int result = file.Read(event, position);
      PrintDelivery("read", position, result, event);
      if (result == md::File::eEnd)
         break;
   }
}

/// The records of an intact file, through ROOT itself, and the key list with each event's digest.
int Layout(const char* name)
{
   std::unique_ptr<TFile> root(TFile::Open(name, "read"));
   if (!root || root->IsZombie()) {
      std::cerr << "md-campaign-reader: ROOT cannot open " << name << std::endl;
      return 1;
   }
   std::cout << "file\t" << root->GetSize() << '\t' << root->GetSeekKeys() << '\t' << root->GetNbytesKeys() << '\t'
             << root->GetSeekInfo() << '\t' << root->GetNbytesInfo() << '\t' << root->GetSeekFree() << '\t'
             << root->GetNbytesFree() << '\t' << root->GetEND() << '\n';
   md::File file(name, md::File::eRead);
   TIter keys(root->GetListOfKeys());
   for (unsigned int position = 1; TKey* key = dynamic_cast<TKey*>(keys.Next()); ++position) {
      md::Event event;
      if (file.Read(event, position) != md::File::eOk) {
         std::cerr << "md-campaign-reader: " << name << " holds no event at position " << position << std::endl;
         return 1;
      }
      std::cout << "key\t" << key->GetSeekKey() << '\t' << key->GetNbytes() << '\t' << key->GetKeylen() << '\t'
                << key->GetObjlen() << '\t' << key->GetName() << '\t' << Digest(event) << '\n';
   }
   return 0;
}

} // namespace

int main(int argc, char** argv)
{
   const bool layout = argc == 3 && std::string(argv[1]) == "--layout";
   if (argc != 2 && !layout) {
      std::cerr << "usage: md-campaign-reader [--layout] FILE" << std::endl;
      return 2;
   }
   int status = 0;
   if (layout)
      status = Layout(argv[2]);
   else
      Walk(argv[1]);
   std::cout << "done" << std::endl;
   return status;
}
