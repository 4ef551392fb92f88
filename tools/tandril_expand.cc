// tandril-expand: runs the derive over the items of Rust source files that
// carry `#[derive(Tandril)]`, and prints what it generates, as source or as a
// token dump. It hands the derive what rustc would: identifiers in NFC,
// `cfg` and `cfg_attr` resolved, items found in every module and block, and
// with `--crate` every file of the crate, each lexed by its edition. With
// `--whole-file` it prints each file itself with the expansions in place. It
// does not resolve names or expand other macros; items inside macro
// invocations stay unseen, and the first macro that hides a `mod` or a
// derive is named on standard error.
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
#include "files.h"
#include "imports.h"
#include "item_walk.h"
#include "manifest.h"
#include "syntax/item.h"
#include "syntax/token.h"
#include "syntax/utf8.h"
#include "tandril_expand.h"
#include "text/lexer.h"
#include "text/made_strings.h"
#include "text/printer.h"
#include "whole_file.h"

namespace tandril {
namespace {

constexpr const char* version_text = "tandril-expand 0.1.0\n";
constexpr const char* help_text =
    "usage: tandril-expand [--tokens | --whole-file] [--crate] [--edition YEAR]\n"
    "                      [--cfg SPEC]... [--cfg-file FILE] [FILE.rs...]\n"
    "\n"
    "Expands every item that derives Tandril, in modules, function bodies and\n"
    "every other block, in source order, and prints the generated code. `-`\n"
    "reads standard input. With no FILE, in a folder with a package's\n"
    "Cargo.toml, expands that package's crate as --crate does: `[lib] path`,\n"
    "src/lib.rs or src/main.rs. Items inside macro invocations are not seen;\n"
    "the first macro that holds a `mod` or a derive is named on standard\n"
    "error, and so is a file or crate where nothing derives Tandril.\n"
    "\n"
    "  --tokens         print the token dump instead of source text\n"
    "  --whole-file     print each file as written, every expansion after its\n"
    "                   item, the derive and its `tandril` attributes taken out;\n"
    "                   with --crate, each `mod name;` holds its file\n"
    "  --crate          take each FILE as a crate root and follow its `mod name;`\n"
    "                   to `name.rs`, `name/mod.rs` or `#[path]`, file by file\n"
    "  --edition YEAR   lex by the rules of edition 2015, 2018, 2021 or 2024;\n"
    "                   by default 2021, or with --crate the package's edition\n"
    "                   in the Cargo.toml above the crate root\n"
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
  bool whole_file = false;
  bool crate = false;
  bool edition_given = false;
  tandril::edition edition = edition::e2021;
  bool cfg_given = false;
  std::vector<std::string> cfg_specs;
  std::vector<std::string> cfg_files;
  std::vector<std::string> files;
};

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
/// declarations into `children`, in source order. In whole-file mode nothing
/// is printed: `pieces` gets the file's text, with a place for each child.
int expand_file(const module_file& file, const options& opts, edition ed, cfg_set& cfg,
                std::vector<std::string>& derive_names, std::vector<module_file>& children,
                std::vector<passed_over>& unexpanded, std::vector<file_piece>& pieces,
                std::size_t& found) {
  const std::string& path = file.path;
  std::string name = path == "-" ? "<stdin>" : path;
  std::string source;
  if (!read_all(path, source)) {
    report_file(name, std::string("cannot read file: ") + std::strerror(errno));
    return unreadable;
  }
  lex_result lexed = lex(source, ed);
  if (!lexed.ok) {
    report(name, position_text(lexed.error.at), lexed.error.message);
    return unreadable;
  }
  lexed_source& src = lexed.lexed;
  if (!opts.whole_file) {
    source.clear();
    source.shrink_to_fit();
  }

  int status = ok;
  // The names the derive is imported as here hold in the module files below.
  imports_result imports = find_tandril_imports(src.tokens);
  derive_names.insert(derive_names.end(), imports.derive_names.begin(), imports.derive_names.end());
  walk_result walked = walk_items(src.tokens, cfg, ed, derive_names);
  found += walked.items.size();
  for (const tool_error& e : walked.errors) {
    report(name, position_of(src, e.at), e.message);
    status = unreadable;
  }
  for (unexpanded_macro& m : walked.unexpanded)
    unexpanded.push_back(
        {name + ":" + position_of(src, m.at), std::move(m.name), std::move(m.holds)});
  if (opts.crate && opts.tokens && !walked.items.empty()) write_out("file " + path + "\n");
  std::vector<expanded_item> expanded;
  for (const found_item& item : walked.items) {
    std::string first = position_of(src, item.input.empty() ? 0 : item.input[0].sp);
    // An item the derive's parser refuses is one rustc's parser refuses:
    // rustc reports it and runs no derive.
    const parse_result parsed = parse_derive_input(item.input);
    if (!parsed.ok) {
      // At the end of the item when the fault is that it ends too soon.
      span at = parsed.error.start != call_site || item.input.empty() ? parsed.error.start
                                                                      : item.input.back().sp;
      report(name, position_of(src, at),
             std::string(parsed.error.text.data(), parsed.error.text.size()));
      status = unreadable;
      continue;
    }
    try {
      expansion result = expand(item.input);
      write_made_strings_as_rustc(result.tokens, result.texts);
      const token_stream& out = result.tokens;
      if (opts.whole_file) {
        expanded.push_back({&item, print_pretty(out)});
      } else if (opts.tokens) {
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
  std::vector<inlined_module> inlined;
  if (opts.crate) {
    for (const module_decl& decl : walked.modules) {
      module_result child = resolve_module(file, decl);
      if (child.ok) {
        inlined.push_back({decl.at, children.size()});
        children.push_back(std::move(child.file));
      } else {
        report(name, position_of(src, child.error.at), child.error.message);
        status = unreadable;
      }
    }
  }
  if (opts.whole_file) pieces = whole_file(source, src, expanded, inlined, imports.imports);
  return status;
}

/// The edition to lex a tree by: the option, else in crate mode the package's.
bool tree_edition(const std::string& root, const options& opts, edition& ed) {
  ed = opts.edition;
  if (opts.edition_given || !opts.crate) return true;
  manifest_edition found = edition_of_crate(root);
  if (!found.ok) {
    report(found.file, std::to_string(found.line), found.message);
    return false;
  }
  if (found.found) ed = found.ed;
  return true;
}

/// One file of a tree in whole-file mode: its pieces, and where its text goes
/// in its parent's.
struct file_node {
  std::vector<file_piece> pieces;
  std::string text;
};

/// Expands `root` and, in crate mode, every module file below it, depth
/// first in declaration order, each file's items together. In whole-file
/// mode it then prints the tree as one text, each module file in its place.
int expand_tree(const std::string& root, const options& opts, cfg_set& cfg,
                std::vector<passed_over>& unexpanded) {
  edition ed;
  if (!tree_edition(root, opts, ed)) return unreadable;
  int status = ok;
  struct pending {
    module_file file;
    std::size_t parent;  // the node whose piece `piece` is this file's place
    std::size_t piece;
    std::vector<std::string> derive_names;
  };
  std::vector<file_node> nodes;
  std::vector<pending> stack{{crate_root(root), no_child, 0, {"Tandril"}}};
  std::size_t found = 0;
  while (!stack.empty()) {
    pending next = std::move(stack.back());
    stack.pop_back();
    std::vector<module_file> children;
    std::vector<file_piece> pieces;
    int s;
    try {
      s = expand_file(next.file, opts, ed, cfg, next.derive_names, children, unexpanded, pieces,
                      found);
    } catch (const std::bad_alloc&) {
      report_file(next.file.path, "internal error: out of memory");
      s = internal;
    } catch (const std::exception& e) {
      report_file(next.file.path, std::string("internal error: ") + e.what());
      s = internal;
    } catch (...) {
      report_file(next.file.path, "internal error");
      s = internal;
    }
    if (s > status) status = s;
    std::size_t node = nodes.size();
    if (next.parent != no_child) nodes[next.parent].pieces[next.piece].child = node;
    std::vector<std::size_t> places(children.size(), 0);
    for (std::size_t p = 0; p < pieces.size(); ++p)
      if (pieces[p].child != no_child && pieces[p].child < places.size())
        places[pieces[p].child] = p;
    // A child's place is filled in when the child is read; until then none.
    for (file_piece& p : pieces) p.child = no_child;
    nodes.push_back({std::move(pieces), ""});
    for (std::size_t c = children.size(); c-- > 0;)
      stack.push_back({std::move(children[c]), opts.whole_file ? node : no_child, places[c],
                       next.derive_names});
  }
  // An empty output is not to be read as a failure, nor a success unasked.
  if (found == 0 && status < unreadable)
    std::fprintf(stderr, "%s: note: nothing to expand: no item %sderives Tandril\n",
                 root == "-" ? "<stdin>" : root.c_str(), opts.crate ? "of the crate " : "");
  if (opts.whole_file && !nodes.empty()) {
    // Pre-order: every child comes after its parent, so back to front each
    // child is whole before its parent takes it in.
    for (std::size_t n = nodes.size(); n-- > 0;) {
      std::string text;
      for (const file_piece& p : nodes[n].pieces)
        text += p.child == no_child ? p.text : nodes[p.child].text;
      if (n > 0 && text.compare(0, 3, "\xef\xbb\xbf") == 0) text.erase(0, 3);
      nodes[n].text = std::move(text);
    }
    write_out(nodes[0].text);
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

/// A wrong command line: one line that says what is wrong, and where help is.
bool usage_error(const std::string& message, int& exit_now) {
  std::fprintf(stderr, "tandril-expand: %s\ntry `tandril-expand --help`\n", message.c_str());
  exit_now = unreadable;
  return false;
}

/// An argument as a message shows it: bytes that are not text are not echoed.
std::string shown(std::string_view arg) {
  return not_text_at(arg) == 0 ? "`" + std::string(arg) + "`" : "with a byte that is not text";
}

bool parse_options(int argc, char** argv, options& opts, int& exit_now) {
  exit_now = -1;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool inline_value = false;
    if (!only_files && arg.substr(0, 2) == "--" && arg.find('=') != std::string_view::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      inline_value = true;
    }
    bool takes_value = arg == "--cfg" || arg == "--cfg-file" || arg == "--edition";
    if (!only_files && inline_value && !takes_value)
      return usage_error("option " + shown(arg) + " takes no value", exit_now);
    if (!only_files && takes_value && !inline_value) {
      if (i + 1 >= argc)
        return usage_error("option `" + std::string(arg) + "` needs a value", exit_now);
      value = argv[++i];
    }
    if (!only_files && arg == "--") {
      only_files = true;
    } else if (!only_files && arg == "--tokens") {
      opts.tokens = true;
    } else if (!only_files && arg == "--whole-file") {
      opts.whole_file = true;
    } else if (!only_files && arg == "--crate") {
      opts.crate = true;
    } else if (!only_files && (arg == "--cfg" || arg == "--cfg-file")) {
      (arg == "--cfg" ? opts.cfg_specs : opts.cfg_files).emplace_back(value);
      opts.cfg_given = true;
    } else if (!only_files && arg == "--edition") {
      if (!parse_edition(value, opts.edition))
        return usage_error(
            "invalid `--edition` " + shown(value) + ": expected 2015, 2018, 2021 or 2024",
            exit_now);
      opts.edition_given = true;
    } else if (!only_files && (arg == "--help" || arg == "-h")) {
      std::fputs(help_text, stdout);
      exit_now = 0;
      return false;
    } else if (!only_files && arg == "--version") {
      std::fputs(version_text, stdout);
      exit_now = 0;
      return false;
    } else if (!only_files && arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option " + shown(arg), exit_now);
    } else {
      opts.files.emplace_back(arg);
    }
  }
  if (opts.tokens && opts.whole_file)
    return usage_error("--tokens and --whole-file cannot be used together", exit_now);
  if (opts.files.empty()) {
    package_crate package = crate_of_package("");
    if (!package.has_package)
      return usage_error("no input file (`-` reads standard input)", exit_now);
    if (package.root.empty())
      return usage_error(
          "no input file, and the package of ./Cargo.toml has no src/lib.rs or src/main.rs",
          exit_now);
    opts.files.push_back(package.root);
    opts.crate = true;
  }
  return true;
}

}  // namespace
}  // namespace tandril

int tandril_expand_main(int argc, char** argv) {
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
