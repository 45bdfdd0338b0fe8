/*
 * Turns a generation run into a list of short strings that a test can compare. Groups, totals and
 * run options are set first, then Run builds the cascade, loads it and outputs it; each band asked
 * for comes back through emit, which looks up the data set and adds a line to out. The members
 * point at each other and the Emit handler holds this, so a fixture must not be copied or moved.
 */
#pragma once
// A small run of the row buffers for tests: a source of rows, the run over
// it and the bands it asks for, each written down with the value its data
// set shows.
#include "orv_lib/rgen_lib/cascade/cascade.h"

#include "orv_lib/expr/accumulator.h"
#include "orv_lib/expr/rptexpr.h"
#include "orv_lib/expr/rptgenintf.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/rgen_lib/items/reportitems.h"

#include <gtest/gtest.h>

namespace cascadefixture_h {

// Answers from the source rows alone: fields are found by display name in source, which TFixture
// points at src and which is not owned here.
class TGenerator : public IRptGenerator
{
public:
    bool GetFieldValue(TDataSet *, TField *, QVariant &) override { return false; }
    int GetAncestorGroupId(int, int) override { return -1; }
    TDataSet *SourceDataSet() const override { return source; }
    TField *FindSourceField(const QString &name) override { return FindFieldByDisplayName(source, name); }
    TDataSet *source = nullptr;
};

struct TRow {
    const char *city, *kind;
    int year, month, day;
    double amount;
};

// A source of rows, a run over it and the bands it asks for: each band the
// template knows is written down with the value its data set shows.
struct TFixture {
    explicit TFixture(const std::vector<TRow> &rows)
    {
        // AppendRecord below passes its values by position, so these definitions and that list
        // must keep the same order. SYS_LOCAL_ID counts from 1 in the order of the rows, and NOTE
        // stays null.
        src.FieldDefs().Add(QStringLiteral("CITY"), ftString, 20);
        src.FieldDefs().Add(QStringLiteral("KIND"), ftString, 10);
        src.FieldDefs().Add(QStringLiteral("D"), ftDate);
        src.FieldDefs().Add(QStringLiteral("AMOUNT"), ftFloat);
        src.FieldDefs().Add(QStringLiteral("SYS_LOCAL_ID"), ftInteger);
        src.FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
        src.CreateDataSet();
        int id = 0;
        for (const TRow &r : rows)
            src.AppendRecord({QString::fromUtf8(r.city), QString::fromUtf8(r.kind),
                              EncodeDate(r.year, r.month, r.day), r.amount, ++id, QVariant()});
        gen.source = &src;
        run.Prefix = QString();
        run.Emit = [this](const QString &band) { return emit(band); };
    }

    // Takes a field name, with a key transform after a semicolon if wanted, as in "D;mm.yyyy".
    // Groups nest in the order they are added, the first outermost; the list keeps ownership of
    // the item returned.
    TReportGroupItem *AddGroup(const char *orderFields, bool descending = false)
    {
        TReportGroupItem *g = groups.Add();
        g->OrderFields = QString::fromUtf8(orderFields);
        g->DescendIndex = descending;
        return g;
    }
    static void AddSum(TTotalDefs &totals)
    {
        // The total must be called S, since emit reads that field for every total band.
        TTotalDef *t = totals.Add();
        t->FieldName = QStringLiteral("S");
        t->Expression = QStringLiteral("SUM(AMOUNT)");
    }

    void Run(const QStringList &detail = {QStringLiteral("AMOUNT")}, const QStringList &sort = {})
    {
        std::vector<TReportGroupItem *> gs;
        for (const auto &g : groups)
            gs.push_back(g.get());
        root = BuildCascade(&run, gs, detail, sort, &reportTotals);
        // A failed check leaves only Run, and the test that called it goes on.
        ASSERT_TRUE(root);
        // Must come before Output: emit refuses bands whose data set is not in this list, and out
        // would stay empty.
        root->CollectDataSets(dataSets);
        LoadCascade(&run, root.get());
        root->Output();
    }

    TDataSet *dataSet(const QString &name) const
    {
        for (const auto &[n, ds] : dataSets)
            if (n == name)
                return ds;
        return nullptr;
    }

    // Answers whether the template has the band; true means a line was written.
    bool emit(const QString &band)
    {
        const qsizetype dot = band.indexOf(u'.');
        if (dot < 0)
            return false; // no commands in this template
        QString name = band.mid(dot + 1);
        const bool others = name.endsWith(QLatin1String("OTHERS"));
        // Cuts the six letters of OTHERS, since the others line is looked up under the plain name
        // of its level.
        if (others)
            name.chop(6);
        TDataSet *ds = dataSet(name);
        if (!ds)
            return false; // nor numbered sub-bands
        QString value;
        if (others && band.startsWith(QLatin1String("RepGROUPS."))) {
            value = QStringLiteral("others");
        } else if (band.startsWith(QLatin1String("RepGROUPS."))) {
            // The name is one character and then the group's number, which finds the group;
            // several keys are joined with a slash.
            QStringList keys;
            for (const QString &k : groups.FindItemID(name.mid(1).toInt())->OrderFieldNames())
                keys << ds->FieldByName(k)->AsString();
            value = keys.join(u'/');
        } else if (band.startsWith(QLatin1String("RepDETAIL."))) {
            value = ds->FieldByName(QStringLiteral("AMOUNT"))->AsString();
        } else if (band.startsWith(QLatin1String("RepTOTAL."))) {
            value = QStringLiteral("=") + ds->FieldByName(QStringLiteral("S"))->AsString();
        }
        // The fourth letter of the band's first part marks the line: RepTOTAL with OTHERS and a
        // sum of 112 gives "T*:=112".
        out << (band.section(u'.', 0, 0).mid(3, 1) + (others ? QStringLiteral("*:") : QStringLiteral(":")) + value);
        return true;
    }

    // The order matters: acc and run take addresses of members above them, and root, declared
    // later, is destroyed before the source, run, groups and totals it was built from.
    TClientDataSet src;
    TGenerator gen;
    TAccumulator acc{&gen};
    TCascadeRun run{&src, &acc};
    TGroups groups;
    TTotalDefs reportTotals;
    std::unique_ptr<TCascadIterator> root;
    std::vector<std::pair<QString, TDataSet *>> dataSets;
    QStringList out; // "G:key", "D:amount", "T:=sum"; "G*:others", "T*:=sum" for the others line
};

} // namespace cascadefixture_h
