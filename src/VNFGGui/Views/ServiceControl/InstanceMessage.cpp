/*
 * Seals and verifies the data that instances of the program exchange, using one 16-bit checksum
 * for both forms. The shared block is checksummed in place, so whoever changes a covered field
 * must store a new checksum before others test it. A message is built body first, then prefixed
 * with its length; decoding takes the body alone, with that prefix already removed.
 */
#include "InstanceMessage.h"

#include <QDataStream>

#include <cstring>

namespace {

// Stops just before the checksum field at offset 16, so the sum never covers itself.
constexpr int kInstanceChecksumBytes = 16;

quint16 instanceChecksumOf(const char* bytes, int count) {
    return qChecksum(bytes, static_cast<uint>(count));
}

}  // namespace

quint16 InstanceBlockChecksum(const InstanceBlock& block) {
    return instanceChecksumOf(reinterpret_cast<const char*>(&block), kInstanceChecksumBytes);
}

void InitialiseInstanceBlock(InstanceBlock& block) {
    // The padding after primary lies within the checksummed bytes, so it needs a fixed value too.
    std::memset(static_cast<void*>(&block), 0, sizeof block);
    block.primary = false;
    block.secondary = 0;
    block.primaryPid = -1;
    block.checksum = InstanceBlockChecksum(block);
}

bool InstanceBlockConsistent(const InstanceBlock& block) {
    return block.checksum == InstanceBlockChecksum(block);
}

QByteArray EncodeInstanceMessageBody(const QString& blockName, InstanceConnectionType type, quint32 instance) {
    QByteArray body;
    QDataStream writer(&body, QIODevice::WriteOnly);
    writer.setVersion(QDataStream::Qt_5_6);
    writer << blockName.toLatin1();
    writer << static_cast<quint8>(type);
    writer << instance;
    // Sums what is already written: for a 3-character name, 4 + 3 + 1 + 4 = 12 bytes, making a
    // 14-byte body.
    writer << instanceChecksumOf(body.constData(), body.size());
    return body;
}

QByteArray EncodeInstanceMessage(const QString& blockName, InstanceConnectionType type, quint32 instance) {
    const QByteArray body = EncodeInstanceMessageBody(blockName, type, instance);
    QByteArray message;
    QDataStream writer(&message, QIODevice::WriteOnly);
    writer.setVersion(QDataStream::Qt_5_6);
    writer << static_cast<quint64>(body.size());
    // Appended raw, since streaming a QByteArray would insert a second, 32-bit length.
    message.append(body);
    return message;
}

InstanceMessage DecodeInstanceMessageBody(const QByteArray& body, const QString& blockName) {
    InstanceMessage decoded;
    QDataStream reader(body);
    reader.setVersion(QDataStream::Qt_5_6);
    QByteArray name;
    quint8 type = 0;
    quint32 instance = 0;
    quint16 checksum = 0;
    reader >> name >> type >> instance >> checksum;
    if (reader.status() != QDataStream::Ok || body.size() < 2) return decoded;
    const int zero = name.indexOf('\0');
    if (zero >= 0) name.truncate(zero);
    if (QString::fromLatin1(name) != blockName) return decoded;
    if (checksum != instanceChecksumOf(body.constData(), body.size() - 2)) return decoded;
    // Rejects 4 and above; 0 (Invalid) still decodes as valid.
    if (type > static_cast<quint8>(InstanceConnectionType::Reconnect)) return decoded;
    decoded.valid = true;
    decoded.type = static_cast<InstanceConnectionType>(type);
    decoded.instance = instance;
    return decoded;
}
