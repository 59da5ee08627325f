#include "detail/ReadAhead.h"

#include "detail/SourceFile.h"

#include <TFileCacheRead.h>
#include <TKey.h>
#include <TList.h>

#include <limits>

namespace md {
namespace detail {

ReadAhead::ReadAhead(TFile& file)
   : fFile(file), fCache(nullptr), fBatch(), fBatchBytes(0), fLastPosition(std::numeric_limits<std::size_t>::max())
{
}

ReadAhead::~ReadAhead()
{
   if (fCache) {
      fFile.SetCacheRead(nullptr);
      delete fCache;
   }
}

bool ReadAhead::Holds(const TKey& key) const
{
   return fBatch.count(key.GetSeekKey()) != 0;
}

// TFileCacheRead hands out a block by its start and copies as many bytes as it is asked for: every block
// is a whole record as the key describes it, and every read that starts there (the record check's, ROOT's
// TKey::ReadFile) asks for at most that. A cache is made at the first batch, with room for the budget,
// and keeps its buffer from one batch to the next.
void ReadAhead::Start(TKey& key)
{
   if (!fCache)
      fCache = new TFileCacheRead(&fFile, static_cast<Int_t>(kReadAheadBytes)); // attaches itself to the file
   fCache->Prefetch(0, 0);                                                      // forgets the last batch
   fBatch.clear();
   fBatchBytes = 0;
   fBatch.insert(key.GetSeekKey());
   fBatchBytes += key.GetNbytes();
   fCache->Prefetch(key.GetSeekKey(), key.GetNbytes());
}

bool ReadAhead::Add(const TKey& key)
{
   if (key.GetFile() != &fFile || key.GetNbytes() <= 0 || key.GetSeekKey() <= 0 ||
       fBatchBytes + key.GetNbytes() > kReadAheadBytes)
      return false;
   if (fBatch.insert(key.GetSeekKey()).second) {
      fBatchBytes += key.GetNbytes();
      fCache->Prefetch(key.GetSeekKey(), key.GetNbytes());
   }
   return true;
}

void ReadAhead::BeforeNext(TKey& key, const TIter& after)
{
   if (Holds(key))
      return;
   Start(key);
   TIter next(after);
   while (const TKey* following = dynamic_cast<const TKey*>(next()))
      if (!Add(*following))
         break;
}

void ReadAhead::BeforePosition(const std::vector<TKey*>& positions, std::size_t index)
{
   const bool inOrder = index == fLastPosition + 1;
   fLastPosition = index;
   TKey& key = *positions[index];
   if (Holds(key))
      return;
   Start(key);
   if (!inOrder)
      return;
   for (std::size_t i = index + 1; i < positions.size() && positions[i]; ++i)
      if (!Add(*positions[i]))
         break;
}

ReadAhead* ReadAheadOf(TFile& file)
{
   SourceFile* source = dynamic_cast<SourceFile*>(&file);
   return source ? source->GetReadAhead() : nullptr;
}

void EndReadAhead(TFile& file)
{
   if (SourceFile* source = dynamic_cast<SourceFile*>(&file))
      source->EndReadAhead();
}

} // namespace detail
} // namespace md
