// The text arena's blocks: allocated as texts need room, freed with the arena.
#include "syntax/text_arena.h"

#include "syntax/size_math.h"

namespace tandril {
namespace {

constexpr std::size_t block_size = std::size_t{16} * 1024;

}  // namespace

text_arena::text_arena(text_arena&& other) noexcept
    : blocks_(static_cast<pod_vector<char*>&&>(other.blocks_))  // std::move, without <utility>
      ,
      used_(other.used_),
      capacity_(other.capacity_) {
  // The emptied list leaves the source's destructor no blocks to free twice.
  other.blocks_.clear();
  other.used_ = other.capacity_ = 0;
}

text_arena& text_arena::operator=(text_arena&& other) noexcept {
  if (this != &other) {
    // Blocks already held are freed first, as overwriting the list would leak them.
    release();
    blocks_ = static_cast<pod_vector<char*>&&>(other.blocks_);
    used_ = other.used_;
    capacity_ = other.capacity_;
    other.used_ = other.capacity_ = 0;
  }
  return *this;
}

text_arena::~text_arena() { release(); }

void text_arena::release() {
  for (char* block : blocks_) delete[] block;
  blocks_.clear();
}

char* text_arena::room(std::size_t n) {
  // The empty test matters for `n` of 0, where 0 - 0 < 0 is false and there is no last block. With
  // 16000 of 16384 bytes used, 500 more start a new block and the last 384 stay unused.
  if (blocks_.empty() || capacity_ - used_ < n) {
    const std::size_t size = n > block_size ? n : block_size;
    blocks_.reserve(blocks_.size() + 1);  // so that the push below cannot throw
    blocks_.push_back(new char[size]);
    used_ = 0;
    capacity_ = size;
  }
  // `used_` does not advance here, so a second call before `keep` can return the same bytes.
  return blocks_.back() + used_;
}

text_view text_arena::keep(const char* begin, const char* end) {
  // Counted from the last block's start, so `end` must lie in it.
  used_ = static_cast<std::size_t>(end - blocks_.back());
  return {begin, static_cast<std::size_t>(end - begin)};
}

text_view text_arena::join(text_view head, text_view tail) {
  if (head.empty() && tail.empty()) return {};
  char* at = room(add_sizes(head.size(), tail.size()));
  char* end = at;
  for (char c : head) *end++ = c;
  for (char c : tail) *end++ = c;
  return keep(at, end);
}

}  // namespace tandril
