#pragma once
// Where a channel of the simulated 10GigE grabber stands on the loopback
// network, which plays the cable to its camera. A channel whose own address
// (its UDP core's) lies in 127.0.0.0/8 is there under that address; any other
// channel takes part as 127.0.0.1: it sends its commands from there, its
// stream decoder receives there, and a command that points the camera's
// stream at the channel's own address (a register write of a stream channel's
// destination address, SCDA) points it at 127.0.0.1 instead, so that the
// camera's stream reaches the decoder as it would on the cable.

#include <cstddef>
#include <cstdint>

// The address under which a channel with own address `ownIp` is on the loopback network.
uint32_t SimLoopbackHostAddress(uint32_t ownIp);

// Rewrites, in the GVCP command `command` of `size` bytes that a channel with
// own address `ownIp` sends, a stream destination address that names `ownIp`
// to the channel's loopback address. Other commands stay as they are.
void SimLoopbackPointStreamAtHost(uint8_t* command, size_t size, uint32_t ownIp);
