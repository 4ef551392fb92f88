// The aborted expansion's message, joined from its parts into its own storage.
#include "derive/abort_expansion.h"

#include "syntax/size_math.h"

namespace tandril {

abort_expansion::abort_expansion(std::initializer_list<text_view> parts) { assign(parts); }

abort_expansion::abort_expansion(const abort_expansion& other) : std::exception(other) {
  assign({other.message()});
}

abort_expansion::~abort_expansion() { delete[] text_; }

void abort_expansion::assign(std::initializer_list<text_view> parts) {
  for (text_view part : parts) size_ = add_sizes(size_, part.size());
  text_ = new char[add_sizes(size_, 1)];
  char* at = text_;
  for (text_view part : parts)
    for (char c : part) *at++ = c;
  *at = '\0';
}

}  // namespace tandril
