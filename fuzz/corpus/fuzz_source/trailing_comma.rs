enum E { A, B, }
