#pragma once

// The packet layer of the CoaXPress control channel, for both ends of a
// link. A grabber sends control commands and receives acknowledges,
// heartbeats and events; the camera simulator receives commands, executes
// them through the memory hooks of its register space, answers them and
// sends heartbeats and events. Every write into a transmit FIFO is made
// between the space's before-send and after-send hooks (the channel's port
// lock). Waiting for answers, retries and time-outs belong to the callers.
//
// Channels run from 0 to 7; a call for any other channel logs an error and
// does nothing (AVALON_FIFO_BAD_INPUT where a status is returned).

#include <cstdint>

#include "VN_HW_DEVICE_REG_SPACE.h"
#include "avalon_fifo_util.h"
#include "cxp_control_packet.h"

// Names a camera register address in dumps; null prints "?". Set by the
// grabber library's bootstrap-register table.
extern const char* (*Tessaro_Address2Def)(uint32_t address);

// Builds and sends one packet; the outcome of the FIFO write is logged, not
// returned. Types 2 and 5: a control command (`command`, `data` for a
// write, `address`, `size`, and `tag` for type 5). Type 7: an event of
// `size` bytes of `data` with `tag`. Type 9: a heartbeat. Other types are
// refused with an error line.
void cxp_control_tx_handler(VN_HW_DEVICE_REG_SPACE* space, int channel, uint8_t packetType, CMD_CODES command,
                            const uint8_t* data, uint32_t address, uint32_t size, uint8_t tag);

// Writes one built packet into the channel's transmit FIFO under the port
// lock; 0, or the FIFO layer's status (AVALON_FIFO_FULL).
int cxp_control_send_packet(VN_HW_DEVICE_REG_SPACE* space, int channel, AVALON_FIFO_PKT* packet, int dumpLevel);

// Reads one packet from the receive FIFO at `rxFifoBase` and processes it:
// 0 when a packet was read, whatever became of it, else the FIFO layer's
// read status (AVALON_FIFO_EMPTY when there is nothing to read).
int cxp_control_rx_handler(VN_HW_DEVICE_REG_SPACE* space, uint32_t rxFifoBase, int channel);

// The receive steps by packet kind, also callable by themselves. The packet
// data must be readable for at least CXP_PACKET_AREA_SIZE bytes, and an
// untagged acknowledge needs four writable bytes in front of its data.
void cxp_control_rx_process_PKT_CONTROL_COMMAND(VN_HW_DEVICE_REG_SPACE* space, AVALON_FIFO_PKT* packet, int channel);
void cxp_control_rx_process_PKT_CONTROL_ACK(VN_HW_DEVICE_REG_SPACE* space, AVALON_FIFO_PKT* packet, int channel);
void cxp_control_rx_process_PKT_HEARTBEAT(VN_HW_DEVICE_REG_SPACE* space, AVALON_FIFO_PKT* packet, int channel);
void cxp_control_rx_process_PKT_EVENT_and_PKT_EVENT_ACK(VN_HW_DEVICE_REG_SPACE* space, AVALON_FIFO_PKT* packet,
                                                        int channel);

// Executes one received command and fills the acknowledge's code, size and
// data: the command's size and address fields are turned into host order in
// place; a read answers ACK_FINAL_DATA with the bytes the memory-read hook
// returned (ACK_SIZE_TOO_LARGE for more than an acknowledge carries), a write
// ACK_FINAL_NO_DATA; any other command code leaves the code word as it was.
void cxp_control_rx_process_command(VN_HW_DEVICE_REG_SPACE* space, control_command* command, ack_message* ack,
                                    int channel);

// Logs depth, fill level, event, interrupt enable and status of one FIFO.
void cxp_control_rx_log_status(VN_HW_DEVICE_REG_SPACE* space, uint32_t fifoBase, int channel);

// The process-wide numbers of received acknowledges with data, and of sent
// commands, whose CRC word is still to be corrupted (a debugging aid).
// Space and channel are not used.
void cxp_control_SetInjectAckCrcErrors(VN_HW_DEVICE_REG_SPACE* space, int channel, uint32_t count);
void cxp_control_SetInjectCmdCrcErrors(VN_HW_DEVICE_REG_SPACE* space, int channel, uint32_t count);
uint32_t cxp_control_GetInjectAckCrcErrors(VN_HW_DEVICE_REG_SPACE* space, int channel);
uint32_t cxp_control_GetInjectCmdCrcErrors(VN_HW_DEVICE_REG_SPACE* space, int channel);

// Heartbeat and event builders used by cxp_control_tx_handler.
void cxp_control_build_heartbeat_command(VN_HW_DEVICE_REG_SPACE* space, int channel, heartbeat_command* out);
void cxp_control_build_event_command(VN_HW_DEVICE_REG_SPACE* space, int channel, event_command* out,
                                     const uint8_t* data, uint32_t size, uint8_t tag);
