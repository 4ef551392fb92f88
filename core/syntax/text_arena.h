// The text arena: the texts one call makes, in blocks that live as long as
// the call. It knows nothing of tokens, which hold views into it.
#pragma once

#include <cstddef>

#include "syntax/pod_vector.h"
#include "syntax/text_view.h"

namespace tandril {

/// Storage for the texts that one call makes (quoted strings, counts, lexed
/// text). Tokens hold views into it, so it must outlive every stream that
/// uses them; its blocks never move once made, also when the arena moves.
class text_arena {
 public:
  text_arena() = default;
  text_arena(text_arena&& other) noexcept;
  text_arena& operator=(text_arena&& other) noexcept;
  text_arena(const text_arena&) = delete;
  text_arena& operator=(const text_arena&) = delete;
  ~text_arena();

  /// A stable copy of `text`.
  text_view copy(text_view text) { return join(text, {}); }
  /// A stable copy of `head` followed by `tail`.
  text_view join(text_view head, text_view tail);
  /// Room for `n` bytes; `keep` then ends the text at `end`, within that room.
  char* room(std::size_t n);
  text_view keep(const char* begin, const char* end);

 private:
  void release();

  pod_vector<char*> blocks_;
  std::size_t used_ = 0;      // bytes taken in the last block
  std::size_t capacity_ = 0;  // size of the last block
};

}  // namespace tandril
