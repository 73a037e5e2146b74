#include "parameters/VORN_NodeCallback.h"

#include <limits>

#include "core/FGLibLogger.h"
#include "parameters/DeviceXmlParameterReflector.h"
#include "parameters/ParameterLookup.h"
#include "parameters/VN_NODES.h"
#include "parameters/VN_NodeContext.h"

VNFG_BIND_UNIT_LOGGER("XMLParameters");

namespace {

using namespace GenApi;

// The exception texts one guarded call site has logged, for the life of the
// process (by text: every exception carries its own copy of the text).
using OnceMessages = OnceNames;

// Runs a GenApi query whose failure leaves the field as it was; a GenICam
// exception is logged once per message at its call site.
template <class Query>
void CallbackGuarded(OnceMessages& logged, Query query) {
    try {
        query();
    } catch (const GenICam::GenericException& e) {
        if (logged.First(e.what()))
            VNLOG(Poco::Message::PRIO_DEBUG, "once per ex.what(): GenICam::GenericException::what(): %s", e.what());
    } catch (...) {
    }
}

void RefreshInteger(NodeDescriptor& d, INode* node, bool readable, const char* name) {
    // Never destroyed: threads still in the library use it while the process exits.
    static OnceMessages& s_min = *new OnceMessages;
    static OnceMessages& s_max = *new OnceMessages;
    static OnceMessages& s_inc = *new OnceMessages;
    CIntegerPtr integer(node);
    d.intMin = std::numeric_limits<int64_t>::min();
    CallbackGuarded(s_min, [&] { d.intMin = integer->GetMin(); });
    d.intMax = std::numeric_limits<int64_t>::max();
    CallbackGuarded(s_max, [&] { d.intMax = integer->GetMax(); });
    CallbackGuarded(s_inc, [&] {
        if (integer->GetIncMode() != noIncrement) d.intInc = integer->GetInc();
    });
    d.representation = integer->GetRepresentation();
    // A value the register refuses (a rule of the port) keeps the last one:
    // the change that fired the callback still goes through.
    // Never destroyed: threads still in the library use it while the process exits.
    static OnceMessages& s_value = *new OnceMessages;
    if (readable)
        CallbackGuarded(s_value, [&] { d.intValue = integer->GetValue(false, false); });
    else
        d.intValue = d.intMin;
    if (d.representation == HexNumber)
        VNLOG(Poco::Message::PRIO_DEBUG, "%s, curIntValue: 0x%lx", name, static_cast<unsigned long>(d.intValue));
    else
        VNLOG(Poco::Message::PRIO_DEBUG, "%s, curIntValue: %ld", name, static_cast<long>(d.intValue));
}

void RefreshFloat(NodeDescriptor& d, INode* node, bool readable, const char* name) {
    // Never destroyed: threads still in the library use it while the process exits.
    static OnceMessages& s_min = *new OnceMessages;
    static OnceMessages& s_max = *new OnceMessages;
    static OnceMessages& s_inc = *new OnceMessages;
    CFloatPtr number(node);
    d.floatMin = 0.0;
    CallbackGuarded(s_min, [&] { d.floatMin = number->GetMin(); });
    d.floatMax = std::numeric_limits<double>::infinity();
    CallbackGuarded(s_max, [&] { d.floatMax = number->GetMax(); });
    CallbackGuarded(s_inc, [&] {
        if (number->HasInc()) d.floatInc = number->GetInc();
    });
    d.representation = number->GetRepresentation();
    // Never destroyed: threads still in the library use it while the process exits.
    static OnceMessages& s_value = *new OnceMessages;
    if (readable)
        CallbackGuarded(s_value, [&] { d.floatValue = number->GetValue(false, false); });
    else
        d.floatValue = d.floatMin;
    VNLOG(Poco::Message::PRIO_DEBUG, "%s, curFloatValue: %f", name, d.floatValue);
}

// The numeric value of an enumeration's first entry into `value`, which is
// first set to `preset` when given. An enumeration without entries leaves
// `value` as it was.
void FirstEntryValue(INode* node, int64_t& value, OnceMessages& logged, const int64_t* preset = nullptr) {
    CallbackGuarded(logged, [&] {
        NodeList_t entries;
        CEnumerationPtr(node)->GetEntries(entries);
        if (entries.empty()) return;
        if (preset != nullptr) value = *preset;
        CEnumEntryPtr first(entries.front());
        if (first.IsValid()) value = first->GetValue();
    });
}

}  // namespace

std::atomic<uint32_t> VORN_NodeCallback::m_instanceCounter{0};

VORN_NodeCallback::VORN_NodeCallback(INode* node, ECallbackType type, VN_NodeContext& context,
                                     ParameterCallbackFunc userCallback, void* userContext, std::string name,
                                     std::string displayName)
    : CNodeCallback(node, type),
      m_context(&context),
      m_userCallback(userCallback),
      m_userContext(userContext),
      m_node(node),
      m_name(std::move(name)),
      m_displayName(std::move(displayName)) {
    ++m_instanceCounter;
}

VORN_NodeCallback::~VORN_NodeCallback() { --m_instanceCounter; }

void VORN_NodeCallback::operator()(ECallbackType type) const {
    if (type != cbPostOutsideLock) {
        Refresh(type);
        return;
    }
    try {
        Refresh(type);
    } catch (...) {
        PerformMatchedSteps();
        throw;
    }
    PerformMatchedSteps();
}

void VORN_NodeCallback::PerformMatchedSteps() const {
    std::vector<VN_NodeContext::MatchedChange> matched;
    {
        std::lock_guard<std::mutex> guard(m_matchedLock);
        matched.swap(m_matched);
    }
    for (const VN_NodeContext::MatchedChange& change : matched) change.reflector->PerformSteps(change.value);
}

void VORN_NodeCallback::Refresh(ECallbackType type) const {
    VN_NodeContext& context = *m_context;
    const char* name = m_name.c_str();
    VNLOG(Poco::Message::PRIO_DEBUG, "%s", name);
    if (m_node == context.skippedNode) {
        VNLOG(Poco::Message::PRIO_DEBUG, "skipping '%s' due to 'm_pSkippedNode'", name);
        return;
    }
    if (type != m_CallbackType) {
        VNLOG(Poco::Message::PRIO_DEBUG, "skipping '%s' due to 'callbackType'", name);
        return;
    }
    if ((context.callbackFlags & VNOperationInProgress_ChangingAccessModeInternal) != 0) {
        VNLOG(Poco::Message::PRIO_DEBUG, "skipping '%s' due to '_VNOperationInProgress_ChangingAccessModeInternal'",
              name);
        return;
    }

    // Never destroyed: threads still in the library use it while the process exits.
    static OnceMessages& s_boolean = *new OnceMessages;
    static OnceMessages& s_string = *new OnceMessages;
    NodeDescriptor& d = context.descriptor;
    const EAccessMode access = m_node->GetAccessMode();
    d.isAvailable = IsAvailable(access);
    d.isWritable = IsWritable(access);
    const bool readable = IsReadable(access);
    switch (d.interfaceType) {
    case intfIInteger: RefreshInteger(d, m_node, readable, name); break;
    case intfIBoolean:
        d.boolValue = false;
        if (readable) CallbackGuarded(s_boolean, [&] { d.boolValue = CBooleanPtr(m_node)->GetValue(false, false); });
        break;
    case intfICommand: d.intValue = d.intMin; break;
    case intfIFloat: RefreshFloat(d, m_node, readable, name); break;
    case intfIString:
        if (readable)
            CallbackGuarded(s_string, [&] {
                context.SetStringValue(std::string(CStringPtr(m_node)->GetValue(false, false).c_str()));
            });
        else
            d.stringValue = nullptr;
        break;
    case intfIRegister:
        if (readable) {
            CRegisterPtr reg(m_node);
            d.intMax = reg->GetLength();
            uint8_t* bytes = context.ResizeStringValue(static_cast<std::size_t>(d.intMax > 0 ? d.intMax : 0));
            reg->Get(bytes, d.intMax, false, false);
        } else {
            d.intMax = 0;
            d.stringValue = nullptr;
        }
        break;
    case intfIEnumeration: RefreshEnumeration(access); break;
    case intfIEnumEntry:
        // An entry carries only its access mode; a change is reported once,
        // here or by its enumeration's refresh, whichever runs first.
        if (access == context.lastAccessMode) return;
        context.lastAccessMode = access;
        d.isReadable = readable;
        break;
    default:
        // Values, bases, categories and ports carry nothing to refresh.
        return;
    }
    RefreshSelectorValue();
    if (!context.reflectors.empty()) {
        std::lock_guard<std::mutex> guard(m_matchedLock);
        context.MatchValueChange((context.callbackFlags & VNOperationInProgress_LibraryWrite) == 0, m_matched);
    }
    if (m_userCallback == nullptr) return;
    d.reason = NewParameterValue;
    m_userCallback(m_userContext, &d, 0);
}

void VORN_NodeCallback::RefreshEnumeration(EAccessMode access) const {
    // Never destroyed: threads still in the library use it while the process exits.
    static OnceMessages& s_firstEntry = *new OnceMessages;
    VN_NodeContext& context = *m_context;
    NodeDescriptor& d = context.descriptor;
    CEnumerationPtr enumeration(m_node);
    NodeList_t entries;
    enumeration->GetEntries(entries);
    for (INode* entryNode : entries) {
        if (entryNode == nullptr) throw GenICam::LogicalErrorException("NULL pointer dereferenced", __FILE__, __LINE__);
        if (!CEnumEntryPtr(entryNode).IsValid()) continue;
        VN_NodeContext& entry = context.owner->InitNodeContext(entryNode->GetName(false).c_str(), entryNode);
        const EAccessMode mode = entryNode->GetAccessMode();
        if (mode == entry.lastAccessMode) continue;
        VNLOG_TRACED(context, "Access mode of '%s' changed from %d to %d (enumeration operator)",
                     entryNode->GetName(false).c_str(), static_cast<int>(entry.lastAccessMode), static_cast<int>(mode));
        entry.lastAccessMode = mode;
        if (m_userCallback == nullptr) continue;
        NodeDescriptor& e = entry.descriptor;
        e.reason = NewParameterValue;
        e.isAvailable = IsAvailable(mode);
        e.isWritable = IsWritable(mode);
        e.isReadable = IsReadable(mode);
        m_userCallback(m_userContext, &e, 0);
    }
    if (IsReadable(access)) {
        d.intValue = enumeration->GetIntValue(false, false);
        if (IEnumEntry* current = enumeration->GetCurrentEntry(false, false))
            context.SetStringValue(std::string(current->GetSymbolic().c_str()));
    } else {
        const int64_t zero = 0;
        FirstEntryValue(m_node, d.intValue, s_firstEntry, &zero);
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "%s, curIntValue: %ld or 0x%lX", m_name.c_str(), static_cast<long>(d.intValue),
          static_cast<unsigned long>(d.intValue));
}

void VORN_NodeCallback::RefreshSelectorValue() const {
    // Never destroyed: threads still in the library use it while the process exits.
    static OnceMessages& s_firstEntry = *new OnceMessages;
    VN_NodeContext& context = *m_context;
    INode* selector = context.selectingFeature;
    if (selector == nullptr) return;
    int64_t& value = context.descriptor.selectorValue;
    const bool readable = IsReadable(selector->GetAccessMode());
    CIntegerPtr integer(selector);
    if (integer.IsValid()) {
        value = readable ? integer->GetValue(false, false) : integer->GetMin();
        return;
    }
    CEnumerationPtr enumeration(selector);
    if (!enumeration.IsValid()) {
        VNLOG_TRACED(context, "Invalid selector type - not CIntegerPtr and not CEnumerationPtr");
        return;
    }
    if (!readable) {
        FirstEntryValue(selector, value, s_firstEntry);
        return;
    }
    IEnumEntry* current = enumeration->GetCurrentEntry(false, false);
    if (current == nullptr) {
        VNLOG_TRACED(context, "Cannot get current entry from CEnumerationPtr");
        return;
    }
    value = current->GetValue();
}
