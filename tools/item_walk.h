// The walk over one file's tokens that does what rustc does before a derive
// runs: removes what `#[cfg]` rules out, expands `#[cfg_attr]`, and finds
// every item that derives Tandril, in modules, function bodies and every
// other block, with the input the derive is handed. Macro invocations stay
// closed, as rustc expands their items only after running the macro.
#pragma once

#include <string>
#include <vector>

#include "cfg.h"
#include "syntax/token.h"
#include "text/lexer.h"
#include "tool_error.h"

namespace tandril {

struct found_item {
  token_stream input;    // the item as rustc hands it to the derive
  span derive_name = 0;  // the start of its entry in the derive list, for messages
  std::string kind;      // `enum`, `struct`, `union`, or what else stood there
  std::string name;
};

/// An inline `mod name { ... }` between a file and a declaration in it.
struct module_step {
  std::string name;
  bool has_path = false;  // `#[path = "..."]`, which names a directory here
  std::string path;
};

/// A `mod name;` whose file the crate walk is to read.
struct module_decl {
  std::string name;
  span at = call_site;  // the `mod`
  bool has_path = false;
  std::string path;
  std::vector<module_step> inline_path;  // outermost first
  bool in_block = false;                 // inside a function body or other block
};

/// A macro invocation, or a `macro_rules!` body, that the walk passed over
/// though it holds what a reader of the output looks for: a `mod` or a
/// derive of Tandril. rustc sees those only once the macro has run.
struct unexpanded_macro {
  span at = call_site;  // the macro's name
  std::string name;     // `cfg_rt!`, or `macro_rules! m`
  std::string holds;    // the first such thing in it: `mod runtime` or `#[derive(Tandril)]`
};

/// What the walk found. It goes on past a fault, as rustc reports every
/// malformed `cfg`, so it holds all of them rather than the first.
struct walk_result {
  std::vector<found_item> items;  // in source order, an outer item before those inside it
  std::vector<module_decl> modules;
  std::vector<unexpanded_macro> unexpanded;  // in source order
  std::vector<tool_error> errors;            // cfg predicates that do not parse
};

/// Walks `ts`, lexed by edition `ed`, without recursion; a derive list entry
/// whose last segment is one of `derive_names` (`Tandril`, and the names
/// the file imports it as) derives Tandril. The texts of the result are
/// those of `ts`.
walk_result walk_items(const token_stream& ts, cfg_set& options, edition ed,
                       const std::vector<std::string>& derive_names);

}  // namespace tandril
