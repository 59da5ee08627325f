#ifndef MD_DETAIL_TREE_CHECK_H
#define MD_DETAIL_TREE_CHECK_H

// The soundness of an event tree that ROOT rebuilt in memory: whether it can be used and destroyed, and
// how to take apart one that cannot. Changed bytes in an object reference make ROOT put one object into
// two lists, or an object of another class (even a TClass) into one; destroying such a tree frees memory
// twice or objects that are not the event's. Internal to the library, not installed.

namespace md {

class Event;

namespace detail {

/// Whether an event that ROOT read can be used and destroyed: every child in its lists is a distinct
/// object of its list's class.
bool IsSoundTree(const Event& event);

/// Takes apart a tree that is not sound, so that destroying `event` afterwards is safe: every slot of
/// its lists is emptied, and every object there of its list's class is destroyed once, however often it
/// appears. Objects of other classes are left alone; they are not the tree's to free.
void Dismantle(Event& event);

} // namespace detail
} // namespace md

#endif
