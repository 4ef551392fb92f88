//! `variants()` and `descriptions()`: every valid value, and a row per variant
//! of its values and doc lines.

#![allow(clippy::tabs_in_doc_comments)] // a tab in a doc line is what one test checks

use tandril::Tandril;

#[derive(Tandril)]
#[allow(dead_code)]
enum Level {
    Low,
    /// Describe B
    #[tandril(alias = "mid")]
    Medium,
    /// First line
    #[tandril(name = "top")]
    /// second line, "quoted" \ and	tab
    High,
}

#[test]
fn variants_lists_every_valid_value_in_order() {
    let values: [&'static str; 4] = Level::variants();
    assert_eq!(values, ["Low", "Medium", "mid", "top"]);
}

#[test]
fn descriptions_hold_values_and_doc_lines() {
    let rows: [(&'static [&'static str], &'static [&'static str]); 3] = Level::descriptions();
    let empty: &[&str] = &[];
    assert_eq!(rows[0], (&["Low"][..], empty));
    assert_eq!(rows[1], (&["Medium", "mid"][..], &[" Describe B"][..]));
    assert_eq!(
        rows[2],
        (
            &["top"][..],
            &[" First line", " second line, \"quoted\" \\ and\ttab"][..]
        )
    );
}

#[test]
fn doc_attributes_in_other_forms_are_skipped() {
    #[derive(Tandril)]
    #[allow(dead_code)]
    enum Forms {
        #[doc = "written out"]
        #[doc(alias = "not a line")]
        #[doc = r"raw"]
        /** block */
        A,
    }
    assert_eq!(Forms::descriptions()[0].1, &["written out", "raw", " block "]);
}
