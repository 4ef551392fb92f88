// On editions 2015 and 2018 an identifier may touch a `#` or a quote, `c"x"`
// is an identifier and a string, and `'r#a` is a lifetime, `#` and `a`: this
// file lexes with `--edition 2015` and is refused on 2021.
#[derive(Tandril)]
enum Old {
    A = m!(foo#bar),
    B = m!(c"x" k'y' 'r#a),
}
