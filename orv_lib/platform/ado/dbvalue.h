#pragma once
// Parameter values as the drivers pass them on.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QVariant>

// to = from.  A value of the same plain type as the one held (a number, a
// text, a date-time) is written over in place: QVariant's own assignment
// clears and copies through the type's interface.
inline void AssignDbValue(QVariant &to, const QVariant &from)
{
    const QVariant::Private &t = to.data_ptr();
    const QVariant::Private &f = from.data_ptr();
    if (t.packedType == f.packedType && !t.is_shared && !f.is_shared && !t.is_null && !f.is_null) {
        const QtPrivate::QMetaTypeInterface *type = t.typeInterface();
        void *at = const_cast<void *>(to.constData());
        const void *src = from.constData();
        if (type == QMetaType::fromType<int>().iface()) {
            *static_cast<int *>(at) = *static_cast<const int *>(src);
            return;
        }
        if (type == QMetaType::fromType<double>().iface()) {
            *static_cast<double *>(at) = *static_cast<const double *>(src);
            return;
        }
        if (type == QMetaType::fromType<qlonglong>().iface()) {
            *static_cast<qlonglong *>(at) = *static_cast<const qlonglong *>(src);
            return;
        }
        if (type == QMetaType::fromType<QString>().iface()) {
            *static_cast<QString *>(at) = *static_cast<const QString *>(src);
            return;
        }
        if (type == QMetaType::fromType<QDateTime>().iface()) {
            *static_cast<QDateTime *>(at) = *static_cast<const QDateTime *>(src);
            return;
        }
    }
    to = from;
}
