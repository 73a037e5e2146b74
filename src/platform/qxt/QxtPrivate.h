// The private-part base of our Qxt-style widgets: a back pointer to the
// public object, set when the private part is made.
#ifndef QXT_QXTPRIVATE_H
#define QXT_QXTPRIVATE_H

template <class Public>
class QxtPrivate {
public:
    virtual ~QxtPrivate() = default;
    void QXT_setPublic(Public* pub) { m_public = pub; }

protected:
    Public& qxt_p() { return *m_public; }
    const Public& qxt_p() const { return *m_public; }

private:
    Public* m_public = nullptr;
};

#endif
