/*
 * Runs the update tool's command line. RunHardwareUpdate checks the argument count, then the
 * endpoint folder, and initializes the hardware layer before it hands over to RunOption. That
 * function picks one operation by argv[1] and returns its exit code unchanged. The arguments after
 * the option are left to the operation to check.
 */
#include "HardwareUpdate.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Console.h"
#include "HardwareUpdateOperations.h"
#include "VNHWInitParameters.h"
#include "VNIPCEndpoint.h"
#include "VNSettings.h"

namespace {

// Keep in step with RunOption and with the argument positions the operations read.
void PrintUsage() {
    ConsolePrint("Usage:\n");
    ConsolePrint("VORN_hardware_update [option] [deviceId] firmware_file\n");
    ConsolePrint("VORN_hardware_update -s [board_index channel_count]\n");
    ConsolePrint("VORN_hardware_update -w deviceId serial_number revision memory_size link_count\n");
    ConsolePrint("VORN_hardware_update -r deviceId\n");
    ConsolePrint("VORN_hardware_update -t deviceId\n");
    ConsolePrint("available options (only one can be specified):\n");
    ConsolePrint("  '-u'             - 'firmware_file' doesn't have header, deviceId MUST be specified in this case\n");
    ConsolePrint("  '-h'             - skip (disregard) header of 'firmware_file', deviceId MUST be specified in this "
                 "case\n");
    // The 4 repeats kDefaultChannelCount of the DMA dump; change both together.
    ConsolePrint(
        "  '-s'             - print the state of the DMA channels of every board (4 at most each), or of "
        "'channel_count' channels of board 'board_index'\n");
    ConsolePrint("  '-w'             - write the information record of every board of deviceId\n");
    ConsolePrint("  '-r'             - print the information of every board of deviceId\n");
    ConsolePrint("  '-t'             - watch the temperature of the first board of deviceId until 'e' is pressed\n");
    ConsolePrint("   no option given - use header of 'firmware_file' to find device, deviceId MUST NOT be specified in "
                 "this case\n");
    ConsolePrint(
        "deviceId is the product id of the boards, given whole: decimal, or hexadecimal with 0x, as "
        "0xFACE0200\n");
}

// Reads argv[1] unchecked, so the caller must have made sure that argc is at least 2.
int RunOption(int argc, char** argv) {
    const char* option = argv[1];
    // Anything without a leading dash is taken as the firmware file, even an empty argument. A
    // file whose name starts with a dash needs a path in front, such as ./-image.
    if (option[0] != '-') return RunDefaultUpdate(option);
    // The last argument tells whether the file's header is skipped: false for '-u', true for '-h'.
    if (std::strcmp(option, "-u") == 0) return RunProductUpdate(argc, argv, false);
    if (std::strcmp(option, "-h") == 0) return RunProductUpdate(argc, argv, true);
    if (std::strcmp(option, "-s") == 0) return RunDmaDump(argc, argv);
    if (std::strcmp(option, "-w") == 0) return RunWriteInformation(argc, argv);
    if (std::strcmp(option, "-r") == 0) return RunReadInformation(argc, argv);
    if (std::strcmp(option, "-t") == 0) return RunTemperatureTest(argc, argv);
    // Reached by an argument that starts with a dash but equals no option as a whole, such as
    // "-rw".
    ConsolePrint("No command specified\n");
    ConsoleKeyWait();
    return kExitFailed;
}

}  // namespace

int RunHardwareUpdate(int argc, char** argv) {
    VNSettings::EndStartupBatch();
    ConsolePrint("\nVORN hardware update application:\n------------------------------------\n");
    if (argc < 2) {
        ConsolePrint("at least one parameter must be given\n");
        PrintUsage();
        return kExitFailed;
    }
    // Every option may ask the service: a folder whose endpoints cannot be
    // made is refused first.
    const std::string refusal = VNIPC::IpcFolderRefusal();
    // An empty text means the folder is usable. The refusal goes to standard error, apart from the
    // normal output.
    if (!refusal.empty()) {
        std::fprintf(stderr, "VORN_hardware_update: %s\n", refusal.c_str());
        return kExitFailed;
    }
    // Comes before the dispatch because the operations go on to scan and open boards through this
    // layer.
    VNHW_Initialize(nullptr);
    return RunOption(argc, argv);
}
