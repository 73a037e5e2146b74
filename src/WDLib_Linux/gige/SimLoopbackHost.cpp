/*
 * Chooses the address a channel uses on the loopback network and patches outgoing GVCP register
 * writes to match. The patch is made in place, and only where a stream destination register is
 * given the channel's own address.
 */
#include "gige/SimLoopbackHost.h"

#include "gige/SimGvcpBridge.h"

namespace {

constexpr uint32_t kLoopbackHostIp = 0x7F000001;
// A GVCP command: key, flags, command code (2), payload length (2), request id (2).
constexpr size_t kGvcpCommandHeader = 8;
constexpr uint8_t kGvcpCommandKey = 0x42;
constexpr uint16_t kGvcpWriteRegister = 0x0082;
// Stream channel k's destination address register: 0x0D18 + 0x40 * k.
constexpr uint32_t kGvcpStreamDestination = 0x0D18;
constexpr uint32_t kGvcpStreamChannelStride = 0x40;
constexpr uint32_t kGvcpStreamChannels = 512;
constexpr size_t kGvcpRegisterPair = 8;  // address, value

uint32_t GvcpBig32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

void PutGvcpBig32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The first test keeps the unsigned subtraction from wrapping. Address 0x0D58 gives offset 0x40,
// which is channel 1; 0x0D5C leaves a remainder of 4 and is no destination register.
bool IsGvcpStreamDestination(uint32_t address) {
    if (address < kGvcpStreamDestination) return false;
    const uint32_t offset = address - kGvcpStreamDestination;
    return offset % kGvcpStreamChannelStride == 0 && offset / kGvcpStreamChannelStride < kGvcpStreamChannels;
}

}  // namespace

uint32_t SimLoopbackHostAddress(uint32_t ownIp) { return SimGvcpBridge::IsLoopback(ownIp) ? ownIp : kLoopbackHostIp; }

void SimLoopbackPointStreamAtHost(uint8_t* command, size_t size, uint32_t ownIp) {
    const uint32_t host = SimLoopbackHostAddress(ownIp);
    if (host == ownIp || size < kGvcpCommandHeader || command[0] != kGvcpCommandKey) return;
    if ((uint16_t{command[2]} << 8 | command[3]) != kGvcpWriteRegister) return;
    // One command may write several registers. A size of 24 holds pairs at 8 and 16; a trailing
    // piece shorter than a pair is not touched.
    for (size_t at = kGvcpCommandHeader; at + kGvcpRegisterPair <= size; at += kGvcpRegisterPair)
        if (IsGvcpStreamDestination(GvcpBig32(command + at)) && GvcpBig32(command + at + 4) == ownIp)
            PutGvcpBig32(command + at + 4, host);
}
