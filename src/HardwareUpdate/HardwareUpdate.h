#pragma once

// The firmware update tool: writes firmware into the boards of one product,
// reads and writes their information record, dumps the state of their DMA
// channels and watches a board's temperature. Every operation talks to the
// user through standard output and standard input.

// Runs the operation the command line selects and returns the exit code.
int RunHardwareUpdate(int argc, char** argv);
