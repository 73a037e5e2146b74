// VORN_hardware_update: firmware, board information, DMA state and
// temperature of the boards, from a terminal.

#include "HardwareUpdate.h"

int main(int argc, char** argv) { return RunHardwareUpdate(argc, argv); }
