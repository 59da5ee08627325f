#ifndef MD_DETAIL_STRUCTURE_CHECK_H
#define MD_DETAIL_STRUCTURE_CHECK_H

// The check of what ROOT's streaming will read from a record stored uncompressed: ROOT never compresses
// an object of 256 bytes or less, and compression 0 none, so no checksum guards those bytes, and ROOT's
// streaming trusts the byte counts, versions, counts and tags it reads there. Internal to the library,
// not installed.

class TClass;
class TFile;
class TKey;

namespace md {
namespace detail {

/// Whether the object data of an uncompressed record of `cl` has the structure that ROOT's streaming
/// writes for it, as far as ROOT relies on it: every object's byte count covers exactly its members as
/// the class description of its stored version lays them out; each list of pointers is stored object by
/// object, its count fits its bytes, and each element names the list's class (by name the first time,
/// then by a tag that points back at that name) and is no null pointer nor one met before; each list of
/// objects or numbers fits its bytes; each string fits its byte count; each TObject part is of version 1
/// and does not announce a process identifier. `data` holds `length` bytes and follows the record's
/// header of `keylen` bytes, from which ROOT counts the positions its tags give. Nothing is decoded: the
/// values are ROOT's to read.
bool IsWellFormed(const char* data, unsigned long length, int keylen, TClass& cl);

/// Whether the object data of an uncompressed class-description record (the list that TFile::Init
/// reads, stored as it is when it is short or the file is written with compression 0) has the structure
/// that TList::Streamer relies on: the list's byte count covers it exactly, its TObject part is of
/// version 1 and announces no process identifier (TFile::Init reads the list before it has the table
/// that such an identifier is looked up in), its name and every element's option fit their bytes, and
/// every element is an object with a byte count of its own that ends where the element does, of a class
/// named there or met before in the record. The class descriptions inside the elements are ROOT's to
/// read. `data`, `length` and `keylen` as for IsWellFormed.
bool IsClassListWellFormed(const char* data, unsigned long length, int keylen);

/// Whether ROOT may read the record of `key`, a key of `file` whose record check passed: a compressed
/// record (its blocks are checked as they are decompressed), or an uncompressed one that IsWellFormed
/// accepts. Reads through the file's own reads (TFile::ReadBuffer).
bool IsStructureSound(TFile& file, const TKey& key);

} // namespace detail
} // namespace md

#endif
