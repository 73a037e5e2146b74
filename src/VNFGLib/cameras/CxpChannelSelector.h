#pragma once

// Selects a channel of a grabber's CoaXPress host core for the span of one
// register sequence: the constructor waits until no other selector of the
// grabber exists in this process, then writes the channel into the core's
// link-select register (offset 0); the destructor lets the next one in. A
// thread must not hold two selectors of one grabber (with the grabber's
// recursion detection on, such an attempt is logged before it waits).

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"

class VNFG_API CxpChannelSelector {
public:
    CxpChannelSelector(uint8_t grabberIndex, uint32_t channel);
    ~CxpChannelSelector();
    CxpChannelSelector(const CxpChannelSelector&) = delete;
    CxpChannelSelector& operator=(const CxpChannelSelector&) = delete;

    // The status of the selecting register write.
    FGSTATUS Status() const { return m_status; }

private:
    uint8_t m_grabberIndex;
    FGSTATUS m_status = FGSTATUS_OK;
};
