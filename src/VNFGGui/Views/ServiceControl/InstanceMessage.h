// The single-instance guard's wire formats: the block the instances share in
// a shared-memory segment, and the identification message a later instance
// sends the primary over the local socket (QDataStream, Qt 5.6 encoding,
// big-endian).
#ifndef VNFGGUI_INSTANCEMESSAGE_H
#define VNFGGUI_INSTANCEMESSAGE_H

#include <QByteArray>
#include <QString>

#include <cstdint>

// 24 bytes, the same layout in every instance.
struct InstanceBlock {
    bool primary;           // a primary instance exists
    quint32 secondary;      // secondary instances started
    qint64 primaryPid;      // -1 when none
    quint16 checksum;       // CRC-16 (qChecksum) of bytes 0 to 15
};
static_assert(sizeof(InstanceBlock) == 24, "the shared block keeps its layout");

enum class InstanceConnectionType : quint8 { Invalid = 0, NewInstance = 1, SecondaryInstance = 2, Reconnect = 3 };

quint16 InstanceBlockChecksum(const InstanceBlock& block);
// No primary, no secondaries, pid -1, checksum set (padding zeroed).
void InitialiseInstanceBlock(InstanceBlock& block);
bool InstanceBlockConsistent(const InstanceBlock& block);

// The body: block name (Latin-1 byte array), connection type, sender's
// instance number and the checksum of the preceding body bytes.
QByteArray EncodeInstanceMessageBody(const QString& blockName, InstanceConnectionType type, quint32 instance);
// The u64 body length followed by the body.
QByteArray EncodeInstanceMessage(const QString& blockName, InstanceConnectionType type, quint32 instance);

struct InstanceMessage {
    bool valid = false;
    InstanceConnectionType type = InstanceConnectionType::Invalid;
    quint32 instance = 0;
};

// Valid when the body decodes, names this block and carries the checksum of
// its bytes before the checksum.
InstanceMessage DecodeInstanceMessageBody(const QByteArray& body, const QString& blockName);

#endif
