// Types shared by the widget library and the GUI program.
#ifndef VORNGUI_VORNGUITYPES_H
#define VORNGUI_VORNGUITYPES_H

// The 64-bit signed integer of the property browser's 64-bit properties and
// spin boxes. It is Qt's qlonglong, so QVariant carries it as
// QVariant::LongLong and signals and slots match by type.
typedef long long vn_int64_t;
static_assert(sizeof(vn_int64_t) == 8, "vn_int64_t must have 64 bits");

#endif
