/*
 * Hands the command line to ZandrelMain and returns its result as the exit code.
 */
#include "Startup.h"

int main(int argc, char** argv) { return ZandrelMain(argc, argv); }
