/*
 * Builds the table by SQL text and then registers its fields by hand, so the column list stands
 * twice, in the create statement and in the description, and a changed column has to be changed in
 * both. The insert gives its values by position and follows the same order.
 */
#pragma once
// The rows of the statistic run benchmarks: BIG, 100,000 rows of ten
// fields on the stand-in, and its description in the metadata.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "tests/support/meta_tables.h"

#include <QtCore/QString>

namespace statbenchrows {

// Keep this a multiple of 1000: fillRows runs kRows / 1000 whole batches, so 100,500 would still
// give 100,000 rows.
inline constexpr int kRows = 100000;

inline void fillRows(TDBAccess &access)
{
    access.ExecSQL("create table BIG(BIG_ID int not null primary key, CODE varchar(20) null, NAME varchar(60) null, "
                   "CITY varchar(40) null, NOTE varchar(80) null, QTY int null, KIND int null, STATE int null, "
                   "PRICE float null, CREATED datetime null)");
    // One transaction spans the 100 batches, so the rows are committed once and not insert by
    // insert.
    access.ExecSQL("begin transaction");
    for (int b = 0; b < kRows / 1000; ++b) {
        QString batch;
        // The values depend on i alone, so every fill gives the same rows. Row 100 gets City 3 and
        // QTY 3 (100 % 97), KIND 2, STATE 1, PRICE 25 and day 17 (1 + 100 % 28); the day stays
        // within 01 to 28, valid in January.
        for (int i = b * 1000; i < (b + 1) * 1000; ++i)
            batch += QStringLiteral("insert into BIG values (%1, 'C%1', 'Name of row %1', 'City %2', "
                                    "'A note about row %1', %2, %3, %4, %5, '2024-01-%6 10:00:00')\n")
                         .arg(i)
                         .arg(i % 97)
                         .arg(i % 7)
                         .arg(i % 3)
                         .arg(i * 0.25)
                         .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        access.ExecSQL(batch);
    }
    access.ExecSQL("commit");
}

inline void describe(TDBAccess &access)
{
    kernel_db::CreateMetadataTables(access);
    kernel_db::DescribeTable(access, QStringLiteral("BIG"), QStringLiteral("BIG_ID"),
                             {{QStringLiteral("BIG_ID"), dtInteger},
                              {QStringLiteral("CODE"), dtString},
                              {QStringLiteral("NAME"), dtString},
                              {QStringLiteral("CITY"), dtString},
                              {QStringLiteral("NOTE"), dtString},
                              {QStringLiteral("QTY"), dtInteger},
                              {QStringLiteral("KIND"), dtInteger},
                              {QStringLiteral("STATE"), dtInteger},
                              {QStringLiteral("PRICE"), dtNumeric},
                              {QStringLiteral("CREATED"), dtDateTime}});
}

} // namespace statbenchrows
