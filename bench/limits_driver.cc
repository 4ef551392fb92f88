// limits_driver: runs one large input through every stage of the core and
// reports each stage's time: lexing, printing the input both ways, the ABI
// expansion from token records, printing the output. Used by limits.sh; it
// judges nothing, it only reports (status 1 when a stage refused the input).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "abi/tandril.h"
#include "testing/from_records.h"
#include "testing/to_records.h"
#include "text/lexer.h"
#include "text/printer.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Fractional milliseconds since `t`; the steady clock ignores changes to the system time.
double ms_since(clock_type::time_point t) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tandril;
  if (argc != 2) {
    std::fprintf(stderr, "usage: limits_driver FILE.rs\n");
    return 2;
  }
  auto t = clock_type::now();
  std::ifstream in(argv[1], std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::printf("read %.1f ms, %zu bytes\n", ms_since(t), source.size());

  t = clock_type::now();
  const lex_result lexed_result = lex(source);
  const lexed_source& lexed = lexed_result.lexed;
  const lex_error& error = lexed_result.error;
  std::printf("lex %.1f ms, %zu tokens\n", ms_since(t), lexed.tokens.size());
  if (!lexed_result.ok) {
    std::printf("lex error %u:%u: %s\n", error.at.line, error.at.column, error.message.c_str());
    return 1;
  }
  source = std::string();

  t = clock_type::now();
  std::size_t printed = print_source(lexed.tokens).size();
  printed += print_dump(lexed.tokens, lexed.positions, 0).size();
  std::printf("print input %.1f ms, %zu bytes\n", ms_since(t), printed);

  t = clock_type::now();
  pod_vector<tandril_token> records = to_records(lexed.tokens);
  tandril_output out{};
  int status = tandril_expand(records.data(), records.size(),
                              static_cast<std::uint32_t>(lexed.positions.size()), &out);
  std::printf("abi expand %.1f ms, status %d, %zu tokens out\n", ms_since(t), status,
              out.token_count);
  if (status != TANDRIL_OK) {
    std::printf("message: %.*s\n", static_cast<int>(out.message_len > 300 ? 300 : out.message_len),
                out.message);
    tandril_release(&out);
    return 1;
  }
  token_stream result;
  text_arena texts;  // the output's texts outlive its release
  if (!read_output_records(out.tokens, out.token_count, lexed.tokens, texts, result)) {
    std::printf("malformed output record\n");
    tandril_release(&out);
    return 1;
  }
  tandril_release(&out);
  t = clock_type::now();
  printed = print_source(result).size() + print_pretty(result).size();
  std::printf("print output %.1f ms, %zu bytes\n", ms_since(t), printed);
  return 0;
}
