// A growable array of plain data, for everything the core keeps in a list.
// Growth and release are one untyped function each, shared by every element
// type, so that a new element type costs a few one-line inline functions
// rather than a container's worth of templates: what the crate compiles,
// every user compiles on every cold build.
#pragma once

#include <cstddef>
#include <new>
#include "syntax/always_inline.h"

namespace tandril {
namespace detail {

struct raw_buffer {
  void* data = nullptr;
  std::size_t size = 0;      // elements in use
  std::size_t capacity = 0;  // elements allocated
};

/// Makes room for at least `min_capacity` elements of `element_size` bytes,
/// keeping the contents. Throws `std::bad_alloc`.
void grow(raw_buffer& b, std::size_t element_size, std::size_t min_capacity);
/// Copies `count` elements from `from` to `to`, which may overlap.
void move_bytes(void* to, const void* from, std::size_t count, std::size_t element_size);
void release(raw_buffer& b);

}  // namespace detail

template <class T>
class pod_vector {
  // The builtin behind std::is_trivially_copyable (GCC, Clang and MSVC), for
  // the 3,000 lines of <type_traits> it would otherwise take.
  static_assert(__is_trivially_copyable(T), "pod_vector holds plain data only");

 public:
  pod_vector() = default;
  pod_vector(const pod_vector& other) { insert(end(), other.begin(), other.end()); }
  pod_vector(pod_vector&& other) noexcept : b_(other.b_) { other.b_ = {}; }
  pod_vector& operator=(const pod_vector& other) {
    if (this != &other) {
      clear();
      insert(end(), other.begin(), other.end());
    }
    return *this;
  }
  pod_vector& operator=(pod_vector&& other) noexcept {
    if (this != &other) {
      detail::release(b_);
      b_ = other.b_;
      other.b_ = {};
    }
    return *this;
  }
  ~pod_vector() { detail::release(b_); }

  TANDRIL_ALWAYS_INLINE std::size_t size() const { return b_.size; }
  TANDRIL_ALWAYS_INLINE bool empty() const { return b_.size == 0; }
  TANDRIL_ALWAYS_INLINE T* data() { return static_cast<T*>(b_.data); }
  TANDRIL_ALWAYS_INLINE const T* data() const { return static_cast<const T*>(b_.data); }
  TANDRIL_ALWAYS_INLINE T* begin() { return data(); }
  TANDRIL_ALWAYS_INLINE T* end() { return data() + b_.size; }
  TANDRIL_ALWAYS_INLINE const T* begin() const { return data(); }
  TANDRIL_ALWAYS_INLINE const T* end() const { return data() + b_.size; }
  TANDRIL_ALWAYS_INLINE T& operator[](std::size_t i) { return data()[i]; }
  TANDRIL_ALWAYS_INLINE const T& operator[](std::size_t i) const { return data()[i]; }
  TANDRIL_ALWAYS_INLINE T& back() { return data()[b_.size - 1]; }
  TANDRIL_ALWAYS_INLINE const T& back() const { return data()[b_.size - 1]; }

  TANDRIL_ALWAYS_INLINE void reserve(std::size_t n) {
    if (n > b_.capacity) detail::grow(b_, sizeof(T), n);
  }
  /// A new value-initialised element at the end.
  // Elements are written by plain assignment: the storage comes from
  // `operator new`, in which a trivially copyable element exists once it is
  // written, and at -O0 placement new would be a call per element.
  TANDRIL_ALWAYS_INLINE T& emplace_back() {
    reserve(b_.size + 1);
    T& at = data()[b_.size++];
    at = T();
    return at;
  }
  TANDRIL_ALWAYS_INLINE void push_back(const T& value) {
    const T copy = value;  // `value` may live in the storage that grows
    reserve(b_.size + 1);
    data()[b_.size++] = copy;
  }
  /// `count` more elements at the end, uninitialised, for the caller to
  /// write at once; returns the first.
  TANDRIL_ALWAYS_INLINE T* append_uninitialized(std::size_t count) {
    // A count past the largest size asks for the largest, which grow()
    // refuses with std::bad_alloc: no throw inlined at every call.
    constexpr std::size_t largest = static_cast<std::size_t>(-1);
    reserve(count > largest - b_.size ? largest : b_.size + count);
    T* at = data() + b_.size;
    b_.size += count;
    return at;
  }
  TANDRIL_ALWAYS_INLINE void pop_back() { --b_.size; }
  TANDRIL_ALWAYS_INLINE void clear() { b_.size = 0; }
  void resize(std::size_t n) {
    reserve(n);
    while (b_.size < n) emplace_back();
    b_.size = n;
  }
  /// Inserts a copy of `[first, last)` before `at`; the range may lie in this vector.
  T* insert(T* at, const T* first, const T* last) {
    const std::size_t offset = static_cast<std::size_t>(at - data());
    const std::size_t count = static_cast<std::size_t>(last - first);
    if (count == 0) return data() + offset;
    if (first >= begin() && first < end()) {
      pod_vector copy;
      copy.insert(copy.end(), first, last);
      return insert(data() + offset, copy.begin(), copy.end());
    }
    reserve(b_.size + count);
    detail::move_bytes(data() + offset + count, data() + offset, b_.size - offset, sizeof(T));
    detail::move_bytes(data() + offset, first, count, sizeof(T));
    b_.size += count;
    return data() + offset;
  }
  T* erase(T* first, T* last) {
    const std::size_t count = static_cast<std::size_t>(last - first);
    detail::move_bytes(first, last, static_cast<std::size_t>(end() - last), sizeof(T));
    b_.size -= count;
    return first;
  }
  T* erase(T* at) { return erase(at, at + 1); }

 private:
  detail::raw_buffer b_;
};

}  // namespace tandril
