// In-process timings of the core: one expansion through `tandril::expand`, and
// the same through the C ABI round trip the host binding makes. The enums have
// the shape the crate generator writes; lexing them is setup, never timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "abi/tandril.h"
#include "derive/expand.h"
#include "syntax/token.h"
#include "testing/to_records.h"
#include "text/lexer.h"

namespace {

// `pub enum E { ... }` as rustc hands it to the derive: the derive attribute is
// gone, doc comments stay. Every variant has one doc line, every third an alias.
std::string enum_source(int variants) {
  std::string s = "pub enum E {\n";
  for (int i = 0; i < variants; ++i) {
    std::string n = std::to_string(i);
    s += "    /// Describes variant " + n + " of E.\n";
    if (i % 3 == 2) s += "    #[tandril(alias = \"e-alias-" + n + "\")]\n";
    s += "    V" + n + ",\n";
  }
  s += "}\n";
  return s;
}

struct prepared {
  tandril::lexed_source lexed;
  tandril::pod_vector<tandril_token> records;
  std::size_t output_tokens = 0;
};

// Lexing a 100,000-variant enum takes longer than expanding it, so each size
// is lexed once per process.
const prepared& input_for(int variants) {
  static std::map<int, prepared> cache;
  auto found = cache.find(variants);
  if (found != cache.end()) return found->second;
  prepared& p = cache[variants];
  tandril::lex_result lexed = tandril::lex(enum_source(variants));
  if (!lexed.ok) {
    std::fprintf(stderr, "core_bench: lexing failed: %s\n", lexed.error.message.c_str());
    std::exit(2);
  }
  p.lexed = std::move(lexed.lexed);
  p.records = tandril::to_records(p.lexed.tokens);
  p.output_tokens = tandril::expand(p.lexed.tokens).tokens.size();
  return p;
}

void set_counters(benchmark::State& state, const prepared& p) {
  auto in = static_cast<std::int64_t>(p.lexed.tokens.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * in);
  state.counters["in_tokens"] = static_cast<double>(in);
  state.counters["out_tokens"] = static_cast<double>(p.output_tokens);
  // Seconds per input token; the JSON output keeps it unscaled.
  state.counters["per_token"] =
      benchmark::Counter(static_cast<double>(in), benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void bm_expand(benchmark::State& state) {
  const prepared& p = input_for(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    tandril::expansion out = tandril::expand(p.lexed.tokens);
    benchmark::DoNotOptimize(out.tokens.data());
  }
  set_counters(state, p);
}

void bm_abi_round_trip(benchmark::State& state) {
  const prepared& p = input_for(static_cast<int>(state.range(0)));
  auto span_count = static_cast<std::uint32_t>(p.lexed.positions.size());
  {
    tandril_output out{};
    int status = tandril_expand(p.records.data(), p.records.size(), span_count, &out);
    tandril_release(&out);
    if (status != TANDRIL_OK) {
      state.SkipWithError("tandril_expand failed");
      return;
    }
  }
  for (auto _ : state) {
    tandril_output out{};
    benchmark::DoNotOptimize(tandril_expand(p.records.data(), p.records.size(), span_count, &out));
    benchmark::DoNotOptimize(out.tokens);
    tandril_release(&out);
  }
  set_counters(state, p);
}

}  // namespace

// The warm-up lets the allocator reach its steady state before timing starts.
BENCHMARK(bm_expand)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.2);
BENCHMARK(bm_abi_round_trip)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.2);

BENCHMARK_MAIN();
