//! A small order tool whose options are enums deriving Tandril.
//!
//!     cargo run --example coffee -- --size grande --roast DARK --milk oat
//!     cargo run --example coffee -- --help
//!     cargo run --example coffee -- --size huge

use std::process::ExitCode;
use std::str::FromStr;
use tandril::Tandril;

/// Cup size.
#[derive(Tandril, Debug, Clone, Copy, PartialEq)]
enum Size {
    /// 240 ml
    #[tandril(alias = "small", alias = "s")]
    Tall,
    /// 350 ml
    #[tandril(alias = "medium", alias = "m")]
    Grande,
    /// 590 ml
    #[tandril(alias = "large", alias = "l")]
    Venti,
}

/// How dark the beans are roasted.
#[derive(Tandril, Debug, Clone, Copy, PartialEq)]
enum Roast {
    /// Bright and acidic
    Light,
    /// Balanced; the house default
    Medium,
    /// Bold and bitter
    #[tandril(alias = "french")]
    Dark,
}

/// What goes into the cup besides coffee.
#[derive(Tandril, Debug, Clone, Copy, PartialEq)]
enum Milk {
    /// Black coffee
    #[tandril(name = "none", alias = "black")]
    Black,
    /// Whole milk
    Whole,
    /// Oat drink
    /// (plant based)
    Oat,
}

struct Order {
    size: Size,
    roast: Roast,
    milk: Milk,
}

/// One option's help: its values and what each means, from `descriptions()`.
fn option_help(flag: &str, about: &str, rows: &[(&[&str], &[&str])]) -> String {
    let mut out = format!("  {flag:<8} {about}\n");
    for (values, lines) in rows {
        let text: Vec<&str> = lines.iter().map(|line| line.trim()).collect();
        out += &format!("      {:<22} {}\n", values.join(", "), text.join(" "));
    }
    out
}

fn help() -> String {
    let mut out =
        String::from("usage: coffee [--size VALUE] [--roast VALUE] [--milk VALUE]\n\noptions (values ignore case):\n");
    out += &option_help("--size", "cup size", &Size::descriptions());
    out += &option_help("--roast", "roast", &Roast::descriptions());
    out += &option_help("--milk", "milk", &Milk::descriptions());
    out
}

fn value<T: FromStr<Err = String>>(flag: &str, text: Option<String>) -> Result<T, String> {
    let text = text.ok_or_else(|| format!("{flag} needs a value"))?;
    T::from_str(&text).map_err(|e| format!("{flag} {text:?}: {e}"))
}

fn parse(args: impl IntoIterator<Item = String>) -> Result<Option<Order>, String> {
    let mut order = Order {
        size: Size::Grande,
        roast: Roast::Medium,
        milk: Milk::Black,
    };
    let mut args = args.into_iter();
    while let Some(arg) = args.next() {
        match arg.as_str() {
            "--size" => order.size = value("--size", args.next())?,
            "--roast" => order.roast = value("--roast", args.next())?,
            "--milk" => order.milk = value("--milk", args.next())?,
            "-h" | "--help" => return Ok(None),
            other => return Err(format!("unknown option {other:?}; try --help")),
        }
    }
    Ok(Some(order))
}

fn main() -> ExitCode {
    match parse(std::env::args().skip(1)) {
        Ok(Some(order)) => {
            println!("order: one {} {} roast, milk: {}", order.size, order.roast, order.milk);
            println!("(every size: {})", Size::variants().join(", "));
            ExitCode::SUCCESS
        }
        Ok(None) => {
            print!("{}", help());
            ExitCode::SUCCESS
        }
        Err(message) => {
            eprintln!("coffee: {message}");
            ExitCode::from(2)
        }
    }
}
