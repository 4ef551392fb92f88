// tandril-expand: runs the derive over the items of Rust source files that
// carry `#[derive(Tandril)]`, and prints what it generates, as source or as a
// token dump. It finds items the way rustc hands them over; it does not
// resolve names, expand other macros or evaluate `cfg`.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "derive/expand.h"
#include "syntax/token.h"
#include "text/lexer.h"
#include "text/printer.h"

namespace tandril {
namespace {

constexpr const char* version_text = "tandril-expand 0.1.0\n";
constexpr const char* help_text =
    "usage: tandril-expand [--tokens] FILE.rs...\n"
    "\n"
    "Expands every item that derives Tandril, at any depth of inline modules,\n"
    "in source order, and prints the generated code. `-` reads standard input.\n"
    "\n"
    "  --tokens   print the token dump instead of source text\n"
    "  --help     print this help\n"
    "  --version  print the version\n"
    "\n"
    "exit status: 0 every item expanded; 1 an expansion aborted;\n"
    "2 a file could not be read or lexed.\n";

enum exit_status { ok = 0, aborted = 1, unreadable = 2 };

struct options {
  bool tokens = false;
  std::vector<std::string> files;
};

/// One derive input found in a file.
struct found_item {
  token_stream input;    // the item as rustc hands it to the derive
  span derive_name = 0;  // the `Tandril` in the derive list, for messages
  std::string kind;      // `enum`, `struct`, `union`, or what else stood there
  std::string name;
};

bool read_all(const std::string& path, std::string& out) {
  std::FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  bool failed = std::ferror(f) != 0;
  if (f != stdin) std::fclose(f);
  return !failed;
}

bool is_pound_attribute(const token_stream& ts, std::size_t i, std::size_t end) {
  return i + 1 < end && ts[i].is_punct('#') && ts[i + 1].is_group(delimiter::bracket);
}

/// The contents of a group, looking through invisible groups around them.
token_range unwrap_none(const token_stream& ts, token_range r) {
  while (r.end - r.begin > 0 && ts[r.begin].is_group(delimiter::none) &&
         tree_end(ts, r.begin) == r.end)
    r = contents(ts, r.begin);
  return r;
}

/// What an attribute says about derives.
struct derive_attribute {
  bool is_derive = false;      // `#[derive(...)]`
  bool names_tandril = false;  // its list holds `Tandril` or a path ending in it
  span name = call_site;       // that `Tandril`, for messages
};

derive_attribute read_derive(const token_stream& ts, std::size_t bracket) {
  derive_attribute d;
  token_range r = unwrap_none(ts, contents(ts, bracket));
  if (r.end - r.begin < 2 || !ts[r.begin].is_ident("derive") ||
      !ts[r.begin + 1].is_group(delimiter::parenthesis) || tree_end(ts, r.begin + 1) != r.end)
    return d;
  d.is_derive = true;
  // Each element of the list is a path; its last identifier names the derive.
  token_range list = contents(ts, r.begin + 1);
  const token* last = nullptr;
  auto element_ends = [&] {
    if (last != nullptr && last->text == "Tandril") {
      d.names_tandril = true;
      d.name = last->sp;
    }
    last = nullptr;
    return d.names_tandril;
  };
  for (std::size_t i = list.begin; i < list.end; i = tree_end(ts, i)) {
    if (ts[i].is_punct(',')) {
      if (element_ends()) return d;
    } else if (ts[i].kind == token_kind::ident) {
      last = &ts[i];
    }
  }
  element_ends();
  return d;
}

/// Skips visibility and the qualifiers that may stand before an item keyword.
std::size_t item_keyword(const token_stream& ts, std::size_t i, std::size_t end) {
  while (i < end) {
    const token& t = ts[i];
    if (t.is_ident("pub")) {
      i = tree_end(ts, i);
      if (i < end && ts[i].is_group(delimiter::parenthesis)) i = tree_end(ts, i);
    } else if (t.is_group(delimiter::none) || t.is_ident("unsafe") || t.is_ident("async") ||
               t.is_ident("default") || t.kind == token_kind::literal ||
               (t.is_ident("extern") && i + 1 < end && ts[i + 1].kind == token_kind::literal)) {
      i = tree_end(ts, i);
    } else {
      return i;
    }
  }
  return i;
}

/// Index just past the item whose keyword is at `k`. Items that end with an
/// expression end at their `;`; the others at their body, the first brace
/// group or `;` outside generic angle brackets.
std::size_t item_end(const token_stream& ts, std::size_t k, std::size_t end) {
  const token& kw = ts[k];
  bool to_semicolon = kw.is_ident("const") || kw.is_ident("static") || kw.is_ident("use") ||
                      kw.is_ident("type") ||
                      (kw.is_ident("extern") && k + 1 < end && ts[k + 1].is_ident("crate"));
  if (kw.is_ident("const") && k + 1 < end && ts[k + 1].is_ident("fn")) to_semicolon = false;
  int angles = 0;
  for (std::size_t i = k; i < end; i = tree_end(ts, i)) {
    const token& t = ts[i];
    if (to_semicolon) {
      if (t.is_punct(';')) return i + 1;
      continue;
    }
    bool after_minus = i > k && ts[i - 1].is_punct('-') && ts[i - 1].spacing_ == spacing::joint;
    if (t.is_punct('<')) ++angles;
    if (t.is_punct('>') && angles > 0 && !after_minus) --angles;
    if (angles == 0 && (t.is_punct(';') || t.is_group(delimiter::brace))) return tree_end(ts, i);
  }
  return end;
}

/// Walks the file's items, descending into inline modules with an explicit
/// stack, and collects every item that derives Tandril, in source order.
std::vector<found_item> find_items(const token_stream& ts) {
  std::vector<found_item> found;
  std::vector<token_range> stack{{&ts, 0, ts.size()}};
  while (!stack.empty()) {
    token_range& level = stack.back();
    std::size_t i = level.begin;
    std::size_t end = level.end;
    if (i >= end) {
      stack.pop_back();
      continue;
    }
    // Inner attributes `#![...]` belong to the enclosing module.
    if (i + 2 < end && ts[i].is_punct('#') && ts[i + 1].is_punct('!') &&
        ts[i + 2].is_group(delimiter::bracket)) {
      level.begin = tree_end(ts, i + 2);
      continue;
    }
    std::vector<std::size_t> attrs;  // index of each attribute's `#`
    while (is_pound_attribute(ts, i, end)) {
      attrs.push_back(i);
      i = tree_end(ts, i + 1);
    }
    if (i >= end) {
      level.begin = end;
      continue;
    }
    std::size_t body = i;
    std::size_t keyword = item_keyword(ts, body, end);
    std::size_t next = keyword < end ? item_end(ts, keyword, end) : end;
    if (next <= body) next = tree_end(ts, body);
    level.begin = next;

    // `mod name { ... }`: its items come before the rest of this level.
    if (keyword + 2 < end && ts[keyword].is_ident("mod") &&
        ts[keyword + 1].kind == token_kind::ident && ts[keyword + 2].is_group(delimiter::brace)) {
      stack.push_back(contents(ts, keyword + 2));
      continue;
    }

    std::size_t derive_attr = attrs.size();
    span derive_name = call_site;
    for (std::size_t a = 0; a < attrs.size(); ++a) {
      derive_attribute d = read_derive(ts, attrs[a] + 1);
      if (d.names_tandril) {
        derive_attr = a;
        derive_name = d.name;
        break;
      }
    }
    if (derive_attr == attrs.size()) continue;

    found_item item;
    item.derive_name = derive_name;
    // rustc hands over the item without this derive and every derive before it.
    for (std::size_t a = 0; a < attrs.size(); ++a) {
      if (a <= derive_attr && read_derive(ts, attrs[a] + 1).is_derive) continue;
      item.input.insert(item.input.end(), ts.begin() + static_cast<std::ptrdiff_t>(attrs[a]),
                        ts.begin() + static_cast<std::ptrdiff_t>(tree_end(ts, attrs[a] + 1)));
    }
    item.input.insert(item.input.end(), ts.begin() + static_cast<std::ptrdiff_t>(body),
                      ts.begin() + static_cast<std::ptrdiff_t>(next));
    if (keyword < next) {
      item.kind = ts[keyword].kind == token_kind::ident ? ts[keyword].text : "item";
      if (keyword + 1 < next && ts[keyword + 1].kind == token_kind::ident)
        item.name = ts[keyword + 1].text;
    }
    found.push_back(std::move(item));
  }
  return found;
}

std::string position_text(const lexed_source& src, span sp) {
  source_position p = sp < src.positions.size() ? src.positions[sp] : source_position{};
  return std::to_string(p.line) + ":" + std::to_string(p.column);
}

void write_out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void report(const std::string& file, const std::string& where, const std::string& message) {
  std::fprintf(stderr, "%s:%s: error: %s\n", file.c_str(), where.c_str(), message.c_str());
}

int expand_file(const std::string& path, bool tokens) {
  std::string name = path == "-" ? "<stdin>" : path;
  std::string source;
  if (!read_all(path, source)) {
    report(name, "0:0", std::string("cannot read file: ") + std::strerror(errno));
    return unreadable;
  }
  lexed_source src;
  lex_error error;
  if (!lex(source, src, error)) {
    report(name, std::to_string(error.at.line) + ":" + std::to_string(error.at.column),
           error.message);
    return unreadable;
  }
  source.clear();
  source.shrink_to_fit();

  int status = ok;
  for (const found_item& item : find_items(src.tokens)) {
    std::string first = position_text(src, item.input.empty() ? 0 : item.input[0].sp);
    try {
      const expansion result = expand(item.input);
      const token_stream& out = result.tokens;
      if (tokens) {
        write_out("item " + first + "\n" + print_dump(out, src.positions, 2));
      } else {
        write_out("// #[derive(Tandril)] on " + item.kind + " " + item.name + " at " + name + ":" +
                  first + "\n" + print_pretty(out) + "\n");
      }
    } catch (const abort_expansion& e) {
      if (tokens)
        write_out("item " + first + "\n  abort " + dump_quote(e.what()) + "\n");
      else
        report(name, position_text(src, item.derive_name), e.what());
      status = aborted;
    }
  }
  return status;
}

bool parse_options(int argc, char** argv, options& opts, int& exit_now) {
  exit_now = -1;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!only_files && arg == "--") {
      only_files = true;
    } else if (!only_files && arg == "--tokens") {
      opts.tokens = true;
    } else if (!only_files && (arg == "--help" || arg == "-h")) {
      std::fputs(help_text, stdout);
      exit_now = 0;
      return false;
    } else if (!only_files && arg == "--version") {
      std::fputs(version_text, stdout);
      exit_now = 0;
      return false;
    } else if (!only_files && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "tandril-expand: unknown option %s\n%s", argv[i], help_text);
      exit_now = unreadable;
      return false;
    } else {
      opts.files.emplace_back(arg);
    }
  }
  if (opts.files.empty()) {
    std::fputs(help_text, stderr);
    exit_now = unreadable;
    return false;
  }
  return true;
}

}  // namespace
}  // namespace tandril

int main(int argc, char** argv) {
  using namespace tandril;
  options opts;
  int exit_now;
  if (!parse_options(argc, argv, opts, exit_now)) return exit_now;
  int status = ok;
  for (const std::string& file : opts.files) {
    int s;
    try {
      s = expand_file(file, opts.tokens);
    } catch (const std::bad_alloc&) {
      report(file, "0:0", "out of memory");
      s = unreadable;
    }
    if (s > status) status = s;
  }
  std::fflush(stdout);
  return status;
}
