#!/usr/bin/env run-cargo-script
// a script
enum Script { A }
