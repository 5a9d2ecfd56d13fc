#pragma once

#include <cstddef>

// Storage for the legacy objects of the loaded save. An old save holds them
// by the hundred thousand, and nothing but the loader and the release of the
// document touches them: carved from a few slabs, they spare the general heap
// that many blocks, and the work of merging them again once they are freed.
// When the last object is released, the next save's objects are carved from
// the same slabs again, in order; the slabs stay as long as their thread, as
// large as the most its saves needed at once.
//
// Each thread has a pool of its own, made with its first object: a document
// lives and dies on the thread that loaded it, so an object is always
// released on the thread that made it, and no pool needs a lock. The main
// thread's pool is never destroyed: objects that static storage holds may be
// released at exit. Another thread gives its pool back with
// ReleaseThreadPool before it ends.
namespace object_pool {

// Room for one object of size bytes, aligned for any legacy class.
void* Allocate(std::size_t size);
// Takes back what Allocate(size) gave.
void Free(void* object, std::size_t size) noexcept;

// Objects this thread holds now, and slabs kept for them.
std::size_t LiveObjects();
std::size_t Slabs();

// Gives back this thread's pool and its slabs: at once when it holds no
// object, else with the release of its last one, so that a pool is never
// destroyed under an object. Done by hand, not by a thread_local destructor:
// MinGW's emulated thread-locals are gone by the time those run.
void ReleaseThreadPool() noexcept;

}  // namespace object_pool

// The allocation functions of a legacy class: `new` and `delete` of it, and
// of every class derived from it, go through the pool.
#define SAVECONV_POOLED_OBJECT                                                        \
  static void* operator new(std::size_t size) { return object_pool::Allocate(size); } \
  static void operator delete(void* object, std::size_t size) noexcept {              \
    object_pool::Free(object, size);                                                  \
  }
