/*
 * Moves whole messages between threads through a nanomsg push and pull pair held in a private
 * record. Init must succeed before Push or Pull, and calling it again drops the earlier pair
 * first.
 */
#include "locks/VNPipe.h"

#include <nanomsg/nn.h>
#include <nanomsg/pipeline.h>

struct VNPipe::Record {
    std::string address;
    int pull = -1;
    int push = -1;

    void Close() {
        if (pull >= 0) ::nn_close(pull);
        if (push >= 0) ::nn_close(push);
        // Marks both ends closed, so a repeated Close does nothing.
        pull = push = -1;
    }
};

VNPipe::VNPipe() : m_record(new Record) {}

VNPipe::~VNPipe() {
    if (m_record->pull >= 0) ::nn_shutdown(m_record->pull, 0);
    if (m_record->push >= 0) ::nn_shutdown(m_record->push, 0);
    m_record->Close();
}

bool VNPipe::Init(const std::string& name) {
    m_record->Close();
    m_record->address = "inproc://" + name;
    m_record->pull = ::nn_socket(AF_SP, NN_PULL);
    if (m_record->pull < 0 || ::nn_bind(m_record->pull, m_record->address.c_str()) < 0) {
        m_record->Close();
        return false;
    }
    m_record->push = ::nn_socket(AF_SP, NN_PUSH);
    if (m_record->push < 0) {
        m_record->Close();
        return false;
    }
    ::nn_connect(m_record->push, m_record->address.c_str());
    return true;
}

unsigned VNPipe::Pull(void* buffer, unsigned long size, unsigned /*timeout*/) {
    const int received = ::nn_recv(m_record->pull, buffer, size, 0);
    // nn_recv gives the message's full length even if the buffer is shorter, so a longer message
    // also yields 2.
    return received >= 0 && static_cast<unsigned long>(received) == size ? 0 : 2;
}

int VNPipe::Push(const void* data, unsigned long size) { return ::nn_send(m_record->push, data, size, 0); }
