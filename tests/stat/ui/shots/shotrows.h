#pragma once
// A filter row of VISITS (alias V) for the statistic shot programs: the id
// is its order too, the type stands for both kinds, more columns follow.

#include "orv_lib/platform/data/dataset.h"

#include <QtCore/QList>
#include <QtCore/QVariant>

#include <utility>

namespace shotrows {

inline void addRow(TDataSet *f, int id, const char *type, const QList<std::pair<const char *, QVariant>> &values)
{
    f->Append();
    f->FieldByName(QStringLiteral("FILTER_ID"))->SetAsInteger(id);
    f->FieldByName(QStringLiteral("ORDER"))->SetAsInteger(id);
    f->FieldByName(QStringLiteral("TYPE"))->SetAsString(QString::fromLatin1(type));
    f->FieldByName(QStringLiteral("IN_TYPE"))->SetAsString(QString::fromLatin1(type));
    f->FieldByName(QStringLiteral("REQUEST"))->SetAsInteger(-1);
    f->FieldByName(QStringLiteral("TABLE_NAME"))->SetAsString(QStringLiteral("VISITS"));
    f->FieldByName(QStringLiteral("TABLE_ALIAS"))->SetAsString(QStringLiteral("V"));
    for (const auto &[name, v] : values)
        f->FieldByName(QString::fromLatin1(name))->SetAsVariant(v);
    f->Post();
}

} // namespace shotrows
