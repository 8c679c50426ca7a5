#include "shell/entry.h"

int main(int argc, char **argv) { return ferox_main(argc, argv); }
