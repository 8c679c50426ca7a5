#pragma once

// The program's entry function: start-up once per process, then the game.
int ferox_main(int argc, char **argv);
