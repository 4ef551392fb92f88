// tandril-expand: runs the derive over the items of Rust source files that
// carry `#[derive(Tandril)]`, and prints what it generates, as source or as a
// token dump. It hands the derive what rustc would: identifiers in NFC,
// `cfg` and `cfg_attr` resolved, items found in every module and block, and
// with `--crate` every file of the crate. It does not resolve names or expand
// other macros; items inside macro invocations stay unseen, and the first
// macro that hides a `mod` or a derive is named on standard error.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cfg.h"
#include "crate_walk.h"
#include "derive/expand.h"
#include "item_walk.h"
#include "syntax/token.h"
#include "syntax/utf8.h"
#include "text/lexer.h"
#include "text/printer.h"

namespace tandril {
namespace {

constexpr const char* version_text = "tandril-expand 0.1.0\n";
constexpr const char* help_text =
    "usage: tandril-expand [--tokens] [--crate] [--cfg SPEC]... [--cfg-file FILE] FILE.rs...\n"
    "\n"
    "Expands every item that derives Tandril, in modules, function bodies and\n"
    "every other block, in source order, and prints the generated code. `-`\n"
    "reads standard input. Items inside macro invocations are not seen; the\n"
    "first macro that holds a `mod` or a derive is named on standard error.\n"
    "\n"
    "  --tokens         print the token dump instead of source text\n"
    "  --crate          take each FILE as a crate root and follow its `mod name;`\n"
    "                   to `name.rs`, `name/mod.rs` or `#[path]`, file by file\n"
    "  --cfg SPEC       set a configuration option, as rustc's `--cfg`: `name`\n"
    "                   or `name=\"value\"`; repeatable\n"
    "  --cfg-file FILE  set the options listed in FILE, one a line, as\n"
    "                   `rustc --print cfg` prints them\n"
    "  --help           print this help\n"
    "  --version        print the version\n"
    "\n"
    "With neither --cfg nor --cfg-file, `cfg` is evaluated against what\n"
    "`rustc --print cfg` prints (env RUSTC, or rustc on the PATH), or against\n"
    "no option at all, with a warning, when that cannot run.\n"
    "\n"
    "exit status: 0 every item expanded; 1 an expansion aborted;\n"
    "2 a file could not be read or lexed (not UTF-8, an unterminated literal),\n"
    "a `cfg` predicate did not parse, a module file was missing or circular,\n"
    "or an option or its --cfg-file was wrong; 3 an internal error (out of\n"
    "memory). Whatever else can be expanded still is.\n";

enum exit_status { ok = 0, aborted = 1, unreadable = 2, internal = 3 };

struct options {
  bool tokens = false;
  bool crate = false;
  bool cfg_given = false;
  std::vector<std::string> cfg_specs;
  std::vector<std::string> cfg_files;
  std::vector<std::string> files;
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

/// `L:C` of `sp` in `src`; a span the lexer did not make prints as `0:0`.
std::string position_of(const lexed_source& src, span sp) {
  return position_text(sp < src.positions.size() ? src.positions[sp] : source_position{});
}

void write_out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Written whole: an abort's message may hold a NUL.
void write_err(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

void report(const std::string& file, const std::string& where, const std::string& message) {
  write_err(file + ":" + where + ": error: " + message + "\n");
}

/// A fault of a whole file, at no position in it.
void report_file(const std::string& file, const std::string& message) {
  write_err(file + ": error: " + message + "\n");
}

/// A macro the walk passed over, which holds a `mod` or a derive.
struct passed_over {
  std::string where;  // FILE:L:C
  std::string name;
  std::string holds;
};

/// Says once, after every file, what went unseen inside macros, so that an
/// output without the expected item is not read as "no derive here".
void report_passed_over(const std::vector<passed_over>& unexpanded) {
  if (unexpanded.empty()) return;
  const passed_over& first = unexpanded.front();
  std::string more;
  if (unexpanded.size() > 1)
    more = " (and a `mod` or a derive in " + std::to_string(unexpanded.size() - 1) + " more " +
           (unexpanded.size() == 2 ? "macro" : "macros") + ")";
  std::fprintf(stderr, "%s: warning: passed over `%s` in `%s`%s: the tool expands no macro\n",
               first.where.c_str(), first.holds.c_str(), first.name.c_str(), more.c_str());
}

/// Expands the items of one file; in crate mode also resolves its module
/// declarations into `children`, in source order.
int expand_file(const module_file& file, const options& opts, cfg_set& cfg,
                std::vector<module_file>& children, std::vector<passed_over>& unexpanded) {
  const std::string& path = file.path;
  std::string name = path == "-" ? "<stdin>" : path;
  std::string source;
  if (!read_all(path, source)) {
    report_file(name, std::string("cannot read file: ") + std::strerror(errno));
    return unreadable;
  }
  lex_result lexed = lex(source);
  if (!lexed.ok) {
    report(name, position_text(lexed.error.at), lexed.error.message);
    return unreadable;
  }
  lexed_source& src = lexed.lexed;
  source.clear();
  source.shrink_to_fit();

  int status = ok;
  walk_result walked = walk_items(src.tokens, cfg);
  for (const tool_error& e : walked.errors) {
    report(name, position_of(src, e.at), e.message);
    status = unreadable;
  }
  for (unexpanded_macro& m : walked.unexpanded)
    unexpanded.push_back(
        {name + ":" + position_of(src, m.at), std::move(m.name), std::move(m.holds)});
  if (opts.crate && opts.tokens && !walked.items.empty()) write_out("file " + path + "\n");
  for (const found_item& item : walked.items) {
    std::string first = position_of(src, item.input.empty() ? 0 : item.input[0].sp);
    try {
      const expansion result = expand(item.input);
      const token_stream& out = result.tokens;
      if (opts.tokens) {
        write_out("item " + first + "\n" + print_dump(out, src.positions, 2));
      } else {
        write_out("// #[derive(Tandril)] on " + item.kind + " " + item.name + " at " + name + ":" +
                  first + "\n" + print_pretty(out) + "\n");
      }
    } catch (const abort_expansion& e) {
      // The whole message: a name in it may hold a NUL, where what() stops.
      std::string message(e.message());
      if (opts.tokens)
        write_out("item " + first + "\n  abort " + dump_quote(message) + "\n");
      else
        report(name, position_of(src, item.derive_name), message);
      if (status < aborted) status = aborted;
    }
  }
  if (opts.crate) {
    for (const module_decl& decl : walked.modules) {
      module_result child = resolve_module(file, decl);
      if (child.ok) {
        children.push_back(std::move(child.file));
      } else {
        report(name, position_of(src, child.error.at), child.error.message);
        status = unreadable;
      }
    }
  }
  return status;
}

/// Expands `root` and, in crate mode, every module file below it, depth
/// first in declaration order, each file's items together.
int expand_tree(const std::string& root, const options& opts, cfg_set& cfg,
                std::vector<passed_over>& unexpanded) {
  int status = ok;
  std::vector<module_file> stack{crate_root(root)};
  while (!stack.empty()) {
    module_file file = std::move(stack.back());
    stack.pop_back();
    std::vector<module_file> children;
    int s;
    try {
      s = expand_file(file, opts, cfg, children, unexpanded);
    } catch (const std::bad_alloc&) {
      report_file(file.path, "internal error: out of memory");
      s = internal;
    } catch (const std::exception& e) {
      report_file(file.path, std::string("internal error: ") + e.what());
      s = internal;
    } catch (...) {
      report_file(file.path, "internal error");
      s = internal;
    }
    if (s > status) status = s;
    for (auto c = children.rbegin(); c != children.rend(); ++c) stack.push_back(std::move(*c));
  }
  return status;
}

/// `L:C` of a place in option text, which the lexer does not read.
std::string line_column(std::size_t line, std::size_t column) {
  return position_text({static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(column)});
}

/// The 1-based column of the first character of `s` that is not text (a
/// byte that is not UTF-8, or a control character other than a tab), or 0
/// when it is all text. Such bytes are named by place, never echoed.
std::size_t not_text_at(std::string_view s) {
  std::size_t column = 1;
  for (std::size_t i = 0; i < s.size(); ++column) {
    char32_t c;
    std::size_t length = utf8_decode(s, i, c);
    if (length == 0 || (c < 0x20 && c != '\t') || c == 0x7f) return column;
    i += length;
  }
  return 0;
}

constexpr const char* not_text_message =
    "a byte that is not text (not UTF-8, or a control character)";

/// The options of --cfg and --cfg-file, or, with neither, those of
/// `rustc --print cfg` once a predicate needs them.
bool load_cfg(const options& opts, cfg_set& cfg) {
  for (const std::string& spec : opts.cfg_specs) {
    if (not_text_at(spec) != 0) {
      std::fprintf(stderr, "tandril-expand: invalid `--cfg` argument: %s\n", not_text_message);
      return false;
    }
    spec_result added = add_cfg_spec(spec, cfg);
    if (!added.ok) {
      std::fprintf(stderr, "tandril-expand: invalid `--cfg` argument `%s`: %s\n", spec.c_str(),
                   added.error.message.c_str());
      return false;
    }
  }
  for (const std::string& path : opts.cfg_files) {
    std::string text;
    if (!read_all(path, text)) {
      report_file(path, std::string("cannot read file: ") + std::strerror(errno));
      return false;
    }
    std::size_t line = 1;
    for (std::size_t begin = 0; begin < text.size(); ++line) {
      std::size_t end = text.find('\n', begin);
      if (end == std::string::npos) end = text.size();
      std::string_view spec(text.data() + begin, end - begin);
      if (!spec.empty() && spec.back() == '\r') spec.remove_suffix(1);
      begin = end + 1;
      if (spec.empty()) continue;
      if (std::size_t column = not_text_at(spec)) {
        report(path, line_column(line, column), std::string("invalid option: ") + not_text_message);
        return false;
      }
      spec_result added = add_cfg_spec(spec, cfg);
      if (!added.ok) {
        report(path, line_column(line, added.error.column),
               "invalid option `" + std::string(spec) + "`: " + added.error.message);
        return false;
      }
    }
  }
  if (!opts.cfg_given) {
    cfg.fill_on_first_use([](cfg_set& into) {
      rustc_cfg_result asked = cfg_from_rustc(into);
      if (!asked.ok)
        std::fprintf(stderr, "tandril-expand: warning: %s; `cfg` is evaluated with no option set\n",
                     asked.error.message.c_str());
    });
  }
  return true;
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
    } else if (!only_files && arg == "--crate") {
      opts.crate = true;
    } else if (!only_files && (arg == "--cfg" || arg == "--cfg-file")) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tandril-expand: %s needs an argument\n%s", argv[i], help_text);
        exit_now = unreadable;
        return false;
      }
      (arg == "--cfg" ? opts.cfg_specs : opts.cfg_files).emplace_back(argv[++i]);
      opts.cfg_given = true;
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
  // Nothing may escape: every failure is a message and a status.
  try {
    options opts;
    int exit_now;
    if (!parse_options(argc, argv, opts, exit_now)) return exit_now;
    cfg_set cfg;
    if (!load_cfg(opts, cfg)) return unreadable;
    int status = ok;
    std::vector<passed_over> unexpanded;
    for (const std::string& file : opts.files) {
      int s = expand_tree(file, opts, cfg, unexpanded);
      if (s > status) status = s;
    }
    report_passed_over(unexpanded);
    std::fflush(stdout);
    return status;
  } catch (const std::bad_alloc&) {
    std::fputs("tandril-expand: internal error: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tandril-expand: internal error: %s\n", e.what());
  } catch (...) {
    std::fputs("tandril-expand: internal error\n", stderr);
  }
  return internal;
}
