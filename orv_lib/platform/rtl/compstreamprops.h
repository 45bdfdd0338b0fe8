#pragma once
// Typed helpers that describe a class's stream properties by member
// pointers: each gives a TStreamPropInfo whose Get tells whether the value
// differs from its default (and so is written) and whose Set reads it back.

#include "orv_lib/platform/rtl/compstream.h"

#include <QtCore/QStringList>

#include <functional>

// Index of an identifier among an enumeration's names (letter case
// ignored); EReadError "Invalid property value" when it is not one.
inline int StreamIdentIndex(const QStringList &names, const QString &ident)
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(ident, Qt::CaseInsensitive) == 0)
            return i;
    throw EReadError(QStringLiteral("Invalid property value"));
}

template <class T> using TStreamGetter = std::function<bool(const T *, TStreamValue &)>;
template <class T> using TStreamSetter = std::function<void(T *, const TStreamValue &)>;

// A property of class T through a typed getter (nullptr: never written)
// and setter.
template <class T> TStreamPropInfo StreamProperty(const QString &name, TStreamGetter<T> get, TStreamSetter<T> set)
{
    TStreamPropInfo p;
    p.Name = name;
    if (get)
        p.Get = [get](const TObject *o, TStreamValue &v) { return get(static_cast<const T *>(o), v); };
    p.Set = [set](TObject *o, const TStreamValue &v) { set(static_cast<T *>(o), v); };
    return p;
}

// storeAlways: the property has no declared default and is always written.
template <class T> TStreamPropInfo StreamBoolField(const QString &name, bool T::*m, bool storeAlways, bool def = false)
{
    return StreamProperty<T>(
        name,
        [m, storeAlways, def](const T *o, TStreamValue &v) {
            v = TStreamValue::Boolean(o->*m);
            return storeAlways || o->*m != def;
        },
        [m](T *o, const TStreamValue &v) { o->*m = v.AsBoolean(); });
}

template <class T> TStreamPropInfo StreamIntField(const QString &name, int T::*m, bool storeAlways, int def = 0)
{
    return StreamProperty<T>(
        name,
        [m, storeAlways, def](const T *o, TStreamValue &v) {
            v = TStreamValue::Integer(o->*m);
            return storeAlways || o->*m != def;
        },
        [m](T *o, const TStreamValue &v) { o->*m = int(v.AsInteger()); });
}

// Written when not empty.
template <class T> TStreamPropInfo StreamTextField(const QString &name, QString T::*m)
{
    return StreamProperty<T>(
        name,
        [m](const T *o, TStreamValue &v) {
            v = TStreamValue::String(o->*m);
            return !(o->*m).isEmpty();
        },
        [m](T *o, const TStreamValue &v) { o->*m = v.AsString(); });
}

// An enumeration written by the identifier of its value; names must outlive
// the property (the callers pass function-local statics).
template <class T, class E>
TStreamPropInfo StreamEnumField(const QString &name, E T::*m, const QStringList &names, bool storeAlways,
                                E def = E(0))
{
    return StreamProperty<T>(
        name,
        [m, &names, storeAlways, def](const T *o, TStreamValue &v) {
            v = TStreamValue::Ident(names.value(int(o->*m)));
            return storeAlways || o->*m != def;
        },
        [m, &names](T *o, const TStreamValue &v) { o->*m = E(StreamIdentIndex(names, v.AsIdent())); });
}
