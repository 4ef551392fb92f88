// Configuration options and `cfg` predicates (cfg.h): rustc's `--cfg` syntax,
// the output of `rustc --print cfg` (run with posix_spawn, so POSIX only),
// string literal values, and the evaluation of nested predicates.
#include "cfg.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "text/utf8_encode.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that the child
// runs with this process's environment.
extern char** environ;

namespace tandril {
namespace {

bool is_name_start(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// Removes one `r#`, so that `r#type` and `type` look up the same option.
std::string_view without_raw(std::string_view name) {
  return name.substr(0, 2) == "r#" ? name.substr(2) : name;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Takes the literal as spelled in source, quotes included. `out` is cleared first, so it loses its
// old contents even on failure. Byte and C strings, characters, numbers and suffixed strings
// return false.
bool string_value(std::string_view lit, std::string& out) {
  out.clear();
  if (!lit.empty() && lit[0] == 'r') {
    std::size_t hashes = 0, i = 1;
    while (i < lit.size() && lit[i] == '#') ++hashes, ++i;
    // The length test requires two separate quotes plus the closing hashes, so `r"` fails. For
    // `r#"a"#`, i is 2, body_end is 6 - 1 - 1 = 4, and the value is the one character at index 3.
    if (i >= lit.size() || lit[i] != '"' || lit.size() < i + 2 + hashes) return false;
    std::size_t body_end = lit.size() - hashes - 1;
    if (lit[body_end] != '"' ||
        lit.substr(body_end + 1).find_first_not_of('#') != std::string_view::npos)
      return false;
    out.assign(lit.substr(i + 1, body_end - i - 1));
    return true;
  }
  if (lit.size() < 2 || lit[0] != '"' || lit.back() != '"') return false;
  for (std::size_t i = 1; i + 1 < lit.size(); ++i) {
    char c = lit[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    char e = lit[++i];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '0':
        out += '\0';
        break;
      case 'x':
        out += static_cast<char>(hex_value(lit[i + 1]) * 16 + hex_value(lit[i + 2]));
        i += 2;
        break;
      case 'u': {
        unsigned long v = 0;
        for (i += 2; lit[i] != '}'; ++i)
          if (lit[i] != '_') v = v * 16 + static_cast<unsigned long>(hex_value(lit[i]));
        append_utf8(out, static_cast<char32_t>(v));
        break;
      }
      case '\n':  // a line continuation skips the line break and the blanks after it
        while (i + 2 < lit.size() && (lit[i + 1] == ' ' || lit[i + 1] == '\t' ||
                                      lit[i + 1] == '\n' || lit[i + 1] == '\r'))
          ++i;
        break;
      default:
        out += e;
        break;  // \\ \" \'
    }
  }
  return true;
}

// Runs the pending filler at the first query. fill_ is emptied before the call, so a filler that
// queries the set itself does not start the fill again.
void cfg_set::ready() {
  if (!fill_) return;
  auto fill = std::move(fill_);
  fill_ = nullptr;
  fill(*this);
}

bool cfg_set::has(const std::string& name) {
  ready();
  return names_.count(name) != 0;
}

bool cfg_set::has(const std::string& name, const std::string& value) {
  ready();
  return pairs_.count({name, value}) != 0;
}

spec_result add_cfg_spec(std::string_view spec, cfg_set& into) {
  spec_result r;
  auto fail = [&](std::size_t column) {
    r.ok = false;
    r.error = {"expected `key` or `key=\"value\"`", column};
    return r;
  };
  // The prefix is skipped, so `r#type` is stored as `type`.
  std::size_t i = spec.substr(0, 2) == "r#" ? 2 : 0;
  std::size_t name_begin = i;
  if (i >= spec.size() || !is_name_start(spec[i])) return fail(1);
  while (i < spec.size() && is_name_char(spec[i])) ++i;
  std::string name(spec.substr(name_begin, i - name_begin));
  if (i == spec.size()) {
    into.add(name);
    return r;
  }
  std::string value;
  // The column counts from 1 and points just behind the name: both `foo bar` and `foo=bar` report
  // 4.
  if (spec[i] != '=' || !string_value(spec.substr(i + 1), value)) return fail(i + 1);
  into.add(name, value);
  return r;
}

rustc_cfg_result cfg_from_rustc(cfg_set& into) {
  rustc_cfg_result r;
  auto fail = [&](std::string why) {
    r.ok = false;
    r.error.message = std::move(why);
    return r;
  };
  const char* env = std::getenv("RUSTC");
  // An empty RUSTC counts as unset.
  std::string program = env != nullptr && *env != '\0' ? env : "rustc";
  int fds[2];
  if (pipe(fds) != 0) return fail("cannot make a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // posix_spawnp wants non-const pointers and a null at the end. The first entry points into
  // `program`, which must therefore stay unchanged until the call.
  std::vector<char*> argv{program.data(), const_cast<char*>("--print"), const_cast<char*>("cfg"),
                          nullptr};
  pid_t pid;
  int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its copy of the write end, or the read loop below would never see the
  // end of the output.
  close(fds[1]);
  std::string output;
  if (spawned == 0) {
    char buffer[4096];
    ssize_t n;
    // Everything is read before waitpid: a child with more output than the pipe holds would block
    // on writing and never exit.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
      output.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (spawned != 0) return fail("cannot run `" + program + " --print cfg`");
  int status = 0;
  waitpid(pid, &status, 0);
  // Checked before any line is parsed, so a failed run adds nothing to `into`. Death by a signal
  // counts as failure too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return fail("`" + program + " --print cfg` failed");
  std::size_t added = 0;
  for (std::size_t begin = 0; begin < output.size();) {
    std::size_t end = output.find('\n', begin);
    if (end == std::string::npos) end = output.size();
    std::string_view line(output.data() + begin, end - begin);
    // Lines that do not parse are skipped; only a run that yields no option at all is an error.
    if (!line.empty() && add_cfg_spec(line, into).ok) ++added;
    begin = end + 1;
  }
  if (added == 0) return fail("`" + program + " --print cfg` printed no option");
  return r;
}

// Nested predicates live on an explicit stack, so deep nesting uses heap rather than call stack.
// Nothing is short-circuited, so a malformed later argument is reported even when the result is
// already decided. With `unix` set and `windows` not, `all(unix, not(windows))` folds true, then
// the negated false, and holds.
cfg_result eval_cfg(token_range r, span whole, cfg_set& options) {
  enum class op { top, all, any, not_ };
  struct level {
    op kind;
    std::size_t i, end;
    span at;  // where a wrong count of arguments is reported
    // Starts as true for `all` and false otherwise, so `all()` holds and `any()` does not.
    bool value;
    int count = 0;
    bool need_comma = false;
  };
  const token_stream& ts = *r.ts;
  std::vector<level> stack{{op::top, r.begin, r.end, whole, false}};
  cfg_result result;
  auto fail = [&](std::string message, span at) {
    result.ok = false;
    result.error = {std::move(message), at};
    return result;
  };
  while (true) {
    // This reference dies with any push or pop on the stack, so changes to the level must come
    // before them.
    level& l = stack.back();
    if (l.i >= l.end) {
      if ((l.kind == op::top || l.kind == op::not_) && l.count != 1)
        return fail("malformed `cfg` predicate: expected a single argument here", l.at);
      bool value = l.kind == op::not_ ? !l.value : l.value;
      stack.pop_back();
      if (stack.empty()) {
        result.holds = value;
        return result;
      }
      level& parent = stack.back();
      parent.value = parent.kind == op::all   ? parent.value && value
                     : parent.kind == op::any ? parent.value || value
                                              : value;
      ++parent.count;
      parent.need_comma = true;
      continue;
    }
    const token& t = ts[l.i];
    // A comma is required between arguments and allowed after the last one; a leading comma fails
    // the identifier test below.
    if (l.need_comma) {
      if (!t.is_punct(',')) return fail("malformed `cfg` predicate: expected `,`", t.sp);
      l.need_comma = false;
      ++l.i;
      continue;
    }
    if (t.kind != token_kind::ident)
      return fail("malformed `cfg` predicate: expected a valid identifier here", t.sp);
    std::size_t next = l.i + 1;
    std::string name(without_raw(t.text));
    bool value;
    if (next < l.end && ts[next].is_group(delimiter::parenthesis)) {
      // op::top doubles as the mark for an unknown predicate name.
      op kind = name == "all"   ? op::all
                : name == "any" ? op::any
                : name == "not" ? op::not_
                                : op::top;
      // Comparing with the unstripped text rejects `r#all(...)`, since a raw name is not a
      // predicate.
      if (kind == op::top || t.text != name) return fail("invalid predicate `" + name + "`", t.sp);
      // Moves this level past the group before push_back can invalidate `l`; evaluation resumes
      // here once the inner level is popped.
      l.i = tree_end(ts, next);
      token_range inner = contents(ts, next);
      stack.push_back({kind, inner.begin, inner.end, ts[next].sp, kind == op::all});
      continue;
    }
    if (next < l.end && ts[next].is_punct('=')) {
      std::string text;
      if (next + 1 >= l.end || ts[next + 1].kind != token_kind::literal ||
          !string_value(ts[next + 1].text, text))
        return fail("malformed `cfg` predicate: expected a string literal here",
                    next + 1 < l.end ? ts[next + 1].sp : ts[next].sp);
      value = options.has(name, text);
      l.i = next + 2;
    } else if (next < l.end && ts[next].is_punct(':')) {
      return fail("malformed `cfg` predicate: expected a valid identifier here", t.sp);
    } else {
      // `true` and `false` are literals to cfg; `r#true` is a name.
      value = t.text == "true" ? true : t.text == "false" ? false : options.has(name);
      l.i = next;
    }
    l.value = l.kind == op::all ? l.value && value : l.kind == op::any ? l.value || value : value;
    ++l.count;
    l.need_comma = true;
  }
}

}  // namespace tandril
