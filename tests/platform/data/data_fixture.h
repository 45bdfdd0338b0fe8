#pragma once
#include "orv_lib/platform/data/dbclient.h"

#include <QtCore/QStringList>

#include <memory>

// A client data set with ID (integer), NAME (string), PRICE (float),
// WHEN (date-time) and FLAG (boolean), filled with the given rows.
inline std::unique_ptr<TClientDataSet> makePeople(const QList<QVariantList> &rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->SetName(QStringLiteral("T1"));
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
    ds->FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    ds->FieldDefs().Add(QStringLiteral("WHEN"), ftDateTime);
    ds->FieldDefs().Add(QStringLiteral("FLAG"), ftBoolean);
    ds->CreateDataSet();
    for (const QVariantList &r : rows)
        ds->AppendRecord(r);
    ds->First();
    return ds;
}

inline QList<QVariantList> sampleRows()
{
    return {
        {1, QStringLiteral("Ivanov"), 10.5, 45000.0, true},
        {2, QStringLiteral("petrov"), 20.0, 45001.5, false},
        {3, QStringLiteral("Петров"), QVariant(), 45002.0, true},
        {4, QStringLiteral("Sidorov"), 5.25, QVariant(), QVariant()},
        {5, QStringLiteral("ivanova"), 7.0, 45003.0, false},
    };
}

// Values of one field over the visible rows, in order.
inline QStringList columnTexts(TDataSet &ds, const QString &field)
{
    QStringList out;
    ds.First();
    while (!ds.Eof()) {
        out << ds.FieldByName(field)->AsString();
        ds.Next();
    }
    return out;
}
