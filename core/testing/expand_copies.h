// Output records with every TANDRIL_COPY record replaced by the records of
// the group it repeats, for the C++ callers (tests, fuzzers, benchmarks) that
// read the ABI's output record by record. The host binding does the same
// checks as it rebuilds; the crate never compiles this file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/tandril.h"
#include "syntax/pod_vector.h"

namespace tandril {

/// Writes the records of `records` into `out`, copies expanded and group
/// sizes counted in the records written. Returns false, leaving `out` partly
/// written, when a record breaks the form: a group larger than its parent,
/// or a copy of a record that is not an earlier, finished, marked group.
inline bool expand_copies(const tandril_token* records, std::size_t count,
                          pod_vector<tandril_token>& out) {
  struct open_group {
    std::size_t written;     // its record in `out`
    std::size_t record_end;  // the end of its records in `records`
  };
  pod_vector<open_group> open;
  pod_vector<std::size_t> written_at;  // per record: where it went in `out`
  written_at.resize(count);
  for (std::size_t i = 0;; ++i) {
    while (!open.empty() && open.back().record_end == i) {
      const std::size_t at = open.back().written;
      out[at].size = static_cast<std::uint32_t>(out.size() - at - 1);
      open.pop_back();
    }
    if (i == count) return true;
    const tandril_token& r = records[i];
    written_at[i] = out.size();
    if (r.kind == TANDRIL_COPY) {
      const std::size_t from = r.size;
      if (from >= i || records[from].kind != TANDRIL_GROUP || records[from].copied != 1 ||
          from + 1 + records[from].size > i)
        return false;
      const std::size_t first = written_at[from];
      const std::size_t last = first + 1 + out[first].size;
      for (std::size_t k = first; k < last; ++k) out.push_back(out[k]);
      continue;
    }
    out.push_back(r);
    if (r.kind == TANDRIL_GROUP) {
      const std::size_t limit = open.empty() ? count : open.back().record_end;
      if (r.size >= limit - i) return false;
      open.push_back({out.size() - 1, i + 1 + r.size});
    }
  }
}

}  // namespace tandril
