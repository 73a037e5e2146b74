#pragma once
// Node callbacks. The node map calls every callback of a changed node twice:
// with cbPostInsideLock while it still holds its lock, and with
// cbPostOutsideLock after releasing it. A callback acts on the calls of its own
// type. The node map owns registered callbacks and calls Destroy() when it
// drops them.

#include "INode.h"

#include <utility>

namespace GenApi {

class CNodeCallback {
public:
    CNodeCallback(INode* pNode, ECallbackType CallbackType) : m_pNode(pNode), m_CallbackType(CallbackType) {}
    virtual ~CNodeCallback() = default;
    virtual void operator()(ECallbackType CallbackType) const = 0;
    virtual void Destroy() = 0;

    INode* GetNode() const { return m_pNode; }
    ECallbackType GetCallbackType() const { return m_CallbackType; }

protected:
    INode* m_pNode;
    ECallbackType m_CallbackType;
};

// A callback that calls a function (or any callable) with the node.
template <class Function>
class Function_NodeCallback : public CNodeCallback {
public:
    Function_NodeCallback(INode* pNode, Function function, ECallbackType CallbackType)
        : CNodeCallback(pNode, CallbackType), m_function(std::move(function)) {}
    void operator()(ECallbackType CallbackType) const override {
        if (CallbackType == m_CallbackType) m_function(m_pNode);
    }
    void Destroy() override { delete this; }

private:
    Function m_function;
};

// A callback that calls a member function of a client object with the node.
template <class Client, class Member>
class Member_NodeCallback : public CNodeCallback {
public:
    Member_NodeCallback(INode* pNode, Client& client, Member member, ECallbackType CallbackType)
        : CNodeCallback(pNode, CallbackType), m_client(client), m_member(member) {}
    void operator()(ECallbackType CallbackType) const override {
        if (CallbackType == m_CallbackType) (m_client.*m_member)(m_pNode);
    }
    void Destroy() override { delete this; }

private:
    Client& m_client;
    Member m_member;
};

template <class Function>
CallbackHandleType Register(INode* pNode, Function function, ECallbackType CallbackType = cbPostInsideLock) {
    return pNode->RegisterCallback(new Function_NodeCallback<Function>(pNode, std::move(function), CallbackType));
}

template <class Client, class Member>
CallbackHandleType Register(INode* pNode, Client& client, Member member,
                            ECallbackType CallbackType = cbPostInsideLock) {
    return pNode->RegisterCallback(new Member_NodeCallback<Client, Member>(pNode, client, member, CallbackType));
}

inline bool Deregister(INode* pNode, CallbackHandleType hCallback) { return pNode->DeregisterCallback(hCallback); }

}  // namespace GenApi
