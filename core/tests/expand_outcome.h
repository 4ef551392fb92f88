// One expansion run to its end, for the tests and the fuzzers alike: the
// output, or the abort's whole message, as a value, so that no caller writes
// its own try and catch. Free of GoogleTest, as the fuzzers include it too.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "derive/expand.h"
#include "syntax/token.h"

namespace tandril::test {

/// Runs `step`; returns the abort's whole message (a NUL in it included) if
/// it aborts, nothing if it returns.
template <class F>
std::optional<std::string> abort_of(F&& step) {
  try {
    step();
  } catch (const abort_expansion& e) {
    return std::string(e.message());
  }
  return std::nullopt;
}

/// How one expansion ended.
struct expand_outcome {
  expansion output;  // when not `aborted`
  bool aborted = false;
  std::string message;  // the abort's, when `aborted`
};

/// Expands `input`, catching the abort. The output still points into the
/// input's texts, which must outlive it.
inline expand_outcome expand_catching(const token_stream& input) {
  expand_outcome r;
  if (std::optional<std::string> message = abort_of([&] { r.output = expand(input); })) {
    r.aborted = true;
    r.message = std::move(*message);
  }
  return r;
}

}  // namespace tandril::test
