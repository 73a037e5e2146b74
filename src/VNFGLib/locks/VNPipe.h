#pragma once

// An in-process message pipe over a pair of nanomsg sockets on the address
// "inproc://" + name: messages pushed at one end are pulled at the other, in
// order.
//
//     VNPipe pipe;
//     pipe.Init("events");
//     pipe.Push(&record, sizeof record);
//     pipe.Pull(&record, sizeof record, 0);   // 0: a record of that size came

#include <memory>
#include <string>

#include "VNFGLibExport.h"

class VNFG_API VNPipe {
public:
    VNPipe();
    ~VNPipe();
    VNPipe(const VNPipe&) = delete;
    VNPipe& operator=(const VNPipe&) = delete;

    // Binds the pulling end and connects the pushing end. False when a socket
    // cannot be created or the name is already bound in the process.
    bool Init(const std::string& name);
    // Waits for one message: 0 when it is exactly `size` bytes, 2 otherwise.
    // The time-out is not used: the receive blocks.
    unsigned Pull(void* buffer, unsigned long size, unsigned timeout);
    // Sends one message; the byte count or -1.
    int Push(const void* data, unsigned long size);

private:
    struct Record;
    std::unique_ptr<Record> m_record;
};
