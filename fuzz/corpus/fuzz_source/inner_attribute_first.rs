#![allow(unused)]
enum NotShebang { A }
