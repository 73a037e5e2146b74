#pragma once
// The GenICam base programming interface: the string type and the exceptions.

#include "GCException.h"
#include "GCTypes.h"
