/*
 * Provides two test doubles. The recording access logs grabber writes as strings and answers
 * camera reads and format decoding from public fields that a test fills in beforehand. The camera
 * class builds a node map over four bytes of test memory, so a raw format value stored there is
 * read back through the PixelFormat enumeration. The two share no state, so a test can use either
 * alone or both together.
 */
#pragma once

// Helpers of the pixel-format tests: a feature access that records what the
// calls write, and a camera description whose PixelFormat enumeration reads
// a register of test memory.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Description.h"
#include "MemoryPort.h"
#include "imageproc/PixelFeatureAccess.h"

namespace PixelFormatTest {

// Grabber writes are recorded in order as "feature=entry" or "feature=#value";
// enumeration entries outside `entries` are refused.
class RecordingAccess : public PixelFeatureAccess {
public:
    // The attempt is logged before the entry is checked, so refused entries show up in `writes`
    // too. Matching is exact and case-sensitive: with the default list "mono8" is accepted and
    // "Mono8" refused.
    FGSTATUS SetGrabberValueEnumByName(CAMHANDLE, const char* feature, const char* entry) override {
        writes.push_back(std::string(feature) + "=" + entry);
        for (const std::string& e : entries)
            if (e == entry) return FGSTATUS_OK;
        return FGSTATUS_INVALID_VALUE;
    }
    FGSTATUS SetGrabberValueInt(CAMHANDLE, const char* feature, int64_t value) override {
        // The "#" keeps an integer apart from an entry of the same spelling: the value 8 gives
        // "=#8", the entry "8" gives "=8".
        writes.push_back(std::string(feature) + "=#" + std::to_string(value));
        return FGSTATUS_OK;
    }
    // A test makes a feature unreadable by leaving it out of `cameraValues`.
    int64_t GetCameraValueInt(CAMHANDLE, const char* feature) override {
        const auto it = cameraValues.find(feature);
        return it == cameraValues.end() ? VN_UNREADABLE_VALUE : it->second;
    }
    // Both outputs are optional, and they are filled even when `decodeStatus` is an error, so a
    // caller has to go by the returned status.
    FGSTATUS DecodePixelFormat(CAMHANDLE, _VIDEO_PIXELIF* pif, int* pNumeric) override {
        ++decodes;
        // Only the low 16 bits go into the structure, at its start: 0x01080001 is stored as
        // 0x0001, while `pNumeric` receives the whole number.
        if (pif != nullptr) *reinterpret_cast<uint16_t*>(pif) = static_cast<uint16_t>(numeric);
        if (pNumeric != nullptr) *pNumeric = numeric;
        return decodeStatus;
    }

    std::vector<std::string> entries{"mono8", "mono10", "mono12", "mono14", "mono16", "bayerrg12"};
    std::vector<std::string> writes;
    std::map<std::string, int64_t> cameraValues;
    int numeric = 0;
    FGSTATUS decodeStatus = FGSTATUS_OK;
    int decodes = 0;
};

// A camera whose PixelFormat enumeration reads the register at address 0.
class PixelFormatCamera {
public:
    PixelFormatCamera() {
        map._LoadXMLFromString(
            vn_test::Description(vn_test::IntReg("PixelFormatReg", 0) +
                                 "<Enumeration Name=\"PixelFormat\">"
                                 "<EnumEntry Name=\"Mono10p\"><Value>0x010A0046</Value></EnumEntry>"
                                 "<EnumEntry Name=\"YUV422_8_UYVY\"><Value>0x0210001F</Value></EnumEntry>"
                                 "<EnumEntry Name=\"VendorBayerRG14\"><Value>0x0324</Value></EnumEntry>"
                                 "<EnumEntry Name=\"OwnFormat\"><Value>0x81000001</Value></EnumEntry>"
                                 "<EnumEntry Name=\"Mono8\"><Value>0x01080001</Value></EnumEntry>"
                                 "<pValue>PixelFormatReg</pValue></Enumeration>"
                                 "<Integer Name=\"Width\"><Value>640</Value></Integer>"));
        // The description must be loaded first, because connecting looks up the port node by name
        // in the loaded map.
        map._Connect(&port, "Device");
    }

    // Stores the value least significant byte first: 0x010A0046 becomes 46 00 0A 01 at addresses 0
    // to 3.
    void SetValue(uint32_t value) {
        for (int i = 0; i < 4; ++i) port.memory[i] = static_cast<uint8_t>(value >> (8 * i));
        // The memory changes behind the node map's back; without this a cached value could still
        // be returned.
        map._InvalidateNodes();
    }

    GenApi::CEnumerationPtr Node() { return map._GetNode("PixelFormat"); }

    // Declared before `map`, and so destroyed after it, because the map keeps a pointer to this
    // port.
    vn_test::MemoryPort port;
    GenApi::CNodeMapRef map;
};

}  // namespace PixelFormatTest
