// Sizes computed from an input's length, checked: on a 32-bit host a long
// enough input makes `4 * n + 2` wrap to a small allocation for a large
// write. A size that does not fit is refused as memory the host cannot give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace tandril {

/// `a + b`, or `std::bad_alloc` when it does not fit in a `size_t`.
inline std::size_t add_sizes(std::size_t a, std::size_t b) {
  if (b > SIZE_MAX - a) throw std::bad_alloc();
  return a + b;
}

/// `a * b`, or `std::bad_alloc` when it does not fit in a `size_t`.
inline std::size_t multiply_sizes(std::size_t a, std::size_t b) {
  if (a != 0 && b > SIZE_MAX / a) throw std::bad_alloc();
  return a * b;
}

/// `n` as a group's record count, which is 32 bits wide in the ABI.
inline std::uint32_t record_count(std::size_t n) {
  if (n > UINT32_MAX) throw std::bad_alloc();
  return static_cast<std::uint32_t>(n);
}

}  // namespace tandril
