// A mod.rs file: its `mod d;` is c/d.rs.
mod d;
