enum E { A = '\
' }