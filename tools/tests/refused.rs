// What rustc refuses before it runs the derive, the tool refuses too, with
// status 2, and it expands the rest.
#[derive(Tandril)]
fn not_a_struct_enum_or_union() {}

mod inner {
    #[derive(Tandril)]
    #![allow(dead_code)]
    enum AfterAnInnerAttribute { A }
}

#[derive(Tandril)]
let statement = 1;

#[derive(Tandril)]
enum Fine { C }

#[derive(Tandril)]
enum Unfinished<T { B }
