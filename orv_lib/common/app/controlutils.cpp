/*
 * Finds a control's property by name in Qt's meta-object, so no widget class is needed, and writes
 * it only when it is writable. A null control is ignored. The integer test and the time stamp
 * stand alone and keep no state.
 */
#include "orv_lib/common/app/controlutils.h"

#include <QtCore/QMetaProperty>
#include <QtCore/QObject>

namespace controlutils_cpp {

// The declared property of the object with one of the names, or an invalid
// one.
QMetaProperty findProperty(const QObject *o, std::initializer_list<const char *> names)
{
    const QMetaObject *mo = o->metaObject();
    for (const char *n : names) {
        // Names are tried in the caller's order and match case exactly; a read-only property is
        // passed over and the next name tried.
        int i = mo->indexOfProperty(n);
        if (i >= 0 && mo->property(i).isWritable())
            return mo->property(i);
    }
    return QMetaProperty();
}

} // namespace controlutils_cpp

bool IsIntegerText(const QString &Text)
{
    if (Text.isEmpty())
        return false;
    // Skips one leading minus: "-12" is tested from position 1, while "-" alone ends at its own
    // size and fails.
    qsizetype start = Text.startsWith(u'-') ? 1 : 0;
    if (start == Text.size())
        return false;
    for (qsizetype i = start; i < Text.size(); ++i)
        if (Text[i] < u'0' || Text[i] > u'9')
            return false;
    return true;
}

void SetControlReadOnly(QObject *Control, bool Value)
{
    if (!Control)
        return;
    QMetaProperty p = controlutils_cpp::findProperty(Control, {"readOnly", "ReadOnly"});
    if (p.isValid() && p.metaType().id() == QMetaType::Bool)
        p.write(Control, Value);
}

void SetControlColor(QObject *Control, int Value)
{
    if (!Control)
        return;
    QMetaProperty p = controlutils_cpp::findProperty(Control, {"Color", "color"});
    if (!p.isValid())
        return;
    switch (p.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        p.write(Control, Value);
        break;
    default:
        break;
    }
}

QString FormatDateTimeStamp(TDateTime DateTime)
{
    return FormatDateTime(QStringLiteral("yyyymmdd hh:nn:ss"), DateTime);
}
