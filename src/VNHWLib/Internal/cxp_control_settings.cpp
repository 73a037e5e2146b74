// The packet layer's settings: all unsigned 32-bit, scope 1, written into
// their file when missing.

#include "cxp_control_settings.h"

#include "VNSettings.h"

namespace {

// Every setting of the layer is read through here, so scope and write-when-missing are the same
// for all of them. The name is the stored key: renaming one leaves the value a user has set under
// the old name unread. A null description is accepted, as the two address starts show.
uint32_t ReadControlSetting(VNSettings::FeatureType type, const char* name, uint32_t defaultValue,
                            const char* description) {
    // Preset so that the default is what gets returned if the lookup leaves the variable
    // untouched.
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, type, name, value, defaultValue, true, description);
    return value;
}

// Assigns every field of the struct, so the defaults given here win over the member initialisers
// in the header. The two sets are equal now; change a default in both places.
CxpControlSettings ReadSettings() {
    constexpr VNSettings::FeatureType conf = VNSettings::FT_CONF;
    constexpr VNSettings::FeatureType debug = VNSettings::FT_DEBUG;
    CxpControlSettings s;
    s.remoteTransferAlignSize4 =
        ReadControlSetting(conf, "VNHWLib.CxpControl.RemoteTransferAlignSize4", 1,
                           "if != 0 the 'Size' field of the Control command message will be aligned to 4 bytes");
    s.slaveChannelWritingAck = ReadControlSetting(
        conf, "VNHWLib.CxpControl.s_nCxpControlSlaveChannelWritingACK", 0x43,
        "ACK code returned for attempt to wrtite to non-0 chnnael, if 0  - no ACK will be sent. Default - 0x43 "
        "(ACK_WRITE_TO_READ_ONLY), 'Write attempted to a read-only address'");
    s.logLevelHeartBeats =
        ReadControlSetting(debug, "VNHWLib.CxpControl.Dumps._LogLevelHeartBeats", 0,
                           "Log level of heartbeats messages (sent by Tessaro, received by a grabber");
    s.verbosityHeartBeats =
        ReadControlSetting(debug, "VNHWLib.CxpControl.Dumps.VerbosityHeartBeats", 1,
                           ">=1: Only channel # and connection ID are printed; >=2: hex content is also printed");
    s.logLevelRxEvents =
        ReadControlSetting(debug, "VNHWLib.CxpControl.Dumps._LogLevelRxEvents", 0,
                           "if > 0, Log level of dump messages of received PKT_EVENTs and PKT_EVENT_ACKs by "
                           "cxp_control_rx_handler()");
    s.verbosityEvents =
        ReadControlSetting(debug, "VNHWLib.CxpControl.Dumps.VerbosityEvents", 0,
                           "When >=1  cxp_control dumps 8-bit tags of PKT_EVENT commands and PKT_EVENT_ACK "
                           "messages, when >=2, hex content of the whole packet is dumped");
    s.logLevelRxPackets =
        ReadControlSetting(debug, "VNHWLib.CxpControl.Dumps._LogLevelRxPackets", 0,
                           "if > 0, Log level of dump messages of ALL received packets by cxp_control_rx_handler()");
    s.verbosityRxPackets =
        ReadControlSetting(debug, "VNHWLib.CxpControl.Dumps.VerbosityRxPackets", 1,
                           ">=1: Only PKT_TYPE, error and data len are printed; >=2: data hex is also "
                           "printed; >=3: data asc is also printed");
    s.logLevelRxAcks =
        ReadControlSetting(debug, "VNHWLib.CxpControl.Dumps._LogLevelRxAcks", 0,
                           "if > 0, Log level of dump messages of received CONTROL_ACKs by cxp_control_rx_handler()");
    s.logLevelCMDs = ReadControlSetting(debug, "VNHWLib.CxpControl.Dumps._LogLevelCMDs", 7,
                                        "if > 0, Log level of CMD messages being sent, when command address is between "
                                        "'CmdAddressStart' and 'CmdAddressEnd'");
    // The defaults form an empty range: no address is both at least 0xFFFFFFFF and below 0.
    // DumpsCommand is therefore false although the level defaults to 7, and setting the range
    // alone turns the dump on. The end is exclusive: with 0x1000 and 0x1010, address 0x100C is
    // dumped and 0x1010 is not.
    s.cmdAddressStart = ReadControlSetting(debug, "VNHWLib.CxpControl.Dumps.CmdAddressStart", 0xFFFFFFFF, nullptr);
    s.cmdAddressEnd =
        ReadControlSetting(debug, "VNHWLib.CxpControl.Dumps.CmdAddressEnd", 0,
                           "if (CmdAddressStart <= control_command.u32Addr < CmdAddressEnd) "
                           "cxp_control_tx_handler() dumps CMD messages being sent (with log level specified by "
                           "'_LogLevelCMDs')");
    // Unlike the command dump, this one is off twice over by default, by level 0 and by an empty
    // address range; DumpsAck needs both set.
    s.logLevelACKs =
        ReadControlSetting(debug, "VNHWLib.CxpControl.Dumps.Tessaro-only._LogLevelACKs", 0,
                           "If > 0, Log level of CMDs received and ACK messages being sent, when command address "
                           "is between 'AckAddressStart' and 'AckAddressEnd'");
    s.ackAddressStart =
        ReadControlSetting(debug, "VNHWLib.CxpControl.Dumps.Tessaro-only.AckAddressStart", 0xFFFFFFFF, nullptr);
    s.ackAddressEnd =
        ReadControlSetting(debug, "VNHWLib.CxpControl.Dumps.Tessaro-only.AckAddressEnd", 0,
                           "If (AckAddressStart <= control_command.u32Addr < AckAddressEnd) dump received "
                           "command and data being ACKed (with log level specified by '_LogLevelACKs')");
    s.verbosityAcks =
        ReadControlSetting(debug, "VNHWLib.CxpControl.Dumps.Tessaro-only.VerbosityAcks", 1,
                           ">=1: Only CMD and ACK codes are printed; >=2: CMD and ACK data hex are also printed; "
                           ">=3: CMD and ACK data asc is also printed");
    // Only the starting value of the injection counter; the count that runs down is kept in
    // LoadedState.
    s.injectAckCrcErrors =
        ReadControlSetting(debug, "VNHWLib.CxpControl.InjectAckCrcErrors", 0,
                           "if > 0, number of times CRC error will be injected into received ACKs (for "
                           "debugging)");
    s.injectCmdCrcErrors =
        ReadControlSetting(debug, "VNHWLib.CxpControl.InjectCmdCrcErrors", 0,
                           "if > 0, number of times CRC error will be injected into sent CMDs (for debugging)");
    return s;
}

// The settings member must stay declared first: members are built in declaration order, and the
// constructor body copies from it into the counters.
struct LoadedState {
    CxpControlSettings settings = ReadSettings();
    CxpInjectionCounter ackInjection;
    CxpInjectionCounter cmdInjection;

    // The counts are copied once. A later change of the two inject fields does not rearm a
    // counter; call Set on the counter for that.
    LoadedState() {
        ackInjection.Set(settings.injectAckCrcErrors);
        cmdInjection.Set(settings.injectCmdCrcErrors);
    }
};

// The first call builds the state and concurrent callers wait for it. Nothing reached from
// ReadSettings may call back into State, since re-entering the initialisation of a local static is
// undefined.
LoadedState& State() {
    // Never destroyed: threads still in the library use it while the process exits.
    static LoadedState& state = *new LoadedState;
    return state;
}

// Reads the settings when the library loads.
const bool g_settingsRead = (State(), true);

}  // namespace

// Claims one injection without a lock. From 2, two calls return true with remaining 1 and then 0,
// and the third returns false; racing threads never claim the same count.
bool CxpInjectionCounter::TakeOne(uint32_t& remaining) {
    uint32_t count = m_count.load();
    // Stopping at zero keeps the unsigned count from wrapping to 0xFFFFFFFF.
    while (count != 0) {
        // A failed exchange, spurious or lost to another thread, reloads count, so the loop tests
        // the fresh value for zero again.
        if (m_count.compare_exchange_weak(count, count - 1)) {
            // Taken from the local copy, because the shared counter may already have moved on.
            remaining = count - 1;
            return true;
        }
    }
    // The caller's variable is left unwritten here, so it is meaningful only after true.
    return false;
}

// Goes through State, so static initialisers of other source files may call it before this file's
// own have run. The fields are plain integers: change them only while no other thread reads them.
CxpControlSettings& cxp_control_settings() { return State().settings; }
CxpInjectionCounter& cxp_control_ack_injection() { return State().ackInjection; }
CxpInjectionCounter& cxp_control_cmd_injection() { return State().cmdInjection; }
