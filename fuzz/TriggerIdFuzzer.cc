// The identifier parser of md::Trigger on any text, and on key names built by md::Key from any
// identifier, counter count, trigger type and level: those must give back their identifier, which is
// how a reader recovers the identifier that the writer stored.

#include "MdKey.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void ParseAnyText(const std::string& text)
{
   md::Trigger trigger;
   trigger.SetT3Algorithm(text);
   volatile int id = trigger.GetId();
   (void)id;
}

void RoundTripKeyName(FuzzedDataProvider& input)
{
   md::Event event;
   const md::ID id = input.ConsumeIntegral<md::ID>();
   event.SetId(id);
   const unsigned int counters = input.ConsumeIntegralInRange<unsigned int>(0, 3);
   for (unsigned int c = 1; c <= counters; ++c)
      event.MakeCounter(c);
   md::Trigger& trigger = event.GetTrigger();
   trigger.SetType(static_cast<md::Trigger::TriggerType>(input.ConsumeIntegralInRange<int>(0, 2)));
   if (input.ConsumeBool())
      trigger.SetOccupancyLevel(static_cast<md::Trigger::OccLevel>(input.ConsumeIntegralInRange<int>(0, 64)));
   const md::Key key(event);
   md::Trigger reader;
   reader.SetT3Algorithm(key.GetKeyName());
   if (static_cast<md::ID>(reader.GetId()) != id)
      std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   ParseAnyText(std::string(reinterpret_cast<const char*>(data), size));
   FuzzedDataProvider input(data, size);
   RoundTripKeyName(input);
   return 0;
}
