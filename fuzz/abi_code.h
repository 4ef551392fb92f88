// The byte layout of the ABI fuzz target: a header, fixed-size records and
// a text pool. Every field the caller could get wrong comes from the bytes;
// text pointers always stay inside the pool, as the ABI's contract requires
// of its caller, while their lengths, contents and presence are fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "abi/tandril.h"
#include "syntax/token.h"

namespace tandril::fuzz::abi {

// u32 span_count, u8 flags, u16 record count
inline constexpr std::size_t header_size = 7;
// kind, flag, ch, mode, u32 span, u32 size, u32 text offset, u32 text length;
// a group, which has no text, reads its closing span from the length's place
inline constexpr std::size_t record_size = 20;

inline constexpr std::uint8_t flag_null_records = 1;  // pass no array when there are no records
inline constexpr std::uint8_t flag_null_output = 2;   // pass no output record
inline constexpr std::uint8_t mode_null_text = 1;

struct call {
  std::uint32_t span_count = 0;
  std::uint8_t flags = 0;
  std::vector<tandril_token> records;  // exactly as many as are passed
};

inline std::uint32_t read_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

/// The call that `data` describes. Text pointers point into `data`.
inline call decode(const std::uint8_t* data, std::size_t size) {
  call c;
  if (size < header_size) return c;
  c.span_count = read_u32(data);
  c.flags = data[4];
  std::size_t n = static_cast<std::size_t>(data[5]) | static_cast<std::size_t>(data[6]) << 8;
  std::size_t fits = (size - header_size) / record_size;
  if (n > fits) n = fits;
  const std::uint8_t* pool = data + header_size + n * record_size;
  std::size_t pool_len = size - header_size - n * record_size;
  c.records.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* r = data + header_size + i * record_size;
    tandril_token& t = c.records[i];
    std::memset(&t, 0, sizeof t);
    t.kind = r[0];
    t.flag = r[1];
    t.ch = r[2];
    t.span = read_u32(r + 4);
    t.size = read_u32(r + 8);
    std::size_t off = read_u32(r + 12) % (pool_len + 1);
    std::size_t len = read_u32(r + 16);
    if (len > pool_len - off) len = pool_len - off;
    t.text = (r[3] & mode_null_text) ? nullptr : reinterpret_cast<const char*>(pool + off);
    t.text_len = len;
    if (t.kind == TANDRIL_GROUP) t.span_close = read_u32(r + 16);
  }
  return c;
}

/// The bytes of a call passing `ts` with `span_count` spans, texts pooled.
inline std::vector<std::uint8_t> encode(const token_stream& ts, std::uint32_t span_count) {
  std::vector<std::uint8_t> out;
  auto put32 = [&](std::size_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  std::size_t n = ts.size() > 0xffff ? 0xffff : ts.size();
  put32(span_count);
  out.push_back(0);
  out.push_back(static_cast<std::uint8_t>(n));
  out.push_back(static_cast<std::uint8_t>(n >> 8));
  std::string pool;
  for (std::size_t i = 0; i < n; ++i) {
    const token& t = ts[i];
    out.push_back(static_cast<std::uint8_t>(t.kind));
    out.push_back(t.kind == token_kind::group   ? static_cast<std::uint8_t>(t.delim)
                  : t.kind == token_kind::punct ? static_cast<std::uint8_t>(t.spacing)
                                                : 0);
    out.push_back(static_cast<std::uint8_t>(t.ch));
    out.push_back(0);
    put32(t.sp);
    put32(t.size);
    put32(pool.size());
    put32(t.kind == token_kind::group ? t.close : t.text.size());
    pool += t.text;
  }
  out.insert(out.end(), pool.begin(), pool.end());
  return out;
}

}  // namespace tandril::fuzz::abi
