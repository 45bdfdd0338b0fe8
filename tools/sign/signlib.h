#pragma once
// What the exports of the signing library share: the guard that keeps
// exceptions inside, data blocks from the library's heap, the handle tables
// and the text conversions of the boundary.

#include "tools/sign/sign.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QString>

#include <memory>

#define SIGN_EXPORT extern "C" __attribute__((visibility("default")))

namespace signlib {

// Runs an export's body: a failure inside it runs onFailure (which resets
// the outputs); a failure there gives SIGN_E_UNEXPECTED.
template<typename Body, typename Fail>
SIGNSTATUS Guard(Body &&body, Fail &&onFailure) noexcept
{
    try {
        try {
            body();
        } catch (...) {
            onFailure();
        }
        return 0;
    } catch (...) {
        return SIGN_E_UNEXPECTED;
    }
}

// Data blocks.  Bytes come from malloc; an empty block is {nullptr, 0}.
void Forget(TData *d);
void Release(TData *d);
// Fills d (forgotten first) with a copy of bytes; false when out of memory.
bool Assign(TData *d, const QByteArray &bytes);
// The bytes of a block; empty for a null pointer or size 0.
QByteArray Bytes(const TData *d);
// A TData "counts as given" when it has a pointer and a size.
bool Given(const TData *d);

// Texts of the boundary: zero-terminated bytes in the locale's encoding.
QString FromText(const char *text);
QByteArray ToText(const QString &text);

// A text into a caller's buffer the way the name-text function does it:
// Buffer null or capacity 0 gives the size (terminating zero included);
// otherwise the text is cut to fit, ended with a zero, and the count copied
// (zero included) returned.
quint32 CopyNameText(const QByteArray &text, char *buffer, quint32 capacity);

// A table of objects reached by numbers; numbers are never reused, so a
// closed handle stays unknown.
template<typename T>
class THandleTable
{
public:
    quint32 Add(std::shared_ptr<T> object)
    {
        QMutexLocker lock(&mutex_);
        const quint32 id = ++next_;
        items_.insert(id, std::move(object));
        return id;
    }
    std::shared_ptr<T> Get(quint32 id) const
    {
        QMutexLocker lock(&mutex_);
        return items_.value(id);
    }
    bool Remove(quint32 id)
    {
        QMutexLocker lock(&mutex_);
        return items_.remove(id) > 0;
    }

private:
    mutable QMutex mutex_;
    QHash<quint32, std::shared_ptr<T>> items_;
    quint32 next_ = 0;
};

// A handle of the boundary as a table number (0 when it is out of range).
inline quint32 HandleId(uintptr_t handle)
{
    return handle <= 0xFFFFFFFFu ? quint32(handle) : 0;
}

} // namespace signlib
