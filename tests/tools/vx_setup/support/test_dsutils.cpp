// The parameter pairs of the query helpers, the record walker and its
// comma texts, and the text resources.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "tests/support/kernel_db.h"
#include "tools/vx_setup/support/dsutils.h"
#include "tools/vx_setup/support/resloader.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QStringDecoder>

#include <algorithm>

#include <gtest/gtest.h>

namespace test_dsutils_cpp {

// Each parameter starts with no type and as input only, so the tests can see which types and
// directions FillParamsFromArray has changed.
TParams params(std::initializer_list<const char *> names)
{
    TParams p;
    for (const char *n : names)
        p.CreateParam(ftUnknown, QLatin1String(n), ptInput);
    return p;
}

// Turns the result of a fill into text that can be compared: the message when an Exception is
// thrown, a null string when the call succeeds. A test that expects a message therefore also fails
// when nothing is thrown.
QString fillError(const QVariantList &values, TParams &p)
{
    try {
        FillParamsFromArray(values, p);
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

TEST(ParamPairs, ATableOfCases)
{
    TParams p = params({"ID1", "ID2", "ID3", "NOTE", "SHORT", "N", "GONE"});
    // GONE gets a value and a type first, so that the null assigned below has a value to clear and
    // a type to preserve.
    p.ParamByName(QStringLiteral("GONE"))->SetValue(4);
    p.ParamByName(QStringLiteral("GONE"))->DataType = ftInteger;
    // The two lengths lie on either side of the change to memo: 255 characters keep an ordinary
    // type, 300 become ftMemo.
    const QString text300(300, QLatin1Char('x')), text255(255, QLatin1Char('y'));
    // The list is flat: name, value, name, value. A value that is itself a list is spread over
    // numbered parameters, so ID with 5, 6, 7 fills ID1, ID2 and ID3.
    FillParamsFromArray({QStringLiteral("ID"), QVariantList{5, 6, 7}, QStringLiteral("NOTE"), text300,
                         QStringLiteral("SHORT"), text255, QStringLiteral("N"), 12, QStringLiteral("GONE"), QVariant()},
                        p);
    for (int i = 1; i <= 3; ++i) {
        TParam *id = p.ParamByName(QStringLiteral("ID%1").arg(i));
        EXPECT_EQ(id->Value().toInt(), 4 + i);
        // params() made it ptInput; filling a parameter also switches its direction.
        EXPECT_EQ(id->ParamType, ptInputOutput);
    }
    EXPECT_EQ(p.ParamByName(QStringLiteral("NOTE"))->DataType, ftMemo);
    EXPECT_EQ(p.ParamByName(QStringLiteral("NOTE"))->AsString(), text300);
    EXPECT_NE(p.ParamByName(QStringLiteral("SHORT"))->DataType, ftMemo);
    EXPECT_EQ(p.ParamByName(QStringLiteral("SHORT"))->AsString(), text255);
    EXPECT_EQ(p.ParamByName(QStringLiteral("N"))->ParamType, ptInputOutput);
    // A null removes the old 4 but leaves ftInteger in place, so the parameter still has a type
    // when it is sent.
    EXPECT_TRUE(p.ParamByName(QStringLiteral("GONE"))->IsNull());
    EXPECT_EQ(p.ParamByName(QStringLiteral("GONE"))->DataType, ftInteger);

    // An empty list changes nothing; a name map renames.
    FillParamsFromArray({}, p);
    // The map returns N whatever it is given, so the value 3 listed under n_alias, a name the
    // query lacks, lands in N and replaces the 12.
    FillParamsFromArray({QStringLiteral("n_alias"), 3}, p, [](const QString &) { return QStringLiteral("N"); });
    EXPECT_EQ(p.ParamByName(QStringLiteral("N"))->AsInteger(), 3);

    // Malformed lists are refused before anything is assigned.
    const QString bad = QStringLiteral("Не верный формат массива параметров");
    TParams q = params({"A", "B"});
    // Three kinds of bad list follow: a name without a value, an odd count after one good pair,
    // and a number where a name belongs.
    EXPECT_EQ(fillError({QStringLiteral("A")}, q), bad);
    EXPECT_EQ(fillError({QStringLiteral("A"), 1, QStringLiteral("B")}, q), bad);
    EXPECT_EQ(fillError({5, 1}, q), bad);
    // The second list began with the complete pair A, 1. That A is still null shows the whole list
    // is checked before the first assignment.
    EXPECT_TRUE(q.ParamByName(QStringLiteral("A"))->IsNull());
    // A name the query does not have.
    EXPECT_EQ(fillError({QStringLiteral("C"), 1}, q),
              QStringLiteral("Ошибка при заполнении параметров из массива:\r\nParameter 'C' not found"));
}

TEST(ParamPairs, VariantToIntOrZero)
{
    EXPECT_EQ(VariantToIntOrZero(QVariant()), 0);
    // A null that still carries the type int, unlike the untyped variant above; both have to give
    // 0.
    EXPECT_EQ(VariantToIntOrZero(QVariant(QMetaType(QMetaType::Int))), 0);
    EXPECT_EQ(VariantToIntOrZero(QString()), 0);
    EXPECT_EQ(VariantToIntOrZero(QStringLiteral("42")), 42);
    EXPECT_EQ(VariantToIntOrZero(7.0), 7);
}

class QueryHelpers : public kernel_db::StandinAccessTest
{
protected:
    QueryHelpers() : StandinAccessTest(QStringLiteral("dsutils"), false) {}
};

TEST_F(QueryHelpers, PairsReachTheServer)
{
    access.ExecSQL(QStringLiteral("create table T(ID int, NOTE text)"));
    // 290 letters and a tail of 7 make 297 characters. The Cyrillic letters and the apostrophe
    // stand at the very end, so a cut text, a wrong encoding or a badly quoted literal would each
    // show in the comparison below.
    const QString long300 = QString(290, QLatin1Char('z')) + QStringLiteral("-конец'");
    // Both inserts travel in one call. The list 5, 6 fills ID1 and ID2, so row 5 gets the long
    // text and row 6 a null.
    ExecSQLWithParams(QStringLiteral("insert T values(:ID1, :NOTE) insert T values(:ID2, null)"),
                      {QStringLiteral("ID"), QVariantList{5, 6}, QStringLiteral("NOTE"), long300}, &access);
    QVariant v;
    QuerySingleValueWithParams(QStringLiteral("select NOTE from T where ID = :ID"), {QStringLiteral("ID"), 5}, v,
                               &access);
    EXPECT_EQ(v.toString(), long300);
    QueryFieldValue(QStringLiteral("select ID, NOTE from T where ID = 6"), QStringLiteral("ID"), &access, v);
    EXPECT_EQ(v.toInt(), 6);
    // No row matches, and v still holds 6 from the call before: the helper has to reset its
    // output, or the caller would take the old value for an answer.
    QuerySingleValue(QStringLiteral("select ID from T where ID = 99"), &access, v);
    EXPECT_FALSE(v.isValid());
    QString text;
    // Values are quoted even when the column is an integer.
    QueryColumnAsCommaText(QStringLiteral("select ID from T order by ID"), QStringLiteral("ID"), {}, &access, text);
    EXPECT_EQ(text, QStringLiteral("\"5\",\"6\""));
}

// An in-memory data set with the codes A, B, A, standing on its second record. The repeated code
// serves the unique lists, the quotes in the first name serve the escaping, and scrolls counts the
// events a walk lets through.
class Walker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
        ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        ds.CreateDataSet();
        for (const auto &[code, name] : {std::pair{"A", "a \"one\""}, std::pair{"B", "b"}, std::pair{"A", "c"}})
            ds.AppendRecord({QLatin1String(code), QLatin1String(name)});
        // The cursor is placed before the handler is attached, so this move is not counted and
        // scrolls starts at 0.
        ds.SetRecNo(2);
        ds.AfterScroll = [this](TDataSet *) { ++scrolls; };
    }
    // The stop test comes before the filter test; a call that wants only a filter has to pass an
    // empty stop first.
    QString comma(const QString &fields, bool unique, TDataSetTest stop = {}, TDataSetTest filter = {})
    {
        QString text;
        DataSetToCommaText(&ds, fields, unique, stop, filter, text);
        return text;
    }
    TClientDataSet ds;
    int scrolls = 0;
};

TEST_F(Walker, CommaTexts)
{
    EXPECT_EQ(comma(QStringLiteral("CODE"), false), QStringLiteral("\"A\",\"B\",\"A\""));
    // With unique set, the second A is dropped and the values come without quotes, unlike the
    // plain list above.
    EXPECT_EQ(comma(QStringLiteral("CODE"), true), QStringLiteral("A,B"));
    // With two fields a record is first made into a comma text of its own, "A","a ""one""", and
    // then quoted again as one item, which doubles each quote once more. The only comma inside the
    // first record is the one between its fields, so sections 0 to 1 cut out exactly that record.
    EXPECT_EQ(comma(QStringLiteral("CODE,NAME"), false).section(QLatin1Char(','), 0, 1),
              QStringLiteral("\"\"\"A\"\",\"\"a \"\"\"\"one\"\"\"\"\"\"\""));
    const auto isB = [](TDataSet *d) { return d->FieldByName(QStringLiteral("CODE"))->AsString() == QLatin1String("B"); };
    EXPECT_EQ(comma(QStringLiteral("NAME"), false, {}, isB), QStringLiteral("\"b\""));
    EXPECT_EQ(comma(QStringLiteral("NAME"), false, {}, [](TDataSet *) { return false; }), QString());
    // The stop test is asked after a record has been added: a test that is true at once still
    // yields the first name, and stopping at B below yields the names of records 1 and 2.
    EXPECT_EQ(comma(QStringLiteral("NAME"), false, [](TDataSet *) { return true; }), QStringLiteral("\"a \"\"one\"\"\""));
    EXPECT_EQ(comma(QStringLiteral("NAME"), false, isB), QStringLiteral("\"a \"\"one\"\"\",\"b\""));
    // Back where it was, without a scroll event.
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(scrolls, 0);

    TClientDataSet empty;
    empty.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
    // Starts with a text, so that a call which left the output alone would be noticed. The data
    // set is not created yet at this point; after CreateDataSet it is open but has no records.
    QString text = QStringLiteral("x");
    DataSetToCommaText(&empty, QStringLiteral("CODE"), false, {}, {}, text);
    EXPECT_EQ(text, QString());
    empty.CreateDataSet();
    DataSetToCommaText(&empty, QStringLiteral("CODE"), false, {}, {}, text);
    EXPECT_EQ(text, QString());
}

TEST_F(Walker, AFailingOperationLeavesTheDataSetAsItWas)
{
    struct Failing : TDSRecordOperation
    {
        void ProcessRecord(TDataSet *d) override
        {
            // Record 3 lies beyond the starting position 2, so the cursor has already moved when
            // the error comes.
            if (d->RecNo() == 3)
                throw Exception(QStringLiteral("broken"));
        }
    } op;
    EXPECT_THROW(ForEachRecord(&ds, op), Exception);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_FALSE(ds.ControlsDisabled());
    ASSERT_TRUE(ds.AfterScroll);
    // One step from record 2 to 3 has to raise exactly one event. A count of 1 shows both that the
    // handler is attached again and that the failed walk raised none itself.
    ds.Next();
    EXPECT_EQ(scrolls, 1);
}

TEST(Resources, FoundWhateverTheCaseWithTheirBytesUnchanged)
{
    QFile f(QStringLiteral(":/vx_setup/sql/tests/Test_Cyr_Text.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    for (const char *name : {"test_cyr_text", "TEST_CYR_TEXT", "Test_Cyr_Text.sql"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TDefaultResourceDataLoaderClass::LoadBytes(QLatin1String(name)), bytes);
        TStringList lines;
        LoadResourceText(&lines, QLatin1String(name));
        // Has to stop the test on a wrong count, because both lines are indexed next.
        ASSERT_EQ(lines.Count(), 2);
        // Encoding the decoded lines again has to give the file's bytes back, including the line
        // break after the last line.
        EXPECT_EQ(Cp1251::encode(lines[0] + QStringLiteral("\r\n") + lines[1] + QStringLiteral("\r\n")), bytes);
        EXPECT_TRUE(lines[0].contains(QStringLiteral("Проверка")));
    }
    // The program's own texts are there under the names the steps use.
    EXPECT_FALSE(ResourceText(QStringLiteral("dbo_spLogMsgMessagesRecord_751137")).isEmpty());

    // The list holds a line beforehand to show that a failed load leaves its target untouched.
    TStringList kept;
    kept.Add(QStringLiteral("kept"));
    try {
        LoadResourceText(&kept, QStringLiteral("no_such_text"));
        ADD_FAILURE() << "no error";
    } catch (const EResNotFound &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Resource no_such_text not found"));
    }
    EXPECT_EQ(kept.Text(), QStringLiteral("kept\r\n"));
}

// The loader reads every text as Windows-1251: a file saved as UTF-8 would
// reach the database with its letters garbled.  A text with bytes above 127
// that is also valid UTF-8 is taken for one.
TEST(Resources, NoTextIsSavedAsUtf8)
{
    // Makes sure the resources are linked in before the folder is walked.
    ASSERT_FALSE(TDefaultResourceDataLoaderClass::FindResource(QStringLiteral("Test_Cyr_Text")).isEmpty());
    QStringList utf8;
    int texts = 0;
    QDirIterator it(QStringLiteral(":/vx_setup/sql"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        const QByteArray bytes = f.readAll();
        ++texts;
        // Plain ASCII bytes are the same in both encodings, so such a text tells nothing and is
        // passed over.
        if (std::none_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) > 127; }))
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(bytes); // decoded here, not lazily
        // A decoding error is the good outcome. The letters "Пр" are the bytes CF F0 in
        // Windows-1251; CF opens a two-byte UTF-8 sequence, but F0 cannot continue one.
        if (!decoder.hasError())
            utf8 << f.fileName();
    }
    // Without a lower bound, a walk that found no files would pass.
    EXPECT_GT(texts, 100);
    EXPECT_TRUE(utf8.isEmpty()) << "saved as UTF-8, to be saved as Windows-1251: " << utf8.join(u' ').toStdString();
}

// The loader finds a text by its file name ignoring case, wherever it lives
// (sql/ or a step chapter's sql/ folder): two files whose names differ only
// in case would leave one of them unreachable.
TEST(Resources, NoTwoTextsShareANameWhateverTheCase)
{
    // A chapter's text is found by its name like the others.
    ASSERT_FALSE(ResourceText(QStringLiteral("db_bill_45311_delete_body")).isEmpty());
    QHash<QString, QString> seen;
    int texts = 0;
    for (QDirIterator it(QStringLiteral(":/vx_setup/sql"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        ++texts;
        // The folder is left out of the key, so equal names in two different folders count as a
        // clash too.
        const QString name = it.fileName().toUpper();
        EXPECT_FALSE(seen.contains(name)) << path.toStdString() << " and " << seen.value(name).toStdString();
        seen.insert(name, path);
    }
    EXPECT_GT(texts, 100);
}

} // namespace test_dsutils_cpp
