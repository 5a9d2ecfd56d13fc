#include "legacy/object_pool.h"

#include <array>
#include <memory>
#include <new>
#include <vector>

// Under AddressSanitizer the room of a freed object, and of a slab not yet
// carved, is poisoned, so that a use after release is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define SAVECONV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SAVECONV_ASAN 1
#endif
#endif
#ifdef SAVECONV_ASAN
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(at, size) ((void)(at), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(at, size) ((void)(at), (void)(size))
#endif

namespace object_pool {
namespace {

constexpr std::size_t kGrain = alignof(std::max_align_t);
constexpr std::size_t kSizeClasses = 49;  // objects of up to 768 bytes
constexpr std::size_t kSlabSize = std::size_t{64} << 10;

struct FreeObject {
  FreeObject* next;
};

struct Pool {
  std::vector<std::unique_ptr<std::byte[]>> slabs;
  std::size_t slab = 0;       // the slab being carved
  std::byte* next = nullptr;  // its unused rest
  std::size_t left = 0;
  std::array<FreeObject*, kSizeClasses> freed{};
  std::size_t live = 0;
};

// Never destroyed: objects held by static storage (the loaded document) may
// be released at exit after this file's statics are gone.
Pool& ThePool() {
  static Pool* const pool = new Pool;
  return *pool;
}

std::size_t SizeClass(std::size_t size) { return (size + kGrain - 1) / kGrain; }

}  // namespace

void* Allocate(std::size_t size) {
  Pool& pool = ThePool();
  const std::size_t sizeClass = SizeClass(size);
  if (sizeClass >= kSizeClasses) return ::operator new(size);
  const std::size_t bytes = sizeClass * kGrain;
  void* object = nullptr;
  if (FreeObject* reused = pool.freed[sizeClass]) {
    ASAN_UNPOISON_MEMORY_REGION(reused, bytes);
    pool.freed[sizeClass] = reused->next;
    object = reused;
  } else {
    if (pool.left < bytes) {
      const std::size_t slab = pool.next == nullptr ? 0 : pool.slab + 1;
      if (slab == pool.slabs.size()) {
        pool.slabs.push_back(std::make_unique_for_overwrite<std::byte[]>(kSlabSize));
        ASAN_POISON_MEMORY_REGION(pool.slabs.back().get(), kSlabSize);
      }
      pool.slab = slab;
      pool.next = pool.slabs[slab].get();
      pool.left = kSlabSize;
    }
    object = pool.next;
    ASAN_UNPOISON_MEMORY_REGION(object, bytes);
    pool.next += bytes;
    pool.left -= bytes;
  }
  ++pool.live;
  return object;
}

void Free(void* object, std::size_t size) noexcept {
  if (object == nullptr) return;
  Pool& pool = ThePool();
  const std::size_t sizeClass = SizeClass(size);
  if (sizeClass >= kSizeClasses) {
    ::operator delete(object);
    return;
  }
  ASAN_POISON_MEMORY_REGION(object, sizeClass * kGrain);
  if (--pool.live == 0) {
    // The document is gone: the next one is carved from the same slabs, in
    // order, and touches no new memory until it outgrows them.
    pool.freed = {};
    pool.slab = 0;
    pool.next = nullptr;
    pool.left = 0;
    return;
  }
  auto* freed = static_cast<FreeObject*>(object);
  ASAN_UNPOISON_MEMORY_REGION(freed, sizeof(FreeObject));
  freed->next = pool.freed[sizeClass];
  ASAN_POISON_MEMORY_REGION(freed, sizeof(FreeObject));
  pool.freed[sizeClass] = freed;
}

std::size_t LiveObjects() { return ThePool().live; }
std::size_t Slabs() { return ThePool().slabs.size(); }

}  // namespace object_pool
