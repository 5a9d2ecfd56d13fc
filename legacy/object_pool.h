#pragma once

#include <cstddef>

// Storage for the legacy objects of the loaded save. An old save holds them
// by the hundred thousand, and nothing but the loader and the release of the
// document touches them: carved from a few slabs, they spare the general heap
// that many blocks, and the work of merging them again once they are freed.
// When the last object is released, the next save's objects are carved from
// the same slabs again, in order; the slabs stay for the whole run, as large
// as the most the run's saves needed at once. The tool decodes one save at a
// time on one thread, and so does the pool.
namespace object_pool {

// Room for one object of size bytes, aligned for any legacy class.
void* Allocate(std::size_t size);
// Takes back what Allocate(size) gave.
void Free(void* object, std::size_t size) noexcept;

// Objects held now, and slabs kept for them.
std::size_t LiveObjects();
std::size_t Slabs();

}  // namespace object_pool

// The allocation functions of a legacy class: `new` and `delete` of it, and
// of every class derived from it, go through the pool.
#define SAVECONV_POOLED_OBJECT                                                        \
  static void* operator new(std::size_t size) { return object_pool::Allocate(size); } \
  static void operator delete(void* object, std::size_t size) noexcept {              \
    object_pool::Free(object, size);                                                  \
  }
