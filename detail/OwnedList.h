#ifndef MD_DETAIL_OWNED_LIST_H
#define MD_DETAIL_OWNED_LIST_H

// The one storage scheme behind every parent's child list: a std::vector of pointers to heap children
// that the parent alone owns. Internal to the library; the parents keep their own operation names.

#include "MdCommon/CommonRawSample.h"

#include <memory>
#include <vector>

namespace md {
namespace owned {

/// Destroys every child and leaves the pointers in place: must be followed by emptying the list.
template <typename T>
void DeleteAll(std::vector<T*>& list)
{
   for (T* child : list)
      delete child; // null slots are skipped by delete itself
}

/// Destroys every child and empties the list; its capacity stays allocated.
template <typename T>
void Clear(std::vector<T*>& list)
{
   DeleteAll(list);
   list.clear();
}

/// Destroys the child at `pos` and closes the gap, keeping order. The end position does nothing.
template <typename T>
void Erase(std::vector<T*>& list, typename std::vector<T*>::iterator pos)
{
   if (pos == list.end())
      return;
   delete *pos;
   list.erase(pos);
}

/// Destroys the children in [first, last) and closes the gap, keeping order.
template <typename T>
void Erase(std::vector<T*>& list, typename std::vector<T*>::iterator first, typename std::vector<T*>::iterator last)
{
   for (auto it = first; it != last; ++it)
      delete *it;
   list.erase(first, last);
}

/// Appends a new heap child; a child whose construction throws is never stored.
template <typename T, typename... Args>
T* Append(std::vector<T*>& list, Args&&... args)
{
   std::unique_ptr<T> child(new T(std::forward<Args>(args)...));
   list.push_back(child.get());
   return child.release();
}

/// Replaces the children of `target` with copies of those of `source`, in order. Storage is reserved
/// once; a null slot (which only a damaged file can bring in) is not copied.
template <typename T>
void CopyInto(std::vector<T*>& target, const std::vector<T*>& source)
{
   Clear(target);
   target.reserve(source.size());
   for (const T* child : source)
      if (child)
         Append(target, *child);
}

/// The first child from the front whose identifier is `id`, or null.
template <typename T>
T* Find(const std::vector<T*>& list, ID id)
{
   for (T* child : list)
      if (child && child->GetId() == id)
         return child;
   return nullptr;
}

} // namespace owned
} // namespace md

#endif
