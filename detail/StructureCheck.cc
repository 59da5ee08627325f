#include "detail/StructureCheck.h"

#include "MdCommon/CommonMdEvent.h"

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
#include <memory>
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

/// How the members of one stored version of a class are laid out, in the steps of a walk: numbers are
/// skipped together, every other member is a step of its own.
struct Step {
   enum Kind { eBytes, eTObject, eString, eObject, ePointers, eObjects, eNumbers };
   Kind fKind;
   std::uint64_t fBytes; ///< eBytes: how many; eNumbers: the size of one
   TClass* fClass;       ///< eObject, ePointers, eObjects: the class of the object or of the elements
};

/// The steps of one stored version of one class (its version, or its checksum for a version of 0 or
/// less), made once per thread from the class description that ROOT reads that version with.
struct Plan {
   TClass* fClass = nullptr;
   Version_t fVersion = 0;
   UInt_t fChecksum = 0;
   bool fTaken = false; ///< false: a member that this check does not take
   std::vector<Step> fSteps;
};

/// The class description that ROOT reads an object of `cl` with (TBufferFile::ReadClassBuffer): by its
/// version, or by its checksum where the stored version is 0 or less (a class without ClassDef).
TVirtualStreamerInfo* FindInfo(TClass& cl, Version_t version, UInt_t checksum)
{
   R__LOCKGUARD(gInterpreterMutex);
   TVirtualStreamerInfo* info = nullptr;
   const TObjArray* infos = cl.GetStreamerInfos();
   if (version <= 0)
      info = cl.FindStreamerInfo(checksum);
   else if (infos && version < infos->GetSize() && infos->At(version))
      info = static_cast<TVirtualStreamerInfo*>(infos->At(version));
   else if (version == cl.GetClassVersion())
      info = cl.GetStreamerInfo();
   return info && info->GetElements() ? info : nullptr;
}

/// One member as a step; false for a kind of member that the library's classes never hold (pointers,
/// other base classes, collections other than vectors).
bool AddStep(TStreamerElement& element, std::vector<Step>& steps)
{
   const int type = element.GetType();
   std::uint64_t bytes = static_cast<std::uint64_t>(BasicSize(type));
   if (type > TVirtualStreamerInfo::kOffsetL && type < TVirtualStreamerInfo::kOffsetP && element.GetArrayLength() > 0)
      bytes = static_cast<std::uint64_t>(BasicSize(type - TVirtualStreamerInfo::kOffsetL)) *
              static_cast<std::uint64_t>(element.GetArrayLength());
   if (element.IsBase()) {
      if (element.GetClassPointer() != TObject::Class())
         return false;
      steps.push_back({Step::eTObject, 0, nullptr});
   } else if (element.IsA() == TStreamerSTLstring::Class() && type == TVirtualStreamerInfo::kSTL) {
      steps.push_back({Step::eString, 0, nullptr});
   } else if (element.IsA() == TStreamerSTL::Class() && type == TVirtualStreamerInfo::kSTL) {
      TClass* collection = element.GetClassPointer();
      TVirtualCollectionProxy* proxy = collection ? collection->GetCollectionProxy() : nullptr;
      if (!proxy || proxy->GetCollectionType() != ROOT::kSTLvector)
         return false;
      TClass* value = proxy->GetValueClass();
      if (proxy->HasPointers() && value)
         steps.push_back({Step::ePointers, 0, value});
      else if (value)
         steps.push_back({Step::eObjects, 0, value});
      else if (const int size = BasicSize(proxy->GetType()))
         steps.push_back({Step::eNumbers, static_cast<std::uint64_t>(size), nullptr});
      else
         return false;
   } else if (type == TVirtualStreamerInfo::kObject || type == TVirtualStreamerInfo::kAny) {
      if (!element.GetClassPointer())
         return false;
      steps.push_back({Step::eObject, 0, element.GetClassPointer()});
   } else if (bytes > 0) {
      if (!steps.empty() && steps.back().fKind == Step::eBytes)
         steps.back().fBytes += bytes;
      else
         steps.push_back({Step::eBytes, bytes, nullptr});
   } else {
      return false;
   }
   return true;
}

/// The plan of `cl` at a stored version, or null when no class description goes with it. Plans are kept
/// per thread: class descriptions are never taken back, so a plan stays true, and no lock is taken
/// after the first object of each version.
const Plan* FindPlan(TClass& cl, Version_t version, UInt_t checksum)
{
   thread_local std::vector<std::unique_ptr<Plan>> plans;
   for (const auto& plan : plans)
      if (plan->fClass == &cl && plan->fVersion == version && plan->fChecksum == checksum)
         return plan.get();
   TVirtualStreamerInfo* info = FindInfo(cl, version, checksum);
   if (!info)
      return nullptr;
   std::unique_ptr<Plan> plan(new Plan);
   plan->fClass = &cl;
   plan->fVersion = version;
   plan->fChecksum = checksum;
   plan->fTaken = true;
   for (TObject* element : *info->GetElements())
      plan->fTaken = plan->fTaken && AddStep(*static_cast<TStreamerElement*>(element), plan->fSteps);
   plans.push_back(std::move(plan));
   return plans.back().get();
}

/// One walk over the object data of a record, as ROOT's streaming would read it, never past its end.
class Walk {
public:
   Walk(const unsigned char* data, std::size_t length, UInt_t displacement)
      : fData(data), fAt(0), fEnd(length), fDisplacement(displacement)
   {
   }

   /// The record holds one object of `cl` and nothing after it.
   bool Whole(TClass& cl) { return Object(cl, 0) && fAt == fEnd; }
   /// The record holds one TList of class descriptions and nothing after it.
   bool WholeClassList() { return ClassList() && fAt == fEnd; }

private:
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
   /// A version as TBufferFile::ReadVersion reads it after the byte count (a checksum follows a version
   /// of 0 or less), and the plan that goes with it.
   const Plan* Version(TClass& cl)
   {
      Version_t version = 0;
      UInt_t checksum = 0;
      if (!Read(version) || (version <= 0 && !Read(checksum)))
         return nullptr;
      const Plan* plan = FindPlan(cl, version, checksum);
      return plan && plan->fTaken ? plan : nullptr;
   }

   bool Object(TClass& cl, int depth)
   {
      std::size_t end = 0;
      if (depth > kMaxDepth || !ByteCount(end))
         return false;
      const Plan* plan = Version(cl);
      if (!plan)
         return false;
      for (const Step& step : plan->fSteps)
         if (!Take(step, depth))
            return false;
      return fAt == end;
   }

   bool Take(const Step& step, int depth)
   {
      switch (step.fKind) {
      case Step::eBytes: return Skip(step.fBytes);
      case Step::eTObject: return TObjectPart();
      case Step::eString: return String();
      case Step::eObject: return Object(*step.fClass, depth + 1);
      case Step::ePointers:
      case Step::eObjects:
      case Step::eNumbers: return Collection(step, depth);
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
      // A version of 1 or less has ROOT read a checksum after it, as for a collection, once the process
      // knows a version of std::string's class (a file's class descriptions can tell it one).
      if (!ByteCount(end) || !Read(version) || version <= 1 || (version & kStreamedMemberWise))
         return false;
      return Characters(true) && fAt == end;
   }

   // A byte count and the collection's version, then the elements: object by object, or for objects
   // (not pointers) member by member where the version says so.
   bool Collection(const Step& step, int depth)
   {
      std::size_t end = 0;
      Version_t version = 0;
      // After a version of 1 or less ROOT reads a checksum (TBufferFile::ReadVersion) and looks for the
      // collection's description by it; the library's collections are stored with a greater one.
      if (!ByteCount(end) || !Read(version) || version <= 1)
         return false;
      const bool memberWise = (version & kStreamedMemberWise) != 0;
      bool read = false;
      switch (step.fKind) {
      case Step::ePointers: read = !memberWise && Pointers(*step.fClass, depth); break;
      case Step::eObjects: read = memberWise ? MemberWise(*step.fClass, depth) : Objects(*step.fClass, depth); break;
      default: read = !memberWise && Numbers(step.fBytes); break;
      }
      return read && fAt == end;
   }

   /// A count of elements that each take at least `smallest` bytes, which the bytes left can hold.
   bool Count(UInt_t& n, std::uint64_t smallest)
   {
      return Read(n) && n <= 0x7fffffff && static_cast<std::uint64_t>(n) * smallest <= fEnd - fAt;
   }

   bool Numbers(std::uint64_t size)
   {
      UInt_t n = 0;
      return Count(n, size) && Skip(static_cast<std::uint64_t>(n) * size);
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
         if (!Object(value, depth + 1))
            return false;
      return true;
   }

   // The value class's version, the count, then each member of all the elements in turn (numbers that
   // follow one another are skipped together: the bytes are the same). Only numbers and objects: ROOT
   // reads the other members of such a column its own way (a string without its byte count), and the
   // library's classes store no other there.
   bool MemberWise(TClass& value, int depth)
   {
      const Plan* plan = Version(value);
      UInt_t n = 0;
      if (!plan || plan->fSteps.empty() || !Count(n, 1))
         return false;
      for (const Step& step : plan->fSteps)
         if (step.fKind != Step::eBytes && step.fKind != Step::eObject)
            return false;
      for (const Step& step : plan->fSteps)
         for (UInt_t i = 0; i < n; ++i)
            if (!Take(step, depth + 1))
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
      return Object(expected, depth) && fAt == end;
   }

   // TList::Streamer from version 4 on (ROOT writes 5): the TObject part, the name, the count, then each
   // element and its option, whose length takes four more bytes from version 5 when the first says 255.
   bool ClassList()
   {
      std::size_t end = 0;
      Version_t version = 0;
      UInt_t n = 0;
      if (!ByteCount(end) || !Read(version) || version < 4 || version > 5 || !TObjectPart() || !Characters(true) ||
          !Count(n, 9)) // an element takes a byte count, a tag and its option's length at least
         return false;
      for (UInt_t i = 0; i < n; ++i)
         if (!AnyObject() || !Characters(version > 4))
            return false;
      return fAt == end;
   }

   // A string's length and characters (a TString, a std::string after its byte count and version, a
   // TList's option): the length in one byte, or 255 and four when `longForm`.
   bool Characters(bool longForm)
   {
      if (!Fits(1))
         return false;
      UInt_t length = fData[fAt++];
      if (longForm && length == 255 && (!Read(length) || length > 0x7fffffff))
         return false;
      return Skip(length);
   }

   // TBufferFile::ReadObjectAny of a list's element: a byte count, its class (a new-class tag and a name
   // that ends inside the element, or a tag that points back at a class met before), then the object,
   // whose streamer begins with a byte count of its own that ends with the element.
   bool AnyObject()
   {
      std::size_t end = 0;
      UInt_t tag = 0;
      if (!ByteCount(end))
         return false;
      const UInt_t at = static_cast<UInt_t>(fAt) + fDisplacement + kMapOffset;
      if (!Read(tag))
         return false;
      if (tag == kNewClassTag) {
         const auto* name = static_cast<const unsigned char*>(std::memchr(fData + fAt, 0, end > fAt ? end - fAt : 0));
         if (!name || name == fData + fAt)
            return false;
         fAt = static_cast<std::size_t>(name - fData) + 1;
         fClassTags.emplace_back(at, nullptr);
      } else if ((tag & kClassMask) == 0 || !TagAt(tag & ~kClassMask)) {
         return false; // a null element or an object met before: ROOT writes neither into the list
      }
      std::size_t objectEnd = 0;
      if (fAt >= end || !ByteCount(objectEnd) || objectEnd != end)
         return false;
      fAt = end;
      return true;
   }

   /// The class tag met at `at` in this record, or null; a list's element keeps no class there.
   const std::pair<UInt_t, const TClass*>* TagAt(UInt_t at) const
   {
      for (const auto& tag : fClassTags)
         if (tag.first == at)
            return &tag;
      return nullptr;
   }

   bool MetBefore(UInt_t at, const TClass& expected) const
   {
      const auto* tag = TagAt(at);
      return tag && tag->second == &expected;
   }

   const unsigned char* fData;
   std::size_t fAt;
   std::size_t fEnd;
   UInt_t fDisplacement; ///< where the object data starts in ROOT's buffer, which holds the header first
   std::vector<std::pair<UInt_t, const TClass*>> fClassTags;
};

} // namespace

bool IsWellFormed(const char* data, unsigned long length, int keylen, TClass& cl)
{
   if (keylen < 0)
      return false;
   return Walk(reinterpret_cast<const unsigned char*>(data), length, static_cast<UInt_t>(keylen)).Whole(cl);
}

bool IsClassListWellFormed(const char* data, unsigned long length, int keylen)
{
   if (keylen < 0)
      return false;
   return Walk(reinterpret_cast<const unsigned char*>(data), length, static_cast<UInt_t>(keylen)).WholeClassList();
}

// The whole record is read, as the record check and ROOT's read read it: a read-ahead that holds the
// record serves all three.
bool IsStructureSound(TFile& file, const TKey& key)
{
   const Int_t stored = key.GetNbytes() - key.GetKeylen();
   if (key.GetObjlen() != stored)
      return true;
   TClass* cl =
      std::strcmp(key.GetClassName(), Event::Class_Name()) == 0 ? Event::Class() : TClass::GetClass(key.GetClassName());
   std::string record(static_cast<std::size_t>(key.GetNbytes()), '\0');
   return cl && stored > 0 && !file.ReadBuffer(&record[0], key.GetSeekKey(), key.GetNbytes()) &&
          IsWellFormed(record.data() + key.GetKeylen(), static_cast<unsigned long>(stored), key.GetKeylen(), *cl);
}

} // namespace detail
} // namespace md
