// Watching a board's temperature until the user presses "e". The terminal is
// switched to single keys without echo for the test and is restored however
// the test ends: on "e", at the end of input, and on SIGINT or SIGTERM.

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "Console.h"
#include "HardwareUpdateOperations.h"
#include "VNHWBoardInfo.h"
#include "VNHWOpenClose.h"

namespace {

constexpr int kTemperatureStreamHandler = 3;
constexpr int kSecondsPerReading = 10;
constexpr char kExitKey = 'e';

// The terminal settings before the test; read by the signal handler.
struct termios s_savedTerminal {};
volatile sig_atomic_t s_terminalSaved = 0;

void RestoreTerminal() {
    if (s_terminalSaved) ::tcsetattr(STDIN_FILENO, TCSANOW, &s_savedTerminal);
}

void RestoreTerminalAndDie(int signalNumber) {
    RestoreTerminal();
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

void SwitchTerminalToKeys() {
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &s_savedTerminal) != 0) return;
    s_terminalSaved = 1;
    struct sigaction action {};
    action.sa_handler = &RestoreTerminalAndDie;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    struct termios keys = s_savedTerminal;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &keys);
}

void PrintReading(VNHWHANDLE handle) {
    VNHWINFO info;
    VNHW_GetInfo(handle, &info);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    ConsolePrint("%d:%d:%d -%d- \n", local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(info.temperature));
    ConsoleDiscardInput();
}

enum class KeyWait { Timeout, Key, EndOfInput };

// Waits up to one second for a key; a wait that a signal interrupts goes on
// for the rest of the second.
KeyWait WaitOneSecondForKey(char& key) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return KeyWait::Timeout;
        struct pollfd input {STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ready == 0 ? KeyWait::Timeout : KeyWait::EndOfInput;
        const ssize_t n = ::read(STDIN_FILENO, &key, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1 ? KeyWait::Key : KeyWait::EndOfInput;
    }
}

// Readings every ten seconds until "e" or the end of input.
void WatchTemperature(VNHWHANDLE handle) {
    for (;;) {
        PrintReading(handle);
        for (int counted = 0; counted < kSecondsPerReading;) {
            char key = 0;
            switch (WaitOneSecondForKey(key)) {
                case KeyWait::Timeout:
                    ConsoleDiscardInput();
                    ++counted;
                    break;
                case KeyWait::Key:
                    if (key == kExitKey) return;
                    break;
                case KeyWait::EndOfInput:
                    return;
            }
        }
    }
}

}  // namespace

int RunTemperatureTest(int argc, char** argv) {
    const SelectedBoards boards = SelectProduct(argc > 2 ? argv[2] : nullptr);
    if (boards.count == 0) return kExitFailed;
    ConsolePrint("Start of temp test\n");
    ConsolePrint("Connecting to device %d...\n", 0);
    VNHWHANDLE handle{};
    if (VNHW_Open(0, &handle, false, kTemperatureStreamHandler) != HW_OK) {
        ConsolePrint("Connection failed for %d device\n\nTo exit press any key", 0);
        ConsoleKeyWait();
        return kExitFailed;
    }
    ConsolePrint("Starting temperature test (press e to exit)\n");
    SwitchTerminalToKeys();
    WatchTemperature(handle);
    VNHW_Close(handle);
    RestoreTerminal();
    return kExitOk;
}
