/*
 * Binds a reflector to its grabber by keeping a pointer into the record table.
 */
#include "ports/LogicalAddressAbstractReflector.h"

#include "records/GrabberTable.h"
#include "records/Handles.h"

LogicalAddressAbstractReflector::LogicalAddressAbstractReflector(uint32_t grabberHandle)
    : m_grabberHandle(grabberHandle), m_handleInfo(&FG_HANDLES[GrabberIndexOfHandle(grabberHandle)]) {}
