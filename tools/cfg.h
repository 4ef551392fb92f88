// Configuration: the options `#[cfg(..)]` and `#[cfg_attr(..)]` are evaluated
// against, and the evaluation of a predicate, both as rustc does them.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "syntax/token.h"
#include "tool_error.h"

namespace tandril {

/// The set of options: names (`unix`) and name-value pairs
/// (`target_os="linux"`). It may be filled only when first asked, so that
/// `rustc --print cfg` runs only for input that has a `cfg`.
class cfg_set {
 public:
  void add(std::string name) { names_.insert(std::move(name)); }
  void add(std::string name, std::string value) {
    pairs_.emplace(std::move(name), std::move(value));
  }
  void fill_on_first_use(std::function<void(cfg_set&)> fill) { fill_ = std::move(fill); }

  bool has(const std::string& name);
  bool has(const std::string& name, const std::string& value);

 private:
  void ready();
  std::set<std::string> names_;
  std::set<std::pair<std::string, std::string>> pairs_;
  std::function<void(cfg_set&)> fill_;
};

struct spec_result {
  bool ok = true;
  text_error error;  // when not `ok`: where in the `--cfg` option
};

/// Adds one option in rustc's `--cfg` syntax, which is also that of a line of
/// `rustc --print cfg`: `name` or `name="value"`.
spec_result add_cfg_spec(std::string_view spec, cfg_set& into);

struct rustc_cfg_result {
  bool ok = true;
  tool_error error;  // when not `ok`: why, about no token
};

/// Fills `into` from `rustc --print cfg`, `rustc` being env RUSTC or found on
/// the PATH. Fails when it could not run or said nothing usable.
rustc_cfg_result cfg_from_rustc(cfg_set& into);

/// The value of a string literal as written (`"..."`, `r"..."`, `r#"..."#`),
/// escapes resolved. False for any other literal, a suffix included. The
/// lexer has checked the escapes already, so this only decodes them.
bool string_value(std::string_view literal, std::string& out);

struct cfg_result {
  bool holds = false;
  bool ok = true;
  tool_error error;  // when not `ok`
};

/// Evaluates the one predicate that `r` holds (the contents of `cfg(...)`,
/// or the part of a `cfg_attr(...)` before its first comma). Walks nested
/// `all`, `any` and `not` with an explicit stack. Fails on a predicate that
/// does not parse; `whole` is where to report a wrong count of predicates.
cfg_result eval_cfg(token_range r, span whole, cfg_set& options);

}  // namespace tandril
