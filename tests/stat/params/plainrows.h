#pragma once
// Filter rows of a report without metadata or a connection, for the fuzz
// targets and benchmarks of the saved filters and parameter sets.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/params/filterrows.h"

#include <QtCore/QStringList>

namespace plain_rows {

// The filters table made and bound to rows, then one expression row per
// type given (its FTYPE decides its kind): ids and order from 1, EXPR
// "T.C<id>", title "Row <id>"; with useTimeRow, every row's USE_TIME is
// whether it is that row. The value record is made last.
inline void MakeExpressionRows(TOrvClientDataSet &filters, TStatFilterRows &rows, const QStringList &types,
                               int useTimeRow = 0)
{
    for (const TStatFilterColumn &c : StatFilterColumns())
        filters.FieldDefs().Add(QString::fromLatin1(c.Name), c.Type, c.Size);
    filters.CreateDataSet();
    rows.Bind(&filters, nullptr, nullptr);
    for (int id = 1; id <= types.size(); ++id) {
        filters.Append();
        filters.FieldByName(QStringLiteral("FILTER_ID"))->SetAsInteger(id);
        filters.FieldByName(QStringLiteral("ORDER"))->SetAsInteger(id);
        filters.FieldByName(QStringLiteral("TYPE"))->SetAsString(QStringLiteral("E"));
        filters.FieldByName(QStringLiteral("IN_TYPE"))->SetAsString(QStringLiteral("E"));
        filters.FieldByName(QStringLiteral("FTYPE"))->SetAsString(types[id - 1]);
        filters.FieldByName(QStringLiteral("EXPR"))->SetAsString(QStringLiteral("T.C%1").arg(id));
        filters.FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("Row %1").arg(id));
        filters.FieldByName(QStringLiteral("REQUEST"))->SetAsInteger(-1);
        filters.FieldByName(QStringLiteral("FILTER_KIND"))->SetAsString(QStringLiteral("V"));
        if (useTimeRow)
            filters.FieldByName(QStringLiteral("USE_TIME"))->SetAsBoolean(id == useTimeRow);
        filters.Post();
        rows.PlaceRow();
    }
    rows.CreateValueRecord();
}

} // namespace plain_rows
