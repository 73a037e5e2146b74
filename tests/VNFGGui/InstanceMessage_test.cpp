// The single-instance guard's wire formats: the shared block's checksum and
// the identification message, decoded whole, with a wrong name, a wrong
// checksum, cut short and with an unknown connection type.
#include <gtest/gtest.h>

#include <QDataStream>

#include "InstanceMessage.h"

namespace InstanceMessage_test {

// The name is plain Latin-1, so its character count is also its byte count in the message; the
// size and offset sums below rely on that.
const QString kBlock = QStringLiteral("q0Zr9_block+name=");

TEST(InstanceBlock, ChecksumCoversTheFirstSixteenBytes) {
    InstanceBlock block;
    InitialiseInstanceBlock(block);
    EXPECT_FALSE(block.primary);
    EXPECT_EQ(block.primaryPid, -1);
    EXPECT_TRUE(InstanceBlockConsistent(block));
    // The stored checksum still belongs to the block with pid -1, so the two disagree until it is
    // computed again.
    block.primaryPid = 1234;  // a writer that died before the checksum
    EXPECT_FALSE(InstanceBlockConsistent(block));
    block.checksum = InstanceBlockChecksum(block);
    EXPECT_TRUE(InstanceBlockConsistent(block));
}

TEST(InstanceMessage, EncodesHeaderAndBodyBigEndian) {
    const QByteArray message = EncodeInstanceMessage(kBlock, InstanceConnectionType::NewInstance, 7);
    const QByteArray body = EncodeInstanceMessageBody(kBlock, InstanceConnectionType::NewInstance, 7);
    ASSERT_EQ(message.size(), 8 + body.size());
    // The header is the body's length in eight bytes; seven zeros and one `char` can express it
    // only while the body stays under 256 bytes. Here it is 4 + 17 + 1 + 4 + 2 = 28.
    EXPECT_EQ(message.left(8), QByteArray::fromHex("00000000000000") + char(body.size()));
    // name length, name, type, instance, checksum
    EXPECT_EQ(body.size(), 4 + kBlock.size() + 1 + 4 + 2);
    EXPECT_EQ(body.mid(4 + kBlock.size(), 5), QByteArray::fromHex("0100000007"));
}

struct BodyCase {
    const char* what;
    QByteArray body;
    bool valid;
};

// The array comes by value, so the caller's bytes stay intact. XOR with a nonzero mask changes the
// byte whatever it held.
QByteArray withByteChanged(QByteArray bytes, int index) {
    bytes[index] = static_cast<char>(bytes[index] ^ 0x5A);
    return bytes;
}

QByteArray bodyOfType(quint8 type) {
    QByteArray body;
    QDataStream writer(&body, QIODevice::WriteOnly);
    writer.setVersion(QDataStream::Qt_5_6);
    writer << kBlock.toLatin1() << type << quint32(1);
    // The checksum is taken over the fields already written, before its own two bytes are
    // appended. It therefore matches, and only the type can get the body refused.
    writer << qChecksum(body.constData(), static_cast<uint>(body.size()));
    return body;
}

TEST(InstanceMessage, DecodeTable) {
    const QByteArray good = EncodeInstanceMessageBody(kBlock, InstanceConnectionType::SecondaryInstance, 3);
    // Counted from the end, the last two bytes are the checksum and the third is the instance's
    // low byte: 3 becomes 0x59 there.
    const BodyCase cases[] = {
        {"whole", good, true},
        {"checksum wrong", withByteChanged(good, good.size() - 1), false},
        {"instance changed, checksum kept", withByteChanged(good, good.size() - 3), false},
        {"other block", EncodeInstanceMessageBody(kBlock + "x", InstanceConnectionType::NewInstance, 3), false},
        {"cut short", good.left(good.size() - 3), false},
        {"empty", QByteArray(), false},
        {"unknown type", bodyOfType(9), false},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const InstanceMessage decoded = DecodeInstanceMessageBody(c.body, kBlock);
        EXPECT_EQ(decoded.valid, c.valid);
        // For a refused body only `valid` is checked; its other fields are left open.
        if (c.valid) {
            EXPECT_EQ(decoded.type, InstanceConnectionType::SecondaryInstance);
            EXPECT_EQ(decoded.instance, 3u);
        }
    }
}

}  // namespace InstanceMessage_test
