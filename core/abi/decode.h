// The caller's token records as the core's token stream: every count, size,
// index and text checked before it is used, as records come from another
// language's memory. The ABI's entry calls it; the ABI fuzzer checks it
// against the test support's encoder (testing/to_records.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/tandril.h"
#include "syntax/errors.h"
#include "syntax/token.h"

namespace tandril {

/// Records that break the ABI's contract: the caller's fault.
class bad_records : public static_error {
 public:
  using static_error::static_error;
};

/// The stream that `count` records stand for, their texts not copied: the
/// caller keeps them until tandril_release. Throws `bad_records` at the first
/// record that breaks the contract, `std::bad_alloc` when memory runs out.
token_stream decode_records(const tandril_token* records, std::size_t count,
                            std::uint32_t span_count);

}  // namespace tandril
