#pragma once
// A small table of visits for the pivot tests: department, doctor, month,
// amount (one empty) and number of visits, nine rows, and the slice most
// tests look at: departments and doctors on the rows, months on the
// columns, the amount summed and counted, surgery filtered out.

#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/olap/olapslice.h"

#include <memory>

namespace olap_fixture {

inline std::unique_ptr<TClientDataSet> Visits()
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("Department"), ftString, 20);
    ds->FieldDefs().Add(QStringLiteral("Doctor"), ftString, 20);
    ds->FieldDefs().Add(QStringLiteral("Month"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("Amount"), ftFloat);
    ds->FieldDefs().Add(QStringLiteral("Visits"), ftInteger);
    ds->CreateDataSet();
    const QVariant null;
    const QList<QVariantList> rows = {
        {"Cardio", "Ivanov", 1, 100.0, 2}, {"Cardio", "Ivanov", 2, 50.0, 1},  {"Cardio", "Petrov", 1, 30.0, 1},
        {"Cardio", "Petrov", 1, 20.0, 3},  {"Neuro", "Sidorov", 2, 70.0, 2},  {"Neuro", "Sidorov", 2, null, 1},
        {"Neuro", "Orlova", 1, 40.0, 4},   {"Surg", "Kuznetsov", 1, 500.0, 1}, {"Surg", "Kuznetsov", 2, 250.0, 2},
    };
    for (const QVariantList &r : rows)
        ds->AppendRecord(r);
    ds->First();
    return ds;
}

inline TOlapArrangement VisitsSlice()
{
    TOlapArrangement a;
    a.Rows = {QStringLiteral("Department"), QStringLiteral("Doctor")};
    a.Columns = {QStringLiteral("Month")};
    a.Measures = {{QStringLiteral("Amount"), TOlapAggregate::Sum, QString()},
                  {QStringLiteral("Amount"), TOlapAggregate::Count, QString()}};
    a.Hidden[QStringLiteral("Department")] = {QStringLiteral("=Surg")};
    return a;
}

// The visits in an active cube and the slice above computed on it.
struct TVisitsCube
{
    std::unique_ptr<TClientDataSet> Data = Visits();
    TOlapCube Cube;
    TOlapSlice Slice{&Cube};
    TVisitsCube()
    {
        Cube.SetDataSet(Data.get());
        Cube.SetActive(true);
        Slice.SetArrangement(VisitsSlice());
        Slice.Compute();
    }
};

} // namespace olap_fixture
