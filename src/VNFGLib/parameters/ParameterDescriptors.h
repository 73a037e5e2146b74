#pragma once

// Lookups of a feature's node context and descriptor by name, the entries of
// an enumeration, and the selector of a feature. Camera index below the
// grabber's camera count N: camera's node map; anything else: the grabber's.

#include <cstdint>
#include <string>

#include "FGStatus.h"
#include "GenApi.h"
#include "NodeDescriptor.h"
#include "VNFGLibExport.h"
#include "VNFGLibParameterQueries.h"
#include "kcstring.h"

class VN_NodeContext;

// The context stored under `name`, or null; never creates one.
VNFG_API VN_NodeContext* GetParameterVN_NodeContext(uint8_t iFGhand, uint8_t iCMhand, const std::string& name);

// Points `*descriptor` at the feature's descriptor (null and
// FGSTATUS_WRONG_PARAMETER_NAME without a context).
VNFG_API FGSTATUS GetNodeDescriptor(uint8_t iFGhand, uint8_t iCMhand, const std::string& name,
                                    const NodeDescriptor** descriptor);
// Copies the feature's descriptor; leaves `*descriptor` as it is without a
// context.
VNFG_API FGSTATUS GetNodeDescriptor(uint8_t iFGhand, uint8_t iCMhand, const std::string& name,
                                    NodeDescriptor* descriptor);

// Adds the enumeration's entries, as the traversal listed them, to
// `definition`. An exception while gathering keeps the entries so far and
// returns FGSTATUS_GENICAM_EXCEPTION (GenICam) or FGSTATUS_UNKNOWN_ERROR.
VNFG_API FGSTATUS GetEnumParameterDefinition(uint8_t iFGhand, uint8_t iCMhand, const char* name,
                                             EnumParameterDefinition& definition);

// The name under which the traversal keeps an entry's context: the entry
// node's own name. GenICam exceptions (a null entry) pass to the caller.
VNFG_API std::string EnumEntryFullName(const NodeDescriptor& enumeration, const GenApi::CNodePtr& entry);

// The first selecting feature of `name` and, when `selectorValue` is not
// null, its value read as a signed 64-bit number.
VNFG_API FGSTATUS GetValueSelector(uint8_t iFGhand, uint8_t iCMhand, const VORN::kcstring& name,
                                   VORN::kcstring& selectorName, int64_t* selectorValue);
