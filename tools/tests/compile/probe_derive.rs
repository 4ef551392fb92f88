// The derive's own binding and core, run by rustc as the derive: it writes
// what the derive expands to, in tandril-expand's token dump, to the file
// named by TANDRIL_PROBE_OUT, so that the tool's dump can be compared with
// what rustc's own proc-macro host hands out and takes back.
extern crate proc_macro;

#[path = "../../../src/abi.rs"]
mod abi;
#[path = "../../../src/flatten.rs"]
mod flatten;
#[path = "../../../src/lexical.rs"]
mod lexical;
#[path = "../../../src/records.rs"]
mod records;
#[path = "../../../src/rebuild.rs"]
mod rebuild;

use proc_macro::{Delimiter, Spacing, Span, TokenStream, TokenTree};
use std::fmt::Write as _;
use std::io::Write as _;

// As the crate's `expand`: the same three steps.
fn expand(input: TokenStream) -> Result<TokenStream, String> {
    let flat = flatten::flatten(input);
    let span_count = flat.span_count()?;
    let out = abi::Output::expand(&flat.records, span_count);
    rebuild::rebuild(out.records()?, &flat)
}

fn position(span: Span) -> (usize, usize) {
    (span.line(), span.column())
}

fn span_text(span: Span, call: (usize, usize)) -> String {
    let at = position(span);
    if at == call {
        "call".to_string()
    } else {
        format!("{}:{}", at.0, at.1)
    }
}

fn dump(stream: TokenStream, depth: usize, call: (usize, usize), out: &mut String) {
    for tree in stream {
        out.push_str(&" ".repeat(2 + 2 * depth));
        match tree {
            TokenTree::Ident(i) => {
                let _ = writeln!(out, "ident {} @{}", i, span_text(i.span(), call));
            }
            TokenTree::Punct(p) => {
                let spacing = if p.spacing() == Spacing::Joint {
                    "joint"
                } else {
                    "alone"
                };
                let _ = writeln!(out, "punct {} {} @{}", p.as_char(), spacing, span_text(p.span(), call));
            }
            TokenTree::Literal(l) => {
                let text = l.to_string();
                if text.contains('\n') {
                    let escaped = text.replace('\\', "\\\\").replace('\n', "\\n");
                    let _ = writeln!(out, "literal-escaped {} @{}", escaped, span_text(l.span(), call));
                } else {
                    let _ = writeln!(out, "literal {} @{}", text, span_text(l.span(), call));
                }
            }
            TokenTree::Group(g) => {
                let delim = match g.delimiter() {
                    Delimiter::Parenthesis => "(",
                    Delimiter::Brace => "{",
                    Delimiter::Bracket => "[",
                    Delimiter::None => "none",
                };
                let _ = writeln!(out, "group {} @{}", delim, span_text(g.span_open(), call));
                dump(g.stream(), depth + 1, call, out);
            }
        }
    }
}

fn quote(message: &str) -> String {
    let mut out = String::from("\"");
    for c in message.chars() {
        match c {
            '\\' => out.push_str("\\\\"),
            '"' => out.push_str("\\\""),
            '\n' => out.push_str("\\n"),
            '\t' => out.push_str("\\t"),
            _ => out.push(c),
        }
    }
    out.push('"');
    out
}

#[proc_macro_derive(Tandril, attributes(tandril))]
pub fn tandril(input: TokenStream) -> TokenStream {
    let call = position(Span::call_site());
    let first = input
        .clone()
        .into_iter()
        .next()
        .map(|t| t.span())
        .unwrap_or_else(Span::call_site);
    let file = first.local_file().map(|p| p.display().to_string()).unwrap_or_default();
    let (line, column) = position(first);
    let mut record = format!("file {file}\nitem {line}:{column}\n");
    let result = expand(input);
    match &result {
        Ok(output) => dump(output.clone(), 0, call, &mut record),
        Err(message) => {
            let _ = writeln!(record, "  abort {}", quote(message));
        }
    }
    let path = std::env::var("TANDRIL_PROBE_OUT").expect("TANDRIL_PROBE_OUT names the dump file");
    let mut file = std::fs::OpenOptions::new()
        .create(true)
        .append(true)
        .open(path)
        .expect("dump file");
    file.write_all(record.as_bytes()).expect("dump written");
    match result {
        Ok(output) => output,
        Err(message) => panic!("{}", message),
    }
}
