// A view of text (a pointer and a length) for everything the crate compiles,
// in place of <string_view>: that header alone was three quarters of the
// crate's preprocessed C++ and a tenth of its compile (bench/README.md has the
// budget). It converts to and from any string type with `data()` and `size()`,
// the standard ones included, so the text layer, the tools and the tests,
// which keep the standard headers, pass texts in and out as they are.
#pragma once

#include <cstddef>
#include "syntax/always_inline.h"

namespace tandril {

class text_view {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // Written out so that it can be inlined: every token holds a text_view,
  // and at -O0 a defaulted constructor is a call per token made.
  TANDRIL_ALWAYS_INLINE constexpr text_view() {}
  TANDRIL_ALWAYS_INLINE constexpr text_view(const char* text, std::size_t size)
      : data_(text), size_(size) {}
  /// A NUL-terminated text, such as a string literal. Not forced inline:
  /// the core makes one from a literal at hundreds of places, and inlining
  /// each costs the crate's compile more than the calls cost an expansion.
  constexpr text_view(const char* text) : data_(text), size_(length(text)) {}  // NOLINT
  /// Any string type's text: `std::string_view`, `std::string`.
  template <class S,
            class = decltype(static_cast<const char*>(static_cast<const S*>(nullptr)->data())),
            class = decltype(static_cast<std::size_t>(static_cast<const S*>(nullptr)->size()))>
  TANDRIL_ALWAYS_INLINE constexpr text_view(const S& s)
      : data_(s.data()), size_(s.size()) {}  // NOLINT
  /// To any string type made from a pointer and a length.
  template <class S, class = decltype(S(static_cast<const char*>(nullptr), std::size_t{0}))>
  constexpr operator S() const {  // NOLINT
    return S(data_, size_);
  }

  TANDRIL_ALWAYS_INLINE constexpr const char* data() const { return data_; }
  TANDRIL_ALWAYS_INLINE constexpr std::size_t size() const { return size_; }
  TANDRIL_ALWAYS_INLINE constexpr bool empty() const { return size_ == 0; }
  TANDRIL_ALWAYS_INLINE constexpr const char* begin() const { return data_; }
  TANDRIL_ALWAYS_INLINE constexpr const char* end() const { return data_ + size_; }
  TANDRIL_ALWAYS_INLINE constexpr char operator[](std::size_t i) const { return data_[i]; }
  TANDRIL_ALWAYS_INLINE constexpr char front() const { return data_[0]; }
  TANDRIL_ALWAYS_INLINE constexpr char back() const { return data_[size_ - 1]; }

  /// At most `n` characters from `pos`, which is at most `size()`.
  TANDRIL_ALWAYS_INLINE constexpr text_view substr(std::size_t pos, std::size_t n = npos) const {
    return {data_ + pos, n < size_ - pos ? n : size_ - pos};
  }
  /// The first `c` at or after `pos`, or `npos`.
  TANDRIL_ALWAYS_INLINE constexpr std::size_t find(char c, std::size_t pos = 0) const {
    for (std::size_t i = pos; i < size_; ++i)
      if (data_[i] == c) return i;
    return npos;
  }
  TANDRIL_ALWAYS_INLINE constexpr bool starts_with(text_view prefix) const {
    return prefix.size_ <= size_ && same(data_, prefix.data_, prefix.size_);
  }
  TANDRIL_ALWAYS_INLINE constexpr bool ends_with(text_view suffix) const {
    return suffix.size_ <= size_ && same(data_ + size_ - suffix.size_, suffix.data_, suffix.size_);
  }

  TANDRIL_ALWAYS_INLINE friend constexpr bool operator==(text_view a, text_view b) {
    return a.size_ == b.size_ && same(a.data_, b.data_, a.size_);
  }
  friend constexpr bool operator!=(text_view a, text_view b) { return !(a == b); }
  // Against a string literal: one function for every length, where the
  // templates below would be compiled once per array size.
  friend constexpr bool operator==(text_view a, const char* b) { return a == text_view(b); }
  friend constexpr bool operator!=(text_view a, const char* b) { return !(a == text_view(b)); }
  // The same against any other text, without a conversion, so that a
  // standard type's own comparison (which would convert this one) never ties.
  template <class S, class = decltype(text_view(static_cast<const S*>(nullptr)[0]))>
  friend constexpr bool operator==(text_view a, const S& b) {
    return a == text_view(b);
  }
  template <class S, class = decltype(text_view(static_cast<const S*>(nullptr)[0]))>
  friend constexpr bool operator==(const S& a, text_view b) {
    return text_view(a) == b;
  }
  template <class S, class = decltype(text_view(static_cast<const S*>(nullptr)[0]))>
  friend constexpr bool operator!=(text_view a, const S& b) {
    return !(a == text_view(b));
  }
  template <class S, class = decltype(text_view(static_cast<const S*>(nullptr)[0]))>
  friend constexpr bool operator!=(const S& a, text_view b) {
    return !(text_view(a) == b);
  }
  /// Whether the text is held as a pointer, then a length: the C ABI's
  /// records hold theirs so, and tokens are copied into them whole.
  static constexpr bool pointer_then_length() {
    return offsetof(text_view, data_) == 0 && offsetof(text_view, size_) == sizeof(const char*) &&
           sizeof(text_view) == sizeof(const char*) + sizeof(std::size_t);
  }
  /// Writes the text to any stream with `write(pointer, count)`.
  template <class Os, class = decltype(static_cast<Os*>(nullptr)->write(
                          static_cast<const char*>(nullptr), 0))>
  friend Os& operator<<(Os& os, text_view s) {
    os.write(s.data_, static_cast<long>(s.size_));
    return os;
  }

 private:
  TANDRIL_ALWAYS_INLINE static constexpr std::size_t length(const char* text) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_strlen(text);  // the library strlen, or a constant in a constant expression
#else
    std::size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
#endif
  }
  TANDRIL_ALWAYS_INLINE static constexpr bool same(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tandril
