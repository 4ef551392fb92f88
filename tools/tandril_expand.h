// tandril-expand's entry: the command line in, the exit status out. Its
// `main` calls it (main.cc for CMake's build, src/main.rs for cargo's).
#pragma once

extern "C" int tandril_expand_main(int argc, char** argv);
