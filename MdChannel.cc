/*
 * Creates, copies and assigns channels by delegating to the members' own copy operations.
 */
#include "MdCommon/CommonMdChannel.h"

namespace md {

Channel::Channel() : TObject(), fSignal(), fId(0xFFFFFFFF), fWindowsOn(0), fTimes() {}

Channel::Channel(ID id) : TObject(), fSignal(), fId(id), fWindowsOn(0), fTimes() {}

// TObject is default-constructed here, so unlike assignment a copy does not take the source's
// TObject state.
Channel::Channel(const Channel& channel)
   : TObject(), fSignal(channel.fSignal), fId(channel.fId), fWindowsOn(channel.fWindowsOn), fTimes(channel.fTimes)
{
}

Channel& Channel::operator=(const Channel& channel)
{
   if (this == &channel)
      return *this;
   TObject::operator=(channel);
   fSignal = channel.fSignal;
   fId = channel.fId;
   fWindowsOn = channel.fWindowsOn;
   fTimes = channel.fTimes;
   return *this;
}

Channel::~Channel() {}

} // namespace md
