// The untyped half of pod_vector.
#include "syntax/pod_vector.h"

#include <cstring>

namespace tandril {
namespace detail {

// Capacity doubles from at least 8, so asking for 20 gives 32.
void grow(raw_buffer& b, std::size_t element_size, std::size_t min_capacity) {
  std::size_t capacity = b.capacity < 8 ? 8 : b.capacity;
  while (capacity < min_capacity) {
    // Doubling past this would wrap to 0 and loop forever.
    if (capacity > static_cast<std::size_t>(-1) / 2) throw std::bad_alloc();
    capacity *= 2;
  }
  if (capacity > static_cast<std::size_t>(-1) / element_size) throw std::bad_alloc();
  // Allocated before the old block goes, so a throw leaves `b` intact.
  void* data = ::operator new(capacity* element_size);
  if (b.size != 0) std::memcpy(data, b.data, b.size * element_size);
  ::operator delete(b.data);
  b.data = data;
  b.capacity = capacity;
}

void move_bytes(void* to, const void* from, std::size_t count, std::size_t element_size) {
  // An empty vector's pointer is null, which memmove must not get.
  if (count != 0) std::memmove(to, from, count * element_size);
}

void release(raw_buffer& b) {
  ::operator delete(b.data);
  // Nulled, so releasing again does nothing.
  b = raw_buffer{};
}

}  // namespace detail
}  // namespace tandril
