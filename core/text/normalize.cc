// NFC as UAX #15 defines it: canonical decomposition, canonical ordering of
// combining marks, then canonical composition. Hangul syllables decompose and
// compose arithmetically; everything else comes from nfc_tables.cc.
#include "text/normalize.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "syntax/utf8.h"
#include "text/nfc_tables.h"
#include "text/utf8_encode.h"

namespace tandril {
namespace {

using namespace detail;

constexpr char32_t hangul_s = 0xac00, hangul_l = 0x1100, hangul_v = 0x1161, hangul_t = 0x11a7;
constexpr char32_t hangul_l_count = 19, hangul_v_count = 21, hangul_t_count = 28;
constexpr char32_t hangul_n = hangul_v_count * hangul_t_count;
constexpr char32_t hangul_count = hangul_l_count * hangul_n;

std::uint8_t combining_class(char32_t c) {
  const combining_range* end = combining_classes + combining_class_count;
  const combining_range* r = std::upper_bound(
      combining_classes, end, c, [](char32_t v, const combining_range& x) { return v < x.first; });
  if (r == combining_classes) return 0;
  --r;
  return c <= r->last ? r->cls : 0;
}

void decompose(char32_t c, std::vector<char32_t>& out) {
  if (c >= hangul_s && c < hangul_s + hangul_count) {
    char32_t s = c - hangul_s;
    out.push_back(hangul_l + s / hangul_n);
    out.push_back(hangul_v + (s % hangul_n) / hangul_t_count);
    if (s % hangul_t_count != 0) out.push_back(hangul_t + s % hangul_t_count);
    return;
  }
  const decomposition* end = decompositions + decomposition_count;
  const decomposition* d = std::lower_bound(
      decompositions, end, c, [](const decomposition& x, char32_t v) { return x.cp < v; });
  if (d != end && d->cp == c)
    out.insert(out.end(), decomposition_pool + d->offset,
               decomposition_pool + d->offset + d->length);
  else
    out.push_back(c);
}

/// The composite of `a` and `b`, or 0 when they do not compose.
char32_t compose(char32_t a, char32_t b) {
  if (a >= hangul_l && a < hangul_l + hangul_l_count && b >= hangul_v &&
      b < hangul_v + hangul_v_count)
    return hangul_s + ((a - hangul_l) * hangul_v_count + (b - hangul_v)) * hangul_t_count;
  if (a >= hangul_s && a < hangul_s + hangul_count && (a - hangul_s) % hangul_t_count == 0 &&
      b > hangul_t && b < hangul_t + hangul_t_count)
    return a + (b - hangul_t);
  const composition* end = compositions + composition_count;
  const composition* p = std::lower_bound(
      compositions, end, composition{a, b, 0}, [](const composition& x, const composition& y) {
        return x.first != y.first ? x.first < y.first : x.second < y.second;
      });
  return p != end && p->first == a && p->second == b ? p->composite : 0;
}

}  // namespace

std::string to_nfc(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }))
    return std::string(text);

  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    std::size_t len = utf8_decode(text, i, c);
    if (len == 0) return std::string(text);  // not ours to repair; the lexer checked it
    decompose(c, cps);
    i += len;
  }

  // Canonical ordering: a stable sort of each run of non-starters by class.
  for (std::size_t i = 0; i < cps.size();) {
    if (combining_class(cps[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < cps.size() && combining_class(cps[j]) != 0) ++j;
    std::stable_sort(
        cps.begin() + static_cast<std::ptrdiff_t>(i), cps.begin() + static_cast<std::ptrdiff_t>(j),
        [](char32_t a, char32_t b) { return combining_class(a) < combining_class(b); });
    i = j;
  }

  // Canonical composition: each character joins the last starter unless a
  // character between them blocks it (same or higher class, or a starter).
  std::size_t starter = 0;
  bool have_starter = false;
  std::size_t kept = 0;
  int last_class = -1;  // class of the last character kept after the starter
  for (std::size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    int cls = combining_class(c);
    if (have_starter) {
      bool blocked = last_class != -1 && (last_class == 0 || last_class >= cls);
      char32_t composite = blocked ? 0 : compose(cps[starter], c);
      if (composite != 0) {
        cps[starter] = composite;
        continue;
      }
    }
    if (cls == 0) {
      starter = kept;
      have_starter = true;
      last_class = -1;
    } else {
      last_class = cls;
    }
    cps[kept++] = c;
  }
  cps.resize(kept);

  std::string out;
  out.reserve(text.size());
  for (char32_t c : cps) append_utf8(out, c);
  return out;
}

}  // namespace tandril
