//! The misuse table in the derive's documentation (src/lib.rs) says what the
//! core does: each row's inputs, compiled by rustc, fail with the row's
//! message; every message the core aborts with has a row; and the crate
//! page's reading guide quotes the table's messages word for word.

mod support;

use std::fs;
use std::path::Path;

const ROOT: &str = env!("CARGO_MANIFEST_DIR");

/// What to do when the table and the core part ways.
const ADVICE: &str = "The misuse table of the derive's documentation (src/lib.rs, `# Misuse`) \
    and the core's messages (core/derive/) must say the same: a message changed in one is \
    changed in the other, in the core's tests (core/tests/derive_model_test.cc) and in the \
    goldens (scripts/bless.sh rewrites those; review the diff), and in README.md's table of \
    misuse messages.";

/// The header rows by which the two tables are found, wherever they stand.
const DOC_TABLE: &str = "| input | message |";
const README_TABLE: &str = "| message | likely cause | fix |";

/// Inputs for the rows whose input is said in words rather than as
/// `#[tandril(...)]` attributes: the start of the input cell, and items that
/// must fail with the row's message (an enum `E` and a variant `V`, the names
/// the table's message shows).
const INPUTS_IN_WORDS: &[(&str, &[&str])] = &[
    (
        "a struct or a union",
        &["struct E { a: u8 }", "struct E(u8);", "struct E;", "union E { a: u8 }"],
    ),
    (
        "a variant with fields",
        &["enum E { A, V(u8) }", "enum E { V { x: u8 }, A }"],
    ),
];

fn read(path: &str) -> String {
    fs::read_to_string(Path::new(ROOT).join(path)).unwrap_or_else(|e| panic!("{path}: {e}"))
}

/// The lines of the `///` comments of a Rust file, as rustdoc reads them.
fn doc_lines(source: &str) -> Vec<String> {
    source
        .lines()
        .filter_map(|line| line.trim_start().strip_prefix("///"))
        .map(|line| line.strip_prefix(' ').unwrap_or(line).to_string())
        .collect()
}

/// The body rows of the table whose header row is `header`, each as its cells.
fn table(lines: &[String], header: &str) -> Vec<Vec<String>> {
    let start = lines
        .iter()
        .position(|l| l.trim() == header)
        .unwrap_or_else(|| panic!("no table with the header row {header}"));
    let rows: Vec<Vec<String>> = lines[start + 2..]
        .iter()
        .take_while(|l| l.trim_start().starts_with('|'))
        .map(|l| cells(l.trim()))
        .collect();
    assert!(!rows.is_empty(), "the table {header} has no rows");
    rows
}

/// A table row's cells: split at each `|` outside a code span.
fn cells(row: &str) -> Vec<String> {
    let mut cells = vec![String::new()];
    let mut chars = row.chars().peekable();
    let mut open = 0; // the length of the backtick run that opened a code span
    while let Some(c) = chars.next() {
        if c == '`' {
            let mut run = 1;
            while chars.peek() == Some(&'`') {
                chars.next();
                run += 1;
            }
            if open == 0 {
                open = run;
            } else if open == run {
                open = 0;
            }
            cells.last_mut().unwrap().push_str(&"`".repeat(run));
        } else if c == '|' && open == 0 {
            cells.push(String::new());
        } else {
            cells.last_mut().unwrap().push(c);
        }
    }
    // The pipes that open and close the row leave an empty cell at each end.
    cells.remove(0);
    cells.pop();
    cells.iter().map(|c| c.trim().to_string()).collect()
}

/// The code spans of a cell, as Markdown reads them: a run of backticks up to
/// the next run of the same length, one blank stripped from each end when
/// both ends have one.
fn code_spans(cell: &str) -> Vec<String> {
    let bytes = cell.as_bytes();
    let run_at = |i: usize| bytes[i..].iter().take_while(|&&b| b == b'`').count();
    let mut spans = Vec::new();
    let mut i = 0;
    while i < bytes.len() {
        if bytes[i] != b'`' {
            i += 1;
            continue;
        }
        let open = run_at(i);
        let body = i + open;
        let mut j = body;
        let close = loop {
            if j >= bytes.len() {
                break None;
            }
            if bytes[j] == b'`' {
                let run = run_at(j);
                if run == open {
                    break Some(j);
                }
                j += run;
            } else {
                j += 1;
            }
        };
        let Some(close) = close else { break };
        let mut text = &cell[body..close];
        if text.len() > 1 && text.starts_with(' ') && text.ends_with(' ') && text.trim() != "" {
            text = &text[1..text.len() - 1];
        }
        spans.push(text.to_string());
        i = close + open;
    }
    spans
}

/// The messages of a table's column: a message of several lines is one code
/// span per line, and `... ` stands for what comes before `Error(` in the
/// first message of the column that spells it out.
fn messages(rows: &[Vec<String>], column: usize) -> Vec<String> {
    let joined: Vec<String> = rows.iter().map(|r| code_spans(&r[column]).join("\n")).collect();
    let prefix = joined
        .iter()
        .find(|m| !m.starts_with("... ") && m.contains("Error("))
        .map(|m| m[..m.find("Error(").unwrap()].to_string());
    joined
        .into_iter()
        .map(|m| match m.strip_prefix("... ") {
            Some(rest) => {
                let prefix = prefix
                    .as_ref()
                    .expect("a `... ` message, but no message spelled out in full before it");
                format!("{prefix}{rest}")
            }
            None => m,
        })
        .collect()
}

fn doc_table() -> Vec<Vec<String>> {
    table(&doc_lines(&read("src/lib.rs")), DOC_TABLE)
}

/// The items that each row's inputs stand for.
fn row_inputs(input: &str) -> Vec<String> {
    let attributes: Vec<String> = code_spans(input)
        .into_iter()
        .filter(|s| s.starts_with("#[tandril"))
        .collect();
    if !attributes.is_empty() {
        return attributes
            .iter()
            .map(|a| format!("enum E {{\n    {a}\n    V,\n}}"))
            .collect();
    }
    let (_, items) = INPUTS_IN_WORDS
        .iter()
        .find(|(words, _)| input.starts_with(words))
        .unwrap_or_else(|| {
            panic!(
                "the misuse table's row `{input}` names no `#[tandril(...)]` attribute: \
                 give tests/misuse_table.rs the items it stands for (INPUTS_IN_WORDS)"
            )
        });
    items.iter().map(|s| s.to_string()).collect()
}

/// The text of a JSON string that starts at `text`'s first byte, its escapes
/// decoded (rustc writes only these).
fn json_string(text: &str) -> String {
    let mut out = String::new();
    let mut chars = text.chars();
    while let Some(c) = chars.next() {
        match c {
            '"' => return out,
            '\\' => match chars.next() {
                Some('n') => out.push('\n'),
                Some('t') => out.push('\t'),
                Some('r') => out.push('\r'),
                Some('u') => {
                    let hex: String = chars.by_ref().take(4).collect();
                    out.push(
                        u32::from_str_radix(&hex, 16)
                            .ok()
                            .and_then(char::from_u32)
                            .unwrap_or('\u{fffd}'),
                    );
                }
                Some(other) => out.push(other),
                None => break,
            },
            c => out.push(c),
        }
    }
    panic!("an unterminated JSON string: {text}")
}

/// Each `proc-macro derive panicked` diagnostic of rustc's JSON output: the
/// line of the derive and the derive's message.
fn derive_failures(json: &str) -> Vec<(usize, String)> {
    const PANICKED: &str = "\"message\":\"proc-macro derive panicked\"";
    const LINE: &str = "\"line_start\":";
    const MESSAGE: &str = "\"message\":\"message: ";
    let mut failures = Vec::new();
    for diagnostic in json.lines().filter(|l| l.contains(PANICKED)) {
        let line = diagnostic.find(LINE).map(|at| {
            let digits: String = diagnostic[at + LINE.len()..]
                .chars()
                .take_while(char::is_ascii_digit)
                .collect();
            digits.parse::<usize>().expect("a line number")
        });
        let message = diagnostic
            .find(MESSAGE)
            .map(|at| json_string(&diagnostic[at + MESSAGE.len()..]));
        match (line, message) {
            (Some(line), Some(message)) => failures.push((line, message)),
            _ => panic!("a derive failure without a line or a message: {diagnostic}"),
        }
    }
    failures
}

#[test]
fn every_rows_inputs_fail_with_its_message() {
    let rows = doc_table();
    let expected = messages(&rows, 1);
    // Every input in a module of its own, so that all compile as one crate;
    // the line of its derive tells its diagnostic.
    let mut source = String::new();
    let mut cases = Vec::new(); // (line of the derive, row, item)
    for (row, cells) in rows.iter().enumerate() {
        for item in row_inputs(&cells[0]) {
            source.push_str(&format!("mod case_{} {{\n    use tandril::Tandril;\n", cases.len()));
            cases.push((source.lines().count() + 1, row, item.clone()));
            source.push_str(&format!("#[derive(Tandril)]\n{item}\n}}\n"));
        }
    }
    let dir = support::scratch("misuse_table");
    let file = dir.join("misuse.rs");
    fs::write(&file, &source).expect("write the cases");
    let output = support::rustc()
        .args([
            "--edition",
            "2021",
            "--crate-type",
            "lib",
            "--emit=metadata",
            "--error-format=json",
        ])
        .arg("--extern")
        .arg(format!("tandril={}", support::derive_library().display()))
        .arg(&file)
        .arg("--out-dir")
        .arg(&dir)
        .output()
        .expect("run rustc");
    let failures = derive_failures(&support::stderr(&output));

    let mut wrong = Vec::new();
    for (line, row, item) in &cases {
        let want = &expected[*row];
        let item = item.split_whitespace().collect::<Vec<_>>().join(" ");
        match failures.iter().find(|(at, _)| at == line) {
            None => wrong.push(format!("row `{}`: {item} gave no derive failure", rows[*row][0])),
            Some((_, got)) if got != want => wrong.push(format!(
                "row `{}`: {item}\n  the table says {want:?}\n  the derive says {got:?}",
                rows[*row][0]
            )),
            Some(_) => {}
        }
    }
    assert!(wrong.is_empty(), "{}\n{ADVICE}", wrong.join("\n"));
    assert_eq!(
        failures.len(),
        cases.len(),
        "a derive failure that no case accounts for:\n{}",
        support::stderr(&output)
    );
}

/// Every call of `function` in C++ source whose arguments hold a string
/// literal, as the literals among its arguments (adjacent ones joined);
/// comments and character literals are passed over.
fn calls(source: &str, function: &str) -> Vec<Vec<String>> {
    let bytes = source.as_bytes();
    let mut found = Vec::new();
    let mut i = 0;
    while i < bytes.len() {
        if let Some(end) = skip_comment_or_char(bytes, i) {
            i = end;
            continue;
        }
        let starts_word = i == 0 || !(bytes[i - 1].is_ascii_alphanumeric() || bytes[i - 1] == b'_');
        if starts_word
            && source[i..].starts_with(function)
            && source[i + function.len()..].trim_start().starts_with('(')
        {
            let open = i + function.len() + source[i + function.len()..].find('(').unwrap();
            let (literals, end) = call_literals(source, open);
            if !literals.is_empty() {
                found.push(literals);
            }
            i = end;
            continue;
        }
        if bytes[i] == b'"' {
            i = string_end(bytes, i).1;
            continue;
        }
        i += 1;
    }
    found
}

/// The end of a comment or character literal starting at `i`, if one does.
fn skip_comment_or_char(bytes: &[u8], i: usize) -> Option<usize> {
    if bytes[i..].starts_with(b"//") {
        return Some(i + bytes[i..].iter().position(|&b| b == b'\n').unwrap_or(bytes.len() - i));
    }
    if bytes[i..].starts_with(b"/*") {
        return Some(
            i + 2
                + bytes[i + 2..]
                    .windows(2)
                    .position(|w| w == b"*/")
                    .map_or(bytes.len() - i - 2, |p| p + 2),
        );
    }
    if bytes[i] == b'\'' {
        let mut j = i + 1;
        while j < bytes.len() && bytes[j] != b'\'' {
            j += if bytes[j] == b'\\' { 2 } else { 1 };
        }
        return Some(j + 1);
    }
    None
}

/// A string literal's value (C++ escapes decoded) and the index after it.
fn string_end(bytes: &[u8], open: usize) -> (String, usize) {
    let mut value = Vec::new();
    let mut j = open + 1;
    while j < bytes.len() && bytes[j] != b'"' {
        if bytes[j] == b'\\' && j + 1 < bytes.len() {
            value.push(match bytes[j + 1] {
                b'n' => b'\n',
                b't' => b'\t',
                other => other,
            });
            j += 2;
        } else {
            value.push(bytes[j]);
            j += 1;
        }
    }
    (String::from_utf8(value).expect("a UTF-8 literal"), j + 1)
}

/// The string literals of the call whose `(` is at `open`, up to its `)`.
fn call_literals(source: &str, open: usize) -> (Vec<String>, usize) {
    let bytes = source.as_bytes();
    let mut literals: Vec<String> = Vec::new();
    let mut adjacent = false; // only blanks since the last literal
    let mut depth = 0;
    let mut i = open;
    while i < bytes.len() {
        if let Some(end) = skip_comment_or_char(bytes, i) {
            i = end;
            adjacent = false;
            continue;
        }
        match bytes[i] {
            b'(' => depth += 1,
            b')' => {
                depth -= 1;
                if depth == 0 {
                    return (literals, i + 1);
                }
            }
            b'"' => {
                let (value, end) = string_end(bytes, i);
                match literals.last_mut() {
                    Some(last) if adjacent => last.push_str(&value),
                    _ => literals.push(value),
                }
                adjacent = true;
                i = end;
                continue;
            }
            b if b.is_ascii_whitespace() => {
                i += 1;
                continue;
            }
            _ => {}
        }
        adjacent = false;
        i += 1;
    }
    panic!("an unclosed call at byte {open}")
}

#[test]
fn every_message_of_the_core_has_a_row() {
    let table = messages(&doc_table(), 1);
    let mut sources = String::new();
    let mut files: Vec<_> = fs::read_dir(Path::new(ROOT).join("core/derive"))
        .expect("core/derive")
        .filter_map(|e| e.ok().map(|e| e.path()))
        .filter(|p| p.extension().map_or(false, |x| x == "cc" || x == "h"))
        .collect();
    files.sort();
    for file in &files {
        sources.push_str(&fs::read_to_string(file).expect("a core source"));
        sources.push('\n');
    }

    // The helper-attribute reader's messages, each given to `reader_fault`,
    // reach the user in Rust's unwrap form.
    let reader: Vec<String> = calls(&sources, "reader_fault").into_iter().flatten().collect();
    // Every abort: its message's fixed start and end, with the parts made per
    // call (the enum's and the variant's names, the reader's message) between.
    let aborts = calls(&sources, "abort_expansion");
    assert!(
        !reader.is_empty() && !aborts.is_empty(),
        "no calls of reader_fault or abort_expansion with a message found in core/derive: \
         this test reads the core's messages from them; teach it where they went"
    );

    let mut missing = Vec::new();
    for message in &reader {
        let form = format!("Error({message:?})");
        if !table.iter().any(|m| m.ends_with(&form)) {
            missing.push(format!("the reader's {message:?}"));
        }
    }
    for literals in &aborts {
        let (first, last) = (&literals[0], &literals[literals.len() - 1]);
        if !table
            .iter()
            .any(|m| m.starts_with(first.as_str()) && m.ends_with(last.as_str()))
        {
            missing.push(format!("the abort {:?}", literals.join("…")));
        }
    }
    assert!(
        missing.is_empty(),
        "messages of the core without a row in the misuse table:\n  {}\n{ADVICE}",
        missing.join("\n  ")
    );
}

#[test]
fn the_crate_pages_guide_quotes_the_tables_messages() {
    let table = messages(&doc_table(), 1);
    let guide = table_rows_of_page();
    let mut wrong = Vec::new();
    for (row, message) in guide.iter().zip(messages(&guide, 0)) {
        if message.starts_with("... ") || !table.contains(&message) {
            wrong.push(format!("{message:?} (the row `{}`)", row[1]));
        }
    }
    assert!(
        wrong.is_empty(),
        "README.md's table of misuse messages has a message that is not the derive's, \
         in full:\n  {}\n{ADVICE}",
        wrong.join("\n  ")
    );
}

fn table_rows_of_page() -> Vec<Vec<String>> {
    let page: Vec<String> = read("README.md").lines().map(str::to_string).collect();
    table(&page, README_TABLE)
}

#[test]
fn the_table_reader_reads_code_spans_and_cells_as_markdown() {
    assert_eq!(cells("| `a | b` | ``c `|` d`` | e |"), ["`a | b`", "``c `|` d``", "e"]);
    assert_eq!(code_spans("`x` and ``y `z` w`` and ` v `"), ["x", "y `z` w", "v"]);
    assert_eq!(code_spans("`ends with a blank `"), ["ends with a blank "]);
    let rows = vec![
        vec!["``a: Error(\"one\")``".to_string()],
        vec!["`... Error(\"two\")`".to_string()],
        vec!["`first` then `second`".to_string()],
    ];
    assert_eq!(
        messages(&rows, 0),
        ["a: Error(\"one\")", "a: Error(\"two\")", "first\nsecond"]
    );
    let core = "void f() { g(\"a\" \"b\", x ? \"c\" : \"d\"); }  // g(\"e\")\n g('\"', \"f\");";
    assert_eq!(calls(core, "g"), [vec!["ab", "c", "d"], vec!["f"]]);
}
