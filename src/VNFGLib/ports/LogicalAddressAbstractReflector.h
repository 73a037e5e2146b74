#pragma once

// Base of the reflectors installed at logical addresses of one grabber. The
// grabber record is looked up once, at construction; a handle that names no
// open grabber yields the invalid record, on which every validity test fails.

#include <cstdint>

#include "VNFGLibExport.h"
#include "ports/AbstractAddressReflector.h"

struct FG_HANDLE_INFO;

class VNFG_API LogicalAddressAbstractReflector : public AbstractAddressReflector {
public:
    explicit LogicalAddressAbstractReflector(uint32_t grabberHandle);

    uint32_t GrabberHandle() const { return m_grabberHandle; }
    FG_HANDLE_INFO& GrabberRecord() const { return *m_handleInfo; }

protected:
    uint32_t m_grabberHandle;
    FG_HANDLE_INFO* m_handleInfo;
};
