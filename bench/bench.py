"""Runs every Tandril benchmark and writes bench/results.md: cold builds against
strum 0.19, alone and in a program on clap's derive, the derive's compile cost
against its expansion written by hand, the front end alone, the core in
process, and the core's optimisation level.
It measures a snapshot of the tree; it changes nothing in the tree itself."""

import glob
import hashlib
import json
import os
import platform
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tarfile
import time
import traceback

sys.dont_write_bytecode = True  # keep bench/ free of __pycache__
import gen  # noqa: E402

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.environ.get("TANDRIL_ROOT", os.path.dirname(BENCH)))
WORK = os.path.abspath(os.environ.get("BENCH_WORK", "/tmp/tandril-bench"))
RESULTS = os.environ.get("BENCH_RESULTS", os.path.join(BENCH, "results.md"))
QUICK = os.environ.get("QUICK", "") not in ("", "0")
SECTIONS = ["cold", "clap", "derive", "frontend", "check", "release", "stages", "unit", "core", "opt"]
CHOSEN = [s for s in os.environ.get("SECTIONS", ",".join(SECTIONS)).split(",") if s]
DEBIAN_REGISTRY = os.environ.get("BENCH_REGISTRY", "/usr/share/cargo/registry")


def pairs(full):
    return int(os.environ.get("PAIRS", 2 if QUICK else full))


WARMUP = 1
COLD_PAIRS = pairs(5)
DERIVE_PAIRS = pairs(5)
ONE_ENUM = (1, 200 if QUICK else 1000)
MANY_ENUMS = (10 if QUICK else 100, 20)
SMALL_ENUM = (1, 10)
# (variants, pairs): the largest size takes ~10 s a run, so it gets fewer.
# (enums, variants each), pairs, target ratio derive / hand-written
FRONTEND = ([((1, 300), 2, 1.10), ((10, 20), 2, 1.08), ((1, 1000), 2, 1.15), ((1, 3000), 2, 1.20)] if QUICK else
            [((1, 1000), pairs(7), 1.10), ((100, 20), pairs(7), 1.08), ((1, 10000), pairs(7), 1.15),
             ((1, 100000), pairs(3), 1.20)])
FRONTEND_PROBE = (1, 1000) if QUICK else (1, 10000)  # the shape for time-passes, stages and the opt levels
# rustc's check of one large enum: 3,750 variants, every third with an alias,
# give 5,000 valid values, each a parse arm.
CHECK_SHAPE = (1, 750) if QUICK else (1, 3750)
CHECK_PAIRS = pairs(3)
# One enum built for release, the user crate alone: the check section's enum
# for the compile, and 750 variants (1,000 valid values) for the run time.
RELEASE_SHAPE = CHECK_SHAPE
RELEASE_PAIRS = pairs(3)
RUNTIME_SHAPE = (1, 750)
RUNTIME_REPS = 20000 if QUICK else 200000
RUNTIME_ROUNDS = pairs(5)
OPT_LEVELS = ["-O0", "-O1", "-O2"]
OPT_BUILD_ROUNDS = pairs(3)
OPT_FRONTEND_ROUNDS = pairs(5)
CORE_MIN_TIME = "0.05" if QUICK else "0.5"

# Variables that would change what cargo or rustc does behind our back.
SCRUB = ("RUSTC_WRAPPER", "RUSTC_WORKSPACE_WRAPPER", "RUSTFLAGS", "CARGO_ENCODED_RUSTFLAGS",
         "CARGO_TARGET_DIR", "CARGO_INCREMENTAL", "CARGO_BUILD_JOBS", "CXXFLAGS", "CXX",
         "RUSTC_BOOTSTRAP", "CARGO_PROFILE_DEV_OPT_LEVEL", "MAKEFLAGS", "CARGO_MAKEFLAGS")


class Failed(Exception):
    pass


def log(*args):
    print("[bench %s]" % time.strftime("%H:%M:%S"), *args, file=sys.stderr, flush=True)


# Tools and environment

def capture(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True, **kw).stdout.strip()


SYSROOT = capture(["rustc", "--print", "sysroot"])
RUSTC = os.path.join(SYSROOT, "bin", "rustc")
CARGO = os.path.join(SYSROOT, "bin", "cargo")
if not os.path.exists(CARGO):
    CARGO = shutil.which("cargo")
CARGO_HOME = os.path.join(WORK, "cargo-home")
SNAPSHOT = os.path.join(WORK, "tree")
REGISTRY = os.path.join(WORK, "registry")


def base_env(**extra):
    env = {k: v for k, v in os.environ.items() if k not in SCRUB and not k.startswith("CARGO_BUILD_")}
    env.update(CARGO_HOME=CARGO_HOME, RUSTC=RUSTC, CARGO_TERM_COLOR="never", LC_ALL="C")
    env.update(extra)
    return env


def setup_cargo_home():
    os.makedirs(CARGO_HOME, exist_ok=True)
    gen.write_if_changed(os.path.join(CARGO_HOME, "config.toml"),
                         '[source.crates-io]\nreplace-with = "bench"\n\n'
                         '[source.bench]\ndirectory = "%s"\n' % REGISTRY)


def publish_snapshot():
    """Makes the registry the user crates build from: Debian's crates, and
    tandril as `cargo package` makes it from the snapshot. A user gets the
    derive from a registry, and cargo builds a registry dependency without
    incremental compilation, as it does strum; a path dependency would be
    built incrementally, which costs a cold build several CPU seconds."""
    shutil.rmtree(REGISTRY, ignore_errors=True)
    os.makedirs(REGISTRY)
    for name in os.listdir(DEBIAN_REGISTRY):
        if not name.startswith("tandril-"):
            os.symlink(os.path.join(DEBIAN_REGISTRY, name), os.path.join(REGISTRY, name))
    target = os.path.join(WORK, "package-target")
    shutil.rmtree(target, ignore_errors=True)
    capture([CARGO, "package", "--offline", "--no-verify", "--allow-dirty", "--target-dir", target],
            cwd=SNAPSHOT, env=base_env())
    crate = glob.glob(os.path.join(target, "package", "tandril-*.crate"))[0]
    with tarfile.open(crate) as tar:
        tar.extractall(REGISTRY)
    with open(crate, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    unpacked = os.path.join(REGISTRY, os.path.basename(crate)[:-len(".crate")])
    with open(os.path.join(unpacked, ".cargo-checksum.json"), "w") as f:
        json.dump({"files": {}, "package": digest}, f)
    # A lock file of an earlier run pins the earlier package's checksum.
    for lock in glob.glob(os.path.join(WORK, "*", "*", "Cargo.lock")):
        os.remove(lock)


def snapshot_tree():
    """Copies the tree, so that edits made while the benchmarks run do not
    change what they measure half-way."""
    if os.path.exists(SNAPSHOT):
        shutil.rmtree(SNAPSHOT)
    skip = {"target", ".git", "bench", "fuzz", ".ci"}
    shutil.copytree(ROOT, SNAPSHOT, ignore=lambda d, names: [n for n in names if d == ROOT and n in skip])


# Measuring

def measure(cmd, cwd, env, stdout=None):
    """Runs `cmd` and returns its wall time, CPU time (user + system, of it and
    its children) and peak resident set of its largest process, in KiB."""
    out = open(stdout, "w") if stdout else subprocess.DEVNULL
    err_path = os.path.join(WORK, "last-stderr.txt")
    with open(err_path, "w") as err:
        t0 = time.perf_counter()
        proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=out, stderr=err)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - t0
    proc.returncode = os.waitstatus_to_exitcode(status) if hasattr(os, "waitstatus_to_exitcode") else status
    if stdout:
        out.close()
    if proc.returncode != 0:
        with open(err_path, errors="replace") as f:
            tail = f.read()[-3000:]
        raise Failed("`%s` in %s failed (%s):\n%s" % (" ".join(cmd[:6]), cwd, proc.returncode, tail))
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "user": usage.ru_utime,
            "rss": usage.ru_maxrss}


def alternate(arms, rounds, warmup=WARMUP):
    """Runs the arms in turn, A B A B ..., after `warmup` unrecorded rounds.
    `arms` is a list of (name, thunk); each thunk returns a measurement."""
    got = {name: [] for name, _ in arms}
    for r in range(warmup + rounds):
        for name, thunk in arms:
            m = thunk()
            if r >= warmup:
                got[name].append(m)
        log("  round %d/%d: %s" % (r + 1, warmup + rounds,
                                  ", ".join("%s %.2fs" % (n, got[n][-1]["wall"]) for n, _ in arms if got[n])
                                  if r >= warmup else "warm-up"))
    return got


def med(runs, key="wall"):
    return statistics.median(m[key] for m in runs)


def ratios(a, b, key="wall"):
    return [x[key] / y[key] for x, y in zip(a, b)]


def ratio_text(rs):
    if not rs:
        return "-"
    if len(rs) == 1:
        return "%.3f" % rs[0]
    return "%.3f (%.3f-%.3f)" % (statistics.median(rs), min(rs), max(rs))


def secs(x):
    return "%.3f" % x if x < 10 else "%.2f" % x


def mib(kib):
    return "%.0f" % (kib / 1024.0)


def verdict(value, target):
    return "met" if value <= target else "missed"


def table(header, rows):
    out = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    out += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(out)


# Building the user crates

def cargo(args, cwd, env=None, stdout=None):
    return measure([CARGO] + args, cwd, env or base_env(), stdout=stdout)


def clean_build(directory, jobs):
    target = os.path.join(directory, "target")
    shutil.rmtree(target, ignore_errors=True)
    args = ["build", "--offline", "--quiet"] + (["-j", str(jobs)] if jobs else [])
    return cargo(args, directory, base_env(CARGO_TARGET_DIR=target))


def run_binary(directory, name, arg):
    exe = os.path.join(directory, "target", "debug", name)
    return capture([exe, arg])


RUNNING = re.compile(r"^\s*Running `(.*)`\s*$")


def rustc_command(directory, name, release=False):
    """Builds the crate once through cargo and returns the rustc command that
    compiled its main.rs, ready to run again by hand: no JSON diagnostics, no
    incremental cache, its output in a scratch directory."""
    os.utime(os.path.join(directory, "src", "main.rs"))
    log_path = os.path.join(directory, "cargo-build.log")
    target = os.path.join(directory, "target")
    measure([CARGO, "build", "--offline", "-v"] + (["--release"] if release else []), directory,
            base_env(CARGO_TARGET_DIR=target), stdout=log_path)
    with open(os.path.join(WORK, "last-stderr.txt"), errors="replace") as f:
        lines = f.read().splitlines()
    for line in lines:
        m = RUNNING.match(line)
        if m and ("--crate-name %s " % name) in m.group(1) and "src/main.rs" in m.group(1):
            words = shlex.split(m.group(1))
            break
    else:
        raise Failed("no rustc command for %s in the cargo log" % name)
    out_dir = os.path.join(directory, "direct-release" if release else "direct")
    os.makedirs(out_dir, exist_ok=True)
    cmd, skip = [], False
    for i, w in enumerate(words):
        if skip:
            skip = False
            continue
        if w.startswith("--error-format") or w.startswith("--json"):
            continue
        if w == "-C" and words[i + 1].startswith(("incremental=", "extra-filename=")):
            skip = True
            continue
        if w == "--out-dir":
            cmd += [w, out_dir]
            skip = True
            continue
        cmd.append(w)
    return cmd


def extern_args(cmd):
    """The `--extern` and `-L` arguments of a captured rustc command."""
    out = []
    for i, w in enumerate(cmd):
        if w in ("--extern", "-L"):
            out += [w, cmd[i + 1]]
    return out


def tandril_macro(cmd):
    for i, w in enumerate(cmd):
        if w == "--extern" and cmd[i + 1].startswith("tandril="):
            return cmd[i + 1].split("=", 1)[1]
    raise Failed("no --extern tandril in %s" % cmd)


class Tree:
    """The measured tree and what is built from it once: the proc-macro, the
    crates of the derive-cost section, the hand-written expansions."""

    def __init__(self):
        self._expand_tool = False
        self._derive = None
        self.notes = []

    def note(self, text):
        if text not in self.notes:
            self.notes.append(text)

    def expand_tool(self):
        """tandril-expand from the snapshot, or None when it cannot be built."""
        if self._expand_tool is False:
            self._expand_tool = None
            if os.path.isdir(os.path.join(SNAPSHOT, "tools")):
                build = os.path.join(WORK, "cmake-expand")
                try:
                    cmake_configure(SNAPSHOT, build, ["-DTANDRIL_TESTS=OFF", "-DCMAKE_BUILD_TYPE=Release"])
                    capture(["cmake", "--build", build, "--target", "tandril-expand", "-j2"])
                    self._expand_tool = os.path.join(build, "tandril-expand")
                except subprocess.CalledProcessError as e:
                    self.note("tandril-expand did not build; the hand-written files use the generator's "
                              "expansion")
        return self._expand_tool

    def hand_main(self, shape, tandril_main_path, main_text=None):
        """main.rs of the hand-written crate: the enums without the derive and
        the expansion that tandril-expand prints for them, then `main_text`
        or the usual main. Also says whether that expansion matches the
        generator's own, blanks aside."""
        enums = gen.enum_list(shape)
        tool = self.expand_tool()
        chunks = {}
        source = "generator"
        if tool:
            out = subprocess.run([tool, tandril_main_path], check=True, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, universal_newlines=True).stdout
            current = None
            for line in out.splitlines(True):
                m = re.match(r"^// #\[derive\(Tandril\)\] on enum (\w+) ", line)
                if m:
                    current = m.group(1)
                    chunks[current] = []
                elif current:
                    chunks[current].append(line)
            chunks = {e: "".join(lines) for e, lines in chunks.items()}
            if set(chunks) == {e for e, _ in enums}:
                source = "tandril-expand"
            else:
                self.note("tandril-expand printed %s; the hand-written files use the generator's expansion"
                          % ("items for %s only" % sorted(chunks)[:5] if chunks else "no items"))
                chunks = {}
        same = None
        if chunks:
            squash = lambda t: re.sub(r"\s+", "", t)
            same = all(squash(chunks[e]) == squash(gen.expansion(e, n)) for e, n in enums)
        parts = []
        for e, n in enums:
            parts += [gen.plain_enum(e, n), chunks.get(e) or gen.expansion(e, n), gen.tandril_use(e)]
        parts.append(main_text or gen.main_fn(enums))
        return "\n".join(parts), source, same

    def derive_crates(self):
        """The derive-cost crates, built once, with the rustc commands that
        compile their main.rs."""
        if self._derive is None:
            crates = {}
            for label, shape in (("one", ONE_ENUM), ("many", MANY_ENUMS)):
                for flavour in ("tandril", "hand", "strum"):
                    name = "%s_%s" % (flavour, label)
                    d = os.path.join(WORK, "derive", name)
                    main_text, source, same = None, None, None
                    if flavour == "hand":
                        main_text, source, same = self.hand_main(
                            shape, os.path.join(crates[("tandril", label)]["dir"], "src", "main.rs"))
                    gen.write_crate(d, name, flavour, shape, main_text)
                    log("building %s" % name)
                    cmd = rustc_command(d, name)
                    crates[(flavour, label)] = {"dir": d, "name": name, "cmd": cmd, "shape": shape,
                                                "source": source, "same": same}
            self._derive = crates
        return self._derive

    def macro_path(self):
        return tandril_macro(self.derive_crates()[("tandril", "one")]["cmd"])


# Section 2: cold builds

def cold_row(label, got, a, b):
    """Wall and CPU medians of arms `a` and `b`, with the per-pair ratios a/b."""
    return [label, secs(med(got[a])), secs(med(got[b])), ratio_text(ratios(got[a], got[b])),
            secs(med(got[a], "cpu")), secs(med(got[b], "cpu")), ratio_text(ratios(got[a], got[b], "cpu")),
            "%s / %s" % (mib(med(got[a], "rss")), mib(med(got[b], "rss")))]


def target_text(value, target, stretch=None):
    text = "<= %.3g: %s" % (target, verdict(value, target))
    if stretch is not None:
        text += "; stretch <= %.3g: %s" % (stretch, verdict(value, stretch))
    return text


def section_cold(tree):
    setup_cargo_home()
    d_t = gen.write_crate(os.path.join(WORK, "cold", "tandril"), "cold_tandril", "tandril", SMALL_ENUM)
    d_s = gen.write_crate(os.path.join(WORK, "cold", "strum"), "cold_strum", "strum", SMALL_ENUM)
    rows = []
    for jobs in (1, None):
        label = "-j1" if jobs else "default (-j%d)" % os.cpu_count()
        log("cold build, %s" % label)
        got = alternate([("tandril", lambda: clean_build(d_t, jobs)),
                         ("strum", lambda: clean_build(d_s, jobs))], COLD_PAIRS)
        wall = statistics.median(ratios(got["tandril"], got["strum"]))
        cpu = statistics.median(ratios(got["tandril"], got["strum"], "cpu"))
        if jobs:
            targets = [target_text(wall, 0.15), ""]
        else:
            targets = [target_text(wall, 0.25), target_text(cpu, 0.2)]
        rows.append(cold_row(label, got, "tandril", "strum") + targets)
    # The builds must have made programs that work.
    works = (run_binary(d_t, "cold_tandril", "v2") == run_binary(d_t, "cold_tandril", "V2")
             and run_binary(d_s, "cold_strum", "V2").isdigit())
    return "\n".join([
        "## Cold build of a user crate (one enum of %d variants)" % SMALL_ENUM[1],
        "",
        "`cargo build --offline` from an empty target directory: the derive (the snapshot, packaged by "
        "`cargo package` into the benchmark's registry, as users get it from a registry) against strum 0.19 + "
        "strum_macros 0.19 from Debian's registry directory. "
        "%d warm-up round, then %d pairs run A B A B. Wall and CPU seconds (user + system, children "
        "included) are medians; ratios are the median (min-max) of the per-pair ratios tandril/strum. "
        "Targets: wall ratio <= 0.15 at `-j1`; with default jobs wall ratio <= 0.25 and CPU ratio <= 0.2."
        % (WARMUP, COLD_PAIRS),
        "",
        table(["jobs", "tandril wall s", "strum wall s", "wall ratio", "tandril CPU s", "strum CPU s",
               "CPU ratio", "peak RSS MiB t / s", "wall target", "CPU target"], rows),
        "",
        "Both programs ran after the build: %s." % ("yes" if works else "NO"),
        "",
        cold_timings(d_t, "cold_tandril"),
    ])


TIMING_UNITS = ["tandril build script, compile", "tandril build script, run (the C++ core)",
                "tandril crate (src/)", "user crate"]
UNIT_DATA = re.compile(r"UNIT_DATA\s*=\s*(\[.*?\]);", re.S)


def timing_units(directory, name):
    """A clean `cargo build -j1 --timings`: its wall time and the seconds of
    each unit, read from the UNIT_DATA that cargo embeds in its report."""
    target = os.path.join(directory, "target")
    shutil.rmtree(target, ignore_errors=True)
    m = cargo(["build", "--offline", "--quiet", "-j", "1", "--timings"], directory,
              base_env(CARGO_TARGET_DIR=target))
    report = os.path.join(target, "cargo-timings", "cargo-timing.html")
    with open(report) as f:
        found = UNIT_DATA.search(f.read())
    if not found:
        raise Failed("no UNIT_DATA in %s" % report)
    units = dict.fromkeys(TIMING_UNITS + ["other units"], 0.0)
    for u in json.loads(found.group(1)):
        if u["name"] == "tandril":
            if u["mode"] == "run-custom-build":
                key = TIMING_UNITS[1]
            elif "build-script" in u["target"]:
                key = TIMING_UNITS[0]
            else:
                key = TIMING_UNITS[2]
        else:
            key = TIMING_UNITS[3] if u["name"] == name else "other units"
        units[key] += u["duration"]
    return m["wall"], units


def cold_timings(directory, name):
    """Where a `-j1` cold build of the derive's user crate spends its time."""
    log("cold build, -j1 --timings")
    try:
        runs = [timing_units(directory, name) for _ in range(1 if QUICK else 3)]
    except (Failed, OSError, ValueError, KeyError) as e:
        return "No `--timings` breakdown: %s" % str(e).splitlines()[0]
    wall = statistics.median(w for w, _ in runs)
    rows = []
    for key in TIMING_UNITS + ["other units"]:
        t = statistics.median(u[key] for _, u in runs)
        if t or key != "other units":
            rows.append([key, secs(t), "%.0f%%" % (100 * t / wall)])
    rows.append(["whole build (wall)", secs(wall), "100%"])
    return "\n".join([
        "### Where the derive's `-j1` cold build goes",
        "",
        "`cargo build -j1 --timings` from an empty target directory, the units' durations as cargo's report "
        "gives them (%s); at `-j1` they run one after another."
        % ("one build" if len(runs) == 1 else "median of %d builds" % len(runs)),
        "",
        table(["unit", "s", "share"], rows),
    ])


# Section 2b: cold builds of a clap user

CLAP_ARMS = [("clap", "plain"), ("clap + strum", "strum"), ("clap + tandril", "tandril")]


def diffs(a, base, key):
    return [x[key] - y[key] for x, y in zip(a, base)]


def added_ratio(t, s):
    """The per-round ratios of what tandril adds to what strum adds, as text.
    A round in which strum adds no time at all has no ratio and is left out."""
    rs = [x / y for x, y in zip(t, s) if y > 0]
    left_out = len(t) - len(rs)
    return rs, ratio_text(rs) + (" (%d of %d rounds left out: strum added <= 0)" % (left_out, len(t))
                                 if left_out else "")


def section_clap(tree):
    setup_cargo_home()
    dirs = {arm: gen.write_clap_crate(os.path.join(WORK, "clap", second), "clap_%s" % second, second, SMALL_ENUM)
            for arm, second in CLAP_ARMS}
    rows, added = [], []
    for jobs in (1, None):
        label = "-j1" if jobs else "default (-j%d)" % os.cpu_count()
        log("clap cold build, %s" % label)
        got = alternate([(arm, (lambda d=dirs[arm]: clean_build(d, jobs))) for arm, _ in CLAP_ARMS], COLD_PAIRS)
        for arm, _ in CLAP_ARMS:
            rows.append([label, arm, secs(med(got[arm])), secs(med(got[arm], "cpu")), mib(med(got[arm], "rss"))])
        base = got["clap"]
        keys = ("cpu", "user", "wall")
        more = {(arm, key): diffs(got[arm], base, key) for arm in ("clap + strum", "clap + tandril")
                for key in keys}
        ratio = {key: added_ratio(more[("clap + tandril", key)], more[("clap + strum", key)]) for key in keys}
        cpu = statistics.median(ratio["cpu"][0]) if ratio["cpu"][0] else None
        added.append([label] + ["%+.3f" % statistics.median(more[(arm, key)])
                                for arm in ("clap + strum", "clap + tandril") for key in keys]
                     + [ratio[key][1] for key in keys] + ["-" if cpu is None else target_text(cpu, 1.0, 0.5)])
    # The builds must have made programs that work.
    outs = {second: run_binary(dirs[arm], "clap_%s" % second, "--value=%s" % ("v2" if second == "tandril" else "V2"))
            for arm, second in CLAP_ARMS}
    works = (all(o.isdigit() for o in outs.values())
             and run_binary(dirs["clap + tandril"], "clap_tandril", "--value=V2") == outs["tandril"])
    return "\n".join([
        "## Cold build of a clap user (one enum of %d variants)" % SMALL_ENUM[1],
        "",
        "A small program on `clap` %s with its `derive` feature (a `#[derive(Parser)]` struct of five "
        "arguments), `cargo build --offline` from an empty target directory in three arms: clap alone; plus "
        "strum 0.19 deriving the cold section's enum; plus tandril (the snapshot, packaged into the "
        "benchmark's registry) deriving the same enum. clap and strum come from Debian's registry directory. %d warm-up round, then %d rounds "
        "A B C. Seconds are medians; CPU is user + system, children included." % (
            registry_version("clap"), WARMUP, COLD_PAIRS),
        "",
        table(["jobs", "arm", "wall s", "CPU s", "peak RSS MiB"], rows),
        "",
        "What the second derive adds over clap alone (median of the per-round differences), and the median "
        "(min-max) of the per-round ratios tandril-added / strum-added. Target: tandril's added CPU at most "
        "strum's (ratio <= 1; stretch: half). With default jobs both derives build beside clap's own "
        "dependencies, so what they add to the wall time is small and may be lost in the noise; a negative "
        "figure means that the arm finished sooner than clap alone. The user columns leave out system time, "
        "which with many jobs on a shared machine is mostly the kernel's scheduling of parallel rustc threads "
        "and swings by seconds from run to run.",
        "",
        table(["jobs", "strum adds CPU s", "strum adds user s", "strum adds wall s", "tandril adds CPU s",
               "tandril adds user s", "tandril adds wall s", "added CPU ratio", "added user ratio",
               "added wall ratio", "target (CPU)"], added),
        "",
        "All three programs ran after the build: %s." % ("yes" if works else "NO"),
    ])


def registry_version(name):
    """The newest version of a crate in Debian's registry directory."""
    found = [d[len(name) + 1:] for d in os.listdir(DEBIAN_REGISTRY) if re.match(r"%s-\d" % re.escape(name), d)]
    return max(found, key=lambda v: [int(x) if x.isdigit() else 0 for x in re.split(r"[.+-]", v)]) if found else "?"


# Section 3: derive cost

def run_direct(crate, extra=(), env=None, stdout=None):
    return lambda: measure(crate["cmd"] + list(extra), crate["dir"], env or base_env(), stdout=stdout)


def same_behaviour(crates, label):
    """The derive's program and the hand-written one answer alike."""
    outs = []
    for flavour in ("tandril", "hand"):
        c = crates[(flavour, label)]
        exe = os.path.join(c["dir"], "direct", c["name"])
        outs.append([capture([exe, a]) for a in ("V2", "v2", "e0-alias-2", "E0-ALIAS-2", "none")])
    return outs[0] == outs[1]


def section_derive(tree):
    setup_cargo_home()
    crates = tree.derive_crates()
    rows, notes = [], []
    for label, shape in (("one", ONE_ENUM), ("many", MANY_ENUMS)):
        what = "1 enum of %d variants" % shape[1] if shape[0] == 1 else "%d enums of %d variants" % shape
        log("derive cost, %s" % what)
        arms = [(f, run_direct(crates[(f, label)])) for f in ("tandril", "hand", "strum")]
        got = alternate(arms, DERIVE_PAIRS)
        rs = ratios(got["tandril"], got["hand"])
        rows.append([what, secs(med(got["tandril"])), secs(med(got["hand"])), ratio_text(rs),
                     ratio_text(ratios(got["tandril"], got["hand"], "cpu")), verdict(statistics.median(rs), 1.02),
                     secs(med(got["strum"])),
                     "%s / %s / %s" % tuple(mib(med(got[f], "rss")) for f in ("tandril", "hand", "strum"))])
        hand = crates[("hand", label)]
        notes.append("%s: hand-written expansion from %s%s; the two programs answer alike: %s." % (
            what, hand["source"],
            "" if hand["same"] is None else " (identical to the generator's, blanks aside: %s)"
            % ("yes" if hand["same"] else "NO"),
            "yes" if same_behaviour(crates, label) else "NO"))
    return "\n".join([
        "## Derive cost: the user crate's rustc, derive against the expansion written by hand",
        "",
        "The rustc command that cargo used for the crate's main.rs (dev profile), run again directly "
        "with the dependencies already built, without the incremental cache. Every third variant has "
        "an alias, every variant a doc line. strum is shown for reference: it is the same enums with "
        "its own attributes, not the same generated code. %d warm-up round, %d rounds A B C. "
        "Target: derive / hand-written <= 1.02." % (WARMUP, DERIVE_PAIRS),
        "",
        table(["crate", "derive s", "hand s", "wall ratio", "CPU ratio", "target", "strum s",
               "peak RSS MiB d / h / s"], rows),
        "",
    ] + ["- " + n for n in notes + tree.notes])


# Section 3b: the front end alone

def shape_text(shape):
    return "%d × %s" % (shape[0], "{:,}".format(shape[1]))


def frontend_crates(tree, shape):
    """A derive file and a hand-written file of `shape[0]` enums of `shape[1]` variants."""
    d = os.path.join(WORK, "frontend", "%dx%d" % shape)
    os.makedirs(d, exist_ok=True)
    derive = os.path.join(d, "derive.rs")
    gen.write_if_changed(derive, gen.main_rs("tandril", shape))
    hand_text, source, same = tree.hand_main(shape, derive)
    hand = os.path.join(d, "hand.rs")
    gen.write_if_changed(hand, hand_text)
    return d, derive, hand, source, same


def frontend_cmd(tree, path, with_macro, extra=()):
    cmd = [RUSTC, "--crate-name", "frontend", "--edition=2021", "--crate-type", "bin", path,
           "-Zunpretty=expanded"] + list(extra)
    if with_macro:
        cmd += ["--extern", "tandril=%s" % tree.macro_path()]
    return cmd


def frontend_env():
    return base_env(RUSTC_BOOTSTRAP="1")


def time_passes(cmd, cwd):
    """Seconds per pass from -Ztime-passes, and the process's own wall time."""
    log_path = os.path.join(WORK, "time-passes.txt")
    env = frontend_env()
    with open(log_path, "w") as err:
        t0 = time.perf_counter()
        subprocess.run(cmd + ["-Ztime-passes"], cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=err, check=True)
        wall = time.perf_counter() - t0
    passes = {}
    with open(log_path) as f:
        for line in f:
            m = re.match(r"^time:\s+([\d.]+);.*\s(\S+)\s*$", line)
            if m:
                passes[m.group(2)] = passes.get(m.group(2), 0.0) + float(m.group(1))
    return passes, wall


def section_frontend(tree, core_numbers):
    rows, notes = [], []
    env = frontend_env()
    probe = {}
    probe_time = None
    for shape, rounds, target in FRONTEND:
        d, derive, hand, source, same = frontend_crates(tree, shape)
        log("front end, %s" % shape_text(shape))
        got = alternate([("derive", lambda: measure(frontend_cmd(tree, derive, True), d, env)),
                         ("hand", lambda: measure(frontend_cmd(tree, hand, False), d, env))], rounds)
        rs = ratios(got["derive"], got["hand"])
        over = med(got["derive"]) - med(got["hand"])
        check = target_text(statistics.median(rs), target)
        if shape == FRONTEND[-1][0] and probe_time:
            scale = med(got["derive"]) / probe_time
            check += "; %.1f × the %s time (<= %d: %s)" % (
                scale, shape_text(FRONTEND_PROBE), shape[1] // FRONTEND_PROBE[1],
                verdict(scale, shape[1] // FRONTEND_PROBE[1]))
        rows.append([shape_text(shape), secs(med(got["derive"])), secs(med(got["hand"])), ratio_text(rs),
                     ratio_text(ratios(got["derive"], got["hand"], "cpu")), "%+.0f" % (over * 1000),
                     "%s / %s" % (mib(med(got["derive"], "rss")), mib(med(got["hand"], "rss"))), check])
        notes.append("%s: hand-written file from %s%s." % (
            shape_text(shape), source, "" if same is None else
            ", identical to the generator's expansion blanks aside: %s" % ("yes" if same else "NO")))
        if shape == FRONTEND_PROBE:
            probe_time = med(got["derive"])
            probe = {"d": d, "derive": derive, "hand": hand, "over": over, "derive_s": med(got["derive"])}
    parts = [
        "## Front end alone: `rustc -Zunpretty=expanded` (parse and expand, no type check)",
        "",
        "E enums of N variants (E × N), derive against the same file with the expansion written out; "
        "RUSTC_BOOTSTRAP=1 on stable rustc, output discarded. The proc-macro is the one cargo built for the "
        "derive-cost crates: dev profile, core at build.rs's own level (%s). %d warm-up round, then pairs A B. "
        "Targets: the derive/hand ratio in the last column; the largest enum also takes at most its size's "
        "multiple of the %s time." % (build_rs_level() or "?", WARMUP, shape_text(FRONTEND_PROBE)),
        "",
        table(["variants", "derive s", "hand s", "wall ratio", "CPU ratio", "derive - hand ms",
               "peak RSS MiB d / h", "target"], rows),
        "",
    ] + ["- " + n for n in notes + tree.notes]
    if probe:
        parts += ["", time_passes_text(tree, probe, core_numbers)]
    return "\n".join(parts)


def time_passes_text(tree, probe, core_numbers):
    runs = {"derive": [], "hand": []}
    for _ in range(1 if QUICK else 3):
        runs["derive"].append(time_passes(frontend_cmd(tree, probe["derive"], True), probe["d"]))
        runs["hand"].append(time_passes(frontend_cmd(tree, probe["hand"], False), probe["d"]))
    keys = ["parse_crate", "macro_expand_crate", "total"]

    def pass_med(side, key):
        vals = [p.get(key) for p, _ in runs[side] if p.get(key) is not None]
        return statistics.median(vals) if vals else None

    rows = []
    for key in keys:
        a, b = pass_med("derive", key), pass_med("hand", key)
        if a is None and b is None:
            continue
        rows.append(["`%s`" % key, "-" if a is None else secs(a), "-" if b is None else secs(b),
                     "-" if a is None or b is None else "%+.0f" % ((a - b) * 1000)])
    text = ["### Where the derive's time goes, at %s" % shape_text(FRONTEND_PROBE), "",
            "`-Ztime-passes` on the same two files (median of %d runs each):" % len(runs["derive"]), "",
            table(["pass", "derive s", "hand s", "derive - hand ms"], rows), ""]
    mac, tot = pass_med("derive", "macro_expand_crate"), pass_med("derive", "total")
    hand_mac = pass_med("hand", "macro_expand_crate")
    if mac and tot:
        text.append("- Macro expansion is %.0f%% of the derive file's front end (%.0f%% for the hand-written "
                    "file, whose `format!` and `write!` calls expand there too)."
                    % (100 * mac / tot, 100 * (hand_mac or 0) / (pass_med("hand", "total") or tot)))
    # The core as users get it, on the allocator rustc gives it, if measured.
    keys = sorted({k[:2] for k in core_numbers}, key=lambda k: ("default" not in k[0], "jemalloc" not in k[1]))
    level, alloc = keys[0] if keys else (None, None)
    core = core_numbers.get((level, alloc, "bm_expand", FRONTEND_PROBE[1]))
    abi = core_numbers.get((level, alloc, "bm_abi_round_trip", FRONTEND_PROBE[1]))
    hand_tot = pass_med("hand", "total")
    if core and tot and hand_tot:
        added = tot - hand_tot
        spent = abi or core
        text.append("- The derive adds %.0f ms to the front end (%.0f ms more macro expansion, less the parsing "
                    "that the hand-written file needs). The core's `expand` takes %.1f ms of that and the C ABI "
                    "round trip %.1f ms (in-process benchmark, core at %s, %s); the other %.0f ms are the host binding's "
                    "flatten and rebuild, the proc-macro bridge and loading the macro."
                    % (added * 1000, ((mac or 0) - (hand_mac or 0)) * 1000, core * 1000, spent * 1000, level, alloc,
                       (added - spent) * 1000))
    return "\n".join(text)



# Section 3b: rustc's check of a large enum

def valid_value_count(shape):
    return sum(len(gen.values_of("E0", i)) for i in range(shape[1])) * shape[0]


def check_cmd(tree, path, out_dir, with_macro):
    cmd = [RUSTC, "--crate-name", "check", "--edition=2021", "--crate-type", "bin", path,
           "--emit=metadata", "--out-dir", out_dir]
    if with_macro:
        cmd += ["--extern", "tandril=%s" % tree.macro_path()]
    return cmd


def section_check(tree):
    d, derive, hand, source, same = frontend_crates(tree, CHECK_SHAPE)
    out_dir = os.path.join(d, "check-out")
    os.makedirs(out_dir, exist_ok=True)
    values = valid_value_count(CHECK_SHAPE)
    log("check, %s (%d valid values)" % (shape_text(CHECK_SHAPE), values))
    env = base_env()
    got = alternate([("derive", lambda: measure(check_cmd(tree, derive, out_dir, True), d, env)),
                     ("hand", lambda: measure(check_cmd(tree, hand, out_dir, False), d, env))], CHECK_PAIRS)
    row = ["%s (%s valid values)" % (shape_text(CHECK_SHAPE), "{:,}".format(values)),
           secs(med(got["derive"])), secs(med(got["hand"])), ratio_text(ratios(got["derive"], got["hand"])),
           secs(med(got["derive"], "cpu")), secs(med(got["hand"], "cpu")),
           "%s / %s" % (mib(med(got["derive"], "rss")), mib(med(got["hand"], "rss")))]
    return "\n".join([
        "## rustc's check of one large enum: `rustc --emit=metadata`",
        "",
        "What `cargo check` runs for a crate of one enum of %s variants, every third with an alias, using the "
        "derive, against the same file with the expansion written out (type and borrow checking, no code "
        "generation). Past 256 valid values the derive writes `from_str` as a table; the chain of arms, "
        "each pattern holding its literal, makes the borrow check of the match grow with the cube of the "
        "arm count. The proc-macro is the one cargo built for the derive-cost crates. %d warm-up round, "
        "then %d pairs A B." % ("{:,}".format(CHECK_SHAPE[1]), WARMUP, CHECK_PAIRS),
        "",
        table(["crate", "derive s", "hand s", "wall ratio", "derive CPU s", "hand CPU s",
               "peak RSS MiB d / h"], [row]),
        "",
        "- Hand-written file from %s%s." % (
            source, "" if same is None else
            ", identical to the generator's expansion blanks aside: %s" % ("yes" if same else "NO")),
    ] + ["- " + n for n in tree.notes])


# Section 3c: one large enum built for release, and its from_str at run time

def timing_main(enum):
    """A main that uses everything the derive gives (as `main_fn` does), then
    times `from_str` of its first argument, as many times as its second says."""
    return """fn main() {
    let mut args = std::env::args().skip(1);
    let input = args.next().unwrap_or_default();
    let reps: u64 = args.next().and_then(|r| r.parse().ok()).unwrap_or(0);
    let mut n = use_%(l)s(&input);
    let start = std::time::Instant::now();
    for _ in 0..reps {
        match <%(e)s as ::std::str::FromStr>::from_str(std::hint::black_box(&input)) {
            Ok(v) => n = n.wrapping_add(v as usize),
            Err(e) => {
                std::hint::black_box(&e);
                n = n.wrapping_add(1);
            }
        }
    }
    if reps > 0 {
        println!("{:.1}", start.elapsed().as_nanos() as f64 / reps as f64);
    }
    println!("{}", n);
}
""" % {"e": enum, "l": enum.lower()}


def release_crates(tree, shape, label):
    """The derive's, the hand-written and strum's crate of `shape`, each with
    the rustc commands of its main.rs for release and for a dev build."""
    main = timing_main(gen.enum_list(shape)[0][0])
    crates = {}
    for flavour in ("tandril", "hand", "strum"):
        name = "%s_%s" % (flavour, label)
        d = os.path.join(WORK, "release", name)
        if flavour == "hand":
            text, source, same = tree.hand_main(shape, os.path.join(crates["tandril"]["dir"], "src", "main.rs"),
                                                main)
        else:
            text = "\n".join(gen.derive_items(flavour, gen.enum_list(shape)) + [main])
            source, same = None, None
        gen.write_crate(d, name, flavour, shape, text)
        log("building %s, release and dev" % name)
        crates[flavour] = {"dir": d, "name": name, "source": source, "same": same,
                           "release": rustc_command(d, name, release=True), "dev": rustc_command(d, name)}
    return crates


def with_macro(cmd, macro):
    """The command with the tandril proc-macro replaced by `macro`."""
    return [("tandril=%s" % macro) if w.startswith("tandril=") else w for w in cmd]


def as_check(cmd):
    """A dev build's command turned into what `cargo check` runs."""
    return [("--emit=metadata" if w.startswith("--emit=") else w) for w in cmd]


def compile_arms(crates, profile, before):
    arms = []
    for flavour in ("tandril", "hand", "strum"):
        c = crates[flavour]
        cmd = c["dev"] if profile != "release" else c["release"]
        arms.append((flavour, run_command(c, as_check(cmd) if profile == "check" else cmd)))
    if before:
        c = crates["tandril"]
        cmd = with_macro(c["dev"] if profile != "release" else c["release"], before)
        arms.append(("before", run_command(c, as_check(cmd) if profile == "check" else cmd)))
    return arms


def run_command(crate, cmd):
    return lambda: measure(cmd, crate["dir"], base_env())


def runtime_ns(exe, arg):
    out = capture([exe, arg, str(RUNTIME_REPS)]).splitlines()
    return {"wall": float(out[0]) * 1e-9}


def section_release(tree):
    before = built_macro(baseline_tree(), "baseline") if BASELINE else None
    flavours = ["tandril", "hand", "strum"] + (["before"] if before else [])
    values = valid_value_count(RELEASE_SHAPE)
    crates = release_crates(tree, RELEASE_SHAPE, "big")
    rows = []
    for profile in ("release", "debug", "check"):
        log("%s, %s (%d valid values)" % (profile, shape_text(RELEASE_SHAPE), values))
        got = alternate(compile_arms(crates, profile, before), RELEASE_PAIRS)
        row = [profile] + [secs(med(got[f])) for f in flavours]
        row += [ratio_text(ratios(got["tandril"], got["strum"])), ratio_text(ratios(got["tandril"], got["hand"]))]
        if before:
            row.append(ratio_text(ratios(got["tandril"], got["before"])))
        row.append(" / ".join(mib(med(got[f], "rss")) for f in flavours))
        rows.append(row)

    # Run time at 1,000 values: release executables, the last valid value
    # and a miss, each program in turn.
    small = release_crates(tree, RUNTIME_SHAPE, "runtime")
    exes = {}
    for flavour in ("tandril", "hand", "strum"):
        c = small[flavour]
        measure(c["release"], c["dir"], base_env())
        exes[flavour] = os.path.join(c["dir"], "direct-release", c["name"])
    if before:
        c = small["tandril"]
        exe_dir = os.path.join(c["dir"], "direct-release-before")
        os.makedirs(exe_dir, exist_ok=True)
        cmd = with_macro(c["release"], before)
        cmd = [exe_dir if w == os.path.join(c["dir"], "direct-release") else w for w in cmd]
        measure(cmd, c["dir"], base_env())
        exes["before"] = os.path.join(exe_dir, c["name"])
    last = gen.values_of("E0", RUNTIME_SHAPE[1] - 1)[-1]
    answers = {f: [capture([exes[f], a]) for a in (last, last.upper(), "V1", "missing")]
               for f in ("tandril", "hand")}
    run_rows = []
    for label, arg in (("last valid value, `%s`" % last, last), ("a miss, `missing`", "missing")):
        log("run time, %s" % label)
        got = alternate([(f, (lambda f=f: runtime_ns(exes[f], arg))) for f in flavours], RUNTIME_ROUNDS)
        row = [label] + ["%.0f" % (med(got[f]) * 1e9) for f in flavours]
        row.append(ratio_text(ratios(got["tandril"], got["hand"])))
        if before:
            row.append(ratio_text(ratios(got["tandril"], got["before"])))
        run_rows.append(row)

    names = ["tandril s", "hand s", "strum s"] + (["before s"] if before else [])
    ns_names = ["tandril ns", "hand ns", "strum ns"] + (["before ns"] if before else [])
    hand = crates["hand"]
    return "\n".join([
        "## One large enum built for release, and `from_str` at run time",
        "",
        "The user crate alone (its dependencies built first): the rustc command that cargo ran for its "
        "main.rs, run again directly, for one enum of %s variants (%s valid values with the aliases), "
        "with the derive, with its expansion written by hand, and with strum 0.19 on the same variants%s. "
        "`release` is cargo's release profile, `debug` its dev profile, `check` the dev command with "
        "`--emit=metadata`. %d warm-up round, then %d rounds in turn. Goals: release at most strum's, "
        "check and debug no slower than before."
        % ("{:,}".format(RELEASE_SHAPE[1]), "{:,}".format(values),
           " and with the proc-macro of `BENCH_BASELINE=%s` (\"before\")" % BASELINE if before else "",
           WARMUP, RELEASE_PAIRS),
        "",
        table(["build"] + names + ["tandril / strum", "tandril / hand"] +
              (["tandril / before"] if before else []) + ["peak RSS MiB " + " / ".join(flavours)], rows),
        "",
        "Run time: the same crates at %s variants (%s valid values), built for release; each program "
        "parses its argument %s times and prints the mean; the median of %d runs, programs in turn. "
        "strum 0.19 compares case-sensitively. Goals at 1,000 values: the last value no slower than "
        "1,270 ns, a miss at most 460 ns (a fifth of 2,300 ns)."
        % ("{:,}".format(RUNTIME_SHAPE[1]), "{:,}".format(valid_value_count(RUNTIME_SHAPE)),
           "{:,}".format(RUNTIME_REPS), RUNTIME_ROUNDS),
        "",
        table(["input"] + ns_names + ["tandril / hand"] + (["tandril / before"] if before else []), run_rows),
        "",
        "- Hand-written file from %s%s; the derive's program and the hand-written one answer alike: %s."
        % (hand["source"], "" if hand["same"] is None else
           ", identical to the generator's expansion blanks aside: %s" % ("yes" if hand["same"] else "NO"),
           "yes" if answers["tandril"] == answers["hand"] else "NO"),
    ] + ["- " + n for n in tree.notes])


# Section 3b: where an expansion's time goes, stage by stage, before and after

PERF_HZ = 4000
BASELINE = os.environ.get("BENCH_BASELINE", "")
STAGES = ["the C++ core", "binding: flatten", "binding: rebuild", "binding: proc_macro client and Rust library",
          "compiler: proc-macro bridge server", "compiler: the rest", "kernel", "other (libc, allocator, loader)"]
# The binding's modules `rebuild`, `records` and `lexical` (and `made` of
# trees before it went); then, for a baseline tree whose binding was one file,
# the same functions at the crate's root.
REBUILD_FNS = ("7rebuild", "7records", "4made", "7lexical", "tandril..rebuild..Trees",
               "10input_copy", "10make_token", "12plain_string", "11find_copied", "11record_text",
               "4Made", "5Level", "5check", "11first_fault", "12delimiter_of", "tandril..Trees")


def stage_of(dso, sym):
    """The stage of one sample's function, by its (mangled) symbol and object."""
    if "tandril" in dso:
        if sym in ("tandril_expand", "tandril_release") or (
                sym.startswith("_Z") and not re.search(r"17h[0-9a-f]{16}E$", sym)):
            return STAGES[0]
        if "7tandril7flatten" in sym:
            return STAGES[1]
        if any(("7tandril" + f if f[0].isdigit() else f) in sym for f in REBUILD_FNS):
            return STAGES[2]
        return STAGES[3]
    if "rustc_driver" in dso:
        return STAGES[4] if ("proc_macro" in sym or ("6Symbol" in sym and "6intern" in sym)) else STAGES[5]
    if "kernel" in dso:
        return STAGES[6]
    return STAGES[7]


def perf_stages(cmd, cwd):
    """Milliseconds of samples per stage in one `perf record` of `cmd`."""
    data = os.path.join(WORK, "stages.perf")
    subprocess.run(["perf", "record", "-q", "-F", str(PERF_HZ), "-o", data, "--"] + cmd, cwd=cwd,
                   env=frontend_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    out = capture(["perf", "report", "-i", data, "--no-demangle", "--sort", "dso,symbol", "-n", "--stdio",
                   "--percent-limit", "0"])
    ms = dict.fromkeys(STAGES, 0.0)
    for line in out.splitlines():
        m = re.match(r"^\s*[\d.]+%\s+(\d+)\s+(\S+)\s+\[.\]\s+(\S+)", line)
        if m:
            ms[stage_of(m.group(2), m.group(3))] += int(m.group(1)) * 1000.0 / PERF_HZ
    return ms


def bridge_calls(cmd, cwd):
    """How many calls the proc-macro server dispatched, counted by a uprobe on
    rustc's dispatcher; None when the probe cannot be set (no perf probe, no
    uprobes, no symbol)."""
    libs = glob.glob(os.path.join(SYSROOT, "lib", "librustc_driver-*.so"))
    if not libs:
        return None
    try:
        syms = capture(["nm", libs[0]])
        addr = next(l.split()[0] for l in syms.splitlines()
                    if re.search(r"10Dispatcher.*proc_macro_server5RustcE8dispatch\w*$", l) and " t " in l
                    and "8dispatchs" not in l)
        subprocess.run(["perf", "probe", "-q", "-d", "probe_librustc*:tandril_dispatch"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        capture(["perf", "probe", "-q", "-x", libs[0], "--add", "tandril_dispatch=0x%s" % addr])
        event = [l.split()[0] for l in capture(["perf", "probe", "-l"]).splitlines() if "tandril_dispatch" in l][0]
        out = subprocess.run(["perf", "stat", "-x", ",", "-e", event, "--"] + cmd, cwd=cwd, env=frontend_env(),
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, universal_newlines=True).stderr
        subprocess.run(["perf", "probe", "-q", "-d", event], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for line in out.splitlines():
            if "tandril_dispatch" in line and line.split(",")[0].isdigit():
                return int(line.split(",")[0])
    except (OSError, StopIteration, IndexError, subprocess.CalledProcessError):
        return None
    return None


def built_macro(source, label):
    """The proc-macro of the tree at `source`, built as cargo builds it for a
    dev build (unoptimised binding, core at build.rs's level)."""
    target = os.path.join(WORK, "stages", "target-%s" % label)
    out = os.path.join(WORK, "stages", "cargo-%s.json" % label)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    measure([CARGO, "build", "--offline", "--lib", "--message-format=json"], source,
            base_env(CARGO_TARGET_DIR=target), stdout=out)
    return proc_macro_artifact(out)


def proc_macro_artifact(messages):
    """The proc-macro's path in cargo's JSON messages (a file of them)."""
    with open(messages) as f:
        for line in f:
            try:
                msg = json.loads(line)
            except ValueError:
                continue
            if msg.get("reason") == "compiler-artifact" and "proc-macro" in msg["target"]["kind"]:
                return [p for p in msg["filenames"] if p.endswith((".so", ".dylib", ".dll"))][0]
    raise Failed("no proc-macro artifact in %s" % messages)


def baseline_tree():
    """The tree of git revision BENCH_BASELINE, unpacked beside the snapshot."""
    where = os.path.join(WORK, "baseline")
    shutil.rmtree(where, ignore_errors=True)
    os.makedirs(where)
    archive = subprocess.run(["git", "-C", ROOT, "archive", BASELINE], stdout=subprocess.PIPE, check=True).stdout
    subprocess.run(["tar", "-x", "-C", where], input=archive, check=True)
    return where


def section_stages(tree):
    if not shutil.which("perf"):
        raise Failed("perf is not installed (Debian: linux-perf)")
    d, derive, hand, _, _ = frontend_crates(tree, FRONTEND_PROBE)
    arms = []
    if BASELINE:
        arms.append(("before (%s)" % BASELINE, built_macro(baseline_tree(), "baseline")))
    arms.append(("after (this tree)", built_macro(SNAPSHOT, "snapshot")))
    env = frontend_env()

    def fe(so):
        return [RUSTC, "--crate-name", "frontend", "--edition=2021", "--crate-type", "bin", derive,
                "-Zunpretty=expanded", "--extern", "tandril=%s" % so]

    hand_cmd = frontend_cmd(tree, hand, False)
    log("stages, front end of %s" % shape_text(FRONTEND_PROBE))
    got = alternate([(label, (lambda so=so: measure(fe(so), d, env))) for label, so in arms]
                    + [("hand", lambda: measure(hand_cmd, d, env))], pairs(5))
    rounds = 1 if QUICK else 3
    stages = {}
    for label, so in arms + [("hand", None)]:
        runs = [perf_stages(fe(so) if so else hand_cmd, d) for _ in range(rounds)]
        stages[label] = {k: statistics.median(r[k] for r in runs) for k in STAGES}
    calls = {label: bridge_calls(fe(so), d) for label, so in arms}
    labels = [label for label, _ in arms]
    rows = [[k] + ["%.0f" % stages[label][k] for label in labels] + ["%.0f" % stages["hand"][k]] for k in STAGES]
    rows.append(["all samples"] + ["%.0f" % sum(stages[label].values()) for label in labels + ["hand"]])
    rows.append(["calls through the proc-macro bridge"] + ["-" if calls[label] is None else "{:,}".format(calls[label])
                                                           for label in labels] + ["0"])
    rows.append(["front end wall s (median)"] + [secs(med(got[label])) for label in labels + ["hand"]])
    rows.append(["front end / hand-written"] + [ratio_text(ratios(got[label], got["hand"])) for label in labels]
                + ["1"])
    return "\n".join([
        "## Where an expansion's time goes, stage by stage (%s)" % shape_text(FRONTEND_PROBE),
        "",
        "`rustc -Zunpretty=expanded` on the front-end section's derive file, with the proc-macro of %s, built "
        "as a dev build builds it (binding unoptimised, core at build.rs's level), and on the hand-written "
        "file. Milliseconds of `perf record` samples (%d Hz, CPU time of the whole process, median of %d runs) "
        "by the function they fall in: the C++ core (decode, expand, encode); the binding's own `flatten` and "
        "`rebuild` (with the functions `rebuild` calls per record); the `proc_macro` client and Rust library "
        "code in the derive's object (making tokens, encoding them for the bridge); on the compiler's side the "
        "proc-macro server (decoding and interning what the bridge carries, `rustc_proc_macro` and "
        "`proc_macro_server`) and everything else. The bridge calls are counted by a uprobe on rustc's "
        "dispatcher. The wall times are %d rounds A B C after a warm-up."
        % ("the revision before (`BENCH_BASELINE=%s`) and of this tree" % BASELINE if BASELINE else "this tree",
           PERF_HZ, rounds, pairs(5)),
        "",
        table(["stage, ms"] + labels + ["hand-written"], rows),
    ])


# Section 3c: what the crate's C++ unit costs to compile

# The budget of what every user's cold build compiles (bench/README.md).
UNIT_BUDGET = {"lines": 4500, "std_lines": 1200, "cpu": 0.50, "functions": 300}


def section_unit(tree):
    unit = os.path.join(SNAPSHOT, CORE_UNIT)
    level = build_rs_level() or "-O0"
    inc = ["-std=c++17", "-I", os.path.join(SNAPSHOT, "core")]
    pre = capture(["c++", "-E"] + inc + [unit])
    lines, std_lines, current = 0, 0, ""
    for line in pre.splitlines():
        m = re.match(r'^# \d+ "([^"]*)"', line)
        if m:
            current = m.group(1)
            continue
        lines += 1
        if not os.path.abspath(current).startswith(os.path.join(SNAPSHOT, "core") + os.sep):
            std_lines += 1
    # The standard headers the core includes itself, as -H shows them.
    tree_h = subprocess.run(["c++", "-H", "-fsyntax-only"] + inc + [unit], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, universal_newlines=True).stderr
    direct, stack = [], []
    for line in tree_h.splitlines():
        m = re.match(r"^(\.+) (\S+)$", line)
        if not m:
            continue
        depth, path = len(m.group(1)), m.group(2)
        del stack[depth - 1:]
        stack.append(path)
        inside = lambda p: os.path.abspath(p).startswith(os.path.join(SNAPSHOT, "core"))
        parent = stack[-2] if len(stack) > 1 else unit
        if not inside(path) and inside(parent) and os.path.basename(path) not in [os.path.basename(p) for p in direct]:
            direct.append(path)
    header_rows = []
    for path in direct:
        name = os.path.basename(path)
        alone = capture(["c++", "-E", "-std=c++17", "-x", "c++", "-"], input="#include <%s>\n" % name)
        header_rows.append(["`<%s>`" % name, "{:,}".format(len([l for l in alone.splitlines()
                                                               if not l.startswith("#")]))])
    obj = os.path.join(WORK, "unit.o")
    cpus = [measure(cxx_command(level, unit, obj), SNAPSHOT, base_env())["cpu"] for _ in range(3 if QUICK else 7)]
    cpu = statistics.median(cpus)
    syms = capture(["nm", obj]).splitlines()
    functions = sum(1 for l in syms if re.match(r"^\S+ [TtWw] ", l))
    b = UNIT_BUDGET
    rows = [["preprocessed lines", "{:,}".format(lines), "<= {:,}: {}".format(b["lines"], verdict(lines, b["lines"]))],
            ["of which from the standard library", "{:,}".format(std_lines),
             "<= {:,}: {}".format(b["std_lines"], verdict(std_lines, b["std_lines"]))],
            ["compile, CPU s (median of %d)" % len(cpus), secs(cpu), "<= %.2f: %s" % (b["cpu"], verdict(cpu, b["cpu"]))],
            ["functions in the object", "{:,}".format(functions),
             "<= {:,}: {}".format(b["functions"], verdict(functions, b["functions"]))]]
    return "\n".join([
        "## What the crate's C++ unit costs to compile",
        "",
        "`%s` as build.rs compiles it (`c++ %s`, the flags of the optimisation section): its preprocessed "
        "lines (line markers aside) and how many come from outside `core/`, its compile time, and the "
        "functions the object defines (`nm`: T, t, W). The budget is the one `bench/README.md` states." % (
            CORE_UNIT, level),
        "",
        table(["measure", "value", "budget"], rows),
        "",
        "The standard headers the core includes itself, each preprocessed alone:",
        "",
        table(["header", "lines alone"], header_rows),
    ])

# Section 4: the core in process

def cmake_configure(source, build, options):
    """Configures `build` from `source`, starting afresh when a cache left by
    another source tree (another checkout's bench/) would make cmake refuse."""
    cache = os.path.join(build, "CMakeCache.txt")
    try:
        with open(cache) as f:
            home = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", f.read(), re.M)
        if home and os.path.realpath(home.group(1)) != os.path.realpath(source):
            shutil.rmtree(build)
    except OSError:
        pass
    capture(["cmake", "-S", source, "-B", build] + options)


def build_core_bench(opt, label):
    build = os.path.join(WORK, "core-bench-%s" % label)
    cmake_configure(BENCH, build, ["-DTANDRIL_ROOT=%s" % SNAPSHOT, "-DTANDRIL_BENCH_OPT=%s" % opt])
    capture(["cmake", "--build", build, "-j2"])
    return os.path.join(build, "core_bench")


JEMALLOC = "/usr/lib/x86_64-linux-gnu/libjemalloc.so.2"
CORE_SIZES = [1000, 10000, 100000]
CORE_BENCHES = ["bm_expand", "bm_abi_round_trip"]


def allocators():
    """The allocators the core runs on: glibc as a fresh process has it; glibc
    that keeps what it frees, as a long-lived process's heap does; and
    jemalloc, which rustc puts under every proc-macro it loads."""
    out = [("glibc", {}),
           ("glibc, mmap and trim thresholds 1 GiB",
            {"GLIBC_TUNABLES": "glibc.malloc.mmap_threshold=1073741824:glibc.malloc.trim_threshold=1073741824"})]
    if os.path.exists(JEMALLOC):
        out.append(("jemalloc (LD_PRELOAD)", {"LD_PRELOAD": JEMALLOC}))
    return out


def core_run(exe, bench, n, reps, env):
    """One benchmark in a process of its own: a run before it would leave the
    allocator warmed by bigger blocks."""
    out = os.path.join(WORK, "core-bench.json")
    capture([exe, "--benchmark_filter=^%s/%d/" % (bench, n), "--benchmark_min_time=%s" % CORE_MIN_TIME,
             "--benchmark_repetitions=%d" % reps, "--benchmark_out=%s" % out, "--benchmark_out_format=json"],
            env=dict(base_env(), **env))
    with open(out) as f:
        data = json.load(f)
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            raise Failed("%s/%d: %s" % (bench, n, b.get("error_message")))
        if reps == 1 or b.get("aggregate_name") == "median":
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            return b["real_time"] * scale, b
    raise Failed("no result for %s/%d" % (bench, n))


def section_core(tree, core_numbers):
    exe = build_core_bench("-O2", "O2")
    reps = 1 if QUICK else 3
    runs = [("-O2", alloc, env, exe) for alloc, env in allocators()]
    # The level users get, on the allocator rustc gives it, when that is not -O2.
    default = build_rs_level()
    if default and default != "-O2":
        alloc, env = allocators()[-1]
        runs.append(("%s (build.rs default)" % default, alloc, env,
                     build_core_bench(default, default.lstrip("-"))))
    rows, tokens = [], {}
    for level, alloc, env, program in runs:
        log("core benchmark, %s, %s" % (level, alloc))
        for bench in CORE_BENCHES:
            for n in CORE_SIZES:
                seconds, b = core_run(program, bench, n, reps, env)
                tokens[n] = (int(b["in_tokens"]), int(b["out_tokens"]))
                core_numbers[(level, alloc, bench, n)] = seconds
                rows.append([level, alloc, "`%s`" % bench, "{:,}".format(n), "%.3f" % (seconds * 1000),
                             "%.0f" % (seconds / b["in_tokens"] * 1e9), "%.0f" % (seconds / b["out_tokens"] * 1e9)])
    sizes = "; ".join("%s variants: %s tokens in, %s out" % ("{:,}".format(n), "{:,}".format(i), "{:,}".format(o))
                      for n, (i, o) in sorted(tokens.items()))
    return "\n".join([
        "## The core in process (Google Benchmark)",
        "",
        "`tandril::expand` on the lexed enum (as rustc hands it: doc comments as attributes), and the C ABI "
        "round trip `tandril_expand` + `tandril_release` that the host binding makes (decoding the records, "
        "expanding, encoding the output). Each benchmark runs in a fresh process; times are per expansion, "
        "the median of %d repetitions of at least %s s after a 0.2 s warm-up. %s." % (reps, CORE_MIN_TIME, sizes),
        "",
        table(["core", "allocator", "benchmark", "variants", "ms per expansion", "ns per input token",
               "ns per output token"], rows),
        "",
        "The allocator rows differ because an expansion writes into fresh memory: glibc serves big vectors "
        "with mmap and gives them back on free, so every expansion page-faults its output in again. rustc "
        "runs proc-macros on its own jemalloc, so inside the compiler the jemalloc rows are the closer ones.",
    ])


# Section 5: the core's optimisation level

# (label, CXXFLAGS, Rust opt-level of the binding or None for the dev default)
OPT_VARIANTS = [(o, o, None) for o in OPT_LEVELS] + [("-O2, binding at opt-level 3", "-O2", "3")]


def macro_build(label, cxxflags, rust_opt):
    """Builds the tandril crate alone, from clean; returns the measurement and
    the proc-macro's path."""
    tag = re.sub(r"[^A-Za-z0-9]+", "_", label)
    target = os.path.join(WORK, "opt", "target_%s" % tag)
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    out = os.path.join(WORK, "opt", "cargo_%s.json" % tag)
    env = base_env(CARGO_TARGET_DIR=target, CXXFLAGS=cxxflags)
    if rust_opt:
        # A proc-macro built as a dependency takes the build-override profile.
        env.update(CARGO_PROFILE_DEV_OPT_LEVEL=rust_opt, CARGO_PROFILE_DEV_BUILD_OVERRIDE_OPT_LEVEL=rust_opt)
    m = measure([CARGO, "build", "--offline", "--message-format=json"], SNAPSHOT, env, stdout=out)
    m["so"] = proc_macro_artifact(out)
    return m


CORE_DIRS = ("core/syntax", "core/text", "core/derive", "core/abi")
CORE_UNIT = "core/core.cc"


def core_sources():
    """What build.rs compiles: the one unit core/core.cc where the tree has it,
    else every source file of the core (core/text only where it exists)."""
    unit = os.path.join(SNAPSHOT, CORE_UNIT)
    if os.path.exists(unit):
        return [unit]
    dirs = [os.path.join(SNAPSHOT, d) for d in CORE_DIRS if os.path.isdir(os.path.join(SNAPSHOT, d))]
    return sorted(os.path.join(d, f) for d in dirs for f in os.listdir(d) if f.endswith(".cc"))


def core_sources_text(count):
    if os.path.exists(os.path.join(SNAPSHOT, CORE_UNIT)):
        return "`%s`, the one unit that build.rs compiles" % CORE_UNIT
    return "the core's %d sources one after another" % count


def cxx_command(opt, src, obj):
    return ["c++", "-std=c++17", opt, "-fPIC", "-fvisibility=hidden", "-fvisibility-inlines-hidden",
            "-I", os.path.join(SNAPSHOT, "core"), "-c", src, "-o", obj]


def build_rs_level():
    """The optimisation flag that build.rs passes before CXXFLAGS in cargo's
    dev profile (OPT_LEVEL 0), if it can be read: the GNU flag it maps "0" to,
    or the fallback of that mapping, or else the only flag it names."""
    try:
        with open(os.path.join(SNAPSHOT, "build.rs")) as f:
            text = f.read()
    except OSError:
        return None
    m = re.search(r'"0"\s*=>\s*"(-O[0-3sz]?)"', text) or re.search(r'_\s*=>\s*"(-O[0-3sz]?)"', text)
    if m:
        return m.group(1)
    found = re.findall(r'"(-O[0-3sz]?)"', text)
    return found[0] if len(set(found)) == 1 else None


def cxx_alone(opt):
    """CPU seconds of compiling what build.rs compiles, file by file, with its flags."""
    objdir = os.path.join(WORK, "opt", "obj%s" % opt)
    os.makedirs(objdir, exist_ok=True)
    total = 0.0
    sources = core_sources()
    for i, src in enumerate(sources):
        total += measure(cxx_command(opt, src, os.path.join(objdir, "%d.o" % i)), SNAPSHOT, base_env())["cpu"]
    return total, len(sources)


def cxx_one_unit(opt):
    """CPU seconds of compiling the core as one translation unit, which parses
    the standard headers once instead of once per file; or why it cannot."""
    unit = os.path.join(WORK, "opt", "one_unit.cc")
    gen.write_if_changed(unit, "".join('#include "%s"\n' % src for src in core_sources()))
    try:
        return measure(cxx_command(opt, unit, os.path.join(WORK, "opt", "one_unit%s.o" % opt)), SNAPSHOT,
                       base_env())["cpu"]
    except Failed as e:
        quoted = re.findall(r"(?:redefinition|conflicting declaration) of [\u2018'`]([^\u2019'\n]*)", str(e))
        clashes = sorted(set(m.group(1) for m in (re.search(r"(\w+)\s*(?:\(|$)", q) for q in quoted) if m))
        return "does not build as one unit%s" % (": %s clash" % ", ".join(clashes[:3]) if clashes else "")


def section_opt(tree):
    log("tandril crate build: %s" % "; ".join(v[0] for v in OPT_VARIANTS))
    builds = alternate([(v[0], (lambda v=v: macro_build(*v))) for v in OPT_VARIANTS], OPT_BUILD_ROUNDS)
    cxx, unit = {}, {}
    for o in OPT_LEVELS:
        runs = [cxx_alone(o) for _ in range(1 if QUICK else 2)]
        cxx[o] = statistics.median(r[0] for r in runs)
        files = runs[0][1]
        unit[o] = cxx_one_unit(o)
    d, derive, hand, _, _ = frontend_crates(tree, FRONTEND_PROBE)
    env = frontend_env()

    def fe(so):
        cmd = [RUSTC, "--crate-name", "frontend", "--edition=2021", "--crate-type", "bin", derive,
               "-Zunpretty=expanded", "--extern", "tandril=%s" % so]
        return lambda: measure(cmd, d, env)

    log("front end, %s" % shape_text(FRONTEND_PROBE))
    arms = [(v[0], fe(builds[v[0]][-1]["so"])) for v in OPT_VARIANTS]
    arms.append(("hand", lambda: measure(frontend_cmd(tree, hand, False), d, env)))
    fronts = alternate(arms, OPT_FRONTEND_ROUNDS)
    ref = "-O2"
    default = build_rs_level()
    rows = []
    for label, cxxflags, rust_opt in OPT_VARIANTS:
        b, f = builds[label], fronts[label]
        rows.append(["`%s`%s" % (label, " (build.rs default)" if label == default else ""), secs(med(b)), ratio_text(ratios(b, builds[ref])),
                     secs(cxx[cxxflags]) if not rust_opt else "",
                     "" if rust_opt else unit[cxxflags] if isinstance(unit[cxxflags], str) else secs(unit[cxxflags]),
                     "%.0f" % (os.path.getsize(b[-1]["so"]) / 1024.0),
                     secs(med(f)), ratio_text(ratios(f, fronts[ref])), ratio_text(ratios(f, fronts["hand"]))])
    return "\n".join([
        "## The core's optimisation level",
        "",
        "CXXFLAGS set to the level (build.rs appends it after its own -O0, so it wins). Crate build: `cargo "
        "build --offline` of the tandril crate alone from an empty target directory, default jobs, %d rounds "
        "after a warm-up, variants in turn. C++ alone: CPU seconds of compiling %s with build.rs's flags "
        "(median of %d); as one unit: the same sources `#include`d into one file and compiled once. Front end: "
        "one enum of %s variants through `-Zunpretty=expanded` with that build's proc-macro, %d rounds, the "
        "hand-written file in the same rotation. The last row keeps the core at -O2 and builds the Rust binding "
        "optimised (`CARGO_PROFILE_DEV_BUILD_OVERRIDE_OPT_LEVEL=3`), to show what the binding's unoptimised dev "
        "build costs."
        % (OPT_BUILD_ROUNDS, core_sources_text(files), 1 if QUICK else 2, "{:,}".format(FRONTEND_PROBE[1]),
           OPT_FRONTEND_ROUNDS),
        "",
        table(["variant", "crate build s", "build / -O2", "C++ alone CPU s", "C++ as one unit CPU s", "proc-macro KiB",
               "front end s", "front end / -O2", "front end / hand"], rows),
        "",
        "Hand-written file, same rotation: %s s." % secs(med(fronts["hand"])),
    ])


# The report

def header():
    def version(cmd):
        try:
            return capture(cmd).splitlines()[0]
        except (OSError, subprocess.CalledProcessError):
            return "?"

    try:
        head = capture(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"])
    except (OSError, subprocess.CalledProcessError):
        head = "?"
    return [
        "# Tandril benchmark results",
        "",
        "Written by `bench/run.sh`%s on %s. Machine: %s, %d CPUs, load average %s at the start. "
        "%s; %s; cargo from `%s`. Tree: snapshot of %s (HEAD %s plus the working tree at the time)."
        % (" with QUICK=1 (smoke run: 2 pairs, small N)" if QUICK else "", time.strftime("%Y-%m-%d %H:%M"),
           platform.machine(), os.cpu_count(), "%.1f %.1f %.1f" % os.getloadavg(),
           version([RUSTC, "--version"]), version(["c++", "--version"]), CARGO, ROOT, head),
        "",
        "Other work shares this machine, so wall times are noisy; the per-pair ratios, taken from runs "
        "made back to back, and the CPU-time columns are the steadier figures.",
        "",
    ]


def main():
    unknown = [s for s in CHOSEN if s not in SECTIONS]
    if unknown:
        sys.exit("bench: unknown section(s) %s; choose from %s" % (unknown, ",".join(SECTIONS)))
    os.makedirs(WORK, exist_ok=True)
    setup_cargo_home()
    snapshot_tree()
    publish_snapshot()
    tree = Tree()
    core_numbers = {}
    body, failed = [], []
    start = time.time()
    # The core benchmark runs first: the front-end section quotes it.
    for name in ["core", "cold", "clap", "derive", "frontend", "check", "release", "stages", "unit", "opt"]:
        if name not in CHOSEN:
            continue
        log("== %s" % name)
        t0 = time.time()
        try:
            if name == "cold":
                text = section_cold(tree)
            elif name == "clap":
                text = section_clap(tree)
            elif name == "derive":
                text = section_derive(tree)
            elif name == "frontend":
                text = section_frontend(tree, core_numbers)
            elif name == "check":
                text = section_check(tree)
            elif name == "release":
                text = section_release(tree)
            elif name == "stages":
                text = section_stages(tree)
            elif name == "unit":
                text = section_unit(tree)
            elif name == "core":
                text = section_core(tree, core_numbers)
            else:
                text = section_opt(tree)
            body.append((SECTIONS.index(name), text + "\n\n_(section took %.0f s)_\n" % (time.time() - t0)))
        except Exception as e:  # one broken section must not hide the others
            failed.append(name)
            detail = str(e) if isinstance(e, (Failed, subprocess.CalledProcessError)) else traceback.format_exc()
            if isinstance(e, subprocess.CalledProcessError) and e.output:
                detail += "\n" + e.output[-3000:]
            log("section %s failed: %s" % (name, detail))
            body.append((SECTIONS.index(name), "## Section `%s` failed\n\n```\n%s\n```\n" % (name, detail.strip())))
    body.sort()
    text = "\n".join(header() + [t for _, t in body]) + "\nTotal time %.0f s; load average %s at the end.\n" % (
        time.time() - start, "%.1f %.1f %.1f" % os.getloadavg())
    with open(RESULTS, "w") as f:
        f.write(text)
    log("wrote %s" % RESULTS)
    if failed:
        log("failed sections: %s" % ", ".join(failed))
        sys.exit(1)


if __name__ == "__main__":
    main()
