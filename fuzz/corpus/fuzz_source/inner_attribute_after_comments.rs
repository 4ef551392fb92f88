#! /* block /* nested */ */ // line
[allow(dead_code)]
enum E { A }
