// The global allocation functions of the file target, on top of malloc.
//
// A damaged count in a file makes ROOT ask for gigabytes. A plain program then gets std::bad_alloc, which
// the library catches; AddressSanitizer's own operator new instead reports and ends the program, even
// where malloc is allowed to fail (ASAN_OPTIONS allocator_may_return_null). These functions throw as the
// standard ones do, so that the fuzzer sees what the library's users see; AddressSanitizer still checks
// every block, through malloc and free (only its new/delete mismatch checks are lost).

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

void* Allocate(std::size_t size)
{
   if (void* block = std::malloc(size ? size : 1))
      return block;
   throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
   void* block = nullptr;
   const std::size_t align = static_cast<std::size_t>(alignment);
   if (posix_memalign(&block, align < sizeof(void*) ? sizeof(void*) : align, size ? size : 1) == 0)
      return block;
   throw std::bad_alloc();
}

template <class F>
void* NoThrow(F allocate) noexcept
{
   try {
      return allocate();
   } catch (const std::bad_alloc&) {
      return nullptr;
   }
}

} // namespace

void* operator new(std::size_t size)
{
   return Allocate(size);
}
void* operator new[](std::size_t size)
{
   return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
   return NoThrow([size] { return Allocate(size); });
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
   return NoThrow([size] { return Allocate(size); });
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
   return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
   return AllocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
   return NoThrow([size, alignment] { return AllocateAligned(size, alignment); });
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
   return NoThrow([size, alignment] { return AllocateAligned(size, alignment); });
}

void operator delete(void* block) noexcept
{
   std::free(block);
}
void operator delete[](void* block) noexcept
{
   std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
   std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
   std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
   std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
   std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
   std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
   std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
   std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
   std::free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
   std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
   std::free(block);
}
