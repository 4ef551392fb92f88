// Fuzz target: token trees built from a byte code (token_code.h) straight
// into the item parser and the derive, the way a host hands them over,
// invisible groups included. No text and no lexer on the way in.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "token_code.h"

// Enough for deep nesting and long streams to show, few enough that the
// fuzzer stays fast; the full-scale sizes belong to limits_test.cc.
constexpr std::size_t max_tokens = 1024;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tandril;
  text_arena texts;
  const token_stream input = fuzz::code::decoder(data, size, max_tokens, texts).run();
  fuzz::check_well_formed(input, 1, "the byte code made a malformed stream");
  fuzz::expand_and_check(input, 1, 16384);
  return 0;
}
