// The printer: token trees back to text, either as source that rustc parses
// again or as the line-per-tree token dump of `tandril-expand --tokens`.
#pragma once

#include <string>
#include <vector>

#include "syntax/token.h"
#include "text/lexer.h"

namespace tandril {

/// Source text on one line: a blank between trees unless a punctuation is joint.
std::string print_source(const token_stream& ts);

/// Readable, indented source: a line per statement, item and match arm.
std::string print_pretty(const token_stream& ts);

/// The token dump, each tree on its own line, `indent` blanks before the first
/// level. Spans print as `call` or `L:C` from `positions`.
std::string print_dump(const token_stream& ts, const std::vector<source_position>& positions,
                       int indent);

/// `text` as a Rust string literal (`\\`, `\"`, `\n`, `\t` escaped).
std::string dump_quote(const std::string& text);

}  // namespace tandril
