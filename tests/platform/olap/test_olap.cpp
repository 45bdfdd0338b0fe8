// The pivot layer: a cube over a small table of visits, its slice against
// a table computed by hand (rows, columns, totals at each level, sums and
// counts, a filter), folding, the other aggregates, and the view files
// written and read back, with damaged files and files of another format
// refused without touching the slice.
#include "tests/platform/olap/olap_fixture.h"

#include "orv_lib/platform/olap/olapslicefile.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_olap_cpp {

// A row of the table: header texts, then the values ("-" without one).
QStringList shown(const TOlapTable &t, int row)
{
    QStringList out;
    for (int c = 0; c < t.ColCount; ++c) {
        const TOlapCell &cell = t.At(row, c);
        if (c < t.HeaderCols || row < t.HeaderRows)
            out << t.Text(row, c);
        else
            out << (cell.Value ? QString::number(*cell.Value) : QStringLiteral("-"));
    }
    return out;
}

class Olap : public ::testing::Test
{
protected:
    olap_fixture::TVisitsCube visits;
    TClientDataSet *data = visits.Data.get();
    TOlapCube &cube = visits.Cube;
    TOlapSlice &slice = visits.Slice;
};

TEST_F(Olap, TheCubeKeepsEachFieldsMembersInOrder)
{
    ASSERT_EQ(cube.RowCount(), 9);
    EXPECT_EQ(cube.FieldNamesByName(), QStringList({"Amount", "Department", "Doctor", "Month", "Visits"}));
    const TOlapField &doctor = cube.Field(cube.FieldIndex(QStringLiteral("doctor")));
    QStringList members;
    for (const TOlapMember &m : doctor.Members)
        members << (m.Null ? QStringLiteral("<null>") : m.Text);
    EXPECT_EQ(members, QStringList({"<null>", "Ivanov", "Kuznetsov", "Orlova", "Petrov", "Sidorov"}));
    const TOlapField &month = cube.Field(cube.FieldIndex(QStringLiteral("Month")));
    EXPECT_EQ(month.Members.size(), 3);
    EXPECT_EQ(month.Members[1].Text, QStringLiteral("1")); // "%g"
    EXPECT_EQ(month.Members[2].Key, QStringLiteral("2"));
    // The data set's position is kept.
    EXPECT_EQ(data->RecNo(), 1);
}

// The whole table of the slice, computed by hand: surgery left out, the
// empty amount not counted, totals of each department, each month and the
// grand total.
TEST_F(Olap, TheSliceMatchesTheTableComputedByHand)
{
    const TOlapTable &t = slice.Table();
    ASSERT_EQ(t.HeaderRows, 2);
    ASSERT_EQ(t.HeaderCols, 2);
    const QString sum = QString::fromUtf8("Сумма: Amount"), count = QString::fromUtf8("Количество: Amount");
    const QString total = QString::fromUtf8("Общий итог");
    const QList<QStringList> expected = {
        {"", "Month", "1", "", "2", "", total, ""},
        {"Department", "Doctor", sum, count, sum, count, sum, count},
        {"Cardio", "Ivanov", "100", "1", "50", "1", "150", "2"},
        {"", "Petrov", "50", "2", "-", "-", "50", "2"},
        {QString::fromUtf8("Итого Cardio"), "", "150", "3", "50", "1", "200", "4"},
        {"Neuro", "Orlova", "40", "1", "-", "-", "40", "1"},
        {"", "Sidorov", "-", "-", "70", "1", "70", "1"},
        {QString::fromUtf8("Итого Neuro"), "", "40", "1", "70", "1", "110", "2"},
        {total, "", "190", "4", "120", "2", "310", "6"},
    };
    ASSERT_EQ(t.RowCount, expected.size());
    for (int r = 0; r < t.RowCount; ++r)
        EXPECT_EQ(shown(t, r), expected[r]) << "row " << r;
    EXPECT_EQ(t.At(8, 6).Kind, TOlapCell::Total);
    EXPECT_EQ(t.At(2, 2).Kind, TOlapCell::Data);
    EXPECT_EQ(t.Text(2, 2), QStringLiteral("100.00")); // "%2.2n"
    EXPECT_EQ(t.Text(2, 3), QStringLiteral("1"));      // a count: "%g"

    // Taking the filter back brings surgery in.
    slice.SetMemberHidden(QStringLiteral("Department"), QStringLiteral("=Surg"), false);
    const TOlapTable &all = slice.Table();
    EXPECT_EQ(shown(all, all.RowCount - 1), QStringList({total, "", "690", "5", "370", "3", "1060", "8"}));
}

// The other aggregates over every row, without rows or columns: one cell
// each, and a text field only counts.
TEST_F(Olap, AggregatesOfTheWholeCube)
{
    struct Case
    {
        const char *field;
        TOlapAggregate aggregate;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"Amount", TOlapAggregate::Sum, 1060},   {"Amount", TOlapAggregate::Count, 8},
        {"Amount", TOlapAggregate::Average, 132.5}, {"Amount", TOlapAggregate::Min, 20},
        {"Amount", TOlapAggregate::Max, 500},    {"Visits", TOlapAggregate::Sum, 17},
        {"Doctor", TOlapAggregate::Count, 9},    {"Doctor", TOlapAggregate::Sum, std::nullopt},
    };
    for (const Case &c : cases) {
        TOlapArrangement a;
        a.Measures = {{QLatin1String(c.field), c.aggregate, QString()}};
        slice.SetArrangement(a);
        slice.Compute();
        EXPECT_EQ(slice.Value(0, 0, 0), c.value) << c.field << " " << OlapAggregateName(c.aggregate).toStdString();
        ASSERT_EQ(slice.Table().RowCount, 2);
        ASSERT_EQ(slice.Table().ColCount, 2);
    }
}

// Folding a department keeps its total row in place of its doctors; the
// fold is part of the arrangement.
TEST_F(Olap, FoldingADepartmentShowsItsTotalsOnly)
{
    const int cardio = slice.FindNode(1, {1});
    ASSERT_GT(cardio, 0);
    ASSERT_TRUE(slice.Table().At(2, 0).Foldable);
    EXPECT_EQ(slice.Table().At(2, 0).Node, cardio);
    slice.ToggleFolded(1, cardio);
    const TOlapTable &t = slice.Table();
    EXPECT_EQ(t.RowCount, 7);
    EXPECT_EQ(shown(t, 2), QStringList({"Cardio", "", "150", "3", "50", "1", "200", "4"}));
    EXPECT_TRUE(t.At(2, 0).Folded);
    EXPECT_EQ(slice.Arrangement().FoldedRows, QSet<QStringList>({QStringList{"=Cardio"}}));
    slice.ToggleFolded(1, cardio);
    EXPECT_EQ(slice.Table().RowCount, 9);
}

// Fields the cube does not have (a view older than the query) stay in the
// arrangement and are left out of the table.
TEST_F(Olap, UnknownFieldsAreLeftOut)
{
    TOlapArrangement a = olap_fixture::VisitsSlice();
    a.Rows.prepend(QStringLiteral("Gone"));
    a.Measures << TOlapMeasure{QStringLiteral("Gone"), TOlapAggregate::Sum, QString()};
    slice.SetArrangement(a);
    slice.Compute();
    EXPECT_EQ(slice.Table().RowCount, 9);
    EXPECT_EQ(slice.Table().ColCount, 8);
    EXPECT_EQ(slice.Arrangement().Rows.first(), QStringLiteral("Gone"));
}

// A view written and read gives the same arrangement, with texts that need
// escapes; the file begins with its marker.
TEST(OlapViewFile, WrittenAndReadBack)
{
    TOlapArrangement a = olap_fixture::VisitsSlice();
    a.Measures[1].Caption = QString::fromUtf8("Визиты\tс \\ и\nещё");
    a.Hidden[QStringLiteral("Doctor")] = {QStringLiteral("-"), QString::fromUtf8("=Петров")};
    a.FoldedRows = {{QStringLiteral("=Cardio")}};
    a.FoldedColumns = {{QStringLiteral("=1")}};
    a.Filters = {QStringLiteral("Visits")};
    const QByteArray bytes = WriteOlapView(a);
    EXPECT_TRUE(bytes.startsWith("ORV OLAP VIEW 1\n"));
    EXPECT_EQ(ReadOlapView(bytes, QStringLiteral("x.mds")), a);
    // CR LF line ends and comments read the same.
    QByteArray crlf = bytes;
    crlf.replace("\n", "\r\n");
    crlf.insert(crlf.indexOf("\r\n") + 2, "# a note\r\n\r\n");
    EXPECT_EQ(ReadOlapView(crlf, QStringLiteral("x.mds")), a);
}

// Files that are not views of this program and damaged views: an error
// naming the file, and what the slice had stays.
TEST(OlapViewFile, RefusedFilesNameTheFile)
{
    struct Case
    {
        const char *name;
        QByteArray data;
        const char *message;
    };
    const Case cases[] = {
        {"windows view", QByteArray("\x01\x00\x00\x00TfcSliceData\xff\xfe", 18), "is not a view of this program"},
        {"empty", QByteArray(), "is not a view of this program"},
        {"other marker", "ORV OLAP VIEW 2\nrows\tA\n", "is not a view of this program"},
        {"unknown keyword", "ORV OLAP VIEW 1\nrows\tA\npages\tB\n", "line 3: unknown keyword \"pages\""},
        {"twice", "ORV OLAP VIEW 1\nrows\tA\nrows\tB\n", "line 3: \"rows\" appears twice"},
        {"aggregate", "ORV OLAP VIEW 1\nmeasure\tA\tmedian\n", "unknown aggregate \"median\""},
        {"measure items", "ORV OLAP VIEW 1\nmeasure\tA\n", "a measure takes"},
        {"member", "ORV OLAP VIEW 1\nhide\tA\tx\n", "a member must be"},
        {"fold axis", "ORV OLAP VIEW 1\nfold\tpages\t=x\n", "fold takes rows or columns"},
        {"escape", "ORV OLAP VIEW 1\nrows\tA\\q\n", "unknown escape"},
        {"backslash", "ORV OLAP VIEW 1\nrows\tA\\", "a backslash ends the line"},
        {"empty field", "ORV OLAP VIEW 1\ncolumns\tA\t\n", "an empty field name"},
        {"not utf-8", "ORV OLAP VIEW 1\nrows\t\xff\xfe\n", "it is not UTF-8 text"},
    };
    QTemporaryDir dir;
    olap_fixture::TVisitsCube visits;
    TOlapSlice &slice = visits.Slice;
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("Model1.mds"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.data);
        }
        try {
            slice.SetArrangement(LoadOlapViewFile(path));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EOlapError &e) {
            EXPECT_TRUE(e.Message().contains(path)) << c.name;
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << c.name << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(slice.Arrangement(), olap_fixture::VisitsSlice()) << c.name;
    }
    EXPECT_THROW(LoadOlapViewFile(dir.filePath(QStringLiteral("missing.mds"))), EOlapError);
}

} // namespace test_olap_cpp
