#ifndef MD_DETAIL_FORMAT_CHECK_H
#define MD_DETAIL_FORMAT_CHECK_H

#include <Rtypes.h>

#include <string>
#include <utility>
#include <vector>

class TFile;
class TKey;

namespace md {
namespace detail {

class ByteSource;

/// What the file layer checks in a ROOT file before ROOT sees it. ROOT trusts the sizes and positions
/// stored in a file: damaged ones make it read past its buffers, allocate without bound or loop, and a
/// FIFO given as a file name blocks its open for ever. Internal to the library, not installed.
///
/// Only the fields ROOT relies on are read, in ROOT's own layout (TFile's header, TKey's record header,
/// TDirectoryFile's record, the key list): the small form with 32-bit positions and, for a file header
/// version from 1000000 and a key version above 1000, the large form with 64-bit positions that ROOT
/// writes past 2 GB (there the key list ends in 8 spare bytes). What an object's data holds is ROOT's
/// to decode, but for the structure of the list of class descriptions when it is stored uncompressed
/// (IsClassListWellFormed, StructureCheck.h), which ROOT reads as it opens the file.
class FormatCheck {
public:
   /// What a file holds, as far as the file layer is concerned. (Whether a name holds a file at all, and a
   /// regular one, its ByteSource tells when it opens.)
   enum State {
      eUnusable,  ///< not a ROOT file, or its header or top directory record is beyond use
      eSound,     ///< ROOT can open it as it stands
      eIncomplete ///< key list, class descriptions or end position missing or damaged: read by recovery
   };

   /// Byte ranges to present to ROOT instead of the file's own (position, bytes), and the length to
   /// present: the file as ROOT sees it when it recovers one.
   struct View {
      Long64_t fSize = 0;
      std::vector<std::pair<Long64_t, std::string>> fPatches;
   };

   /// Examines the file that `source` reads; reads only its header, its top directory record, its key
   /// list and the headers of its class descriptions and free segments (in two or three requests, kept by
   /// the source for ROOT to read at opening), what lies where the free segments begin, and for a file
   /// that needs recovery the header of every record. A closed file that holds records its key list does
   /// not cover (a writer appended to it and died) needs recovery too. `forRecovery` takes a file whose
   /// header is usable for incomplete whatever its key list says: for a file that ROOT could not open.
   explicit FormatCheck(ByteSource& source, bool forRecovery = false);

   State GetState() const { return fState; }
   /// Whether ROOT may open the file for update: a sound file whose free-segment list is sound as well,
   /// or a file that was never closed whose records are all whole, which ROOT recovers in place. Never a
   /// closed file that an appending writer left with records its key list does not cover.
   bool CanUpdate() const { return fCanUpdate; }

   /// For an incomplete file, how ROOT must see it to recover what it holds: as the file of a writer
   /// that died after the last whole, sound record, without key list, class descriptions or free
   /// segments. A class-description record among the whole records that ROOT cannot read is presented
   /// as free space, and with `hideClassDescriptions` every one is, for a file whose class descriptions
   /// ROOT cannot use.
   View MakeRecoveryView(bool hideClassDescriptions) const;
   /// Whether the whole records of an incomplete file include class descriptions.
   bool HasClassDescriptions() const { return !fClassDescriptions.empty(); }

private:
   struct Header;
   /// Free segments: first and last byte.
   typedef std::vector<std::pair<Long64_t, Long64_t>> Segments;

   bool ExamineHeader(ByteSource& source, Header& header);
   bool ExamineKeyList(ByteSource& source, const Header& header, Int_t& keys) const;
   bool ExamineClassDescriptions(ByteSource& source, const Header& header) const;
   bool ExamineFreeSegments(ByteSource& source, const Header& header, Segments& free) const;
   bool HoldsUnlistedRecords(ByteSource& source, const Header& header, const Segments& free) const;
   void WalkRecords(ByteSource& source, const Header& header);
   /// Whether ROOT can read every record that the walk found it would take for class descriptions.
   bool AllClassDescriptionsReadable() const;

   State fState;
   bool fCanUpdate;
   bool fLarge;                                      ///< the header has the large form
   Long64_t fBegin;                                  ///< first record: the top directory's
   Long64_t fSeekKeysField;                          ///< where the top directory keeps its key list's position
   int fSeekKeysWidth;                               ///< that position's width, 4 or 8 bytes
   Long64_t fHeaderEnd;                              ///< end of the file header's fields before its UUID
   Long64_t fWholeEnd;                               ///< end of the last whole record that says where it is
   bool fAllWhole;                                   ///< every record whole and sound, to the file's end
   std::vector<std::pair<Long64_t, Int_t>> fDamaged; ///< whole records with damaged headers: position, length
   /// A record that ROOT's recovery takes for the class descriptions; the last one it meets is the one
   /// it reads.
   struct ClassDescriptions {
      Long64_t fAt;
      Int_t fBytes;
      bool fSound; ///< ROOT may read it (ClassDescriptionsReadable)
   };
   std::vector<ClassDescriptions> fClassDescriptions; ///< those before fWholeEnd, in their order
};

/// Whether ROOT can read the object of `key`, a key of `file`'s top directory: the record lies whole
/// inside the part of the file ROOT knows, its header on the disk agrees with the key's lengths and
/// position, and its compressed blocks add up to the stored and the uncompressed length. Reads through
/// the file's own reads (TFile::ReadBuffer).
bool IsRecordReadable(TFile& file, const TKey& key);

/// The first half of IsRecordReadable, which reads nothing: the lengths and position of the record of
/// `key` agree with each other and lie inside the part of `file` that ROOT knows, so that its
/// key.GetNbytes() bytes at key.GetSeekKey() can be read whole.
bool IsRecordInFile(TFile& file, const TKey& key);
/// The second half, on the record's bytes once they are read (all key.GetNbytes() of them, by a reader
/// that passed IsRecordInFile): its header agrees with the key's lengths and position, and its
/// compressed blocks add up to the stored and the uncompressed length. Reads nothing itself.
bool IsRecordReadable(const TKey& key, const char* record);

/// How a record's data is stored, as the walk of IsRecordReadable finds it block by block.
struct RecordBlocks {
   bool fReadable = false;       ///< the record is whole and its blocks agree with its lengths
   bool fUncompressed = false;   ///< the data is stored as it is, in no block
   std::vector<int> fAlgorithms; ///< ROOT's compression algorithm of each block, in order
};

/// The blocks of the object under `key`, walked only once IsRecordReadable accepts its record.
RecordBlocks DescribeBlocks(TFile& file, const TKey& key);
/// The blocks of the record of class descriptions of a file that ROOT opened as it stands: that record
/// has no key in the file's list, so its own header gives its lengths.
RecordBlocks DescribeClassDescriptionBlocks(TFile& file);

} // namespace detail
} // namespace md

#endif
