// How the grabber page's register tool reaches the board: each address space
// of the tool and its port choose one grabber-library call and the address
// it is given.
//
//   "Regular registers"  ports 1, 2, 3: the grabber register space, the start
//                        OR-ed with 0xC0000000 (virtual registers),
//                        0xA0000000 (hardware registers) or 0xE0000000
//                        (external port); other ports are refused
//   "Ports"              the block transfer of link `port` (a 4-byte write
//                        is one register write)
//   "DirectHardware"     port < 0: BAR 0 byte access; port >= 0: the block
//                        access of BAR `port`
//
// A read always returns `length` bytes (zeros where the library delivered
// none); a write sends exactly `length` bytes and refuses data that holds
// fewer.
#ifndef VNFGGUI_VIEWS_GRABBERREGISTERTRANSPORT_H
#define VNFGGUI_VIEWS_GRABBERREGISTERTRANSPORT_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibTypes.h"

// The space names and their help texts, in the tool's order.
QList<QPair<QString, QString>> GrabberRegisterSpaces();

// The grabber-library calls the transport makes; tests replace them to see
// what reaches the library.
struct GrabberRegisterCalls {
    FGSTATUS (*grabberReadReg)(FGHANDLE, uint64_t, void*, uint32_t*);
    FGSTATUS (*grabberWriteReg)(FGHANDLE, uint64_t, const void*, uint32_t*);
    FGSTATUS (*readPortBlock)(FGHANDLE, uint32_t, uint64_t, void*, uint32_t*);
    FGSTATUS (*writePortBlock)(FGHANDLE, uint32_t, uint64_t, const void*, uint32_t*);
    FGSTATUS (*writePortReg)(FGHANDLE, uint32_t, uint64_t, uint32_t);
    FGSTATUS (*directHardwareRead)(FGHANDLE, uint64_t, uint8_t*, uint32_t);
    FGSTATUS (*directHardwareWrite)(FGHANDLE, uint64_t, const uint8_t*, uint32_t);
    FGSTATUS (*barRead)(FGHANDLE, uint32_t, uint64_t, void*, uint32_t);
    FGSTATUS (*barWrite)(FGHANDLE, uint32_t, uint64_t, const void*, uint32_t);
};
GrabberRegisterCalls& grabberRegisterCalls();
// The library's own calls.
const GrabberRegisterCalls& GrabberRegisterLibraryCalls();

// The "Regular registers" address of a port: true with the combined address
// for ports 1 to 3 and a start within 32 bits.
bool GrabberRegularRegisterAddress(int port, uint64_t start, uint64_t& address);

QByteArray GrabberRegisterRead(FGHANDLE handle, const QString& space, int port, uint64_t address, unsigned length);
// The byte count the library reports written (0 when refused or failed).
unsigned GrabberRegisterWrite(FGHANDLE handle, const QString& space, int port, uint64_t address, unsigned length,
                              const QByteArray& data);

#endif
