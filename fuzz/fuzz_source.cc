// Fuzz target: source bytes through the lexer (by each edition's rules), the
// derive and both printers.
// Input that lexes must print back to the same trees, before and after the
// derive; see fuzz_check.h for what an expansion must look like.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tandril;
  std::string_view source(reinterpret_cast<const char*>(data), size);
  // The editions whose rules differ from the default: prefixes are tokens
  // before 2021, and 2024 reserves `##` and `#"`.
  for (edition ed : {edition::e2015, edition::e2024}) {
    const lex_result other = lex(source, ed);
    if (!other.ok && (other.error.message.empty() || other.error.at.line == 0))
      fuzz::violated("lex error without a message or a line");
    if (other.ok)
      fuzz::check_well_formed(other.lexed.tokens, other.lexed.positions.size(),
                              "malformed lexer output");
  }
  const lex_result r = lex(source);
  if (!r.ok) {
    if (r.error.message.empty()) fuzz::violated("lex error without a message");
    if (r.error.at.line == 0) fuzz::violated("lex error without a line");
    return 0;
  }
  const lexed_source& lexed = r.lexed;
  if (lexed.positions.empty()) fuzz::violated("no call-site position");
  fuzz::check_well_formed(lexed.tokens, lexed.positions.size(), "malformed lexer output");
  if (fuzz::has_none_group(lexed.tokens)) fuzz::violated("the lexer made an invisible group");
  fuzz::check_round_trip(lexed.tokens, "printed input does not lex back to the same trees");

  const test::expand_outcome result = test::expand_catching(lexed.tokens);
  if (result.aborted) {
    fuzz::check_abort(lexed.tokens, result.message);
    return 0;
  }
  const token_stream& out = result.output.tokens;
  fuzz::check_expansion(lexed.tokens, out, lexed.positions.size());
  if (fuzz::has_none_group(out)) fuzz::violated("the derive made an invisible group");
  fuzz::check_round_trip(out, "printed output does not lex back to the same trees");
  std::string dump = print_dump(out, lexed.positions, 2);
  if (!out.empty() && dump.empty()) fuzz::violated("empty dump of a non-empty output");
  return 0;
}
