// The program tandril-expand, as CMake builds it.
#include "tandril_expand.h"

int main(int argc, char** argv) { return tandril_expand_main(argc, argv); }
