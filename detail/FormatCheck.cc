#include "detail/FormatCheck.h"

#include "detail/ByteSource.h"
#include "detail/StructureCheck.h"

#include <Bytes.h>
#include <RZip.h>
#include <TFile.h>
#include <TKey.h>

#include <cctype>
#include <climits>
#include <cstring>

#include <algorithm>
#include <vector>

namespace md {
namespace detail {

namespace {

// ROOT cannot write an object larger than this (its byte counts stop at 1 GB); a stored length beyond
// it is damage, and ROOT would allocate it before finding out.
const Long64_t kMaxObjectLength = 0x40000000;
// The oldest file format worth reading: ROOT 5, far older than any writer of event files.
const Int_t kOldestFileVersion = 50000;
// What TFile::Recover and TFile::Init read of a record header and of the file's first bytes.
const int kRecoveryHeaderBytes = 1024;
const int kFileHeaderBytes = 300;
// What the checks read of the file's start in their first read: the header and, unless the file's name
// is very long, the top directory record, which TFile::Init reads next.
const int kFirstBytes = 4096;
// The top directory record: its TDirectoryFile part as TFile::Init reads it (TDirectoryFile::Sizeof()).
const int kDirectoryBytes = 60;
// TDirectoryFile::ReadKeys refuses keys and directories positioned below this.
const Long64_t kLowestSeek = 64;
// TKey keeps a pid offset in the 16 high bits of a 64-bit directory position.
const Long64_t kSeekPdirMask = 0xffffffffffffLL;
// TDirectoryFile::WriteKeys makes the key list of a file past 2 GB 8 bytes longer than its entries,
// which no reader reads.
const std::size_t kLargeKeyListSpare = 8;

// What WalkRecords reads of a file at a time: a remote file is walked in a few requests, not one per
// record.
const Long64_t kWalkWindow = 1 << 20;

/// Reads a file through windows of kWalkWindow bytes, for a walk from its start to its end.
class Windows {
public:
   Windows(ByteSource& source, Long64_t size) : fSource(source), fSize(size), fStart(0), fBytes() {}

   /// Reads exactly `length` bytes at `position`; false when the file holds fewer.
   bool Read(Long64_t position, char* buffer, std::size_t length)
   {
      const auto wanted = static_cast<Long64_t>(length);
      if (position < fStart || position + wanted > fStart + static_cast<Long64_t>(fBytes.size())) {
         if (position < 0 || position + wanted > fSize)
            return false;
         const Long64_t window = std::min(std::max(wanted, kWalkWindow), fSize - position);
         fBytes.resize(static_cast<std::size_t>(window));
         if (!fSource.Read(position, &fBytes[0], static_cast<Int_t>(window))) {
            fBytes.clear();
            return false;
         }
         fStart = position;
      }
      std::memcpy(buffer, fBytes.data() + (position - fStart), length);
      return true;
   }

private:
   ByteSource& fSource;
   Long64_t fSize;
   Long64_t fStart;
   std::string fBytes;
};

/// Reads values in ROOT's byte order (ROOT's own frombuf) from a buffer and never past its end: a read
/// that does not fit fails, and so does every read after it.
class Cursor {
public:
   Cursor(const char* begin, std::size_t length) : fBegin(begin), fAt(begin), fEnd(begin + length), fOk(true) {}

   template <typename T>
   Cursor& operator>>(T& value)
   {
      if (!Fits(sizeof(T)))
         return *this;
      // frombuf loads whole words from where it is pointed: the fields of a header or a key sit at any
      // byte, so each one is copied to storage aligned for its type first.
      alignas(T) char word[sizeof(T)];
      std::memcpy(word, fAt, sizeof(T));
      char* at = word;
      frombuf(at, &value);
      fAt += sizeof(T);
      return *this;
   }
   /// A file position, 64 bits wide in the large form and 32 bits otherwise.
   Cursor& ReadSeek(bool large, Long64_t& value)
   {
      if (large)
         return *this >> value;
      Int_t small = 0;
      *this >> small;
      value = small;
      return *this;
   }
   /// A TString as TString::ReadBuffer reads it: a length byte, or 255 and a 32-bit length.
   Cursor& ReadString(std::string& text)
   {
      UChar_t shortLength = 0;
      *this >> shortLength;
      Int_t length = shortLength;
      if (shortLength == 255)
         *this >> length;
      if (length < 0 || !Fits(static_cast<std::size_t>(length)))
         return Fail();
      text.assign(fAt, static_cast<std::size_t>(length));
      fAt += length;
      return *this;
   }
   Cursor& Skip(std::size_t length)
   {
      if (Fits(length))
         fAt += length;
      return *this;
   }

   bool Ok() const { return fOk; }
   std::size_t Offset() const { return static_cast<std::size_t>(fAt - fBegin); }

private:
   bool Fits(std::size_t length)
   {
      if (fOk && static_cast<std::size_t>(fEnd - fAt) >= length)
         return true;
      fOk = false;
      return false;
   }
   Cursor& Fail()
   {
      fOk = false;
      return *this;
   }

   const char* fBegin;
   const char* fAt;
   const char* fEnd;
   bool fOk;
};

/// The header of a record (TKey's layout), as TKey::ReadKeyBuffer reads it.
struct RecordHeader {
   Int_t fNbytes = 0;
   Version_t fVersion = 0;
   Int_t fObjlen = 0;
   UInt_t fDatime = 0;
   Short_t fKeylen = 0;
   Short_t fCycle = 0;
   Long64_t fSeekKey = 0;
   Long64_t fSeekPdir = 0;
   std::string fClassName;
   std::string fName;
   std::string fTitle;
   std::size_t fParsed = 0; ///< bytes the header takes
};

bool ReadRecordHeader(Cursor& in, RecordHeader& key)
{
   const std::size_t start = in.Offset();
   in >> key.fNbytes >> key.fVersion >> key.fObjlen >> key.fDatime >> key.fKeylen >> key.fCycle;
   const bool large = key.fVersion > 1000;
   in.ReadSeek(large, key.fSeekKey).ReadSeek(large, key.fSeekPdir);
   in.ReadString(key.fClassName).ReadString(key.fName).ReadString(key.fTitle);
   if (large)
      key.fSeekPdir &= kSeekPdirMask;
   key.fParsed = in.Offset() - start;
   return in.Ok();
}

/// Whether ROOT takes the record of `key` for class descriptions: TFile::Recover takes every record of
/// the top directory so named, and TFile::Init a key so named when the file header gives none. Both
/// compare the name as a C string, which a zero byte ends.
bool NamesClassDescriptions(const RecordHeader& key)
{
   return std::strcmp(key.fName.c_str(), "StreamerInfo") == 0;
}

/// Whether a record's class name reads as the name of a C++ type as ROOT writes one: names of letters,
/// digits and underscores joined by "::", with template arguments in balanced angle brackets, separated
/// by commas and spaces, and pointer marks. ROOT looks a class name up through its interpreter, which
/// took minutes over other printable text ("[[d:Event"), and its recovery asks it of every record.
bool IsTypeName(const std::string& name)
{
   const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
   int depth = 0;
   for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      if (word(c) || c == ' ' || c == ',' || c == '*')
         continue;
      if (c == ':') {
         if (i + 1 >= name.size() || name[i + 1] != ':' || i == 0 || !word(name[i - 1]))
            return false;
         ++i;
      } else if (c == '<') {
         if (i == 0 || ++depth > 8)
            return false;
      } else if (c == '>') {
         if (--depth < 0)
            return false;
      } else {
         return false;
      }
   }
   return !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_') && depth == 0;
}

/// The lengths of a record header that ROOT relies on, whatever the record holds: the header fits in its
/// stated length, the stated length in the record, and the uncompressed length is at least the stored
/// one (ROOT reads a record whose stored data is longer than the object into a buffer of the object's
/// length) and within what ROOT can have written.
bool LengthsAgree(const RecordHeader& key)
{
   return key.fNbytes > 0 && key.fKeylen > 0 && static_cast<std::size_t>(key.fKeylen) >= key.fParsed &&
          key.fKeylen <= key.fNbytes && key.fObjlen >= key.fNbytes - key.fKeylen && key.fObjlen <= kMaxObjectLength;
}

/// The one walk over a record's compressed blocks: reads each block header through `read` and hands it
/// to `onBlock`, checking that the blocks tile the stored data and add up to the uncompressed length.
/// Data stored uncompressed has no blocks. False at the first block header that breaks the tiling, after
/// the blocks before it were handed over.
template <typename Reader, typename OnBlock>
bool WalkBlocks(const RecordHeader& key, Reader read, OnBlock onBlock)
{
   const Long64_t stored = key.fNbytes - key.fKeylen;
   if (key.fObjlen == stored)
      return true;
   Long64_t at = 0;
   Long64_t unpacked = 0;
   while (at < stored) {
      unsigned char block[ROOT::Internal::kZipHeaderSize];
      if (stored - at < ROOT::Internal::kZipHeaderSize || !read(key.fKeylen + at, block, sizeof block))
         return false;
      int packedSize = 0;
      int unpackedSize = 0;
      if (R__unzip_header(&packedSize, block, &unpackedSize) != 0)
         return false;
      if (packedSize <= ROOT::Internal::kZipHeaderSize || packedSize > stored - at || unpackedSize <= 0 ||
          unpackedSize > kMAXZIPBUF || unpackedSize > key.fObjlen - unpacked)
         return false;
      onBlock(block, sizeof block);
      at += packedSize;
      unpacked += unpackedSize;
   }
   return unpacked == key.fObjlen;
}

template <typename Reader>
bool BlocksAgree(const RecordHeader& key, Reader read)
{
   return WalkBlocks(key, read, [](const unsigned char*, std::size_t) {});
}

/// Whether TFile::Init may read the class descriptions of `key` (their record read by `read`): a TList,
/// whose compressed blocks are checked as ROOT decompresses them, and which, stored as it is, nothing
/// checks then but its structure, which must be the one that TList::Streamer relies on.
template <typename Reader>
bool ClassDescriptionsReadable(const RecordHeader& key, Reader read)
{
   // ROOT makes an object of the class that the record names, and takes it for the list.
   if (key.fClassName != "TList" || !BlocksAgree(key, read))
      return false;
   const Long64_t stored = key.fNbytes - key.fKeylen;
   if (key.fObjlen != stored)
      return true;
   std::string data(static_cast<std::size_t>(stored), '\0');
   return stored > 0 && read(key.fKeylen, reinterpret_cast<unsigned char*>(&data[0]), data.size()) &&
          IsClassListWellFormed(data.data(), data.size(), key.fKeylen);
}

/// Reads `length` bytes at `at` of a record held in memory; false for what lies outside it.
auto InRecord(const std::string& record)
{
   return [&record](Long64_t at, unsigned char* to, std::size_t length) {
      if (at < 0 || static_cast<std::size_t>(at) + length > record.size())
         return false;
      std::memcpy(to, record.data() + at, length);
      return true;
   };
}

/// Hands the algorithm of each compressed block of a record to `blocks`.
auto CollectAlgorithms(RecordBlocks& blocks)
{
   return [&blocks](const unsigned char* header, std::size_t length) {
      blocks.fAlgorithms.push_back(static_cast<int>(R__getCompressionAlgorithm(header, length)));
   };
}

/// Reads a whole record of `nbytes` at `seek`, as ROOT does for the key list and the class descriptions.
bool ReadRecord(ByteSource& source, Long64_t seek, Int_t nbytes, std::string& bytes)
{
   bytes.resize(static_cast<std::size_t>(nbytes));
   return source.Read(seek, &bytes[0], nbytes);
}

/// Reads one of the file's own records (the key list, the class descriptions, the free segments):
/// `nbytes` at `seek`, which must lie between the end of the top directory and `limit`, and the key
/// header at its start, which must say where the record is and how long, with lengths that agree.
bool IsOwnRecordPlace(Long64_t directoryEnd, Long64_t limit, Long64_t seek, Int_t nbytes)
{
   return seek >= directoryEnd && nbytes > 0 && seek + nbytes <= limit;
}

bool ReadOwnRecord(ByteSource& source, Long64_t directoryEnd, Long64_t limit, Long64_t seek, Int_t nbytes,
                   std::string& record, RecordHeader& key)
{
   if (!IsOwnRecordPlace(directoryEnd, limit, seek, nbytes) || !ReadRecord(source, seek, nbytes, record))
      return false;
   Cursor in(record.data(), record.size());
   return ReadRecordHeader(in, key) && key.fNbytes == nbytes && key.fSeekKey == seek && LengthsAgree(key);
}

/// Whether a record begins at `at`, before `limit`: a header that says it lies there, with lengths that
/// agree.
bool IsRecordAt(ByteSource& source, Long64_t at, Long64_t limit)
{
   char bytes[kRecoveryHeaderBytes];
   const Long64_t left = limit - at;
   const auto length = static_cast<Int_t>(std::min<Long64_t>(left, kRecoveryHeaderBytes));
   if (left <= 0 || !source.Read(at, bytes, length))
      return false;
   Cursor in(bytes, static_cast<std::size_t>(length));
   RecordHeader key;
   return ReadRecordHeader(in, key) && key.fSeekKey == at && LengthsAgree(key);
}

/// Writes `value` in ROOT's byte order, `width` bytes wide, as the bytes of a patch.
std::string Encode(Long64_t value, int width)
{
   std::string bytes(static_cast<std::size_t>(width), '\0');
   char* at = &bytes[0];
   if (width == 8)
      tobuf(at, value);
   else
      tobuf(at, static_cast<Int_t>(value));
   return bytes;
}

} // namespace

/// What the file header and the top directory record say, read as TFile::Init reads them.
struct FormatCheck::Header {
   Long64_t fSize = 0;
   Int_t fVersion = 0;
   Long64_t fEnd = 0;
   Long64_t fSeekFree = 0;
   Int_t fNbytesFree = 0;
   Int_t fNbytesName = 0;
   Long64_t fSeekInfo = 0;
   Int_t fNbytesInfo = 0;
   Long64_t fDirectoryEnd = 0; ///< end of the top directory record
   Int_t fNbytesKeys = 0;
   Long64_t fSeekKeys = 0;
   /// The end of what ROOT takes for the file's content: the end position it stores, within the file.
   Long64_t Limit() const { return fEnd < fSize ? fEnd : fSize; }
};

FormatCheck::FormatCheck(ByteSource& source, bool forRecovery)
   : fState(eUnusable), fCanUpdate(false), fLarge(false), fBegin(0), fSeekKeysField(0), fSeekKeysWidth(4),
     fHeaderEnd(0), fWholeEnd(0), fAllWhole(false), fDamaged(), fClassDescriptions()
{
   Header header;
   header.fSize = source.GetSize();
   if (header.fSize < 0 || !ExamineHeader(source, header))
      return;
   const bool closed = header.fSeekKeys != 0 && header.fEnd <= header.fSize;
   if (!forRecovery && closed) {
      // The records that ROOT reads at opening, all in one request, kept for ROOT to read again.
      Ranges own;
      const Long64_t end = header.fDirectoryEnd;
      const Long64_t limit = header.Limit();
      for (const auto& record :
           {std::make_pair(header.fSeekKeys, header.fNbytesKeys), std::make_pair(header.fSeekInfo, header.fNbytesInfo),
            std::make_pair(header.fSeekFree, header.fNbytesFree)})
         if (IsOwnRecordPlace(end, limit, record.first, record.second))
            own.push_back(record);
      source.Keep(own);
   }
   Segments free;
   Int_t keys = 0;
   bool walked = false;
   if (!forRecovery && closed && ExamineKeyList(source, header, keys) && ExamineClassDescriptions(source, header)) {
      const bool freeSound = ExamineFreeSegments(source, header, free);
      if (!HoldsUnlistedRecords(source, header, free)) {
         // TFile::Init recovers a file whose key list is empty, as it stands, over all of it: every
         // record header there is read as recovery reads it, and must be one that its walk takes, and
         // what it then takes for class descriptions must be readable.
         walked = keys == 0;
         if (walked)
            WalkRecords(source, header);
         if (!walked || (fAllWhole && AllClassDescriptionsReadable())) {
            fState = eSound;
            fCanUpdate = freeSound;
            return;
         }
      }
   }
   if (!walked)
      WalkRecords(source, header);
   fState = eIncomplete;
   // ROOT recovers a file that was never closed in place when it opens it for update; that is safe only
   // when every record is whole. A file that holds records its key list does not cover is never updated:
   // ROOT would go by that list and its free segments, and write over them.
   fCanUpdate = header.fSeekKeys == 0 && header.fSeekInfo == 0 && fAllWhole;
}

bool FormatCheck::ExamineHeader(ByteSource& source, Header& header)
{
   // Kept for TFile::Init, which reads the same bytes first.
   const auto length = static_cast<Int_t>(std::min<Long64_t>(header.fSize, kFileHeaderBytes));
   char bytes[kFileHeaderBytes];
   if (length < 4 || !source.Keep({{0, static_cast<Int_t>(std::min<Long64_t>(header.fSize, kFirstBytes))}}) ||
       !source.Read(0, bytes, length) || std::memcmp(bytes, "root", 4) != 0)
      return false;
   Cursor in(bytes + 4, length - 4);
   Int_t begin = 0;
   in >> header.fVersion >> begin;
   fLarge = header.fVersion >= 1000000;
   const Int_t version = header.fVersion % 1000000;
   Int_t nfree = 0;
   char units = 0;
   Int_t compress = 0;
   in.ReadSeek(fLarge, header.fEnd).ReadSeek(fLarge, header.fSeekFree);
   in >> header.fNbytesFree >> nfree >> header.fNbytesName >> units >> compress;
   in.ReadSeek(fLarge, header.fSeekInfo) >> header.fNbytesInfo;
   fHeaderEnd = 4 + static_cast<Long64_t>(in.Offset());
   in.Skip(18); // the file's UUID
   const Long64_t headerLength = 4 + static_cast<Long64_t>(in.Offset());
   // TFile::Init refuses a name record outside these bounds, but only after reading with it.
   if (!in.Ok() || header.fVersion < kOldestFileVersion || header.fVersion >= 2000000 || version < kOldestFileVersion ||
       units != (fLarge ? 8 : 4) || begin < headerLength || header.fNbytesName < 10 || header.fNbytesName > 10000 ||
       header.fEnd < begin)
      return false;
   fBegin = begin;

   // The top directory record: its key, its name and title, then its TDirectoryFile part.
   const Long64_t directory = static_cast<Long64_t>(header.fNbytesName) + kDirectoryBytes;
   if (fBegin + directory > header.fSize)
      return false;
   std::string record;
   if (!source.Keep({{fBegin, static_cast<Int_t>(directory)}}) ||
       !ReadRecord(source, fBegin, static_cast<Int_t>(directory), record))
      return false;
   Cursor dir(record.data(), record.size());
   RecordHeader key;
   std::string name;
   std::string title;
   if (!ReadRecordHeader(dir, key) || key.fSeekKey != fBegin || !LengthsAgree(key) ||
       static_cast<std::size_t>(key.fKeylen) != key.fParsed)
      return false;
   dir.ReadString(name).ReadString(title);
   if (!dir.Ok() || static_cast<Long64_t>(dir.Offset()) != header.fNbytesName)
      return false;
   Version_t dirVersion = 0;
   UInt_t created = 0;
   UInt_t modified = 0;
   Int_t nbytesName = 0;
   Long64_t seekDir = 0;
   Long64_t seekParent = 0;
   dir >> dirVersion >> created >> modified >> header.fNbytesKeys >> nbytesName;
   const bool largeDir = dirVersion > 1000;
   dir.ReadSeek(largeDir, seekDir).ReadSeek(largeDir, seekParent);
   fSeekKeysField = fBegin + static_cast<Long64_t>(dir.Offset());
   fSeekKeysWidth = largeDir ? 8 : 4;
   dir.ReadSeek(largeDir, header.fSeekKeys);
   header.fDirectoryEnd = fBegin + key.fNbytes;
   return dir.Ok() && nbytesName == header.fNbytesName && seekDir == fBegin && seekParent == 0 &&
          header.fDirectoryEnd >= fBegin + static_cast<Long64_t>(dir.Offset()) && header.fDirectoryEnd <= header.fSize;
}

// The key list: one record whose data is the number of keys and the header of each (TKey::FillBuffer),
// as TDirectoryFile::ReadKeys reads it. Each key must lie inside the file and belong to the top directory;
// `keys` is how many there are.
bool FormatCheck::ExamineKeyList(ByteSource& source, const Header& header, Int_t& keys) const
{
   const Int_t nbytes = header.fNbytesKeys;
   std::string record;
   RecordHeader list;
   // TDirectoryFile::ReadKeys finds the count where its parse of the record's header ends, not where
   // the header's length says it does: the two must agree.
   if (!ReadOwnRecord(source, header.fDirectoryEnd, header.Limit(), header.fSeekKeys, nbytes, record, list) ||
       list.fObjlen != nbytes - list.fKeylen || static_cast<std::size_t>(list.fKeylen) != list.fParsed)
      return false;
   Cursor in(record.data() + list.fKeylen, record.size() - static_cast<std::size_t>(list.fKeylen));
   Int_t count = 0;
   in >> count;
   if (!in.Ok() || count < 0)
      return false;
   for (Int_t i = 0; i < count; ++i) {
      RecordHeader key;
      if (!ReadRecordHeader(in, key) || static_cast<std::size_t>(key.fKeylen) != key.fParsed || !LengthsAgree(key) ||
          key.fSeekKey < header.fDirectoryEnd || key.fSeekKey + key.fNbytes > header.Limit() ||
          key.fSeekPdir != fBegin || !IsTypeName(key.fClassName) || NamesClassDescriptions(key))
         return false;
   }
   keys = count;
   const std::size_t used = static_cast<std::size_t>(list.fKeylen) + in.Offset();
   return used == record.size() || (fLarge && used + kLargeKeyListSpare == record.size());
}

// The class descriptions: one record holding a TList, which TFile::Init reads with the length the file
// header gives.
bool FormatCheck::ExamineClassDescriptions(ByteSource& source, const Header& header) const
{
   const Long64_t seek = header.fSeekInfo;
   const Int_t nbytes = header.fNbytesInfo;
   if (seek == 0 && nbytes == 0)
      return true;
   std::string record;
   RecordHeader key;
   if (!ReadOwnRecord(source, header.fDirectoryEnd, header.Limit(), seek, nbytes, record, key))
      return false;
   return key.fName == "StreamerInfo" && ClassDescriptionsReadable(key, InRecord(record));
}

// The free segments, which ROOT reads only for update: their record, then entries until one ends past
// the end of the file (TFile::ReadFree stops at that one and at nothing else), each (first, last) into
// `free`.
bool FormatCheck::ExamineFreeSegments(ByteSource& source, const Header& header, Segments& free) const
{
   const Int_t nbytes = header.fNbytesFree;
   std::string record;
   RecordHeader key;
   if (!ReadOwnRecord(source, header.fDirectoryEnd, header.Limit(), header.fSeekFree, nbytes, record, key) ||
       key.fObjlen != nbytes - key.fKeylen)
      return false;
   Cursor in(record.data() + key.fKeylen, record.size() - static_cast<std::size_t>(key.fKeylen));
   for (;;) {
      Version_t version = 0;
      Long64_t first = 0;
      Long64_t last = 0;
      in >> version;
      in.ReadSeek(version > 1000, first).ReadSeek(version > 1000, last);
      if (!in.Ok())
         return false;
      free.emplace_back(first, last);
      if (last > header.fEnd)
         return true;
   }
}

// A writer that appends puts its records where the free segments begin: past the end the header gives,
// or at the start of space freed inside the file (the earlier key list and class descriptions), whose
// first word holds minus its length until something is written there. A record in either place was
// written after the file was last closed, by a writer that died before closing it: its key list does
// not list it, and only ROOT's recovery finds it.
bool FormatCheck::HoldsUnlistedRecords(ByteSource& source, const Header& header, const Segments& free) const
{
   if (header.fSize > header.fEnd && IsRecordAt(source, header.fEnd, header.fSize))
      return true;
   for (const auto& segment : free)
      if (segment.first >= header.fDirectoryEnd && segment.first < header.fEnd &&
          IsRecordAt(source, segment.first, header.fEnd))
         return true;
   return false;
}

// Follows the records from the top directory on, as TFile::Recover does, to the end of the last whole
// and sound one. A record is sound when its header says where it is and its lengths agree; a whole record
// whose other fields are damaged is shown to ROOT as free space (a negative length, as ROOT marks deleted
// records), and the walk ends at the first record that is cut or does not say where it is.
void FormatCheck::WalkRecords(ByteSource& source, const Header& header)
{
   const Long64_t size = header.fSize;
   Windows file(source, size);
   Long64_t at = fBegin;
   fWholeEnd = fBegin;
   fAllWhole = false;
   char bytes[kRecoveryHeaderBytes];
   while (at < size) {
      const std::size_t length = static_cast<std::size_t>(
         size - at < kRecoveryHeaderBytes ? size - at : static_cast<Long64_t>(kRecoveryHeaderBytes));
      if (length < sizeof(Int_t) || !file.Read(at, bytes, length))
         return;
      Cursor in(bytes, length);
      RecordHeader key;
      const bool parsed = ReadRecordHeader(in, key);
      if (key.fNbytes < 0) {
         const Long64_t gap = -static_cast<Long64_t>(key.fNbytes);
         if (at + gap > size)
            return;
         at += gap;
         fWholeEnd = at;
         continue;
      }
      if (key.fNbytes == 0 || at + key.fNbytes > size || !parsed || key.fSeekKey != at)
         return;
      // TFile::Recover reads one byte less than the rest of the file for the last record.
      const bool sound =
         LengthsAgree(key) && key.fParsed < length && key.fClassName.size() <= 100 && IsTypeName(key.fClassName);
      if (!sound)
         fDamaged.emplace_back(at, key.fNbytes);
      else if (key.fSeekPdir == fBegin && NamesClassDescriptions(key)) {
         const bool readable =
            ClassDescriptionsReadable(key, [&file, at](Long64_t from, unsigned char* to, std::size_t n) {
               return file.Read(at + from, reinterpret_cast<char*>(to), n);
            });
         fClassDescriptions.push_back({at, key.fNbytes, readable});
      }
      at += key.fNbytes;
      fWholeEnd = at;
   }
   fAllWhole = fDamaged.empty();
}

bool FormatCheck::AllClassDescriptionsReadable() const
{
   for (const ClassDescriptions& record : fClassDescriptions)
      if (!record.fSound)
         return false;
   return true;
}

FormatCheck::View FormatCheck::MakeRecoveryView(bool hideClassDescriptions) const
{
   View view;
   view.fSize = fWholeEnd;
   const int width = fLarge ? 8 : 4;
   // The file header of a writer that has not closed its file: no free segments, no class descriptions.
   if (fLarge || fWholeEnd <= INT_MAX) {
      Long64_t at = 12;
      view.fPatches.emplace_back(at, Encode(fWholeEnd, width)); // end
      at += width;
      view.fPatches.emplace_back(at, Encode(0, width)); // free segments
      view.fPatches.emplace_back(at + width, Encode(0, 4));
   }
   const Long64_t info = fHeaderEnd - width - 4;
   view.fPatches.emplace_back(info, Encode(0, width)); // class descriptions
   view.fPatches.emplace_back(info + width, Encode(0, 4));
   // The top directory of such a file has no key list yet, which makes ROOT recover the keys.
   view.fPatches.emplace_back(fSeekKeysField, Encode(0, fSeekKeysWidth));
   std::vector<std::pair<Long64_t, Int_t>> hidden = fDamaged;
   // Hiding the last one would have ROOT read the one before it: each one is judged on its own.
   for (const ClassDescriptions& record : fClassDescriptions)
      if (hideClassDescriptions || !record.fSound)
         hidden.emplace_back(record.fAt, record.fBytes);
   for (const auto& record : hidden)
      view.fPatches.emplace_back(record.first, Encode(-record.second, 4));
   return view;
}

namespace {

/// The expected header of the record of `key`, when its lengths and position can be those of a record
/// of `file` at all.
bool ExpectedHeader(TFile& file, const TKey& key, RecordHeader& expected)
{
   expected.fNbytes = key.GetNbytes();
   expected.fObjlen = key.GetObjlen();
   expected.fKeylen = static_cast<Short_t>(key.GetKeylen());
   expected.fSeekKey = key.GetSeekKey();
   return key.GetKeylen() > 0 && key.GetKeylen() <= SHRT_MAX && LengthsAgree(expected) &&
          expected.fSeekKey >= kLowestSeek && expected.fSeekKey + expected.fNbytes <= file.GetEND();
}

/// Whether the header at the start of `record` is the one that `expected` and `key` say it must be; it
/// goes into `stored`.
bool StoredHeaderAgrees(const char* record, const RecordHeader& expected, const TKey& key, RecordHeader& stored)
{
   Cursor in(record, static_cast<std::size_t>(expected.fKeylen));
   return ReadRecordHeader(in, stored) && stored.fNbytes == expected.fNbytes && stored.fObjlen == expected.fObjlen &&
          stored.fKeylen == expected.fKeylen && stored.fSeekKey == expected.fSeekKey &&
          stored.fClassName == key.GetClassName();
}

/// Reads the record of `key` through ROOT's reads of `file`, starting with its own header and, in the
/// same read, the first block header of compressed data: every read is a round trip to the operating
/// system, and this check runs before every event is read. Hands the header and a reader of the rest to
/// `use`; false when the header cannot be read or disagrees with the key.
template <typename Use>
bool WithRecord(TFile& file, const TKey& key, Use use)
{
   RecordHeader expected;
   if (!ExpectedHeader(file, key, expected))
      return false;
   const Long64_t seek = expected.fSeekKey;
   const Long64_t prefix = std::min<Long64_t>(expected.fNbytes, expected.fKeylen + ROOT::Internal::kZipHeaderSize);
   std::string bytes(static_cast<std::size_t>(prefix), '\0');
   if (file.ReadBuffer(&bytes[0], seek, static_cast<Int_t>(bytes.size())))
      return false;
   const auto read = [&file, &bytes, seek](Long64_t at, unsigned char* to, std::size_t length) {
      if (at >= 0 && at + static_cast<Long64_t>(length) <= static_cast<Long64_t>(bytes.size())) {
         std::memcpy(to, bytes.data() + at, length);
         return true;
      }
      return !file.ReadBuffer(reinterpret_cast<char*>(to), seek + at, static_cast<Int_t>(length));
   };
   RecordHeader stored;
   return StoredHeaderAgrees(bytes.data(), expected, key, stored) && use(stored, read);
}

} // namespace

bool IsRecordInFile(TFile& file, const TKey& key)
{
   RecordHeader expected;
   return ExpectedHeader(file, key, expected);
}

bool IsRecordReadable(const TKey& key, const char* record)
{
   RecordHeader expected;
   expected.fNbytes = key.GetNbytes();
   expected.fObjlen = key.GetObjlen();
   expected.fKeylen = static_cast<Short_t>(key.GetKeylen());
   expected.fSeekKey = key.GetSeekKey();
   RecordHeader stored;
   const auto read = [record, &expected](Long64_t at, unsigned char* to, std::size_t length) {
      if (at < 0 || at + static_cast<Long64_t>(length) > expected.fNbytes)
         return false;
      std::memcpy(to, record + at, length);
      return true;
   };
   return StoredHeaderAgrees(record, expected, key, stored) && BlocksAgree(stored, read);
}

bool IsRecordReadable(TFile& file, const TKey& key)
{
   return WithRecord(file, key, [](const RecordHeader& stored, const auto& read) { return BlocksAgree(stored, read); });
}

RecordBlocks DescribeBlocks(TFile& file, const TKey& key)
{
   RecordBlocks blocks;
   blocks.fReadable =
      IsRecordReadable(file, key) && WithRecord(file, key, [&blocks](const RecordHeader& stored, const auto& read) {
         blocks.fUncompressed = stored.fObjlen == stored.fNbytes - stored.fKeylen;
         return WalkBlocks(stored, read, CollectAlgorithms(blocks));
      });
   return blocks;
}

RecordBlocks DescribeClassDescriptionBlocks(TFile& file)
{
   RecordBlocks blocks;
   const Long64_t seek = file.GetSeekInfo();
   const Int_t nbytes = file.GetNbytesInfo();
   if (seek <= 0 || nbytes <= 0 || seek + nbytes > file.GetEND())
      return blocks;
   std::string record(static_cast<std::size_t>(nbytes), '\0');
   if (file.ReadBuffer(&record[0], seek, nbytes))
      return blocks;
   Cursor in(record.data(), record.size());
   RecordHeader key;
   if (!ReadRecordHeader(in, key) || key.fKeylen <= 0 || key.fKeylen > nbytes || key.fNbytes != nbytes)
      return blocks;
   blocks.fUncompressed = key.fObjlen <= key.fNbytes - key.fKeylen;
   blocks.fReadable = blocks.fUncompressed || WalkBlocks(key, InRecord(record), CollectAlgorithms(blocks));
   return blocks;
}

} // namespace detail
} // namespace md
