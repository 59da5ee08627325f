#ifndef MD_COUNTED_PTR_H
#define MD_COUNTED_PTR_H

/// A reference-counted owning handle: every copy shares one record holding the object and the count
/// of handles; the last handle to let go destroys the object. Used for the ROOT files a File opened,
/// which its copies share.
template <typename T>
class counted_ptr {
public:
   counted_ptr() : fRecord(nullptr) {}
   /// Takes ownership of `object` (null makes an empty handle).
   explicit counted_ptr(T* object) : fRecord(object ? new Record{object, 1} : nullptr) {}
   counted_ptr(const counted_ptr& other) : fRecord(other.fRecord) { Acquire(); }
   counted_ptr& operator=(const counted_ptr& other)
   {
      if (fRecord != other.fRecord) {
         release();
         fRecord = other.fRecord;
         Acquire();
      }
      return *this;
   }
   ~counted_ptr() { release(); }

   /// Lets go of the object, destroying it when this was its last handle; the handle is empty after.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
// GCC cannot see that only the last of several handles sharing a record reaches the delete, and warns
// wherever two such handles are destroyed in one function.
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
   void release()
   {
      if (!fRecord)
         return;
      if (--fRecord->fCount == 0) {
         delete fRecord->fObject;
         delete fRecord;
      }
      fRecord = nullptr;
   }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

   T* get() const { return fRecord ? fRecord->fObject : nullptr; }
   T* operator->() const { return get(); }
   T& operator*() const { return *get(); }
   explicit operator bool() const { return get() != nullptr; }
   /// Number of handles sharing the object, 0 for an empty handle.
   unsigned int use_count() const { return fRecord ? fRecord->fCount : 0; }

private:
   struct Record {
      T* fObject;
      unsigned int fCount;
   };
   void Acquire()
   {
      if (fRecord)
         ++fRecord->fCount;
   }

   Record* fRecord;
};

#endif
