#ifndef MD_DETAIL_EVENT_READ_H
#define MD_DETAIL_EVENT_READ_H

// The read of the event stored under one key, as a chain of guards that each pass the read on or stop
// it. Internal to the library, not installed.
//
//   1. the key's class      the key names md::Event or a class derived from it (NamesAnEvent)
//   2. the record check     its record is whole and agrees with the key (CheckRecord: IsRecordReadable)
//   3. the structure check  an uncompressed record has the structure ROOT's streaming writes
//                           (CheckStructure: IsStructureSound)
//   4. ROOT's read          TKey::ReadObj, its exceptions caught, gives an md::Event (Decode)
//   5. the tree check       the tree ROOT built can be used and destroyed, or is taken apart (KeepIfSound)
//   6. the delivery         the tree moves into the caller's event, numbered, with the key name (Deliver)
//
// Each link is a function of its own in EventRead.cc, so that one can change without the others.

#include "MdCommon/CommonMdEvent.h"

class TKey;

namespace md {
namespace detail {

/// Whether `key` names md::Event or a class derived from it as its class: link 1 of the chain, which a
/// caller asks as well before it takes a key for an event without reading it.
bool NamesAnEvent(const TKey& key);

/// Reads the event stored under `key` into `event` through the chain above, numbered `id`: File::eOk,
/// or File::eFailure when a link stops the read (the key holds no md::Event, or none that can be read
/// safely); `event` is then left alone.
int ReadKey(TKey& key, ID id, Event& event);

} // namespace detail
} // namespace md

#endif
