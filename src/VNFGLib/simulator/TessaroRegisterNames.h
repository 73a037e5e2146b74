#pragma once

// Names of the simulated camera's register addresses, for log lines: the 46
// CoaXPress bootstrap registers from the start, the simulator's own registers
// once a simulator device has initialised, and the words of the loaded XML
// location text and XML file ("XML_FILE_ADDR + 8"), which the next load
// replaces. The map is shared by every thread and takes its own lock.

#include <cstdint>
#include <string>

// The name of exactly this address; "ADDRESS_UNKNOWN" when it has none.
std::string TessaroRegisterName(uint32_t address);
// The same as a C text for the hardware layer's hook; valid until the
// calling thread's next call.
const char* BS_Address2Name_Impl(uint32_t address);
// Enters the simulator's own register names, each logged at debug level.
void EnterSimulatorRegisterNames();
// Names the words after the first of a location text of `locationLength`
// bytes at TESSARO_XML_LOCATION_ADDR and of an XML of `xmlLength` bytes at
// XML_FILE_ADDR, replacing the ranges of the previous load.
void SetXmlRegisterNameRanges(uint32_t locationLength, uint32_t xmlLength);
