#include "detail/TreeCheck.h"

#include "MdCommon/CommonMdEvent.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace md {
namespace detail {

namespace {

/// Whether `object`, a child pointer as ROOT rebuilt it, is an object of class `expected`: asked only of
/// a pointer that is not null and aligned as an object must be.
bool IsObjectOf(const TObject* object, const TClass* expected)
{
   return object && reinterpret_cast<std::uintptr_t>(object) % alignof(TObject) == 0 && object->IsA() == expected;
}

/// Pointers seen once each, in an open-addressing table whose storage one thread keeps from one event to
/// the next: this check runs after every event is read, over every object of the tree (some 20,000 in a
/// detector-sized event), where sorting them all cost a tenth of the read.
class DistinctObjects {
public:
   explicit DistinctObjects(std::size_t objects)
   {
      std::size_t slots = 16;
      fShift = 60;
      while (slots < 2 * objects) {
         slots *= 2;
         --fShift;
      }
      Table().assign(slots, nullptr);
      fMask = slots - 1;
   }
   /// A table for a huge event goes with the check: the thread keeps only one the size of common events.
   ~DistinctObjects()
   {
      if (Table().size() > kKeptSlots)
         std::vector<const TObject*>().swap(Table());
   }
   DistinctObjects(const DistinctObjects&) = delete;
   DistinctObjects& operator=(const DistinctObjects&) = delete;

   /// False when `object` was inserted before.
   bool Insert(const TObject* object)
   {
      std::vector<const TObject*>& table = Table();
      std::size_t slot = Hash(object);
      while (table[slot]) {
         if (table[slot] == object)
            return false;
         slot = (slot + 1) & fMask;
      }
      table[slot] = object;
      return true;
   }

private:
   static constexpr std::size_t kKeptSlots = std::size_t{1} << 20; // 8 MB

   static std::vector<const TObject*>& Table()
   {
      thread_local std::vector<const TObject*> table;
      return table;
   }
   /// The top bits of a multiplicative hash: as many as the table has slots.
   std::size_t Hash(const TObject* object) const
   {
      const std::uint64_t key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object)) >> 4;
      return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> fShift);
   }

   std::size_t fMask = 0;
   unsigned int fShift = 60;
};

} // namespace

// Only objects are touched whose class has been confirmed: a child that is not one is never asked for
// its own children. A first pass confirms every object's class and counts them, a second one finds an
// object that appears twice.
bool IsSoundTree(const Event& event)
{
   TClass* const counterClass = Counter::Class();
   TClass* const moduleClass = Module::Class();
   TClass* const channelClass = Channel::Class();
   TClass* const sampleClass = RawSample::Class();
   std::size_t objects = 1;
   const auto confirmed = [&objects](const TObject* child, TClass* expected) {
      if (!IsObjectOf(child, expected))
         return false;
      ++objects;
      return true;
   };
   const auto samplesConfirmed = [&confirmed, sampleClass](auto begin, auto end) {
      for (auto sample = begin; sample != end; ++sample)
         if (!confirmed(*sample, sampleClass))
            return false;
      return true;
   };
   for (auto c = event.CountersBegin(); c != event.CountersEnd(); ++c) {
      if (!confirmed(*c, counterClass))
         return false;
      const Counter& counter = **c;
      for (auto m = counter.ModulesBegin(); m != counter.ModulesEnd(); ++m) {
         if (!confirmed(*m, moduleClass))
            return false;
         const Module& module = **m;
         if (!samplesConfirmed(module.RawSignalBegin(), module.RawSignalEnd()))
            return false;
         for (auto h = module.ChannelsBegin(); h != module.ChannelsEnd(); ++h) {
            if (!confirmed(*h, channelClass))
               return false;
            const Signal& signal = const_cast<Channel*>(*h)->GetSignal();
            if (!samplesConfirmed(signal.Begin(), signal.End()))
               return false;
         }
      }
   }

   DistinctObjects seen(objects);
   const auto distinct = [&seen](auto begin, auto end) {
      for (auto child = begin; child != end; ++child)
         if (!seen.Insert(*child))
            return false;
      return true;
   };
   if (!seen.Insert(&event) || !distinct(event.CountersBegin(), event.CountersEnd()))
      return false;
   for (auto c = event.CountersBegin(); c != event.CountersEnd(); ++c) {
      const Counter& counter = **c;
      if (!distinct(counter.ModulesBegin(), counter.ModulesEnd()))
         return false;
      for (auto m = counter.ModulesBegin(); m != counter.ModulesEnd(); ++m) {
         const Module& module = **m;
         if (!distinct(module.RawSignalBegin(), module.RawSignalEnd()) ||
             !distinct(module.ChannelsBegin(), module.ChannelsEnd()))
            return false;
         for (auto h = module.ChannelsBegin(); h != module.ChannelsEnd(); ++h) {
            const Signal& signal = const_cast<Channel*>(*h)->GetSignal();
            if (!distinct(signal.Begin(), signal.End()))
               return false;
         }
      }
   }
   return true;
}

// ROOT sizes each list by a count read from the file before it reads the children, so a damaged count
// leaves lists of millions of empty slots: what is dropped here can be a gigabyte, for every read.
void Dismantle(Event& event)
{
   std::unordered_set<const TObject*> seen{&event};
   std::vector<TObject*> owned;
   // Empties every slot of [begin, end) and calls `onChild` on each object there of class `expected`
   // that was not met before.
   const auto take = [&seen](auto begin, auto end, TClass* expected, const auto& onChild) {
      for (auto slot = begin; slot != end; ++slot) {
         auto* const child = *slot;
         *slot = nullptr;
         // Asked as a TObject: the slot's type is what the object should be, not what it is.
         const TObject* const object = child;
         if (IsObjectOf(object, expected) && seen.insert(object).second)
            onChild(child);
      }
   };
   const auto keep = [&owned](TObject* object) { owned.push_back(object); };
   take(event.CountersBegin(), event.CountersEnd(), Counter::Class(), [&](Counter* counter) {
      take(counter->ModulesBegin(), counter->ModulesEnd(), Module::Class(), [&](Module* module) {
         take(module->RawSignalBegin(), module->RawSignalEnd(), RawSample::Class(), keep);
         take(module->ChannelsBegin(), module->ChannelsEnd(), Channel::Class(), [&](Channel* channel) {
            Signal& signal = channel->GetSignal();
            take(signal.Begin(), signal.End(), RawSample::Class(), keep);
            keep(channel);
         });
         keep(module);
      });
      keep(counter);
   });
   // Every list below these objects is empty now, so each destructor frees its own object alone.
   for (TObject* object : owned)
      delete object;
}

} // namespace detail
} // namespace md
