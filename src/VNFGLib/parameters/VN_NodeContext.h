#pragma once

// The library's own record of one feature of a node map, kept per feature
// name beside the GenApi nodes: the descriptor handed to applications, the
// feature's register properties and parameter extension, the bookkeeping of
// the read, write and traversal paths, and the value-change reflectors bound
// to the feature. Contexts are created on first use by name and live as long
// as their node map; the descriptor pointers handed out point into them.

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GenApi.h"
#include "NodeDescriptor.h"
#include "VNFGLibExport.h"
#include "kcstring.h"

class DeviceXmlParameterReflector;
class VN_NODES;
class VORN_NodeCallback;

// Flags of GenicamParameterProperties.
enum GenicamParameterPropertyFlags : uint32_t {
    PARAMETER_PROPERTIES_RETRIEVED = 0x01,
    PARAMETER_PROPERTIES_ADDRESS = 0x02,
    PARAMETER_PROPERTIES_COMMAND_VALUE = 0x04,
    PARAMETER_PROPERTIES_LENGTH = 0x08,
    PARAMETER_PROPERTIES_ENDIANNESS = 0x10,
    PARAMETER_PROPERTIES_EXTENSION = 0x20,
    PARAMETER_PROPERTIES_EXTENSION_PROCESSED = 0x40,
};

// The low-level properties of a feature's value register and its parameter
// extension; each value is valid when its flag is set.
struct GenicamParameterProperties {
    int64_t address = INT64_MAX;
    // A command's command value (flag 0x04); for an integer the value read
    // when the properties were taken, without a flag.
    int64_t value = INT64_MAX;
    int64_t length = INT64_MAX;
    // 0 little endian, 1 big endian.
    int32_t endianness = -1;
    Json::Value extension;
    uint32_t flags = 0;
};

// A node's value face for its principal interface type, taken once so that
// accesses need no cast (casts between node faces are costly). Only the face
// of the node's own type is set.
struct NodeFaces {
    GenApi::INode* node = nullptr;
    // The node map the node belongs to.
    GenApi::INodeMap* map = nullptr;
    GenApi::IInteger* integer = nullptr;
    GenApi::IBoolean* boolean = nullptr;
    GenApi::ICommand* command = nullptr;
    GenApi::IFloat* number = nullptr;
    GenApi::IString* string = nullptr;
    GenApi::IRegister* reg = nullptr;
    GenApi::IEnumeration* enumeration = nullptr;

    // Takes the faces of `node`; GenICam exceptions pass to the caller.
    void Bind(GenApi::INode* node);
};

// Bits of VN_NodeContext::callbackFlags.
enum NodeContextCallbackFlags : uint64_t {
    // The library changes the node's access mode itself: node callbacks skip
    // their work.
    VNOperationInProgress_ChangingAccessModeInternal = 0x1,
    // A library write of this feature is in progress.
    VNOperationInProgress_LibraryWrite = 0x2,
};

class VNFG_API VN_NodeContext {
public:
    VN_NodeContext();
    ~VN_NodeContext();
    VN_NodeContext(const VN_NodeContext&) = delete;
    VN_NodeContext& operator=(const VN_NodeContext&) = delete;

    // Takes ownership of the reflector and appends it. When the shared owner
    // cannot be allocated the reflector is destroyed and the failure passes
    // to the caller.
    void AddParameterReflector(DeviceXmlParameterReflector* reflector);
    // Hands the descriptor to every reflector, in the order they were added.
    // `internalChange` is true for a change that the node map propagated
    // (anything but a write of this very feature).
    void ReflectValueChange(bool internalChange) const;
    // A matched change of a reflector, with the value its steps are given.
    struct MatchedChange {
        std::shared_ptr<const DeviceXmlParameterReflector> reflector;
        Json::Value value;
    };
    // Appends the reflectors the change matches, in order, without running
    // their steps (the caller runs them once the node map's lock is free).
    void MatchValueChange(bool internalChange, std::vector<MatchedChange>& matched) const;

    // The descriptor's text fields point into these.
    void SetName(const std::string& text);
    void SetDisplayName(const std::string& text);
    void SetToolTip(const std::string& text);
    void SetDescription(const std::string& text);
    void SetSelectorName(const std::string& text);
    // Stores bytes (a string's text with its terminator, a register's bytes,
    // an entry's symbolic name) and points the descriptor's stringValue at
    // them.
    void SetStringValue(const void* data, std::size_t size);
    void SetStringValue(const std::string& text) { SetStringValue(text.c_str(), text.size() + 1); }
    // A string storage of `size` zero bytes for a register read in place.
    uint8_t* ResizeStringValue(std::size_t size);

    // Fresh values of a descriptor.
    static NodeDescriptor FreshDescriptor();

    uint64_t reserved = 0;
    NodeDescriptor descriptor;
    GenicamParameterProperties properties;
    // The feature's name as the map knows it (for entries: the entry node's
    // own name).
    std::string name;

    // The collection that holds this context.
    VN_NODES* owner = nullptr;
    // The node the context was created for, with its faces; set before the
    // context is shared and never changed (a context created without a node
    // has none). An access whose lookup finds this node uses its faces.
    NodeFaces faces;
    // A node of the main map shadowed by a filter map during a walk; node
    // callbacks ignore calls for it.
    GenApi::INode* skippedNode = nullptr;
    // The feature that selects this one; non-null means the feature depends
    // on a selector.
    GenApi::INode* selectingFeature = nullptr;
    // The entries of an enumeration feature, filled by the traversal.
    GenApi::NodeList_t entryNodes;
    // NodeContextCallbackFlags.
    std::atomic<uint64_t> callbackFlags{0};
    // Once-per-context log flags.
    std::atomic<bool> notFoundReported{false};
    std::atomic<bool> notWritableReported{false};
    std::atomic<bool> writeErrorReported{false};
    // The visibility last imposed through a write; caps the descriptor's.
    ParameterVisibility imposedVisibility = ParameterVisibility_Invisible;
    // The value-change callback object registered on the node by the latest
    // walk, the node it was registered on and GenApi's handle of it.
    VORN_NodeCallback* nodeCallback = nullptr;
    GenApi::INode* callbackNode = nullptr;
    GenApi::CallbackHandleType callbackHandle = 0;
    // Enumeration entries: the access mode last reported.
    GenApi::EAccessMode lastAccessMode = GenApi::_UndefinedAccesMode;
    // Register address confirmed for a scripted reflector; INT64_MAX: not yet
    // verified.
    int64_t verifiedAddress = INT64_MAX;
    // Value-change reflectors bound to the feature, in the order added.
    std::vector<std::shared_ptr<DeviceXmlParameterReflector>> reflectors;

    // Live contexts, constructions (counted while m_bCtorCounter is set) and
    // destructions.
    static std::atomic<uint64_t> m_instanceCounter;
    static std::atomic<uint64_t> m_ctorCounter;
    static std::atomic<uint64_t> m_dtorCounter;
    static std::atomic<bool> m_bCtorCounter;

private:
    std::string m_nameText;
    std::string m_displayNameText;
    std::string m_toolTipText;
    std::string m_descriptionText;
    std::string m_selectorNameText;
    std::vector<uint8_t> m_stringStorage;
};

// Process-wide trace selection: set at library initialisation from the debug
// setting "ParameterTraceNode"; the names are filled by the hosting program.
VNFG_API extern bool s_DebugParameterTraceNode;
VNFG_API extern std::vector<VORN::kcstring> s_DebugParameterTraceNodeNames;

// Sets the context's trace flag when the trace selection names it, logging
// "NodeDescriptor of '<name>' will be traced".
VNFG_API void ApplyNodeTraceSelection(const std::string& name, VN_NodeContext& context);
