/*
 * Walks a GenICam node map depth first from its Root node, fills a context and descriptor per node
 * and reports them to a user callback. TraverseGenICamRootNode first loads the extension file, if
 * enabled, into the record, because the recursive TraverseGenICamFeatures applies it node by node.
 * Each feature gets its names and access flags, then properties and values, and is reported before
 * its children or enumeration entries; a value-change callback is registered last. The contexts
 * belong to VN_NODES and outlast the walk, so a repeated walk meets the data and callbacks of the
 * earlier one.
 */
#include "parameters/FeatureTraversal.h"

#include <algorithm>
#include <exception>
#include <string>

#include "VNLoadFile.h"
#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "core/LibrarySettings.h"
#include "core/Plugin.h"
#include "device/VNFG_Device.h"
#include "parameters/ParameterExtensions.h"
#include "parameters/ParameterLookup.h"
#include "parameters/VN_NODES.h"
#include "parameters/VORN_NodeCallback.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "records/GrabberTable.h"

VNFG_BIND_UNIT_LOGGER("XMLParameters");

namespace {

using namespace GenApi;

// Looked up in the library folder and read again on each root walk that has the extension bit set.
constexpr const char* kExtensionFile = "VNFGLib.xml.json";
constexpr int32_t kEnumEntryInterface = 10;

// `value` starts as the default, so the default also holds when Get leaves it untouched; the
// result of Get is not looked at.
uint32_t TraversalDebugSetting(const char* key, uint32_t defaultValue, const char* description) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, key, value, defaultValue, true,
                              description);
    return value;
}

// Anything other than cbPostOutsideLock falls back to cbPostInsideLock, so a setting of 0 or 7
// still yields a valid callback type.
ECallbackType CallbackTypeSetting(const char* key) {
    const uint32_t type = TraversalDebugSetting(key, cbPostInsideLock, "cbPostInsideLock = 1, cbPostOutsideLock = 2");
    return type == cbPostOutsideLock ? cbPostOutsideLock : cbPostInsideLock;
}

// Read once per process: a later change of the setting has no effect until the process restarts.
// The same goes for the two functions below.
ECallbackType NodeCallbackType() {
    static const ECallbackType s_type = CallbackTypeSetting("XML_Parameters.nodeEntryCallbackType");
    return s_type;
}

ECallbackType EntryCallbackType() {
    static const ECallbackType s_type = CallbackTypeSetting("XML_Parameters.enumEntryCallbackType");
    return s_type;
}

bool AllowBadExtension() {
    static const bool s_allow = TraversalDebugSetting("XML_Parameters.AllowBadParameterJsonExtension", 0, nullptr) != 0;
    return s_allow;
}

// A GenApi read of the walk: a failure leaves the field as it was, logged
// once per text and place for the process.
template <class Read>
void Guarded(const char* place, Read read) {
    // Never destroyed: threads still in the library use it while the process exits.
    static OnceNames& s_reported = *new OnceNames;
    // No exception gets out, so one unreadable property does not end the walk. Callers that need a
    // default must set it before the call, as the read overwrites it on success alone. Exceptions
    // of other types are dropped without a log entry.
    try {
        read();
    } catch (const GenICam::GenericException& e) {
        // The key joins place and text, so the same message is logged once for a minimum and once
        // for a maximum. Since this is a template, each lambda passed in also has its own
        // s_reported.
        if (s_reported.First(std::string(place) + '\n' + e.what()))
            VNLOG(Poco::Message::PRIO_DEBUG, "once per ex.what(): GenICam::GenericException::what(): %s", e.what());
    } catch (...) {
    }
}

// Values outside the four levels, _UndefinedVisibility included, become NodeVisibility_Undefined.
int32_t VisibilityCode(EVisibility visibility) {
    switch (visibility) {
    case Beginner: return NodeVisibility_Beginner;
    case Expert: return NodeVisibility_Expert;
    case Guru: return NodeVisibility_Guru;
    case Invisible: return NodeVisibility_Invisible;
    default: return NodeVisibility_Undefined;
    }
}

// The node's visibility capped by the level a write imposed.
int32_t DescriptorVisibility(INode* node, ParameterVisibility imposed) {
    // Indexed by the imposed level. Level 2 gives Expert, so a Guru node is reported as Expert,
    // while a Beginner node stays Beginner because the smaller value wins. A level outside 0 to 5
    // gives _UndefinedVisibility, which is greater than the real levels and so caps nothing.
    static const EVisibility kImposed[6] = {Beginner, Beginner, Expert, Guru, Guru, Invisible};
    const EVisibility cap = imposed >= 0 && imposed <= 5 ? kImposed[imposed] : _UndefinedVisibility;
    return VisibilityCode(std::min(node->GetVisibility(), cap));
}

// Derives the three flags from one mode, so they agree with each other even if the node's access
// changes meanwhile.
void SetAccess(NodeDescriptor& d, EAccessMode mode) {
    d.isAvailable = IsAvailable(mode);
    d.isWritable = IsWritable(mode);
    d.isReadable = IsReadable(mode);
}

void FillNames(VN_NodeContext& context, INode* node, const CNodeMapRef* filterMap) {
    context.SetName(node->GetName(false).c_str());
    std::string displayName = node->GetDisplayName().c_str();
    // Features the filter map also has were skipped before this point, so the mark goes to those
    // it lacks: "Gain" is shown as "Gain(*)". Categories pass the filter regardless and are not
    // marked.
    if (filterMap != nullptr && node->GetPrincipalInterfaceType() != intfICategory) displayName += "(*)";
    context.SetDisplayName(displayName);
    context.SetToolTip(node->GetToolTip().c_str());
    context.SetDescription(node->GetDescription().c_str());
}

void FillInteger(NodeDescriptor& d, INode* node) {
    CIntegerPtr integer(node);
    Guarded("Integer representation", [&] { d.representation = integer->GetRepresentation(); });
    // The limits start at their widest, so a failed read leaves a range that excludes no value.
    d.intMin = INT64_MIN;
    Guarded("Integer minimum", [&] { d.intMin = integer->GetMin(); });
    d.intMax = INT64_MAX;
    Guarded("Integer maximum", [&] { d.intMax = integer->GetMax(); });
    Guarded("Integer increment", [&] {
        // GetInc is asked only for a fixed increment; in other modes intInc keeps what it held.
        if (integer->GetIncMode() == fixedIncrement) d.intInc = integer->GetInc();
    });
    // The minimum stands in as the value when the integer is not readable or its read fails.
    d.intValue = d.intMin;
    // The second argument bypasses the GenApi cache, so the value is read afresh.
    if (d.isReadable) Guarded("Integer value", [&] { d.intValue = integer->GetValue(false, true); });
}

void FillFloat(NodeDescriptor& d, INode* node, const VN_NodeContext& context, const char* name) {
    CFloatPtr number(node);
    Guarded("Float representation", [&] { d.representation = number->GetRepresentation(); });
    // Unlike the integer limits, these have no preset: a failed read leaves the value the
    // descriptor already had.
    Guarded("Float minimum", [&] {
        d.floatMin = number->GetMin();
        VNLOG_TRACED(context, "Min value of '%s' obtained by CFloatPtr::GetMin(): %lf", name, d.floatMin);
    });
    Guarded("Float maximum", [&] {
        d.floatMax = number->GetMax();
        VNLOG_TRACED(context, "Max value of '%s' obtained by CFloatPtr::GetMax(): %lf", name, d.floatMax);
    });
    Guarded("Float increment", [&] {
        // An increment is optional for floats, so GetInc is called only where HasInc confirms one.
        if (number->HasInc()) d.floatInc = number->GetInc();
    });
    // Used when the display precision cannot be read.
    d.floatPrecision = 2;
    Guarded("Float precision", [&] { d.floatPrecision = number->GetDisplayPrecision(); });
    d.floatValue = d.floatMin;
    if (d.isReadable) Guarded("Float value", [&] { d.floatValue = number->GetValue(false, true); });
}

void FillString(VN_NodeContext& context, INode* node) {
    // Cleared first, so an unreadable or failing string is reported as null and not as the text of
    // an earlier walk.
    context.descriptor.stringValue = nullptr;
    if (!context.descriptor.isReadable) return;
    Guarded("String value",
            [&] { context.SetStringValue(std::string(CStringPtr(node)->GetValue(false, false).c_str())); });
}

void FillRegister(VN_NodeContext& context, INode* node) {
    NodeDescriptor& d = context.descriptor;
    d.intMax = 0;
    d.stringValue = nullptr;
    Guarded("Register value", [&] {
        CRegisterPtr reg(node);
        // intMax carries the register's length in bytes, and must be set before the buffer is
        // sized from it. The content goes into the context's string storage. If Get throws, the
        // length stays and the walk goes on; there is no isReadable test because the walk leaves
        // that flag true for registers.
        d.intMax = reg->GetLength();
        uint8_t* bytes = context.ResizeStringValue(static_cast<std::size_t>(std::max<int64_t>(d.intMax, 0)));
        reg->Get(bytes, d.intMax, false, false);
    });
}

void FillEnumeration(VN_NodeContext& context, INode* node) {
    NodeDescriptor& d = context.descriptor;
    // Emptied first, so a failing GetEntries does not leave the nodes of an earlier walk for
    // WalkEntries to report.
    context.entryNodes.clear();
    Guarded("Enumeration entries", [&] { CEnumerationPtr(node)->GetEntries(context.entryNodes); });
    // The highest entry index: 4 entries give 3. A single entry and an empty list both give 0, so
    // the entry list itself has to tell them apart.
    d.intMax = static_cast<int64_t>(context.entryNodes.size()) - 1;
    if (context.entryNodes.empty()) d.intMax = 0;
}

// A later walk of the same map (the definitions asked for again) finds the
// same selector: it writes nothing then, since feature reads and writes on
// other threads (the monitor's among them) read these fields without the
// walk's lock.
void FillSelector(VN_NodeContext& context, INode* node) {
    CSelectorPtr selector(node);
    if (!selector.IsValid()) return;
    Guarded("Selector", [&] {
        const bool isSelector = selector->IsSelector();
        if (context.descriptor.isSelector != isSelector) context.descriptor.isSelector = isSelector;
    });
    Guarded("Selecting features", [&] {
        FeatureList_t selecting;
        selector->GetSelectingFeatures(selecting);
        // When several features select this one, the last in the list is kept: for A and B it is
        // B.
        if (selecting.empty() || selecting.back() == nullptr) return;
        INode* last = selecting.back()->GetNode();
        if (context.selectingFeature == last) return;
        // The name is set before selectingFeature because the test above takes a matching
        // selectingFeature as done. If setting the name throws, the next walk tries again.
        context.SetSelectorName(last->GetName(false).c_str());
        context.selectingFeature = last;
    });
}

// Replaces the node's value-change callback object by one of this walk.
void RegisterNodeCallback(VN_NodeContext& context, INode* node, ECallbackType type, ParameterCallbackFunc callback,
                          void* userContext) {
    // Without this, a second walk would leave two callbacks on the node and a change would be
    // reported twice. A callback handle belongs to the node that issued it, so the stored
    // callbackNode is used and not `node`.
    if (context.nodeCallback != nullptr && context.callbackNode != nullptr) {
        context.callbackNode->DeregisterCallback(context.callbackHandle);
        context.nodeCallback = nullptr;
    }
    const char* displayName = context.descriptor.displayName;
    // GenApi takes ownership of a registered callback object, so nothing here deletes it; the
    // context keeps a plain pointer, cleared once the object is deregistered.
    auto* object = new VORN_NodeCallback(node, type, context, callback, userContext, context.name,
                                         displayName != nullptr ? displayName : "");
    context.callbackHandle = node->RegisterCallback(object);
    context.nodeCallback = object;
    context.callbackNode = node;
    VNLOG_TRACED(context, "Node: name= %s, callbackHandle=%p", context.name.c_str(),
                 reinterpret_cast<void*>(context.callbackHandle));
}

// Counts the implemented children of a category (not those the filter map
// shadows).
std::size_t ImplementedChildren(const FeatureList_t& features, const CNodeMapRef* filterMap) {
    std::size_t count = 0;
    for (IValue* feature : features) {
        if (feature == nullptr) continue;
        INode* child = feature->GetNode();
        if (!IsImplemented(child->GetAccessMode())) continue;
        // Mirrors the filter test of the walk: a category counts even when the filter map has its
        // name. It counts as one child without a look inside, so a category holding nothing but
        // empty categories is not itself empty.
        if (filterMap != nullptr && child->GetPrincipalInterfaceType() != intfICategory &&
            filterMap->_GetNode(child->GetName(false)) != nullptr)
            continue;
        ++count;
    }
    return count;
}

// Reports the entries of an enumeration, then its current value.
void WalkEntries(VN_NODES& nodes, VN_NodeContext& enumeration, INode* node, ParameterCallbackFunc callback,
                 void* userContext, int depth, uint64_t* counter) {
    NodeDescriptor& d = enumeration.descriptor;
    try {
        bool first = true;
        for (INode* entryNode : enumeration.entryNodes) {
            if (counter != nullptr) ++*counter;
            CEnumEntryPtr entry(entryNode);
            if (!entry.IsValid()) continue;
            const std::string fullName = entryNode->GetName(false).c_str();
            // The context is keyed by the node's full name, while the descriptor gets the short
            // symbolic one: EnumEntry_PixelFormat_Mono8 is reported as Mono8. The full name keeps
            // entries of different enumerations with the same symbolic name apart.
            VN_NodeContext& context = nodes.InitNodeContext(fullName, entryNode);
            const EAccessMode mode = entryNode->GetAccessMode();
            context.name = fullName;
            context.lastAccessMode = mode;
            context.owner = &nodes;
            NodeDescriptor& e = context.descriptor;
            context.SetName(entry->GetSymbolic().c_str());
            context.SetDisplayName(entryNode->GetDisplayName().c_str());
            e.interfaceType = kEnumEntryInterface;
            SetAccess(e, mode);
            e.parent = &d;
            // An entry carries its numeric value in both fields.
            Guarded("Entry value", [&] { e.intMin = e.intValue = entry->GetValue(); });
            // The higher of the two codes wins, so an entry's own code is not below that of its
            // enumeration.
            e.visibility = std::max(DescriptorVisibility(entryNode, context.imposedVisibility), d.visibility);
            // A fallback: the first valid entry's value stands for the enumeration when the
            // current value cannot be read below.
            if (first) d.intValue = e.intValue;
            first = false;
            if (callback != nullptr && IsImplemented(mode)) {
                // The callback sees the enumeration's visibility for the entry, and the entry's
                // own is put back afterwards. A receiver that keeps the pointer and reads the
                // field later therefore finds a different value than during the call.
                const int32_t own = e.visibility;
                e.visibility = d.visibility;
                e.reason = NewEnumEntry;
                VNLOG_TRACED(context, "Calling userFunc for NewEnumEntry (%d): %s (0x%X)", depth, e.name,
                             static_cast<unsigned>(e.intValue));
                callback(userContext, &e, depth);
                e.visibility = own;
            }
            // Done for unimplemented entries too, although the callback above was not told about
            // them.
            RegisterNodeCallback(context, entryNode, EntryCallbackType(), callback, userContext);
            VNLOG_TRACED(context, "Enum entry node: name= %s, callbackHandle=%p", fullName.c_str(),
                         reinterpret_cast<void*>(context.callbackHandle));
        }
        // A write-only enumeration ends here: its descriptor keeps the first entry's value and no
        // NewParameterValue is reported.
        if (!IsReadable(node->GetAccessMode())) return;
        // A value that cannot be read is not reported.
        bool read = false;
        Guarded("Enumeration value", [&] {
            d.intValue = CEnumerationPtr(node)->GetIntValue(false, true);
            read = true;
        });
        if (!read) return;
        // Reported after the entries, so the receiver already knows them when the current value
        // arrives. The descriptor is the one sent earlier as NewParameter, now with another
        // reason.
        d.reason = NewParameterValue;
        if (callback != nullptr) callback(userContext, &d, depth);
    } catch (const GenICam::GenericException& e) {
        // Logged and not passed on: the function returns nothing, so the walk continues with the
        // next feature.
        VNLOG(Poco::Message::PRIO_ERROR, "Failed to retreive enumeration parameter %s, reason=%s",
              enumeration.name.c_str(), e.what());
    } catch (...) {
        VNLOG(Poco::Message::PRIO_ERROR, "Unknown issue retreiving enumeration value %s", enumeration.name.c_str());
    }
}

}  // namespace

VN_RESULT TraverseGenICamFeatures(FG_HANDLE_INFO& record, VN_NODES& nodes, const CNodePtr& node, NodeDescriptor* parent,
                                  ParameterCallbackFunc callback, void* userContext, int depth,
                                  const CNodeMapRef* filterMap, bool applyExtensions, uint64_t* counter) {
    const std::string name = node->GetName(false).c_str();
    // Created before the tests below, so filtered and unimplemented nodes have a context too.
    VN_NodeContext& context = nodes.InitNodeContext(name, node);
    context.name = name;
    const EInterfaceType type = node->GetPrincipalInterfaceType();
    // The filter map shadows features by name. Categories go through, since they may hold features
    // that the filter map lacks.
    if (filterMap != nullptr && type != intfICategory && filterMap->_GetNode(name.c_str()) != nullptr) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Skipping filtered node '%s'", name.c_str());
        context.skippedNode = node;
        return VN_RESULT_VNFGLibXml_OK;
    }
    // Placed between the two tests: filtered nodes are not counted, unimplemented ones are.
    if (counter != nullptr) ++*counter;

    EAccessMode access = NI;
    try {
        // Not wrapped in Guarded: a node whose access mode cannot be determined returns an error,
        // where a failed value read would just keep its default.
        access = node->GetAccessMode();
    } catch (const GenICam::GenericException& e) {
        VNLOG(Poco::Message::PRIO_ERROR, "Failed to check IsImplemented for %s, reason=%s", name.c_str(), e.what());
        return VN_RESULT_VNFGLibXml_INVALID_CONFIG;
    } catch (...) {
        VNLOG(Poco::Message::PRIO_ERROR, "Unknown issue checking IsImplemented for %s", name.c_str());
        return VN_RESULT_VNFGLibXml_INVALID_CONFIG;
    }
    if (access == NI) {
        VNLOG_TRACED(context, "Skipping unimplemented node '%s'", name.c_str());
        return VN_RESULT_VNFGLibXml_OK;
    }

    // This reference, and its address as the children's parent, is used across the recursion,
    // which adds more contexts. InitNodeContext must therefore keep existing contexts in place
    // when it adds one.
    NodeDescriptor& d = context.descriptor;
    Guarded("Names", [&] { FillNames(context, node, filterMap); });
    d.interfaceType = type;
    d.representation = _UndefinedRepresentation;
    d.parent = parent;
    Guarded("Visibility", [&] { d.visibility = DescriptorVisibility(node, context.imposedVisibility); });
    // Categories and registers keep these values; the types listed in the switch below take theirs
    // from the access mode.
    d.isAvailable = d.isWritable = d.isReadable = true;
    context.owner = &nodes;
    switch (type) {
    case intfIInteger:
    case intfIBoolean:
    case intfICommand:
    case intfIFloat:
    case intfIString:
    case intfIEnumeration: SetAccess(d, access); break;
    default: break;
    }

    const uint32_t properties = VNFGLib_LoadSettings().getParameterProperties;
    // The setting holds one bit per interface type and a separate one for the extension file. With
    // applyExtensions false neither step runs.
    const bool typeProperties = applyExtensions && (properties & PropertiesTypeBit(type)) != 0;
    // A command needs its properties even when its type bit is off, because intMin reports the
    // command value. The other branch then just fetches them.
    if (type == intfICommand) {
        if (typeProperties)
            ProcessParameterProperties(record, nodes, context, node);
        else
            GetParameterProperties(nodes, name.c_str(), &context.properties, &node);
        if ((context.properties.flags & PARAMETER_PROPERTIES_COMMAND_VALUE) != 0)
            d.intMin = context.properties.value;
        else
            VNLOG(Poco::Message::PRIO_WARNING, "Couldn't retrieve 'CommandValue' property of parameter '%s'",
                  name.c_str());
    } else if (typeProperties) {
        ProcessParameterProperties(record, nodes, context, node);
    }
    switch (type) {
    case intfIBoolean:
        // Stands when the boolean is unreadable or its read fails.
        d.intValue = 0;
        if (d.isReadable)
            Guarded("Boolean value", [&] { d.intValue = CBooleanPtr(node)->GetValue(true, true) ? 1 : 0; });
        break;
    case intfIInteger: FillInteger(d, node); break;
    case intfIFloat: FillFloat(d, node, context, name.c_str()); break;
    case intfIString: FillString(context, node); break;
    case intfIRegister: FillRegister(context, node); break;
    case intfIEnumeration: FillEnumeration(context, node); break;
    default: break;
    }
    FillSelector(context, node);

    if (applyExtensions && (properties & kPropertiesExtensionFileBit) != 0) {
        const VN_RESULT result = ProcessParameterJsonExtension(record, context);
        if (static_cast<int32_t>(result) < 0) {
            // Unless the setting allows bad extensions, one failing entry ends the whole walk;
            // with it, the node is still reported.
            if (!AllowBadExtension()) return result;
            VNLOG(Poco::Message::PRIO_WARNING, "Could not ProcessParameterJsonExtension for '%s'", name.c_str());
        }
    }

    FeatureList_t features;
    if (type == intfICategory) {
        Guarded("Category features", [&] { CCategoryPtr(node)->GetFeatures(features); });
        // Without a callback there is nothing to hide, so an empty category is walked like any
        // other. With one, the return comes before the category is reported.
        if (callback != nullptr && ImplementedChildren(features, filterMap) == 0) {
            VNLOG(Poco::Message::PRIO_WARNING, "Skipping empty category '%s' ('%s')", name.c_str(),
                  d.displayName != nullptr ? d.displayName : "");
            return VN_RESULT_VNFGLibXml_OK;
        }
    }
    // The descriptor must be complete by now. A parent is reported before its children, so a
    // receiver can build its tree from the top down.
    if (callback != nullptr) {
        d.reason = NewParameter;
        VNLOG_TRACED(context, "Calling userFunc for (%d): %s (%s)", depth, name.c_str(),
                     d.displayName != nullptr ? d.displayName : "");
        callback(userContext, &d, depth);
    }
    if (type == intfICategory) {
        for (IValue* feature : features) {
            if (feature == nullptr) continue;
            const VN_RESULT result =
                TraverseGenICamFeatures(record, nodes, CNodePtr(feature->GetNode()), &d, callback, userContext,
                                        depth + 1, filterMap, applyExtensions, counter);
            // A failure skips the remaining siblings and climbs unchanged through the levels
            // above; nodes reported so far stay reported.
            if (static_cast<int32_t>(result) < 0) return result;
        }
        // Categories leave here and so get no value-change callback.
        return VN_RESULT_VNFGLibXml_OK;
    }
    if (type == intfIEnumeration) WalkEntries(nodes, context, node, callback, userContext, depth, counter);
    // Registered last, so on a first walk no change notification can arrive before the feature has
    // been reported as NewParameter.
    RegisterNodeCallback(context, node, NodeCallbackType(), callback, userContext);
    return VN_RESULT_VNFGLibXml_OK;
}

VN_RESULT TraverseGenICamRootNode(FG_HANDLE_INFO& record, VN_NODES& nodes, ParameterCallbackFunc callback,
                                  void* userContext) {
    // Needed for the log alone; 0 when the record has no device.
    const unsigned handle = record.device ? MakeGrabberHandle(static_cast<uint32_t>(record.device->GrabberIndex())) : 0;
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     Poco::Message::PRIO_INFORMATION, "grabber 0x%X", handle);
    uint64_t duration = 0;
    VNLOG_NAMEDSCOPE_DURATION_t<char> timing(true, duration, VNLOG_FILE_LOGGER, "TraverseGenICamRootNode", __FUNCTION__,
                                             Poco::Message::PRIO_INFORMATION);
    NodeList_t all;
    // Fetched for its size in the closing log entry; the walk follows the category tree, not this
    // list.
    nodes.primary->_GetNodes(all);
    const std::size_t contextsBefore = nodes.NodeContextCount();
    const uint64_t instancesBefore = VN_NodeContext::m_instanceCounter;
    const uint64_t constructionsBefore = VN_NodeContext::m_ctorCounter;

    if ((VNFGLib_LoadSettings().getParameterProperties & kPropertiesExtensionFileBit) != 0) {
        const std::string path = VNFGLib_LibraryFolder() + "/" + kExtensionFile;
        std::string text;
        // A file that cannot be read or parsed ends the call before a node is visited, so no user
        // callback has run by then.
        if (static_cast<int32_t>(Load_File_As_String(path, &text)) < 0) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                             "Returning VN_RESULT_VNFGLibXml_FILE_READ_ERROR, Couldn't load '%s'", path.c_str());
            return VN_RESULT_VNFGLibXml_FILE_READ_ERROR;
        }
        Json::CharReaderBuilder builder;
        builder["allowComments"] = true;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value document;
        std::string errors;
        if (!reader->parse(text.data(), text.data() + text.size(), &document, &errors)) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                             "Returning VN_RESULT_VNFGLibXml_INVALID_CONFIG, Couldn't parse '%s': %s", path.c_str(),
                             errors.c_str());
            return VN_RESULT_VNFGLibXml_INVALID_CONFIG;
        }
        // Replaces the extensions of an earlier walk. A document that is no object, or that lacks
        // this member, gives a null value and is not an error.
        record.parameterExtensions = document.isObject() ? document["XmlNodeExtensions"] : Json::Value();
        VNLOG(Poco::Message::PRIO_DEBUG, "Returning success VN_RESULT_VNFGLibXml_OK (0x%X)",
              static_cast<unsigned>(VN_RESULT_VNFGLibXml_OK));
    }
    uint64_t visited = 0;
    // The walk starts without a parent or filter map, at depth 0 and with extensions on.
    const VN_RESULT result = TraverseGenICamFeatures(record, nodes, CNodePtr(nodes._GetNode("Root")), nullptr, callback,
                                                     userContext, 0, nullptr, true, &visited);
    if (static_cast<int32_t>(result) < 0) return result;
    // Reached after a complete walk alone. Constructions are counted from the start of this call,
    // while the destructions are the running total.
    VNLOG(Poco::Message::PRIO_DEBUG,
          "Nodes in the map %zu, visited %lu, contexts %zu -> %zu, context constructions %lu, instances %lu -> %lu, "
          "destructions %lu",
          all.size(), static_cast<unsigned long>(visited), contextsBefore, nodes.NodeContextCount(),
          static_cast<unsigned long>(VN_NodeContext::m_ctorCounter - constructionsBefore),
          static_cast<unsigned long>(instancesBefore),
          static_cast<unsigned long>(VN_NodeContext::m_instanceCounter.load()),
          static_cast<unsigned long>(VN_NodeContext::m_dtorCounter.load()));
    return VN_RESULT_VNFGLibXml_OK;
}
