#include "detail/StructureCheck.h"

#include <TClass.h>
#include <TFile.h>
#include <TInterpreter.h>
#include <TKey.h>
#include <TObjArray.h>
#include <TStreamerElement.h>
#include <TVirtualCollectionProxy.h>
#include <TVirtualMutex.h>
#include <TVirtualStreamerInfo.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace md {
namespace detail {

namespace {

// TBufferFile's marks (TBufferFile.cxx, not in ROOT's headers): the bit of a byte count, the tags of a
// new class and of a class met before, and the offset that the positions in tags count from.
const UInt_t kByteCountMask = 0x40000000;
const UInt_t kNewClassTag = 0xFFFFFFFF;
const UInt_t kClassMask = 0x80000000;
const UInt_t kMapOffset = 2;
// The version bit of a collection stored member by member (TBufferFile::kStreamedMemberWise).
const Version_t kStreamedMemberWise = 0x4000;
// TObject's bit of an object that a TRef points to, after which its streamer reads a process identifier
// and looks it up in the file: this library's objects never carry it.
const UInt_t kIsReferenced = 1u << 4;
// The event's classes nest a few levels deep; class descriptions that nest deeper are not this library's.
const int kMaxDepth = 32;

/// The size on the disk of a number of TStreamerInfo's basic type `type`, or 0 for a type that this
/// check does not take (Double32_t and Float16_t have sizes of their own).
int BasicSize(int type)
{
   switch (type) {
   case TVirtualStreamerInfo::kChar:
   case TVirtualStreamerInfo::kUChar:
   case TVirtualStreamerInfo::kBool: return 1;
   case TVirtualStreamerInfo::kShort:
   case TVirtualStreamerInfo::kUShort: return 2;
   case TVirtualStreamerInfo::kInt:
   case TVirtualStreamerInfo::kUInt:
   case TVirtualStreamerInfo::kFloat:
   case TVirtualStreamerInfo::kCounter: return 4;
   case TVirtualStreamerInfo::kLong: // long and unsigned long are stored as 64 bits
   case TVirtualStreamerInfo::kULong:
   case TVirtualStreamerInfo::kLong64:
   case TVirtualStreamerInfo::kULong64:
   case TVirtualStreamerInfo::kDouble: return 8;
   default: return 0;
   }
}

/// One walk over the object data of a record, as ROOT's streaming would read it, never past its end.
class Walk {
public:
   Walk(const unsigned char* data, std::size_t length, UInt_t displacement)
      : fData(data), fAt(0), fEnd(length), fDisplacement(displacement)
   {
   }

   /// The record holds one object of `cl` and nothing after it.
   bool Whole(TClass& cl) { return Object(&cl, 0) && fAt == fEnd; }

private:
   struct Known {
      TClass* fClass;
      Version_t fVersion;
      UInt_t fChecksum;
      TVirtualStreamerInfo* fInfo;
   };

   bool Fits(std::uint64_t n) const { return n <= fEnd - fAt; }
   bool Skip(std::uint64_t n)
   {
      if (!Fits(n))
         return false;
      fAt += static_cast<std::size_t>(n);
      return true;
   }
   bool Read(UInt_t& value)
   {
      if (!Fits(4))
         return false;
      value = UInt_t(fData[fAt]) << 24 | UInt_t(fData[fAt + 1]) << 16 | UInt_t(fData[fAt + 2]) << 8 | fData[fAt + 3];
      fAt += 4;
      return true;
   }
   bool Read(Version_t& value)
   {
      if (!Fits(2))
         return false;
      value = static_cast<Version_t>(UInt_t(fData[fAt]) << 8 | fData[fAt + 1]);
      fAt += 2;
      return true;
   }
   /// A byte count, which ROOT writes before every object, collection and string, and where what it
   /// counts ends.
   bool ByteCount(std::size_t& end)
   {
      UInt_t count = 0;
      if (!Read(count) || !(count & kByteCountMask) || count == kNewClassTag)
         return false;
      count &= ~kByteCountMask;
      if (!Fits(count))
         return false;
      end = fAt + count;
      return true;
   }

   /// The class description that ROOT reads an object of `cl` with (TBufferFile::ReadClassBuffer): by
   /// its version, or by its checksum where the stored version is 0 or less (a class without ClassDef).
   TVirtualStreamerInfo* Info(TClass* cl, Version_t version, UInt_t checksum)
   {
      for (const Known& known : fKnown)
         if (known.fClass == cl && known.fVersion == version && known.fChecksum == checksum)
            return known.fInfo;
      TVirtualStreamerInfo* info = nullptr;
      {
         R__LOCKGUARD(gInterpreterMutex);
         const TObjArray* infos = cl->GetStreamerInfos();
         if (version <= 0)
            info = cl->FindStreamerInfo(checksum);
         else if (infos && version < infos->GetSize() && infos->At(version))
            info = static_cast<TVirtualStreamerInfo*>(infos->At(version));
         else if (version == cl->GetClassVersion())
            info = cl->GetStreamerInfo();
      }
      if (info && info->GetElements())
         fKnown.push_back({cl, version, checksum, info});
      return info && info->GetElements() ? info : nullptr;
   }
   /// A version as TBufferFile::ReadVersion reads it after the byte count (a checksum follows a version
   /// of 0 or less), and the class description that goes with it.
   TVirtualStreamerInfo* Version(TClass* cl)
   {
      Version_t version = 0;
      UInt_t checksum = 0;
      if (!Read(version) || (version <= 0 && !Read(checksum)))
         return nullptr;
      return Info(cl, version, checksum);
   }

   bool Object(TClass* cl, int depth)
   {
      std::size_t end = 0;
      if (!cl || depth > kMaxDepth || !ByteCount(end))
         return false;
      TVirtualStreamerInfo* info = Version(cl);
      return info && Members(*info, depth) && fAt == end;
   }

   bool Members(TVirtualStreamerInfo& info, int depth)
   {
      for (TObject* element : *info.GetElements())
         if (!Member(*static_cast<TStreamerElement*>(element), depth))
            return false;
      return true;
   }

   /// One member, as ROOT writes it; a kind of member that the library's classes never hold (pointers,
   /// other base classes, other collections) is not taken.
   bool Member(TStreamerElement& element, int depth)
   {
      const int type = element.GetType();
      if (element.IsBase())
         return element.GetClassPointer() == TObject::Class() && TObjectPart();
      if (element.IsA() == TStreamerSTLstring::Class())
         return String();
      if (element.IsA() == TStreamerSTL::Class())
         return Collection(element, depth);
      if (type == TVirtualStreamerInfo::kObject || type == TVirtualStreamerInfo::kAny)
         return Object(element.GetClassPointer(), depth + 1);
      if (const int size = BasicSize(type))
         return Skip(static_cast<std::uint64_t>(size));
      if (type > TVirtualStreamerInfo::kOffsetL && type < TVirtualStreamerInfo::kOffsetP) {
         const int size = BasicSize(type - TVirtualStreamerInfo::kOffsetL);
         const int length = element.GetArrayLength();
         return size && length > 0 && Skip(static_cast<std::uint64_t>(size) * static_cast<std::uint64_t>(length));
      }
      return false;
   }

   // TObject::Streamer: a version without byte count, the unique identifier and the bits.
   bool TObjectPart()
   {
      Version_t version = 0;
      UInt_t id = 0;
      UInt_t bits = 0;
      return Read(version) && version == 1 && Read(id) && Read(bits) && !(bits & kIsReferenced);
   }

   // A byte count, a version, the length (one byte, or 255 and four) and the characters.
   bool String()
   {
      std::size_t end = 0;
      Version_t version = 0;
      if (!ByteCount(end) || !Read(version) || (version & kStreamedMemberWise) || !Fits(1))
         return false;
      UInt_t length = fData[fAt++];
      if (length == 255 && !Read(length))
         return false;
      return Skip(length) && fAt == end;
   }

   // A byte count and the collection's version, then the elements: object by object, or for objects
   // (not pointers) member by member where the version says so.
   bool Collection(TStreamerElement& element, int depth)
   {
      TClass* collection = element.GetClassPointer();
      TVirtualCollectionProxy* proxy = collection ? collection->GetCollectionProxy() : nullptr;
      std::size_t end = 0;
      Version_t version = 0;
      if (!proxy || proxy->GetCollectionType() != ROOT::kSTLvector || !ByteCount(end) || !Read(version))
         return false;
      TClass* value = proxy->GetValueClass();
      const bool memberWise = (version & kStreamedMemberWise) != 0;
      bool read = false;
      if (proxy->HasPointers())
         read = !memberWise && value && Pointers(*value, depth);
      else if (value)
         read = memberWise ? MemberWise(*value, depth) : Objects(*value, depth);
      else
         read = !memberWise && Numbers(proxy->GetType());
      return read && fAt == end;
   }

   /// A count of elements that each take at least `smallest` bytes, which the bytes left can hold.
   bool Count(UInt_t& n, std::uint64_t smallest)
   {
      return Read(n) && n <= 0x7fffffff && static_cast<std::uint64_t>(n) * smallest <= fEnd - fAt;
   }

   bool Numbers(int type)
   {
      const int size = BasicSize(type);
      UInt_t n = 0;
      return size && Count(n, static_cast<std::uint64_t>(size)) && Skip(static_cast<std::uint64_t>(n) * size);
   }

   bool Pointers(TClass& value, int depth)
   {
      UInt_t n = 0;
      if (!Count(n, 8)) // a byte count and a tag at least
         return false;
      for (UInt_t i = 0; i < n; ++i)
         if (!Pointer(value, depth + 1))
            return false;
      return true;
   }

   bool Objects(TClass& value, int depth)
   {
      UInt_t n = 0;
      if (!Count(n, 6)) // a byte count and a version at least
         return false;
      for (UInt_t i = 0; i < n; ++i)
         if (!Object(&value, depth + 1))
            return false;
      return true;
   }

   // The value class's version, the count, then each member of all the elements in turn.
   bool MemberWise(TClass& value, int depth)
   {
      TVirtualStreamerInfo* info = Version(&value);
      UInt_t n = 0;
      if (!info || info->GetElements()->GetEntriesFast() == 0 || !Count(n, 1))
         return false;
      for (TObject* element : *info->GetElements())
         for (UInt_t i = 0; i < n; ++i)
            if (!Member(*static_cast<TStreamerElement*>(element), depth + 1))
               return false;
      return true;
   }

   // TBufferFile::WriteObjectAny: a byte count, then the class (a new-class tag and its name, or a tag
   // that points back at a name met before in this record), then the object.
   bool Pointer(TClass& expected, int depth)
   {
      std::size_t end = 0;
      UInt_t tag = 0;
      if (depth > kMaxDepth || !ByteCount(end))
         return false;
      const UInt_t at = static_cast<UInt_t>(fAt) + fDisplacement + kMapOffset;
      if (!Read(tag))
         return false;
      if (tag == kNewClassTag) {
         const char* name = expected.GetName();
         const std::size_t length = std::strlen(name) + 1;
         if (!Fits(length) || std::memcmp(fData + fAt, name, length) != 0)
            return false;
         fAt += length;
         fClassTags.emplace_back(at, &expected);
      } else if ((tag & kClassMask) == 0 || !MetBefore(tag & ~kClassMask, expected)) {
         return false; // a null pointer or an object met before: neither is ever in this library's trees
      }
      return Object(&expected, depth) && fAt == end;
   }

   bool MetBefore(UInt_t at, const TClass& expected) const
   {
      for (const auto& tag : fClassTags)
         if (tag.first == at)
            return tag.second == &expected;
      return false;
   }

   const unsigned char* fData;
   std::size_t fAt;
   std::size_t fEnd;
   UInt_t fDisplacement; ///< where the object data starts in ROOT's buffer, which holds the header first
   std::vector<std::pair<UInt_t, const TClass*>> fClassTags;
   std::vector<Known> fKnown;
};

} // namespace

bool IsWellFormed(const char* data, unsigned long length, int keylen, TClass& cl)
{
   if (keylen < 0)
      return false;
   return Walk(reinterpret_cast<const unsigned char*>(data), length, static_cast<UInt_t>(keylen)).Whole(cl);
}

bool IsStructureSound(TFile& file, const TKey& key)
{
   const Int_t stored = key.GetNbytes() - key.GetKeylen();
   if (key.GetObjlen() != stored)
      return true;
   TClass* cl = TClass::GetClass(key.GetClassName());
   std::string data(static_cast<std::size_t>(stored), '\0');
   return cl && stored > 0 && !file.ReadBuffer(&data[0], key.GetSeekKey() + key.GetKeylen(), stored) &&
          IsWellFormed(data.data(), data.size(), key.GetKeylen(), *cl);
}

} // namespace detail
} // namespace md
