/*
 * Drives TClientDataSet through its public calls and compares the rows it shows with expected
 * lists, counts and messages. The tests cover index order, key search, ranges, unique keys, cloned
 * cursors, saving and loading, and appending rows in bulk. Each test builds its own data sets,
 * mostly with makePeople, so none depends on another having run. Inside a test the order of steps
 * does matter: edits, ranges and the cursor position carry over from one check to the next. For
 * the larger key searches a standard container is kept beside the data set as the expected answer.
 */
#include "data_fixture.h"
#include "orv_lib/platform/data/datasource.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <set>
#include <utility>

namespace {
// Builds twenty rows whose NAME has only six values, so that sorting by name has to settle ties.
// Code 7 is odd and 7 % 3 is 1, which gives "b1" with price 3.5; code 18 gives "B0" with price 9.
// The first row appended is code 7, and the clone test relies on that to recognise the natural
// order.
std::unique_ptr<TClientDataSet> makeCodes()
{
    QList<QVariantList> rows;
    // CODE, NAME: codes 1..20 in scrambled order, names with mixed case
    const int order[] = {7, 3, 15, 1, 20, 9, 12, 5, 18, 2, 11, 14, 6, 19, 8, 4, 17, 10, 13, 16};
    for (int c : order)
        rows.append({c, (c % 2 ? QStringLiteral("b%1") : QStringLiteral("B%1")).arg(c % 3), double(c) / 2});
    return makePeople(rows);
}
} // namespace

// Goes through the ways of choosing an order, by field list and by named index, and then checks
// that the chosen order is kept up while rows change. The last part builds on the cursor position
// left by each step.
TEST(ClientIndexes, FieldNamesAndDefinitions)
{
    auto ds = makeCodes();
    ds->SetIndexFieldNames(QStringLiteral("ID"));
    QStringList ids = columnTexts(*ds, QStringLiteral("ID"));
    EXPECT_EQ(ids.first(), QStringLiteral("1"));
    EXPECT_EQ(ids.last(), QStringLiteral("20"));

    // Two fields, the second descending; case-insensitive names.
    ds->AddIndex(QStringLiteral("byName"), QStringLiteral("NAME;ID"), ixCaseInsensitive, QStringLiteral("ID"));
    ds->SetIndexName(QStringLiteral("byName"));
    // Choosing an index by name clears the field list, so the two settings are not in force
    // together.
    EXPECT_EQ(ds->IndexFieldNames(), QString());
    QStringList got;
    ds->First();
    while (!ds->Eof()) {
        got << ds->FieldByName(QStringLiteral("NAME"))->AsString().toUpper() + QLatin1Char('/') + ds->FieldByName(QStringLiteral("ID"))->AsString();
        ds->Next();
    }
    // Names are put in upper case before comparing, because the index treats "b0" and "B0" as
    // equal. The codes divisible by 3 are 3, 6, 9, 12, 15 and 18, and with ID descending they
    // start 18, 15, 12, 9 whatever the case of the letter.
    EXPECT_EQ(got.mid(0, 4), QStringList({"B0/18", "B0/15", "B0/12", "B0/9"}));
    // Case-sensitive default: upper case sorts first.
    ds->SetIndexFieldNames(QStringLiteral("NAME;ID"));
    EXPECT_EQ(columnTexts(*ds, QStringLiteral("NAME")).first(), QStringLiteral("B0"));
    EXPECT_EQ(columnTexts(*ds, QStringLiteral("NAME")).last(), QStringLiteral("b2"));

    ds->AddIndex(QStringLiteral("desc"), QStringLiteral("ID"), ixDescending);
    ds->SetIndexName(QStringLiteral("desc"));
    EXPECT_EQ(columnTexts(*ds, QStringLiteral("ID")).first(), QStringLiteral("20"));
    // An unknown index name and an unknown field name both raise instead of leaving the rows
    // unsorted.
    EXPECT_THROW(ds->SetIndexName(QStringLiteral("none")), EDatabaseError);
    EXPECT_THROW(ds->SetIndexFieldNames(QStringLiteral("NOPE")), EDatabaseError);

    // The index follows inserts, edits and deletes.
    ds->SetIndexFieldNames(QStringLiteral("ID"));
    // Only ID and NAME are given; a short list fills the first fields. Key 0 sorts before 1, so
    // the new row becomes record 1 and the cursor is on it.
    ds->AppendRecord({0, QStringLiteral("zero")});
    EXPECT_EQ(ds->RecNo(), 1);
    // The last row is ID 20. Changing its key to -5 moves it to the front, and the cursor goes
    // along with it, hence record number 1 after the post.
    ds->Last();
    ds->Edit();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(-5);
    ds->Post();
    // The record number has to be read before columnTexts, which walks the cursor to the end.
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(columnTexts(*ds, QStringLiteral("ID")).mid(0, 3), QStringList({"-5", "0", "1"}));
}

// Covers exact and nearest search on one index, before and after a key changes, and then keys that
// give fewer values than the index has fields.
TEST(ClientIndexes, FindKeyAndNearest)
{
    auto ds = makeCodes();
    EXPECT_THROW(ds->FindKey({1}), EDatabaseError); // no index
    ds->SetIndexFieldNames(QStringLiteral("ID"));
    EXPECT_TRUE(ds->FindKey({12}));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 12);
    EXPECT_FALSE(ds->FindKey({99}));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 12); // stays

    // The cursor is still on 12 because the failed search did not move it. The edit therefore
    // turns key 12 into 30, and the index must forget the old key as well as find the new one.
    ds->Edit();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(30);
    ds->Post();
    EXPECT_FALSE(ds->FindKey({12}));
    EXPECT_TRUE(ds->FindKey({30}));

    ds->FindNearest({10});
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 10);
    ds->FindNearest({12}); // gone: the next one
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 13);

    // Partial keys on a two-field index.
    ds->SetIndexFieldNames(QStringLiteral("NAME;ID"));
    // "b1" is held by codes 1, 7, 13 and 19. With only the first field given, the search lands on
    // the first of them in index order, which is ID 1.
    EXPECT_TRUE(ds->FindKey({QStringLiteral("b1")}));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    EXPECT_TRUE(ds->FindKey({QStringLiteral("b1"), 7}));
    // Three values for an index of two fields is an error, not a search that finds nothing.
    EXPECT_THROW(ds->FindKey({QStringLiteral("b1"), 7, 3}), EDatabaseError);
}

// One table for the key search: the braced call (no list) and a list must
// answer alike, on one-field keys of fixed size (written straight into the
// key) and on the other shapes.
TEST(ClientIndexes, FindKeyTable)
{
    const QVariant null;
    // ID, NAME (a tag), PRICE
    auto ds = makePeople({{4, QStringLiteral("d"), 2.0},
                          {1, QStringLiteral("a"), 1.0},
                          {3, QStringLiteral("c1"), 1.5},
                          {null, QStringLiteral("n"), 0.5},
                          {3, QStringLiteral("c2"), 1.5},
                          {9, QStringLiteral("z"), 3.0},
                          {6, QStringLiteral("f"), 2.5}});
    // Ascending by ID the tags run n, a, c1, c2, d, f, z, with the null ID first. The two rows
    // with ID 3 keep the order in which they were appended.
    ds->AddIndex(QStringLiteral("desc"), QStringLiteral("ID"), ixDescending);
    const auto byId = [](TClientDataSet &d) { d.SetIndexFieldNames(QStringLiteral("ID")); };
    struct Case {
        const char *what;
        std::function<void(TClientDataSet &)> setUp;
        QVariant key;
        const char *found; // the tag of the row found, nullptr: not found
    };
    // Each entry sets up an order, and perhaps a range or filter, on the shared data set. The
    // range 2 to 5 leaves only c1, c2 and d, and the filter ID > 3 leaves d, f and z, so a key can
    // be stored and still not be found.
    const Case cases[] = {
        {"found", byId, 4, "d"},
        {"not found", byId, 5, nullptr},
        {"below the first", byId, -100, nullptr},
        {"above the last", byId, 1000, nullptr},
        {"null", byId, null, "n"},
        {"duplicates: the first of equals", byId, 3, "c1"},
        {"text for an integer key", byId, QStringLiteral("6"), "f"},
        {"a 64-bit value in range", byId, qint64(9), "z"},
        {"first field of two (float)", [](TClientDataSet &d) { d.SetIndexFieldNames(QStringLiteral("PRICE;ID")); },
         1.5, "c1"},
        {"text key", [](TClientDataSet &d) { d.SetIndexFieldNames(QStringLiteral("NAME")); },
         QStringLiteral("f"), "f"},
        {"descending", [](TClientDataSet &d) { d.SetIndexName(QStringLiteral("desc")); }, 6, "f"},
        {"descending, not found", [](TClientDataSet &d) { d.SetIndexName(QStringLiteral("desc")); }, 2, nullptr},
        {"inside a range", [](TClientDataSet &d) { d.SetIndexFieldNames(QStringLiteral("ID")); d.SetRange({2}, {5}); },
         4, "d"},
        {"outside a range", [](TClientDataSet &d) { d.SetIndexFieldNames(QStringLiteral("ID")); d.SetRange({2}, {5}); },
         6, nullptr},
        {"filtered out",
         [](TClientDataSet &d) {
             d.SetIndexFieldNames(QStringLiteral("ID"));
             d.SetFilter(QStringLiteral("ID > 3"));
             d.SetFiltered(true);
         },
         1, nullptr},
        {"filtered in",
         [](TClientDataSet &d) {
             d.SetIndexFieldNames(QStringLiteral("ID"));
             d.SetFilter(QStringLiteral("ID > 3"));
             d.SetFiltered(true);
         },
         9, "z"},
    };
    const auto tag = [&] { return ds->FieldByName(QStringLiteral("NAME"))->AsString(); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One data set serves the whole table, so the filter and range of the previous entry are
        // dropped before the next is set up. Otherwise the filter ID > 3 would still hide rows
        // from a later entry.
        ds->SetFiltered(false);
        ds->CancelRange();
        c.setUp(*ds);
        for (bool braced : {true, false}) {
            // Both forms of the call start from the first visible row. The tag read here is what a
            // failed search must leave in place.
            ds->First();
            const QString before = tag();
            const bool got = braced ? ds->FindKey({c.key}) : ds->FindKey(QVariantList{c.key});
            EXPECT_EQ(got, c.found != nullptr) << braced;
            EXPECT_EQ(tag(), c.found ? QString::fromUtf8(c.found) : before) << braced; // not found: stays
        }
    }
    // The cache of the one-field key does not leak into a two-field search.
    ds->SetFiltered(false);
    ds->CancelRange();
    ds->SetIndexFieldNames(QStringLiteral("PRICE;ID"));
    // A one-value search comes first, then a two-value one on the same index. Price 1.5 belongs
    // only to c1 and c2, both with ID 3, so (1.5, 3) finds c1 and (1.5, 4) must fail although its
    // first value matches.
    ASSERT_TRUE(ds->FindKey({2.5}));
    EXPECT_TRUE(ds->FindKey({1.5, 3}));
    EXPECT_EQ(tag(), QStringLiteral("c1"));
    EXPECT_FALSE(ds->FindKey({1.5, 4}));
    // The key kept for EditKey is the last search's, the rest null, however
    // it was written.
    ASSERT_TRUE(ds->FindKey({2.5}));
    // EditKey opens the key kept from the search for 2.5. GotoKey then finds row f although f has
    // ID 6 and the key's ID is null, so the field that was not given takes no part in the match.
    ds->EditKey();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("PRICE"))->AsFloat(), 2.5);
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("ID"))->IsNull());
    EXPECT_TRUE(ds->GotoKey());
    EXPECT_EQ(tag(), QStringLiteral("f"));
    // A value the key field cannot take raises, in both forms.
    ds->SetIndexFieldNames(QStringLiteral("ID"));
    EXPECT_THROW(ds->FindKey({QStringLiteral("x")}), EDatabaseError);
    // 2 to the power 40 is far above the largest 32-bit integer, 2147483647. It has to raise, not
    // be cut down to some other key that might exist.
    EXPECT_THROW(ds->FindKey(QVariantList{qint64(1) << 40}), EDatabaseError);
}

// Follows one data set through a range given as values, one given by assigning fields, and one on
// the leading field of a wider index. Rows posted in the first part are counted again in the later
// ones.
TEST(ClientIndexes, Ranges)
{
    auto ds = makeCodes();
    ds->SetIndexFieldNames(QStringLiteral("ID"));
    ds->SetRange({5}, {8});
    EXPECT_TRUE(ds->Ranged());
    EXPECT_EQ(columnTexts(*ds, QStringLiteral("ID")), QStringList({"5", "6", "7", "8"}));
    EXPECT_FALSE(ds->FindKey({9})); // outside the range
    // Records posted inside the range show; outside they leave it.
    ds->AppendRecord({6, QStringLiteral("dup")});
    // Visible are now 5, 6, 6, 7 and 8, as both ends of the range belong to it and equal keys are
    // allowed.
    EXPECT_EQ(ds->RecordCount(), 5);
    // The first row in the range is ID 5. Posting it as 50 takes it out of view without deleting
    // it, which leaves four rows here and brings it back in the wider range below.
    ds->First();
    ds->Edit();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(50);
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 4);

    // SetRangeStart/End with field assignment.
    ds->SetRangeStart();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(18);
    ds->SetRangeEnd();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(100);
    ds->ApplyRange();
    EXPECT_EQ(columnTexts(*ds, QStringLiteral("ID")), QStringList({"18", "19", "20", "50"}));

    ds->CancelRange();
    EXPECT_FALSE(ds->Ranged());
    // Twenty codes and the added "dup" row make 21. Moving 5 to 50 did not change the number
    // stored.
    EXPECT_EQ(ds->RecordCount(), 21);

    // A range on the first field of a two-field index; a new index drops it.
    ds->SetIndexFieldNames(QStringLiteral("NAME;ID"));
    // One value for a two-field index bounds only NAME, so each ID under "b1" is included, sorted
    // by the second field.
    ds->SetRange({QStringLiteral("b1")}, {QStringLiteral("b1")});
    EXPECT_EQ(columnTexts(*ds, QStringLiteral("ID")), QStringList({"1", "7", "13", "19"}));
    ds->SetIndexFieldNames(QStringLiteral("ID"));
    EXPECT_EQ(ds->RecordCount(), 21);
}

// Several cursors over one set of rows: a change to the rows is seen through the others, while
// index, range and position belong to each cursor. The three data sets are used in turn, so the
// counts include what the earlier steps added and removed.
TEST(ClientClones, SharedRowsOwnCursors)
{
    auto ds = makeCodes();
    ds->SetIndexFieldNames(QStringLiteral("ID"));
    ds->FindKey({4});
    TClientDataSet clone;
    // With false the clone takes over the index and the current record of its source. With true,
    // as for the second clone below, it starts with no index on the first row in natural order,
    // which is code 7.
    clone.CloneCursor(ds.get(), false);
    EXPECT_EQ(clone.IndexFieldNames(), QStringLiteral("ID"));
    EXPECT_EQ(clone.FieldByName(QStringLiteral("ID"))->AsInteger(), 4); // same record

    TClientDataSet plain;
    plain.CloneCursor(ds.get(), true);
    EXPECT_EQ(plain.IndexFieldNames(), QString());
    EXPECT_EQ(plain.FieldByName(QStringLiteral("ID"))->AsInteger(), 7); // natural order

    // A change through one cursor shows through the others.
    clone.Edit();
    clone.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("changed"));
    clone.Post();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("changed"));
    plain.AppendRecord({100, QStringLiteral("new")});
    EXPECT_EQ(ds->RecordCount(), 21);
    // The row was added through a cursor that has no index, yet it appears in its sorted place
    // here: 100 is the highest key and so comes last.
    ds->Last();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 100);

    // Deleting the record another cursor stands on moves that cursor on.
    clone.FindKey({5});
    ds->FindKey({5});
    ds->Delete();
    EXPECT_EQ(clone.RecordCount(), 20);
    EXPECT_EQ(clone.FieldByName(QStringLiteral("ID"))->AsInteger(), 6);

    // Own filters and ranges.
    clone.SetRange({10}, {12});
    // The source still shows 20 rows: the twenty codes plus 100 less the deleted 5.
    EXPECT_EQ(clone.RecordCount(), 3);
    EXPECT_EQ(ds->RecordCount(), 20);
    // The rows live as long as some cursor uses them, so closing the data set that created them
    // does not empty the clone, and its range stays in force too.
    ds->Close(); // the clone keeps the rows
    EXPECT_EQ(clone.RecordCount(), 3);
    EXPECT_EQ(columnTexts(clone, QStringLiteral("ID")), QStringList({"10", "11", "12"}));
}

// Saves a data set and loads it into a fresh one. Rows, field sizes, index definitions, the chosen
// index and the change-log setting must all survive, as must text outside the Latin alphabet.
TEST(ClientFiles, RoundTrip)
{
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("t.cds"));
    auto ds = makePeople(sampleRows());
    // The two fields not given stay null, so the file also holds a row with nulls at its end.
    ds->AppendRecord({6, QStringLiteral("日本"), 1.0});
    ds->AddIndex(QStringLiteral("byName"), QStringLiteral("NAME"), ixCaseInsensitive);
    ds->SetIndexName(QStringLiteral("byName"));
    ds->SetLogChanges(false);
    ds->SaveToFile(file);

    TClientDataSet back;
    back.LoadFromFile(file);
    EXPECT_FALSE(back.LogChanges());
    EXPECT_EQ(back.IndexName(), QStringLiteral("byName"));
    EXPECT_EQ(back.RecordCount(), 6);
    EXPECT_EQ(back.FieldDefs().Items(1).Size, 30);
    // Both sets use the saved index, so they can be walked side by side. Only one of them controls
    // the loop, which is why the record counts are compared first.
    ds->First();
    back.First();
    while (!ds->Eof()) {
        for (int i = 0; i < ds->FieldCount(); ++i) {
            // Nulls are compared separately because a null and an empty text can read the same as
            // strings.
            EXPECT_EQ(back.Fields()[i]->IsNull(), ds->Fields()[i]->IsNull());
            EXPECT_EQ(back.Fields()[i]->AsString(), ds->Fields()[i]->AsString());
        }
        ds->Next();
        back.Next();
    }
    // New rows after loading get fresh bookmarks.
    back.AppendRecord({7});
    EXPECT_EQ(back.RecordCount(), 7);
}

// A load that fails must raise EDBClient with a telling message and leave the target as it was,
// still open with its own row. The damaged inputs are made from the bytes of a good file, so each
// has one known defect.
TEST(ClientFiles, BadFilesChangeNothing)
{
    QTemporaryDir dir;
    QString good = dir.filePath(QStringLiteral("good.cds"));
    auto ds = makePeople(sampleRows());
    ds->SaveToFile(good);
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();

    // The file object closes when the helper returns, so the bytes are written out before the path
    // is used for loading.
    auto write = [&](const char *name, const QByteArray &b) {
        QString p = dir.filePath(QString::fromLatin1(name));
        QFile o(p);
        EXPECT_TRUE(o.open(QIODevice::WriteOnly));
        o.write(b);
        return p;
    };
    QByteArray wrongVersion = bytes;
    // The byte at offset 8 holds the format version, as the expected message "format version 9"
    // shows.
    wrongVersion[8] = 9;
    QByteArray badLength = bytes;
    badLength[bytes.size() - 30] = char(0x7f); // inside the last row
    struct Case {
        const char *name;
        QByteArray data;
        const char *message;
    } cases[] = {
        {"empty", QByteArray(), "is not a data set file"},
        {"text", QByteArray("hello, world, this is text"), "is not a data set file"},
        {"version", wrongVersion, "format version 9"},
        {"cut", bytes.left(bytes.size() - 7), "truncated or damaged"},
        {"cut2", bytes.left(40), "truncated or damaged"},
        {"long", bytes + QByteArray("x"), "truncated or damaged"},
    };
    // One target serves the whole table. Each failed load must leave its single row behind, or the
    // checks for the following entries fail as well.
    auto target = makePeople({{42, QStringLiteral("keep")}});
    for (const Case &c : cases) {
        QString p = write(c.name, c.data);
        try {
            target->LoadFromFile(p);
            ADD_FAILURE() << c.name;
        } catch (const EDBClient &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.message))) << c.name << ": " << qPrintable(e.Message());
        }
        ASSERT_TRUE(target->Active()) << c.name;
        EXPECT_EQ(target->RecordCount(), 1) << c.name;
    }
    EXPECT_THROW(target->LoadFromFile(dir.filePath(QStringLiteral("missing.cds"))), EDBClient);
}

// These files have the right length and layout, but their contents contradict themselves or hold
// dates out of range. They are made by swapping byte runs for others of equal length, so that
// nothing else in the file moves and the load gets as far as the check meant.
TEST(ClientFiles, FilesThatCannotOpenOrHoldInvalidDatesChangeNothing)
{
    QTemporaryDir dir;
    auto save = [&](TClientDataSet &ds, const char *name) {
        QString p = dir.filePath(QString::fromLatin1(name));
        ds.SaveToFile(p);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    auto write = [&](const char *name, const QByteArray &b) {
        QString p = dir.filePath(QString::fromLatin1(name));
        QFile o(p);
        EXPECT_TRUE(o.open(QIODevice::WriteOnly));
        o.write(b);
        return p;
    };
    const double when = 40000.25;
    // The raw eight bytes of the double serve as a search pattern, because the file stores the
    // date value in that same form.
    const QByteArray whenBytes(reinterpret_cast<const char *>(&when), sizeof when);
    auto source = makePeople({{1, QStringLiteral("a"), 1.0, when, true}});
    source->AddIndex(QStringLiteral("ix"), QStringLiteral("FLAG"), TIndexOptions());
    const QByteArray bytes = save(*source, "src.cds");
    // If the pattern were not in the file, the replacements below would change nothing and the
    // good file would simply load.
    ASSERT_TRUE(bytes.contains(whenBytes));

    // The index's field renamed away: the file cannot be opened.
    const QByteArray flag("F\0L\0A\0G\0", 8);
    QByteArray noField = bytes;
    // Only the first occurrence is replaced, which renames the field. The index definition goes on
    // naming FLAG and so refers to a field that no longer exists.
    noField.replace(noField.indexOf(flag), 8, QByteArray("F\0L\0A\0X\0", 8));
    // Two fields of one name.
    QByteArray twoFlags = bytes;
    twoFlags.replace(twoFlags.indexOf(QByteArray("W\0H\0E\0N\0", 8)), 8, flag);
    const double nan = std::nan(""), huge = 1e300, tooEarly = -700000.0;
    struct Case {
        const char *name;
        QByteArray data;
        const char *message;
    } cases[] = {
        {"nofield", noField, "is damaged"},
        {"twoflags", twoFlags, "is damaged"},
        {"nan", QByteArray(bytes).replace(whenBytes, QByteArray(reinterpret_cast<const char *>(&nan), 8)), "invalid date"},
        {"huge", QByteArray(bytes).replace(whenBytes, QByteArray(reinterpret_cast<const char *>(&huge), 8)), "invalid date"},
        {"early", QByteArray(bytes).replace(whenBytes, QByteArray(reinterpret_cast<const char *>(&tooEarly), 8)),
         "invalid date"},
    };
    auto target = makePeople({{42, QStringLiteral("keep")}});
    for (const Case &c : cases) {
        try {
            target->LoadFromFile(write(c.name, c.data));
            ADD_FAILURE() << c.name;
        } catch (const EDBClient &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.message))) << c.name << ": " << qPrintable(e.Message());
        }
        ASSERT_TRUE(target->Active()) << c.name;
        EXPECT_EQ(target->RecordCount(), 1) << c.name;
        // The file being loaded defines an index, and that definition may not be left in the
        // target after the failure.
        EXPECT_EQ(target->IndexDefs().Count(), 0) << c.name;
    }
    // A closed target stays without the bad file's definitions, so that it
    // can be loaded again from elsewhere.
    TClientDataSet closed;
    // The file was written by the loop above, so this check has to come after it.
    EXPECT_THROW(closed.LoadFromFile(dir.filePath(QStringLiteral("nofield"))), EDBClient);
    EXPECT_EQ(closed.IndexDefs().Count(), 0);
    EXPECT_EQ(closed.FieldDefs().Count(), 0);

    // Out-of-range date values never reach an integer conversion.
    for (double v : {nan, huge, tooEarly, 2958466.0})
        EXPECT_THROW(DateTimeToStr(v), EConvertError) << v;
    EXPECT_NO_THROW(DateTimeToStr(2958465.5));
}

// A bulk append must leave the index and the clone as single appends would, but with no post
// events and just one change notice. The data set starts with one row, so new rows have to be
// merged around an existing key.
TEST(ClientBulk, AppendRowsKeepsIndexesAndClonesInStepWithoutRecordEvents)
{
    auto ds = makePeople({{9, QStringLiteral("Zorin"), 1.0, 45000.0, true}});
    TClientDataSet clone;
    clone.CloneCursor(ds.get(), true);
    ds->SetIndexFieldNames(QStringLiteral("NAME"));
    int posts = 0, changes = 0;
    ds->BeforePost = [&](TDataSet *) { ++posts; };
    TDataSource src;
    src.SetDataSet(ds.get());
    // The handler is set after the data source is connected, so only notices from the append
    // itself are counted.
    src.OnDataChange = [&](TObject *, TField *) { ++changes; };

    QList<QVariantList> rows = sampleRows();
    rows << QVariantList{6, QString()}; // a short row: the rest stays null
    ds->AppendRows(rows);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ds->RecordCount(), 7);
    // Zorin was the current row and now sorts fourth. Record number 1 shows that the cursor goes
    // to the first row after a bulk append and does not stay with the old one.
    EXPECT_EQ(ds->RecNo(), 1);
    // The index takes the new rows in order (empty text first, then the
    // byte order of the names); the natural order of a clone has them last.
    EXPECT_EQ(columnTexts(*ds, QStringLiteral("NAME")),
              QStringList({QString(), QStringLiteral("Ivanov"), QStringLiteral("Sidorov"), QStringLiteral("Zorin"),
                           QStringLiteral("ivanova"), QStringLiteral("petrov"), QStringLiteral("Петров")}));
    ASSERT_TRUE(ds->FindKey({QStringLiteral("Sidorov")}));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 4);
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("WHEN"))->IsNull());
    clone.Last();
    EXPECT_EQ(clone.RecordCount(), 7);
    EXPECT_EQ(clone.FieldByName(QStringLiteral("ID"))->AsInteger(), 6);
    EXPECT_TRUE(clone.FieldByName(QStringLiteral("PRICE"))->IsNull());
    EXPECT_FALSE(clone.FieldByName(QStringLiteral("NAME"))->IsNull()); // empty text is not null

    // A value a field cannot take appends nothing.
    EXPECT_THROW(ds->AppendRows({{10, QStringLiteral("ok")}, {QStringLiteral("x"), QStringLiteral("bad id")}}),
                 EDatabaseError);
    EXPECT_EQ(ds->RecordCount(), 7);
    EXPECT_EQ(clone.RecordCount(), 7);

    ds->Close();
    EXPECT_THROW(ds->AppendRows(rows), EDatabaseError);
}

// Indexes whose first field is of fixed size search and sort by a key prefix
// kept beside each row; the order, FindKey and ranges must equal those of the
// full comparison for extreme values, nulls, -0, wide values that share a
// prefix, both directions, and after inserts, edits and deletes.
TEST(ClientIndexes, FixedSizeFirstFieldMatchesFullComparison)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("I"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("L"), ftLargeint);
    ds.FieldDefs().Add(QStringLiteral("F"), ftFloat);
    ds.FieldDefs().Add(QStringLiteral("B"), ftBoolean);
    ds.CreateDataSet();
    const QVariant null;
    const QList<QVariant> ints = {null, INT_MIN, -1, 0, 1, INT_MAX, 7, 7};
    const QList<QVariant> longs = {null, qint64(LLONG_MIN), qint64(-1), qint64(0), qint64(1) << 40,
                                   (qint64(1) << 40) + 1, qint64(LLONG_MAX), qint64(5)};
    const QList<QVariant> floats = {null, -1e300, -0.0, 0.0, 1.0, 1.0 + 1e-12, 1e300, -2.5};
    const QList<QVariant> bools = {null, false, true, true, false, null, true, false};
    int id = 0;
    // Three rounds over eight values give 24 rows. Each column is shifted by a different amount
    // per round, so the columns do not repeat the same pairs, and each listed value occurs three
    // times.
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < ints.size(); ++i)
            ds.AppendRecord({id++, ints[(i + r) % 8], longs[(i + 3 * r) % 8], floats[(i + 5 * r) % 8], bools[(i + r) % 8]});

    // Null first, then by value (the sign of a zero ignored); -1, 0, 1.
    auto cmp = [](const QVariant &a, const QVariant &b) {
        if (a.isNull() || b.isNull())
            return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
        if (a.typeId() == QMetaType::Double) {
            const double x = a.toDouble(), y = b.toDouble();
            // Two plain less-than tests make -0.0 and 0.0 equal, which is the rule the index has
            // to follow.
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (y < x ? 1 : 0);
    };
    auto value = [&](const QString &f) {
        TField *fld = ds.FieldByName(f);
        if (fld->IsNull())
            return QVariant();
        return f == QLatin1String("F") ? QVariant(fld->AsFloat()) : QVariant(fld->AsVariant().toLongLong());
    };
    // Builds an index on the field and ID, walks it, and compares neighbouring rows by the full
    // rule above. It then searches for each value seen and counts its rows through a range.
    auto check = [&](const QString &f, bool desc) {
        SCOPED_TRACE((f + (desc ? QStringLiteral(" desc") : QString())).toStdString());
        const QString name = f + (desc ? QStringLiteral("d") : QStringLiteral("a"));
        ds.AddIndex(name, f + QStringLiteral(";ID"), desc ? ixDescending : TIndexOptions());
        ds.SetIndexName(name);
        QList<QVariant> seen;
        QList<int> ids;
        ds.First();
        while (!ds.Eof()) {
            seen << value(f);
            ids << ds.FieldByName(QStringLiteral("ID"))->AsInteger();
            ds.Next();
        }
        ASSERT_EQ(seen.size(), ds.RecordCount());
        for (int i = 1; i < seen.size(); ++i) {
            int c = cmp(seen[i - 1], seen[i]);
            if (desc)
                c = -c;
            // ID is unique, so it settles each tie and the expected order is strict. A descending
            // index with no list of descending fields reverses all of its fields, which is why the
            // IDs have to fall among equal values.
            EXPECT_TRUE(c < 0 || (c == 0 && (desc ? ids[i - 1] > ids[i] : ids[i - 1] < ids[i])))
                << i << ": " << seen[i - 1].toString().toStdString() << " / " << seen[i].toString().toStdString();
        }
        for (const QVariant &v : seen) {
            if (v.isNull())
                continue;
            EXPECT_TRUE(ds.FindKey({v}));
            EXPECT_EQ(cmp(value(f), v), 0);
            // A range from a value to itself must hold exactly its equals. For float zero that is
            // six rows, three with -0.0 and three with 0.0; for the integer 7, listed twice, it is
            // also six.
            ds.SetRange({v}, {v});
            EXPECT_EQ(ds.RecordCount(), int(std::count_if(seen.begin(), seen.end(),
                                                           [&](const QVariant &w) { return cmp(w, v) == 0; })));
            ds.CancelRange();
        }
        // The index is removed so that the second round of checks can define the same names again.
        ds.DeleteIndex(name);
    };
    for (const QString &f : {QStringLiteral("I"), QStringLiteral("L"), QStringLiteral("F"), QStringLiteral("B")})
        for (bool desc : {false, true})
            check(f, desc);

    // Keep the indexes while rows come, change and go.
    ds.AddIndex(QStringLiteral("keptI"), QStringLiteral("I;ID"), TIndexOptions());
    ds.AddIndex(QStringLiteral("keptF"), QStringLiteral("F;ID"), ixDescending);
    ds.SetIndexName(QStringLiteral("keptI"));
    // keptF is the current index during the appends and the edit below. keptI is only used again
    // afterwards, so it shows whether an index that is not current also follows the changes.
    ds.SetIndexName(QStringLiteral("keptF"));
    ds.AppendRecord({id++, -7, null, 3.5, true});
    ds.AppendRecord({id++, null, null, null, null});
    ASSERT_TRUE(ds.FindKey({1.0}));
    ds.Edit();
    ds.FieldByName(QStringLiteral("F"))->SetAsFloat(-1e301);
    ds.FieldByName(QStringLiteral("I"))->SetAsInteger(123);
    ds.Post();
    ds.SetIndexName(QStringLiteral("keptI"));
    ASSERT_TRUE(ds.FindKey({INT_MAX}));
    ds.Delete();
    for (const QString &f : {QStringLiteral("I"), QStringLiteral("F")})
        for (bool desc : {false, true})
            check(f, desc);
    ds.SetIndexName(QStringLiteral("keptI"));
    EXPECT_FALSE(ds.FindKey({1000}));
    // 123 was written while the other index was current, so finding it here means this index took
    // in the new key.
    EXPECT_TRUE(ds.FindKey({123}));
}

// Unique and primary indexes refuse a posted record whose key they already
// hold, whichever index is current; the refused record stays in the edit
// buffer and nothing is stored.
TEST(ClientIndexes, UniqueIndexRefusesDuplicateKeys)
{
    struct Case {
        const char *what;
        TIndexOptions options;
        const char *fields;
        bool edit;        // edit row ID 2 instead of appending
        QVariant id;      // new ID
        QVariant name;    // new NAME
        bool refused;
    };
    // An edit must be compared with the other rows but not with the row itself, so saving ID 2
    // again is accepted while changing it to 4 is refused. An index on two fields refuses only
    // when both match: (1, other) is new, (1, Ivanov) is held.
    const Case cases[] = {
        {"append a held key", ixUnique, "ID", false, 3, "x", true},
        {"append a new key", ixUnique, "ID", false, 9, "x", false},
        {"primary index", ixPrimary, "ID", false, 1, "x", true},
        {"plain index allows it", 0, "ID", false, 3, "x", false},
        {"edit onto another row's key", ixUnique, "ID", true, 4, "petrov", true},
        {"edit keeps its own key", ixUnique, "ID", true, 2, "changed", false},
        {"two fields, one differs", ixUnique, "ID;NAME", false, 1, "other", false},
        {"two fields, both held", ixUnique, "ID;NAME", false, 1, "Ivanov", true},
        {"case-insensitive text", ixUnique | ixCaseInsensitive, "NAME", false, 9, "IVANOV", true},
        {"case-sensitive text", ixUnique, "NAME", false, 9, "IVANOV", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto ds = makePeople(sampleRows());
        ds->AddIndex(QStringLiteral("uq"), QString::fromLatin1(c.fields), c.options);
        ds->SetIndexFieldNames(QStringLiteral("PRICE")); // another index is current
        if (c.edit) {
            // An empty field list restores the natural order, in which the second row is ID 2. By
            // price the second row would be a different one.
            ds->SetIndexFieldNames(QString());
            ds->First();
            ds->Next();
            ds->Edit();
        } else {
            ds->Append();
        }
        ds->FieldByName(QStringLiteral("ID"))->SetValue(c.id);
        ds->FieldByName(QStringLiteral("NAME"))->SetValue(c.name);
        if (c.refused) {
            try {
                ds->Post();
                ADD_FAILURE() << "posted";
            } catch (const EDatabaseError &e) {
                EXPECT_TRUE(e.Message().contains(QStringLiteral("Key violation: index 'uq'"))) << e.Message().toStdString();
            }
            // The failed post leaves the data set in its edit or insert state, so the caller can
            // correct the values and post again, or cancel as is done here.
            EXPECT_EQ(ds->State(), c.edit ? dsEdit : dsInsert);
            ds->Cancel();
            EXPECT_EQ(ds->RecordCount(), 5);
        } else {
            ds->Post();
            EXPECT_EQ(ds->RecordCount(), c.edit ? 5 : 6);
        }
    }

    // The message names the index and the key.
    auto ds = makePeople(sampleRows());
    ds->AddIndex(QStringLiteral("idxID"), QStringLiteral("ID"), ixPrimary | ixUnique);
    ds->Append();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(5);
    // The inner block checks the wording and then throws the exception on, so that the outer macro
    // can still check its type.
    EXPECT_THROW(
        try { ds->Post(); } catch (const EDatabaseError &e) {
            // T1 is the name that makePeople gives the data set; the message starts with it.
            EXPECT_EQ(e.Message(), QStringLiteral("T1: Key violation: index 'idxID' already holds a record with ID = 5"));
            throw;
        },
        EDatabaseError);
    ds->Cancel();
}

// Compares exact and nearest search with a sorted vector for a range of row counts, including none
// and one. With three rows the keys are 0, 2 and 4: probe 3 is not found and its nearest is 4,
// while probe 5 has nothing at or above it.
TEST(ClientIndexes, FindOnOneIntegerKeyAtEverySizeAndPlace)
{
    // Even keys 0, 2, ...: every probe from below the first to above the
    // last lands where std::lower_bound says, across sizes around the
    // search's step boundaries.
    for (int n : {0, 1, 2, 3, 8, 9, 16, 17, 64, 65, 130, 1000}) {
        TClientDataSet ds;
        ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        ds.CreateDataSet();
        QList<QVariantList> rows;
        std::vector<int> keys;
        // Rows go in from the highest key down, so a search that ignored the index and used the
        // stored order would give wrong answers.
        for (int i = n - 1; i >= 0; --i)
            rows.append(QVariantList{2 * i});
        for (int i = 0; i < n; ++i)
            keys.push_back(2 * i);
        ds.AppendRows(rows);
        ds.SetIndexFieldNames(QStringLiteral("ID"));
        TField *id = ds.FieldByName(QStringLiteral("ID"));
        for (int probe = -1; probe <= 2 * n; ++probe) {
            const auto it = std::lower_bound(keys.begin(), keys.end(), probe);
            ASSERT_EQ(ds.FindKey({probe}), it != keys.end() && *it == probe) << n << " " << probe;
            // With no rows there is no current record to read after a nearest search.
            if (n == 0)
                continue;
            ds.FindNearest({probe});
            // When the probe is above the last key, the cursor stays on the last row and Eof is
            // set. A probe equal to the last key lands on the same row with Eof false, so both
            // values have to be checked to tell the two apart.
            ASSERT_EQ(id->AsInteger(), it == keys.end() ? keys.back() : *it) << n << " " << probe;
            ASSERT_EQ(ds.Eof(), it == keys.end()) << n << " " << probe;
        }
    }
}

TEST(ClientIndexes, FindOnALargeIntegerKeyAfterEveryKindOfChange)
{
    // 4,096 keys and more: the search then goes through a summary of the
    // keys (16 to a block, 16 blocks to a block of the next level), which
    // gains a level with the next key and has partly filled last blocks.
    // Every change to the order must be seen by the next search.
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds.CreateDataSet();
    // The set mirrors the keys in the data set. Each change below is made to both, and leaving one
    // out would make the next check fail.
    std::set<int> model;
    QList<QVariantList> rows;
    for (int i = 4095; i >= 0; --i) {
        rows.append(QVariantList{10 * i});
        model.insert(10 * i);
    }
    ds.AppendRows(rows);
    ds.SetIndexFieldNames(QStringLiteral("ID"));
    TField *id = ds.FieldByName(QStringLiteral("ID"));
    const auto check = [&](const char *after) {
        const std::vector<int> keys(model.begin(), model.end());
        // Probing just below, on and just above each key tests both sides of every gap, and so
        // every edge between blocks wherever the changes have moved it.
        for (int k : keys)
            for (int probe : {k - 1, k, k + 1}) {
                const auto it = model.lower_bound(probe);
                ASSERT_EQ(ds.FindKey({probe}), it != model.end() && *it == probe) << after << " " << probe;
                ds.FindNearest({probe});
                ASSERT_EQ(id->AsInteger(), it == model.end() ? *model.rbegin() : *it) << after << " " << probe;
                ASSERT_EQ(ds.Eof(), it == model.end()) << after << " " << probe;
            }
    };
    check("loading");
    ds.Append();
    // The 4096 keys end at 40950, and 4096 is 16 x 16 x 16. One more key makes 257 blocks of 16
    // and 17 blocks above them, the last at either level holding a single entry.
    id->SetAsInteger(40960);
    ds.Post();
    model.insert(40960);
    check("posting a last key");
    // The four keys go to the front, between 20 and 30, close to the end, and past the last key.
    // An insert at the front shifts every later key by one place.
    for (int k : {-5, 25, 39995, 50005}) {
        ds.Append();
        id->SetAsInteger(k);
        ds.Post();
        model.insert(k);
    }
    check("posting");
    ASSERT_TRUE(ds.FindKey({20000}));
    ds.Delete();
    model.erase(20000);
    ASSERT_TRUE(ds.FindKey({30000}));
    ds.Edit();
    // 30001 sorts in the same place as 30000, between 29990 and 30010. No row moves, but the key
    // itself is different, so the search data has to be renewed even when the order stays the
    // same.
    id->SetAsInteger(30001);
    ds.Post();
    model.erase(30000);
    model.insert(30001);
    check("deleting and editing");
    rows.clear();
    // The new keys run from 7 to 9907 and end in 7, so they repeat none of the existing ones and
    // are spread among the lower part of the index.
    for (int i = 0; i < 100; ++i) {
        rows.append(QVariantList{100 * i + 7});
        model.insert(100 * i + 7);
    }
    ds.AppendRows(rows);
    check("appending in bulk");

    // Within a range the search keeps to the range's rows.
    ds.SetRange({1000}, {2000});
    // 990 and 2010 are stored keys, so only the range can make these searches fail. The nearest
    // search is held to the range too: it stops at 1000 below and at 2000 above, the latter with
    // Eof set.
    EXPECT_FALSE(ds.FindKey({990}));
    EXPECT_TRUE(ds.FindKey({1500}));
    EXPECT_FALSE(ds.FindKey({2010}));
    ds.FindNearest({-100});
    EXPECT_EQ(id->AsInteger(), 1000);
    ds.FindNearest({40000});
    EXPECT_EQ(id->AsInteger(), 2000);
    EXPECT_TRUE(ds.Eof());
}

// Copying whole rows has to give what row by row appending would. Where that would involve
// handlers or refusals, the call returns -1 and adds nothing, so the caller can fall back on the
// slower way.
TEST(ClientBulk, RowImagesCopyAsRowByRowWouldOrRefuse)
{
    auto source = makePeople(sampleRows());
    source->SetIndexFieldNames(QStringLiteral("NAME")); // copies follow the source's view
    auto makeTarget = [] {
        auto t = makePeople({});
        t->SetIndexFieldNames(QStringLiteral("ID"));
        return t;
    };
    // Pairs each target field with the source field of the same name, source first.
    auto pairsOf = [&](TClientDataSet &t) {
        std::vector<std::pair<TField *, TField *>> p;
        for (TField *f : t.Fields().list())
            p.emplace_back(source->FieldByName(f->FieldName()), f);
        return p;
    };

    auto target = makeTarget();
    // The result is the number of rows copied. By name the source shows IDs 1, 4, 5, 2, 3, which
    // becomes the target's natural order, while its own index on ID shows 1 to 5.
    ASSERT_EQ(target->AppendRowImages(source.get(), pairsOf(*target)), 5);
    EXPECT_EQ(columnTexts(*target, QStringLiteral("ID")), QStringList({"1", "2", "3", "4", "5"}));
    target->SetIndexFieldNames(QString());
    // Natural order as the source showed them (by name), values and nulls kept.
    EXPECT_EQ(columnTexts(*target, QStringLiteral("NAME")), columnTexts(*source, QStringLiteral("NAME")));
    target->SetIndexFieldNames(QStringLiteral("ID"));
    ASSERT_TRUE(target->FindKey({3}));
    EXPECT_TRUE(target->FieldByName(QStringLiteral("PRICE"))->IsNull());
    EXPECT_EQ(target->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Петров"));
    ASSERT_TRUE(target->FindKey({4}));
    EXPECT_TRUE(target->FieldByName(QStringLiteral("WHEN"))->IsNull());
    EXPECT_DOUBLE_EQ(target->FieldByName(QStringLiteral("PRICE"))->AsFloat(), 5.25);
    // The copies are the target's own: editing one leaves the source alone.
    target->Edit();
    target->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("X"));
    target->Post();
    EXPECT_TRUE(source->Locate(QStringLiteral("ID"), 4, 0));
    EXPECT_EQ(source->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Sidorov"));

    // Whatever would run or refuse per row: nothing appended, -1.
    struct Case {
        const char *what;
        std::function<void(TClientDataSet &)> setUp;
    };
    const Case cases[] = {
        {"post handler", [](TClientDataSet &t) { t.BeforePost = [](TDataSet *) {}; }},
        {"new-record handler", [](TClientDataSet &t) { t.OnNewRecord = [](TDataSet *) {}; }},
        {"field change handler", [](TClientDataSet &t) { t.FieldByName(QStringLiteral("NAME"))->OnChange = [](TField *) {}; }},
        {"read-only field", [](TClientDataSet &t) { t.FieldByName(QStringLiteral("ID"))->SetReadOnly(true); }},
        {"null in a required field", [](TClientDataSet &t) { t.FieldByName(QStringLiteral("PRICE"))->SetRequired(true); }},
        {"unique index", [](TClientDataSet &t) {
             t.AddIndex(QStringLiteral("u"), QStringLiteral("FLAG"), ixUnique);
         }},
    };
    // Each case gets a fresh target, as the handlers and field settings would otherwise add up and
    // hide which one caused the refusal.
    for (const Case &c : cases) {
        auto t = makeTarget();
        c.setUp(*t);
        EXPECT_EQ(t->AppendRowImages(source.get(), pairsOf(*t)), -1) << c.what;
        EXPECT_EQ(t->RecordCount(), 0) << c.what;
    }
    // A field of another size or type, or one left unpaired.
    auto other = std::make_unique<TClientDataSet>();
    other->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    // NAME is 10 long here and 30 in the source. The remaining fields agree, so the size alone
    // decides.
    other->FieldDefs().Add(QStringLiteral("NAME"), ftString, 10);
    other->FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    other->FieldDefs().Add(QStringLiteral("WHEN"), ftDateTime);
    other->FieldDefs().Add(QStringLiteral("FLAG"), ftBoolean);
    other->CreateDataSet();
    EXPECT_EQ(other->AppendRowImages(source.get(), pairsOf(*other)), -1);
    auto t = makeTarget();
    auto partial = pairsOf(*t);
    // Drops the pair for FLAG, the last field, so one target field has no source.
    partial.pop_back();
    EXPECT_EQ(t->AppendRowImages(source.get(), partial), -1);
    EXPECT_EQ(t->RecordCount(), 0);
}

// A new data set takes the rows of a source about to close without a copy:
// the same rows, ids and order as a copy, still there and editable after the
// source is gone; whenever the source's store is not exactly its rows or is
// shared, or the target is not new, nothing is taken.
TEST(ClientBulk, SharedRowImagesOutliveTheSource)
{
    auto pairsOf = [](TClientDataSet &s, TClientDataSet &t) {
        std::vector<std::pair<TField *, TField *>> p;
        for (TField *f : t.Fields().list())
            p.emplace_back(s.FieldByName(f->FieldName()), f);
        return p;
    };
    auto makeTarget = [] {
        auto t = makePeople({});
        t->SetIndexFieldNames(QStringLiteral("ID"));
        return t;
    };
    {
        // The source is left in natural order, unfiltered, with no deleted rows and no clone, the
        // state in which its rows can be handed over. The copy made beforehand is the yardstick
        // for comparison.
        auto source = makePeople(sampleRows());
        auto copy = makeTarget();
        ASSERT_EQ(copy->AppendRowImages(source.get(), pairsOf(*source, *copy)), 5);
        auto target = makeTarget();
        ASSERT_EQ(target->ShareRowImages(source.get(), pairsOf(*source, *target)), 5);
        source->Close();
        // The source is closed and destroyed before the target is read, so the rows must by now be
        // kept alive by the target itself.
        source.reset();
        EXPECT_EQ(columnTexts(*target, QStringLiteral("NAME")), columnTexts(*copy, QStringLiteral("NAME")));
        target->SetIndexFieldNames(QString());
        copy->SetIndexFieldNames(QString());
        EXPECT_EQ(columnTexts(*target, QStringLiteral("ID")), columnTexts(*copy, QStringLiteral("ID")));
        // Rows added, edited and deleted afterwards get ids of their own.
        target->AppendRecord({6, QStringLiteral("New"), 1.0, 45004.0, true});
        ASSERT_TRUE(target->Locate(QStringLiteral("ID"), 2, 0));
        target->Edit();
        target->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Edited"));
        target->Post();
        ASSERT_TRUE(target->Locate(QStringLiteral("ID"), 4, 0));
        target->Delete();
        EXPECT_EQ(columnTexts(*target, QStringLiteral("NAME")),
                  QStringList({"Ivanov", "Edited", "Петров", "ivanova", "New"}));
        target->SetIndexFieldNames(QStringLiteral("ID"));
        EXPECT_TRUE(target->FindKey({6}));
        EXPECT_TRUE(target->FieldByName(QStringLiteral("PRICE"))->AsFloat() == 1.0);
    }
    struct Case {
        const char *what;
        std::function<void(TClientDataSet &source, TClientDataSet &target)> setUp;
    };
    // Declared outside the table so that the clone made by one entry is still open when the
    // sharing is tried. It is released at the end of each round, before that round's source is
    // destroyed.
    std::unique_ptr<TClientDataSet> clone;
    const Case cases[] = {
        {"source shown by an index", [](TClientDataSet &s, TClientDataSet &) { s.SetIndexFieldNames(QStringLiteral("NAME")); }},
        {"source filtered", [](TClientDataSet &s, TClientDataSet &) {
             s.SetFilterText(QStringLiteral("ID > 2"));
             s.SetFiltered(true);
         }},
        {"source with a deleted row", [](TClientDataSet &s, TClientDataSet &) {
             s.First();
             s.Delete();
         }},
        {"source shared with a clone", [&clone](TClientDataSet &s, TClientDataSet &) {
             clone = std::make_unique<TClientDataSet>();
             clone->CloneCursor(&s, true);
         }},
        {"target not new", [](TClientDataSet &, TClientDataSet &t) {
             // The row is added and deleted again, so the target is empty but no longer new. A
             // check of the record count alone would not notice the difference.
             t.AppendRecord({9, QStringLiteral("Old"), 1.0, 45000.0, false});
             t.First();
             t.Delete();
         }},
        {"null in a required field", [](TClientDataSet &, TClientDataSet &t) {
             t.FieldByName(QStringLiteral("PRICE"))->SetRequired(true);
         }},
    };
    for (const Case &c : cases) {
        auto source = makePeople(sampleRows());
        auto target = makeTarget();
        c.setUp(*source, *target);
        const int before = target->RecordCount();
        // Unlike a refused argument this raises nothing; -1 tells the caller that no rows were
        // taken and that they still have to be copied.
        EXPECT_EQ(target->ShareRowImages(source.get(), pairsOf(*source, *target)), -1) << c.what;
        EXPECT_EQ(target->RecordCount(), before) << c.what;
        clone.reset();
    }
}
