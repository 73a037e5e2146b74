#pragma once
// The root interfaces: every node face has an access mode; every value face can
// be read and written as text.

#include "Types.h"

namespace GenApi {

struct IBase {
    virtual ~IBase() = default;
    virtual EAccessMode GetAccessMode() const = 0;
};

struct IValue : virtual IBase {
    virtual INode* GetNode() = 0;
    virtual gcstring ToString(bool Verify = false, bool IgnoreCache = false) = 0;
    virtual void FromString(const gcstring& ValueStr, bool Verify = true) = 0;
    virtual bool IsValueCacheValid() const = 0;
};

// Access and visibility tests as the standard defines them.
inline bool IsReadable(EAccessMode m) { return m == RO || m == RW; }
inline bool IsWritable(EAccessMode m) { return m == WO || m == RW; }
inline bool IsImplemented(EAccessMode m) { return m != NI; }
inline bool IsAvailable(EAccessMode m) { return m != NI && m != NA; }
inline bool IsReadable(const IBase* p) { return p && IsReadable(p->GetAccessMode()); }
inline bool IsWritable(const IBase* p) { return p && IsWritable(p->GetAccessMode()); }
inline bool IsImplemented(const IBase* p) { return p && IsImplemented(p->GetAccessMode()); }
inline bool IsAvailable(const IBase* p) { return p && IsAvailable(p->GetAccessMode()); }
inline bool IsVisible(EVisibility visibility, EVisibility maxVisibility) { return visibility <= maxVisibility; }

}  // namespace GenApi
