#pragma once

// The service broadcast of a shared board: the service publishes each
// hardware message of the interrupt kept in broadcast mode on the board's
// "_ServiceBBC" endpoint, and every other process that has the board open
// hands it to its own callbacks on a listener thread.
//
// Message: the topic "hwMSG" and a zero byte, then the 29-byte record.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "VNHWMessages.h"

class VNHW_HANDLE_STRUCT;
namespace VNIPC {
class MessageSocket;
}

constexpr std::size_t VNHW_BROADCAST_TOPIC_SIZE = 6;
constexpr std::size_t VNHW_BROADCAST_MESSAGE_SIZE = VNHW_BROADCAST_TOPIC_SIZE + sizeof(VNHWMSG_DETAILS);
// "hwMSG" and its zero byte.
extern const char VNHW_BROADCAST_TOPIC[VNHW_BROADCAST_TOPIC_SIZE];

// The dispatch mode (InterruptController::DispatchMode) of this process's
// controller of an interrupt number: the DMA controller of its channel first,
// else its interrupt controller; -1 when the number has neither.
int VNHW_MessageModeOf(const VNHW_HANDLE_STRUCT& record, uint32_t interruptNumber);

// The 35-byte message of a record.
std::string VNHW_ComposeBroadcastMessage(const VNHWMSG_DETAILS& details);

// Takes the record out of a received message. False, and nothing read, when
// the message is shorter than 35 bytes.
bool VNHW_ParseBroadcastMessage(const std::string& message, VNHWMSG_DETAILS& details);

// Service side: sends the record on the device's broadcast socket.
void VNHW_PublishHwMessage(VNHW_HANDLE_STRUCT& record, const VNHWMSG_DETAILS& details);

// Listener side: applies the dispatch rules to one received message. Returns
// the number of callbacks called.
std::size_t VNHW_HandleBroadcastMessage(VNHW_HANDLE_STRUCT& record, const std::string& message);

// Subscribes a client's broadcast socket to the hardware messages. Done on
// the opening thread before the listener starts, so that the listener's only
// use of the socket is its receive, which closing the socket interrupts.
bool VNHW_SubscribeToServiceBroadcast(VNIPC::MessageSocket& socket);

// The listener's wait before it receives again after `failures` receives in
// a row failed: none after a success, then doubling from the first delay up
// to the longest.
constexpr std::chrono::milliseconds VNHW_BROADCAST_FIRST_RETRY_DELAY{10};
constexpr std::chrono::milliseconds VNHW_BROADCAST_LONGEST_RETRY_DELAY{1000};
std::chrono::milliseconds VNHW_BroadcastRetryDelay(uint32_t failures);

// Body of the listener thread of a device record (passed as void*); runs
// until the record's broadcast socket is shut down. A receive that fails is
// tried again after VNHW_BroadcastRetryDelay. Returns 0.
unsigned int VNHW_ServiceBroadcastListener(void* deviceRecord);
