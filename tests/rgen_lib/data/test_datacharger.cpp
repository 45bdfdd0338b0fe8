// Column sources of the generator's temporary data set and the loader that
// copies a record's plain and aggregate columns; the separated-list reader.
#include "orv_lib/rgen_lib/data/datacharger.h"

#include "orv_lib/expr/rptexpr.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_datacharger_cpp {

// Separators and dates as the tests write them; the clean-up returned puts
// the process's back.
auto testSeparators()
{
    // The copy is taken by value before any change and captured by the clean-up, so the caller
    // must hold the returned object for as long as the settings are needed; dropping it would put
    // the old ones back at once.
    const TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = u'.';
    FormatSettings().ThousandSeparator = u' ';
    FormatSettings().DateSeparator = u'.';
    FormatSettings().ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    return OnScopeExit([saved] { FormatSettings() = saved; });
}

// Stands in for the report generator. It supplies a value for the one field named in overridden
// and otherwise resolves names against source by display name.
class TGenerator : public IRptGenerator
{
public:
    bool GetFieldValue(TDataSet *, TField *f, QVariant &value) override
    {
        // Returning false leaves the value to the caller, which then reads the field itself.
        if (f->FieldName() != overridden)
            return false;
        value = QStringLiteral("from the generator");
        return true;
    }
    int GetAncestorGroupId(int, int) override { return -1; }
    TDataSet *SourceDataSet() const override { return source; }
    TField *FindSourceField(const QString &name) override { return FindFieldByDisplayName(source, name); }
    QString overridden;
    TDataSet *source = nullptr;
};

// A source row of every field kind: the first with values, the second
// with nulls; and a buffer with a column of the same type for each.
struct TSource {
    // Both data sets get the same columns from one table of kinds, so a sourcer can read a field
    // of src and write to the field of the same name in buf.
    TSource()
    {
        const std::pair<const char *, TFieldType> kinds[] = {
            {"S", ftString},   {"I", ftInteger}, {"SI", ftSmallint}, {"W", ftWord},  {"F", ftFloat},
            {"C", ftCurrency}, {"D", ftDate},    {"T", ftTime},      {"DT", ftDateTime}, {"B", ftBoolean},
        };
        for (auto [name, type] : kinds) {
            src.FieldDefs().Add(QString::fromLatin1(name), type, type == ftString ? 20 : 0);
            buf.FieldDefs().Add(QString::fromLatin1(name), type, type == ftString ? 20 : 0);
        }
        // The buffer has this column and the source does not, so a value for it has to come from
        // an expression.
        buf.FieldDefs().Add(QString::fromLatin1(SystemRecordKeyField), ftInteger);
        src.CreateDataSet();
        buf.CreateDataSet();
        src.AppendRecord({"text", 12345, 7, 9, 1234.5, 99.25, EncodeDate(2024, 2, 29), EncodeTime(13, 45, 0, 0),
                          EncodeDateTime(2024, 2, 29, 13, 45, 0, 0), true});
        // An empty value list leaves each column of the second row null.
        src.AppendRecord({});
        // Appending leaves the cursor on the null row; the tests expect to start on the row with
        // values.
        src.First();
    }
    TClientDataSet src, buf;
};

} // namespace test_datacharger_cpp

TEST(RgenDataSourcer, FieldKindsFormatsAndNulls)
{
    const auto keep = test_datacharger_cpp::testSeparators();
    test_datacharger_cpp::TSource s;
    struct Case {
        const char *field, *format;
        QVariant value, null; // with the value row, with the null row
    };
    // The separators set above decide the texts: 12345 through "#,##0" gives "12 345", and 7
    // through "000" is padded to "007". 99.25 through "#,##0.0" is a tie that rounds up to "99.3".
    const Case cases[] = {
        {"S", "", QStringLiteral("text"), QVariant()},
        {"S", "0.00", QStringLiteral("text"), QVariant()}, // no formatting for text
        {"I", "#,##0", QStringLiteral("12 345"), QString()},
        {"SI", "000", QStringLiteral("007"), QString()},
        {"W", "0.0", QStringLiteral("9.0"), QString()},
        {"F", "0.00", QStringLiteral("1234.50"), QString()},
        {"C", "#,##0.0", QStringLiteral("99.3"), QString()},
        {"D", "dd.mm.yyyy", QStringLiteral("29.02.2024"), QString()},
        {"T", "hh:nn", QStringLiteral("13:45"), QString()},
        {"DT", "yyyy-mm-dd hh:nn", QStringLiteral("2024-02-29 13:45"), QString()},
        {"B", "0", true, QVariant()}, // no formatting for Booleans
        {"F", "", 1234.5, QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.format);
        // One sourcer serves both rows: it reads whatever record the source stands on when
        // GetValue is called, so moving the cursor is enough.
        TDataSourcer d(nullptr, QString(), s.src.FieldByName(QString::fromLatin1(c.field)));
        d.SetDestField(s.buf.FieldByName(QString::fromLatin1(c.field)));
        d.SetDisplayFormat(QString::fromLatin1(c.format));
        s.src.First();
        EXPECT_EQ(d.GetValue(), c.value);
        s.src.Last();
        const QVariant n = d.GetValue();
        // In Qt 6 a QVariant holding a null QString is not itself null. A formatted null field is
        // therefore expected as a QString, and an unformatted one as a null variant; this
        // comparison tells the two apart.
        EXPECT_EQ(n.isNull(), c.null.isNull());
        if (c.null.typeId() == QMetaType::QString) {
            EXPECT_EQ(n.typeId(), QMetaType::QString);
        }
    }
    // An empty format stops formatting.
    TDataSourcer d(nullptr, QString(), s.src.FieldByName(QStringLiteral("F")));
    d.SetDestField(s.buf.FieldByName(QStringLiteral("F")));
    // A format is set first so that clearing it has something to undo; were "0" still in force,
    // the result would be text and not the number 1234.5.
    d.SetDisplayFormat(QStringLiteral("0"));
    d.SetDisplayFormat(QString());
    s.src.First();
    EXPECT_EQ(d.GetValue(), 1234.5);
}

TEST(RgenDataSourcer, NamesGeneratorValuesAndExpressions)
{
    test_datacharger_cpp::TSource s;
    test_datacharger_cpp::TGenerator gen;
    // The label differs from the field name so that the caption (label) and the source name (field
    // name) can be told apart. The expression below also finds the field by this label.
    s.src.FieldByName(QStringLiteral("I"))->SetDisplayLabel(QStringLiteral("Number"));
    TDataSourcer byField(nullptr, QString(), s.src.FieldByName(QStringLiteral("I")), true, &gen);
    EXPECT_EQ(byField.GetCaption(), QStringLiteral("Number"));
    EXPECT_EQ(byField.GetSourceName(), QStringLiteral("I"));
    EXPECT_EQ(byField.GetValue(), 12345);
    // The generator is asked at each read, so a change made after the sourcer was built shows in
    // the next GetValue.
    gen.overridden = QStringLiteral("I");
    EXPECT_EQ(byField.GetValue(), QStringLiteral("from the generator"));

    auto *e = new TRptExpr;
    e->SetDataSet(&s.src);
    e->SetText(QStringLiteral("[Number] * 2"));
    TDataSourcer byExpr(e, QStringLiteral("TWICE"), nullptr); // owns e
    EXPECT_EQ(byExpr.GetCaption(), QStringLiteral("TWICE"));
    EXPECT_EQ(byExpr.GetSourceName(), QStringLiteral("TWICE"));
    // [Number] resolves to field I, so the result is 12345 * 2 = 24690.
    EXPECT_DOUBLE_EQ(byExpr.GetValue().toDouble(), 24690);
    EXPECT_FALSE(byExpr.IsAggregate());

    // An expression left in error raises its parse error when asked.
    TRptExpr broken;
    broken.SetDataSet(&s.src);
    EXPECT_THROW(broken.SetText(QStringLiteral("I * ")), EParseException);
    // The last argument is false because broken lives on the stack: the sourcer must not delete
    // it.
    TDataSourcer byBroken(&broken, QStringLiteral("BAD"), nullptr, false);
    EXPECT_THROW(byBroken.GetValue(), EParseException);
}

TEST(RgenDataCharger, CopiesPlainColumnsAllOrByIndex)
{
    test_datacharger_cpp::TSource s;
    TDataCharger charger;
    for (const char *name : {"S", "I", "D"})
        charger.Add(new TDataSourcer(nullptr, QString(), s.src.FieldByName(QString::fromLatin1(name))));
    // A column stored under another name than its source.
    charger.AddNamed(QStringLiteral("F"), new TDataSourcer(nullptr, QString(), s.src.FieldByName(QStringLiteral("C"))));
    auto *e = new TRptExpr;
    e->SetDataSet(&s.src);
    e->SetText(QStringLiteral("SI + 1"));
    charger.AddNamed(QString::fromLatin1(SystemRecordKeyField), new TDataSourcer(e, QStringLiteral("KEY"), nullptr));
    EXPECT_FALSE(charger.HasAggregates());
    EXPECT_EQ(charger.FindBySourceName(QStringLiteral("c")), charger.Items(3));
    EXPECT_EQ(charger.FindBySourceName(QStringLiteral("F")), nullptr);
    // The last argument is a mask of expression states. With 0 the expression is not moved to the
    // buffer, so SI + 1 still uses the source's 7.
    charger.Bind(&s.buf, fuDirect, 0); // the expression keeps reading the source
    EXPECT_EQ(charger.Items(3)->DestField(), s.buf.FieldByName(QStringLiteral("F")));

    // Append has to come before CopyRecord, which writes into the record being edited. After Post
    // the cursor is still on the new row, so its columns can be read back as text.
    auto row = [&](TDataSet *index) {
        s.buf.Append();
        charger.CopyRecord(index);
        s.buf.Post();
        QStringList out;
        for (const char *name : {"S", "I", "D", "F", SystemRecordKeyField})
            out << s.buf.FieldByName(QString::fromLatin1(name))->AsString();
        return out;
    };
    // 99.25 comes from source column C although it is stored in F, and the key is 7 + 1 = 8.
    EXPECT_EQ(row(nullptr), QStringList({"text", "12345", DateToStr(EncodeDate(2024, 2, 29)), "99.25", "8"}));
    // By index: the index fields only, the system key left out.
    s.buf.AddIndex(QStringLiteral("K"), QStringLiteral("I;") + QLatin1String(SystemRecordKeyField) + QStringLiteral(";F"), 0);
    s.buf.SetIndexName(QStringLiteral("K"));
    // S and D are not in index K and stay empty. The system key is in it, yet is still skipped.
    EXPECT_EQ(row(&s.buf), QStringList({"", "12345", "", "99.25", ""}));
    // Nulls are copied as nulls.
    s.src.Last();
    // The expression column does not turn null: the null SI counts as 0, so 0 + 1 stores 1.
    EXPECT_EQ(row(nullptr), QStringList({"", "", "", "", "1"}));

    // Bound to the buffer, the expression reads the buffer's row.
    charger.Bind(&s.buf, fuDirect, 1 << TRptExpr::esParsed);
    s.buf.Append();
    // No sourcer writes to SI, so the 41 survives the copy, and the expression reads it from the
    // row not yet posted: 41 + 1 = 42.
    s.buf.FieldByName(QStringLiteral("SI"))->SetValue(41);
    charger.CopyRecord();
    EXPECT_EQ(s.buf.FieldByName(QString::fromLatin1(SystemRecordKeyField))->AsInteger(), 42);
    s.buf.Cancel();

    charger.Clear();
    EXPECT_EQ(charger.Count(), 0);
    EXPECT_TRUE(charger.Plain().isEmpty());
    // A destination missing from the buffer is an error at binding.
    charger.Add(new TDataSourcer(nullptr, QStringLiteral("NOPE"), nullptr));
    // Building and adding the sourcer succeeds with an unknown name, because the destination
    // column is looked up in Bind.
    EXPECT_THROW(charger.Bind(&s.buf, fuDirect, 1), EDatabaseError);
}

TEST(RgenDataCharger, AggregateColumnsFromTheAccumulator)
{
    test_datacharger_cpp::TSource s;
    test_datacharger_cpp::TGenerator gen;
    gen.source = &s.src;
    TAccumulator acc(&gen);
    TDataCharger charger;
    // The expression is compiled against the shared accumulator and returned as a bare pointer;
    // the sourcer it is passed to takes ownership.
    auto compile = [&](const char *text) {
        auto *e = new TRptExpr(&acc);
        e->SetDataSet(&s.src);
        e->SetText(QString::fromLatin1(text));
        return e;
    };
    charger.Add(new TDataSourcer(compile("SUM(F)"), QStringLiteral("F"), nullptr));
    charger.Add(new TDataSourcer(compile("COUNT(I)"), QStringLiteral("I"), nullptr));
    charger.Add(new TDataSourcer(nullptr, QString(), s.src.FieldByName(QStringLiteral("S"))));
    EXPECT_TRUE(charger.HasAggregates());
    ASSERT_EQ(charger.Aggregates().size(), 2);
    ASSERT_EQ(charger.Plain().size(), 1);
    // The buffer has no rows yet, so the totals checked below can come only from the walk over the
    // source.
    charger.Bind(&s.buf, fuDirect, 1 << TRptExpr::esParsed);
    EXPECT_EQ(charger.Aggregates()[0]->DestField(), s.buf.FieldByName(QStringLiteral("F")));

    acc.UpdateUsedAggregates();
    acc.BuildTable();
    acc.SetAccumulating(true);
    for (s.src.First(); !s.src.Eof(); s.src.Next()) {
        // Both source rows select the same accumulator record, so they add up into one group.
        acc.SelectRecord(1);
        for (TDataSourcer *a : charger.Aggregates())
            a->Expression()->AccFields().AccumulateAll();
    }
    acc.SetAccumulating(false);
    // The record is selected again after accumulating ends, so that the copy reads the group just
    // filled.
    acc.SelectRecord(1);
    s.buf.Append();
    charger.CopyAggregates();
    // Resetting before Post does no harm to the row: the totals are already in the buffer's
    // fields.
    charger.ResetAggregates();
    s.buf.Post();
    EXPECT_DOUBLE_EQ(s.buf.FieldByName(QStringLiteral("F"))->AsFloat(), 1234.5);
    EXPECT_EQ(s.buf.FieldByName(QStringLiteral("I"))->AsInteger(), 2);
    EXPECT_TRUE(s.buf.FieldByName(QStringLiteral("S"))->IsNull()); // plain columns untouched
    charger.Clear(); // the expressions go before the accumulator
}

TEST(RgenCommaStrEnum, ItemsAndLists)
{
    struct Case {
        const char *text, *separator;
        QStringList items, list; // every item read; ToList
    };
    // Reading item by item keeps empty items between separators and a leading one, but a trailing
    // separator adds none: ",a," gives "" and "a". ToList drops the empty ones. A separator of
    // several characters is matched as a whole.
    const Case cases[] = {
        {"a,,b", ",", {"a", "", "b"}, {"a", "b"}},
        {"", ",", {""}, {}},
        {",a,", ",", {"", "a"}, {"a"}},
        {"one;two", ";", {"one", "two"}, {"one", "two"}},
        {"x<>y<><>z", "<>", {"x", "y", "", "z"}, {"x", "y", "z"}},
        {"a,b", ";", {"a,b"}, {"a,b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TCommaStrEnum e(QString::fromLatin1(c.text), QString::fromLatin1(c.separator));
        // First is called before AtEnd is tested, so even an empty text yields one empty item.
        QStringList items{e.First()};
        while (!e.AtEnd())
            items << e.Next();
        EXPECT_EQ(items, c.items);
        TStringList list;
        // The old entry must be gone afterwards: ToList replaces the contents of the list. It also
        // returns all non-empty items although the enumerator already stands at the end.
        list.Add(QStringLiteral("old"));
        e.ToList(list);
        EXPECT_EQ(list.ToStringList(), c.list);
    }
    // The same text keeps the position, another starts again.
    TCommaStrEnum e(QStringLiteral("a,b,c"));
    e.First();
    e.SetText(QStringLiteral("a,b,c"));
    EXPECT_EQ(e.Next(), QStringLiteral("b"));
    e.SetText(QStringLiteral("x,y"));
    // After a new text there is no current item until First or Next is called, and Next then
    // starts with the first item.
    EXPECT_EQ(e.Current(), QString());
    EXPECT_EQ(e.Next(), QStringLiteral("x"));
}
