/*
 * Turns the bytes of one tray request into a TrayRequest. DecodeTrayRequest picks the decoder by
 * the text's prefix and sets the kind before the body is read, so a notice with a bad body keeps
 * its kind but has hasNotice false. The two body decoders fill the record in place and leave early
 * on bad input, with the defaults standing for whatever they did not reach. The default reply is
 * the NACK prefix, and a notice that decodes well keeps it too; only shutdown answers with the ACK
 * prefix.
 */
#include "TrayRequest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "SystemMessage.h"
#include "VNLogger.h"

// The main window's one logger: "LogLevel.MainWindow" governs all its records.
static VNPocoLogger* trayRequestLogger = InitLogger(nullptr, "MainWindow", VNLOG_LEVEL_INHERIT);

// A const at namespace scope is local to its file by default; the extern declarations in the
// header make these two visible to other files.
const char* const kTrayNack = "T:NACK:";
const char* const kTrayAck = "T:ACK:";

namespace {

const std::string kTrayTemperaturePrefix = "J:DeviceTemperature:";
const std::string kTrayPciPrefix = "T:DeviceIncompatiblePCI:";
const std::string kTrayShutdownPrefix = "T:Shutdown:";

bool trayStartsWith(const std::string& text, const std::string& prefix) {
    // A text shorter than the prefix compares unequal, so no length check is needed first.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// "J:DeviceTemperature:{...}": a JSON object with "S", "T" and "PCI". Text
// that is no object, or an "S" that is missing or no string, drops the notice.
void trayDecodeTemperature(const std::string& request, TrayRequest& decoded) {
    // A bare prefix has no body to parse: the request ends without a notice but is still answered.
    if (request.size() <= kTrayTemperaturePrefix.size()) return;
    const QByteArray body = QByteArray::fromStdString(request.substr(kTrayTemperaturePrefix.size()));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return;
    const QJsonObject object = document.object();
    const QJsonValue state = object.value(QStringLiteral("S"));
    if (!state.isString()) return;
    // Only "S" is mandatory. A missing "PCI" object or number reads as 0, so the notice then goes
    // out with address 0:0:0, and a missing "T" gives temperature 0.
    const QJsonObject pci = object.value(QStringLiteral("PCI")).toObject();
    decoded.address.bus = pci.value(QStringLiteral("nBus")).toInt();
    decoded.address.slot = pci.value(QStringLiteral("nSlot")).toInt();
    decoded.address.function = pci.value(QStringLiteral("nFunction")).toInt();
    decoded.state = TrayTemperatureState(state.toString());
    decoded.temperature = object.value(QStringLiteral("T")).toInt();
    decoded.hasNotice = true;
}

// "T:DeviceIncompatiblePCI:Device {PCI b:s:f} gen;lanes;consequence".
void trayDecodeIncompatiblePci(const std::string& request, TrayRequest& decoded) {
    if (request.size() <= kTrayPciPrefix.size()) return;
    QString text = QString::fromStdString(request.substr(kTrayPciPrefix.size()));
    // Only the first line of the text is decoded.
    const int lineFeed = text.indexOf(QLatin1Char('\n'));
    if (lineFeed >= 0) text.truncate(lineFeed);

    // The empty piece before the leading marker is skipped, so "Device {PCI 3:0:0} Gen2;PCI
    // x4;slow" leaves " 3:0:0} Gen2;PCI x4;slow" as the first element. value(0) gives an empty
    // string when the list is empty, where an index would be out of range.
    const QStringList elems1 = text.split(QStringLiteral("Device {PCI"), Qt::SkipEmptyParts);
    const QString first = elems1.value(0);
    SystemMessageInstance(trayRequestLogger, "Iterate", Poco::Message::PRIO_DEBUG).stream << "elems1[0]: "
                                                                                          << first.toHtmlEscaped();
    // Parts the address from the fields: " 3:0:0" and "Gen2;PCI x4;slow".
    const QStringList elems2 = first.split(QStringLiteral("} "), Qt::SkipEmptyParts);
    SystemMessageInstance(trayRequestLogger, "Iterate", Poco::Message::PRIO_DEBUG).stream
        << "elems2[0]: " << elems2.value(0).toHtmlEscaped() << ", elems2[1]:" << elems2.value(1).toHtmlEscaped();
    const QString addressText = elems2.value(0);
    const QStringList address = addressText.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    bool numbers = address.size() >= 3;
    // The first part that is no number clears the flag and ends the loop; parts after the third
    // are ignored.
    for (int i = 0; numbers && i < 3; ++i) address[i].trimmed().toInt(&numbers);
    if (!numbers) {
        SystemMessageInstance(trayRequestLogger, "Iterate", Poco::Message::PRIO_ERROR).stream
            << "Bad PCI address encoding in message: " << addressText.toHtmlEscaped();
        decoded.sendReply = false;
        return;
    }
    decoded.address.bus = address[0].trimmed().toInt();
    decoded.address.slot = address[1].trimmed().toInt();
    decoded.address.function = address[2].trimmed().toInt();
    SystemMessageInstance(trayRequestLogger, "Iterate", Poco::Message::PRIO_DEBUG).stream
        << "pci: " << decoded.address.bus << ":" << decoded.address.slot << ":" << decoded.address.function;

    // Empty fields are kept here, so each field holds its position: "Gen2;;slow" still counts
    // three.
    const QStringList fields = elems2.value(1).split(QLatin1Char(';'));
    if (fields.size() < 3) return;  // too few fields: dropped, still answered
    QString lanes = fields[1];
    lanes.remove(QStringLiteral("PCI "));
    // "Gen2;PCI x4;slow" becomes "Gen2, x4, slow".
    decoded.message = fields[0] + QStringLiteral(", ") + lanes + QStringLiteral(", ") + fields[2];
    decoded.hasNotice = true;
}

}  // namespace

// Case matters: "Warning" gives 2, "warning" gives 0. A character outside Latin-1 also ends in the
// default.
int TrayTemperatureState(const QString& stateText) {
    if (stateText.isEmpty()) return 0;
    switch (stateText.at(0).toLatin1()) {
        case 'N': return 1;
        case 'W': return 2;
        case 'C': return 3;
        default: return 0;
    }
}

TrayRequest DecodeTrayRequest(const std::string& request) {
    TrayRequest decoded;
    // No prefix is the start of another, so the order of these tests does not affect the result.
    if (trayStartsWith(request, kTrayTemperaturePrefix)) {
        decoded.kind = TrayRequest::Temperature;
        trayDecodeTemperature(request, decoded);
    } else if (trayStartsWith(request, kTrayPciPrefix)) {
        decoded.kind = TrayRequest::IncompatiblePci;
        trayDecodeIncompatiblePci(request, decoded);
    } else if (trayStartsWith(request, kTrayShutdownPrefix)) {
        VNLOG_TO_PTR<Poco::Message::PRIO_WARNING>(trayRequestLogger, "Iterate", "[2537]: Received request to shutdown");
        decoded.kind = TrayRequest::Shutdown;
        decoded.reply = kTrayAck;
    } else {
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(trayRequestLogger, "Iterate", "[2543]: %s: Got unrecognized request '%s'",
                                                "", request.c_str());
        // The refused request is echoed whole, so the reply is longer than the request.
        decoded.reply = std::string(kTrayNack) + "Unrecognized request '" + request + "'";
    }
    return decoded;
}
