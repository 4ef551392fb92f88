// fuzz_seed: turns Rust source files into seeds for the token and ABI fuzz
// targets (`fuzz_seed tokens|abi IN.rs OUT`), and shows what a token seed
// or crash input stands for (`fuzz_seed show INPUT`). The source target takes
// the files themselves; this only translates, it checks nothing.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "abi_code.h"
#include "text/lexer.h"
#include "text/printer.h"
#include "token_code.h"

// Two paths that share nothing but the decoder: `show` takes three arguments and is handled first;
// the other modes lex IN.rs, encode it and write OUT. Exit code 2 means wrong usage, 1 an input
// that cannot be opened or lexed, or an output stream in a failed state.
int main(int argc, char** argv) {
  using namespace tandril;
  if (argc == 3 && std::string(argv[1]) == "show") {
    std::ifstream in(argv[2], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text_arena texts;
    token_stream ts = fuzz::code::decoder(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          bytes.size(), std::size_t{1} << 18, texts)
                          .run();
    // The bytes have no source text behind them, so the dump gets a table with one default
    // position.
    std::vector<source_position> positions(1);
    std::string text = ts.size() > 2000 ? print_source(ts) : print_dump(ts, positions, 0);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::printf("\n");
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: fuzz_seed tokens|abi IN.rs OUT | fuzz_seed show INPUT\n");
    return 2;
  }
  std::string mode = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const lex_result lexed_result = lex(source);
  // istreambuf_iterator reads the stream's buffer directly and sets no end or fail bit on `in`, so
  // `!in` still means that the open failed.
  if (!in || !lexed_result.ok) {
    std::fprintf(stderr, "%s: does not lex: %s\n", argv[2], lexed_result.error.message.c_str());
    return 1;
  }
  const lexed_source& lexed = lexed_result.lexed;
  std::vector<std::uint8_t> bytes;
  if (mode == "tokens") {
    bytes = fuzz::code::encode(lexed.tokens);
    text_arena texts;
    token_stream back =
        fuzz::code::decoder(bytes.data(), bytes.size(), std::size_t{1} << 18, texts).run();
    // Comparing the sizes first keeps lexed.tokens[i] in range. A difference only prints a
    // warning; the approximate seed is still written.
    bool same = back.size() == lexed.tokens.size();
    for (std::size_t i = 0; same && i < back.size(); ++i)
      same = back[i].kind == lexed.tokens[i].kind && back[i].text == lexed.tokens[i].text &&
             back[i].size == lexed.tokens[i].size && back[i].ch == lexed.tokens[i].ch;
    if (!same) std::fprintf(stderr, "%s: the tables spell it only approximately\n", argv[2]);
  } else if (mode == "abi") {
    bytes = fuzz::abi::encode(lexed.tokens, static_cast<std::uint32_t>(lexed.positions.size()));
  } else {
    // Returning before OUT is opened leaves an existing file there untouched when the mode is
    // unknown.
    return 2;
  }
  std::ofstream out(argv[3], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
