// The list engine's lookup columns and cell display over two linked tables:
// code and label texts in place of keys, missing keys, the owner's texts,
// typed codes, choosing a record into the cache, in-place typing, value
// lists of search fields, rich-text and memo cells and row colours.
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"

#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/lists/codekeys.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/lookup/dblookup.h"
#include "orv_lib/proto/lookup/lookupconfig.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include "tests/proto/lookup/lookup_fixture.h"
#include "tests/support/forms_folders.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace test_gridlookups_cpp {

// Upper-cases every typed character of departments' codes.
class TUpperCodes : public TCodeKeyHandler
{
public:
    // Both answers go back through reference arguments: the handler names DEPTS and its CODE
    // field, and InPlaceTypingGoesThroughTheLookupsCodeBox relies on that match when it types into
    // the DEPTS_ID column.
    void GetTableName(QString &Name) override { Name = QStringLiteral("DEPTS"); }
    void GetCodeFields(QString &Names) override { Names = QStringLiteral("CODE"); }
    // Changes the key in place, so the caller goes on with the new character: 'u' comes back as
    // 'U'.
    void KeyPress(TKeyPressParams &Params) override { Params.Key = Params.Key.toUpper(); }
    void KeyDown(TKeyDownParams &) override {}
};

// VISITS (DOCTORS_ID → DOCTORS, DEPTS_ID → DEPTS) with a note, two row
// colour fields and a kind with a fixed value list, shown in a grid with
// the operator; doctors show "CODE NAME", departments "CODE".
class GridLookups : public lookup_fixture::LookupFixture
{
protected:
    GridLookups() : LookupFixture(QStringLiteral("gridlookups")) {}
    // Tables and metadata rows must be complete before LoadMetadata, and the cache must be open on
    // its source before the grid and operator are joined to it. The operator gets its cache later,
    // in bind, so a test can set hooks first.
    void SetUp() override
    {
        LookupFixture::SetUp();
        RegisterGridOperatorModule();
        SetLookupsFolder(dir.path() + QLatin1Char('/'));
        // A process-wide hook, reset in TearDown. The codes picked here decide the expected texts:
        // doctors show code and name, as in "D12 Ivanov", departments the code alone, as in "SUR".
        LookupDefaultSearchCodes() = [](TDBLookupCore *l) {
            l->SearchCodes = l->SearchTable() == QLatin1String("DOCTORS") ? QStringLiteral("CODE,NAME")
                                                                           : QStringLiteral("CODE");
        };
        // The new columns go to the end of VISITS. The inserts below name no columns, so their
        // values follow this order: the three keys, NOTE, CLR_ROW_A, CLR_ROW_B, KIND.
        access.ExecSQL("alter table VISITS add NOTE text null, CLR_ROW_A int null, CLR_ROW_B int null, KIND int null");
        // CUSTOM carries the fixed value list of KIND. Keys and values pair up by position, so 1
        // stands for Out and 2 for In.
        access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                      "VISIBLE, FSIZE, CUSTOM) values ('VISITS', 'KIND', 4, %1, 'F', 'T', 0, %2)")
                           .arg(QString::number(dtInteger), SqlStr(QStringLiteral("LookupKeys=1,2\r\nLookupValues=Out,In"))));
        access.LoadMetadata();
        // The colours in hexadecimal are 0xFFF0E0, a light one, and 0x400000, a dark one;
        // RowColoursFromTheNamedColourField expects these values back.
        access.ExecSQL("update VISITS set DOCTORS_ID = 12, DEPTS_ID = 3, CLR_ROW_A = 16773344, CLR_ROW_B = 4194304 "
                       "where VISITS_ID = 1");
        // 16777215 is 0xFFFFFF, white, and the 0 in CLR_ROW_B is the case of a field that gives no
        // colour.
        access.ExecSQL("insert into VISITS values (2, 15, 7, 'plain', 16777215, 0, 1)");
        // Doctor 99 does not exist, which makes this the row with a dangling key. Its CLR_ROW_B is
        // null, the other case without a colour.
        access.ExecSQL("insert into VISITS values (3, 99, 9, null, 0, null, 2)");
        request.SetDBAccess(&access);
        TFromItem *from = request.From().Add();
        from->SetTableName("VISITS");
        from->SetUpdates(true);
        TSelectItem *all = request.Select().Add();
        all->SetText("*");
        all->SetOrigin("VISITS");
        cache.SetName("Visits");
        cache.SetRequest(&request);
        cache.Open();
        source.SetDataSet(&cache);
        grid = new TPowerDBGrid(&window);
        for (const char *name : {"VISITS_ID", "DOCTORS_ID", "DEPTS_ID", "NOTE"})
            grid->Columns()->Add()->SetFieldName(QLatin1String(name));
        grid->SetDataSource(&source);
        op = new TGridOperator(&window);
        op->SetPowerDbGrid(grid);
    }
    // The operator goes first, while its grid and cache still exist. The hooks are emptied because
    // the tests' choosers capture local variables by reference and must not outlive them.
    void TearDown() override
    {
        delete op;
        grid->SetDataSource(nullptr);
        // A test may end with a choice written but not posted, as the typing test does with doctor
        // 21; cancelling drops that edit before the request is taken away.
        if (cache.State() != dsBrowse)
            cache.Cancel();
        cache.SetRequest(nullptr);
        LookupTableChooser() = nullptr;
        LookupDefaultSearchCodes() = nullptr;
        SetLookupsFolder(QString());
        LookupFixture::TearDown();
    }
    // Binds the cache (the settings applied build the lookup list; a list
    // without stored settings gets its columns from the data set, so the
    // fixture's columns are set again) and shows lookups.
    void bind(bool showLookup = true)
    {
        op->SetCursor(&cache);
        op->ShowLookup = showLookup;
        grid->Columns()->Clear();
        for (const char *name : {"VISITS_ID", "DOCTORS_ID", "DEPTS_ID", "NOTE"})
            grid->Columns()->Add()->SetFieldName(QLatin1String(name));
    }
    // GetDisplayText replaces its argument, so the key goes in and the cell's text comes out of
    // the same string.
    QString display(const QString &field, const QString &key)
    {
        QString text = key;
        op->GetDisplayText(field, text);
        return text;
    }
    // Same pattern for the short text, which holds the first search code only: key 12 gives "D12"
    // where display gives "D12 Ivanov".
    QString memo(const QString &field, const QString &key)
    {
        QString text = key;
        op->GetMemoDisplayText(field, text);
        return text;
    }
    // The opposite direction: a typed code goes in and the key to store comes out, so "D15"
    // becomes "15".
    QString adjusted(const QString &field, const QString &typed)
    {
        QString text = typed;
        op->AdjustCellText(field, text);
        return text;
    }
    // Makes the column of field the grid's current one, on the current row.
    void selectColumn(const QString &field)
    {
        // One index serves both the Columns list and the model. The row stays where Locate put it
        // and falls back to 0 when the grid has no current cell.
        for (int i = 0; i < grid->Columns()->Count(); ++i)
            if (grid->Columns()->Items(i)->FieldName() == field)
                grid->setCurrentIndex(grid->model()->index(grid->currentIndex().isValid() ? grid->currentIndex().row() : 0, i));
        // A failed ASSERT in a helper leaves only the helper; the calling test runs on with the
        // wrong column.
        ASSERT_EQ(grid->GetSelectedColumn()->FieldName(), field);
    }
    // Counts the statements logged since the position from that contain the table's name. It is a
    // substring match without regard to case, and a statement counts once however often it has the
    // name.
    int selectsOn(const QString &table, qsizetype from)
    {
        int n = 0;
        for (const QString &s : selects(from))
            n += s.contains(table, Qt::CaseInsensitive) ? 1 : 0;
        return n;
    }

    QTemporaryDir dir;
    test_support::FormsFolders forms;
    // Owns the grid as its child. Members are destroyed in reverse order, so the source and the
    // cache go before the window; TearDown has to take the source from the grid for that reason.
    QWidget window;
    TDBRequest request;
    TDBCache cache;
    TDataSource source;
    TPowerDBGrid *grid = nullptr;
    TGridOperator *op = nullptr;
};

TEST_F(GridLookups, OneItemPerLinkedFieldWhenTheSettingsAreApplied)
{
    bind();
    // Only the fields linked to another table get an item, in field order. KIND has a value list
    // but no link and stays out.
    ASSERT_EQ(op->LookupList().Names(), (QStringList{"DOCTORS_ID", "DEPTS_ID"}));
    // The name is given in lower case on purpose: items are found without regard to case.
    const TLookupItem *doctors = op->FindLookupItem(QStringLiteral("doctors_id"));
    ASSERT_TRUE(doctors);
    EXPECT_EQ(doctors->MasterTable, QStringLiteral("DOCTORS"));
    EXPECT_EQ(doctors->KeyFields, QStringLiteral("DOCTORS_ID"));
    EXPECT_EQ(doctors->Grid, grid);
    EXPECT_EQ(op->FindLookupItem(QStringLiteral("VISITS_ID")), nullptr);
    // Applying the settings again makes new items; a closed cache keeps them.
    op->SettingsPending = true;
    op->ApplySettings();
    // The old pointer serves as an address to compare with; after the list is rebuilt it must not
    // be read.
    EXPECT_NE(op->FindLookupItem(QStringLiteral("DOCTORS_ID")), doctors);
    cache.Close();
    op->BuildLookupList();
    EXPECT_EQ(op->LookupList().Count(), 2);
}

TEST_F(GridLookups, CodeAndLabelTextsWithShowLookupOnAndOff)
{
    struct Case {
        bool showLookup;
        const char *field, *key, *display, *memo;
    };
    // The display text joins the search codes with a blank and the memo text takes the first.
    // Doctor 16 has a quote in the code, an empty key stays empty, and VISITS_ID has no lookup, so
    // its value passes through. With lookups off the key itself is shown.
    const Case cases[] = {
        {true, "DOCTORS_ID", "12", "D12 Ivanov", "D12"},
        {true, "DOCTORS_ID", "16", "ab'c Quote", "ab'c"},
        {true, "DEPTS_ID", "7", "SUR", "SUR"},
        {true, "DOCTORS_ID", "", "", ""},
        {true, "VISITS_ID", "12", "12", "12"},
        {false, "DOCTORS_ID", "12", "12", "12"},
        {false, "DEPTS_ID", "7", "7", "7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.key + (c.showLookup ? " on" : " off"));
        op->ShowLookup = c.showLookup;
        // The list is built once, in the first case. Later cases change only the flag, so the last
        // two show that texts already read for keys 12 and 7 are not used while lookups are off.
        if (op->LookupList().Count() == 0)
            bind(c.showLookup);
        EXPECT_EQ(display(QLatin1String(c.field), QLatin1String(c.key)), QString::fromUtf8(c.display));
        EXPECT_EQ(memo(QLatin1String(c.field), QLatin1String(c.key)), QString::fromUtf8(c.memo));
    }
}

TEST_F(GridLookups, ResolvedAndMissingKeysAreReadOnce)
{
    bind();
    // Remembers the position in the statement log, so that reads made while binding do not count.
    const qsizetype start = mark();
    EXPECT_EQ(display("DOCTORS_ID", "15"), QStringLiteral("D15 Petrov"));
    // The first request for a key without a record gives the key back; the miss is noted and later
    // requests give an empty text.
    EXPECT_EQ(display("DOCTORS_ID", "99"), QStringLiteral("99"));
    const int reads = selectsOn(QStringLiteral("DOCTORS"), start);
    EXPECT_GT(reads, 0);
    // Asked again: cached texts, and the missing key shown empty.
    EXPECT_EQ(display("DOCTORS_ID", "15"), QStringLiteral("D15 Petrov"));
    EXPECT_EQ(display("DOCTORS_ID", "99"), QString());
    EXPECT_EQ(memo("DOCTORS_ID", "99"), QString());
    // An unchanged count shows that the second round, the memo text included, was answered without
    // a read of DOCTORS.
    EXPECT_EQ(selectsOn(QStringLiteral("DOCTORS"), start), reads);
    EXPECT_TRUE(op->FindLookupItem(QStringLiteral("DOCTORS_ID"))->IsMissing(QStringLiteral("99")));
    // A new list forgets the miss.
    op->SettingsPending = true;
    op->ApplySettings();
    EXPECT_EQ(display("DOCTORS_ID", "99"), QStringLiteral("99"));
    // A record without a code shows its key each time.
    access.ExecSQL("insert into DEPTS values (11, '', 'Nameless')");
    EXPECT_EQ(display("DEPTS_ID", "11"), QStringLiteral("11"));
    EXPECT_EQ(display("DEPTS_ID", "11"), QStringLiteral("11"));
    EXPECT_FALSE(op->FindLookupItem(QStringLiteral("DEPTS_ID"))->IsMissing(QStringLiteral("11")));
}

TEST_F(GridLookups, TheOwnerAnswersBeforeTheLookup)
{
    QStringList asked;
    // Notes the arguments of each call as one line. The last flag tells the two texts apart: 1
    // when asked for the display text, 0 for the memo text.
    op->OnGetLookupValue = [&](const QString &table, const QString &field, const QString &codes, int id, bool code) {
        asked << QStringList{table, field, codes, QString::number(id), QString::number(int(code))}.join(u' ');
        // An empty answer means the owner has none, and the lookup is read instead: 12 is answered
        // here, 15 ends as "D15 Petrov".
        return id == 12 ? QStringLiteral("owner ") + QString::number(int(code)) : QString();
    };
    bind();
    EXPECT_EQ(display("DOCTORS_ID", "12"), QStringLiteral("owner 1"));
    EXPECT_EQ(memo("DOCTORS_ID", "12"), QStringLiteral("owner 0"));
    EXPECT_EQ(display("DOCTORS_ID", "15"), QStringLiteral("D15 Petrov"));
    // The codes passed differ with the text wanted: both search codes for the display text, the
    // first one for the memo text. Doctor 12 is asked for twice, as each text is a question of its
    // own.
    EXPECT_EQ(asked, (QStringList{"DOCTORS DOCTORS_ID CODE,NAME 12 1", "DOCTORS DOCTORS_ID CODE 12 0",
                                  "DOCTORS DOCTORS_ID CODE,NAME 15 1"}));
}

TEST_F(GridLookups, TypedCodesBecomeKeys)
{
    bind();
    struct Case {
        const char *typed, *key;
    };
    // The code matches without regard to case and may contain a quote. An unknown code and a blank
    // one both give an empty key, not the typed text.
    const Case cases[] = {
        {"D15", "15"}, {"d12", "12"}, {"ab'c", "16"}, {"NOPE", ""}, {"", ""}, {"   ", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(adjusted("DOCTORS_ID", QString::fromUtf8(c.typed)), QLatin1String(c.key)) << c.typed;
    // Two doctors share a code: one of them.
    const QString twin = adjusted("DOCTORS_ID", QStringLiteral("TWIN"));
    EXPECT_TRUE(twin == QLatin1String("20") || twin == QLatin1String("21")) << twin.toStdString();
    // The label texts still show the code the user types.
    EXPECT_EQ(memo("DOCTORS_ID", "15"), QStringLiteral("D15"));
    EXPECT_EQ(adjusted("DEPTS_ID", QStringLiteral("XR")), QStringLiteral("9"));
    // Without a lookup on the column, or with lookups switched off as below, the typed text is the
    // value and comes back unchanged.
    EXPECT_EQ(adjusted("VISITS_ID", QStringLiteral("XR")), QStringLiteral("XR"));
    op->ShowLookup = false;
    EXPECT_EQ(adjusted("DOCTORS_ID", QStringLiteral("D15")), QStringLiteral("D15"));
}

TEST_F(GridLookups, IsLookupColumnForTheCurrentColumn)
{
    bind();
    struct Case {
        const char *column;
        bool showLookup, lookup;
        quint8 style;
    };
    const Case cases[] = {
        {"DOCTORS_ID", true, true, esLookupButton},
        {"DEPTS_ID", true, true, esLookupButton},
        {"VISITS_ID", true, false, esEllipsis},
        {"DOCTORS_ID", false, false, esEllipsis},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        selectColumn(QLatin1String(c.column));
        op->ShowLookup = c.showLookup;
        // Starts from esEllipsis, so a lookup column is seen to change the style and the other
        // columns to leave it as it was.
        quint8 style = esEllipsis;
        EXPECT_EQ(op->IsLookupColumn(style), c.lookup);
        EXPECT_EQ(style, c.style);
    }
}

TEST_F(GridLookups, AChosenRecordIsWrittenIntoTheCache)
{
    bind();
    ASSERT_TRUE(cache.Locate("VISITS_ID", 3, 0));
    // Asked for its side effect: it records 99 as missing, without which the IsMissing check after
    // the choice would prove nothing.
    EXPECT_EQ(display("DOCTORS_ID", "99"), QStringLiteral("99"));
    selectColumn(QStringLiteral("DOCTORS_ID"));
    QString preFilter;
    bool confirm = true;
    // Stands in for the chooser dialog. It sets a selected key even when confirm is false, so the
    // cancelled case below shows that the return value decides.
    LookupTableChooser() = [&](TDBLookup *lookup, const QString &, int) {
        preFilter = lookup->ChooserPreFilter;
        lookup->SelectedKeys() = QStringList{QStringLiteral("15")};
        return confirm;
    };
    // The typed text reaches the chooser as its filter. The chosen key is written to the current
    // row, which is left in edit state for the caller to post.
    EXPECT_TRUE(op->HandleLookupClick(esLookupButton, QStringLiteral("D1")));
    EXPECT_EQ(preFilter, QStringLiteral("D1"));
    EXPECT_EQ(cache.State(), dsEdit);
    EXPECT_EQ(cache.FieldByName("DOCTORS_ID")->AsInteger(), 15);
    // The choice emptied the caches: the missing key is asked again.
    EXPECT_FALSE(op->FindLookupItem(QStringLiteral("DOCTORS_ID"))->IsMissing(QStringLiteral("99")));
    // Back to browse state, so the dsBrowse check at the end can tell that none of the refused
    // clicks started an edit.
    cache.Post();
    // Cancelled, another edit style, a column without a lookup: nothing.
    confirm = false;
    EXPECT_FALSE(op->HandleLookupClick(esLookupButton, QString()));
    confirm = true;
    EXPECT_FALSE(op->HandleLookupClick(esEllipsis, QString()));
    selectColumn(QStringLiteral("NOTE"));
    EXPECT_FALSE(op->HandleLookupClick(esLookupButton, QString()));
    EXPECT_EQ(cache.State(), dsBrowse);
    EXPECT_EQ(cache.FieldByName("DOCTORS_ID")->AsInteger(), 15);
}

TEST_F(GridLookups, TypingACodeIntoTheGridsCellStoresItsKey)
{
    bind();
    window.resize(600, 200);
    grid->setGeometry(0, 0, 600, 200);
    // The window must be on screen, since the editor takes real key events and loses the cell
    // through Tab.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(cache.Locate("VISITS_ID", 2, 0));
    grid->setFocus();
    selectColumn(QStringLiteral("DOCTORS_ID"));
    quint8 style = 0;
    ASSERT_TRUE(op->IsLookupColumn(style));
    // The editor opens on the doctor's code and takes a new one; leaving
    // the cell stores the key of the typed code.
    ASSERT_TRUE(grid->ShowEditor());
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex()));
    ASSERT_TRUE(editor);
    // The editor shows the code, neither the key 15 nor "D15 Petrov", because its text is turned
    // back into a key when the cell is left.
    EXPECT_EQ(editor->text(), QStringLiteral("D15"));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("d12"));
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(grid->GetSelectedColumn()->FieldName(), QStringLiteral("DEPTS_ID"));
    // Tab moved one column on within the same row, so the next check reads the record that was
    // edited.
    EXPECT_EQ(cache.FieldByName("VISITS_ID")->AsInteger(), 2);
    EXPECT_EQ(cache.FieldByName("DOCTORS_ID")->AsInteger(), 12);
    grid->HideEditor();
    // Enter in the editor opens the chooser with the typed text.
    QString preFilter;
    LookupTableChooser() = [&](TDBLookup *lookup, const QString &, int) {
        preFilter = lookup->ChooserPreFilter;
        lookup->SelectedKeys() = QStringList{QStringLiteral("21")};
        return true;
    };
    selectColumn(QStringLiteral("DOCTORS_ID"));
    ASSERT_TRUE(grid->ShowEditor());
    // ShowEditor may make a new widget, so the pointer from the first edit must be fetched again.
    editor = qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex()));
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("TW"));
    QTest::keyClick(editor, Qt::Key_Return);
    // "TW" is only the beginning of a code. Enter hands it on as a filter and does not look it up
    // as a key.
    EXPECT_EQ(preFilter, QStringLiteral("TW"));
    EXPECT_EQ(cache.FieldByName("DOCTORS_ID")->AsInteger(), 21);
}

TEST_F(GridLookups, InPlaceTypingGoesThroughTheLookupsCodeBox)
{
    // The list takes ownership; the returned pointer serves to remove the handler at the end. The
    // list is shared, so a handler left in it would change keys in other tests.
    auto *upper = EnsureCodeKeyHandlerList().Add(std::make_unique<TUpperCodes>());
    // The owner completes the code box's text as it changes.
    op->OnSetupLookup = [](TDBLookup *lookup, const QString &, const QString &) {
        // Runs on a change of the lookup's code box. Once the text is "SUR" the condition no
        // longer holds, so the completion cannot repeat itself.
        lookup->OnChange = [lookup](QObject *) {
            if (lookup->Code->currentText() == QLatin1String("SU")) {
                lookup->Code->SetTextQuietly(QStringLiteral("SUR"));
                lookup->Code->lineEdit()->setCursorPosition(2);
            }
        };
        return false;
    };
    bind();
    QLineEdit editor;
    QChar key = QLatin1Char('u');
    op->SetupLookupControl(QStringLiteral("DEPTS_ID"), &editor, key);
    EXPECT_EQ(key, QLatin1Char('U'));
    // The test sets the text a keystroke would have left, since the editor is a loose control that
    // receives no events.
    editor.setText(QStringLiteral("SU"));
    // The editor's text passes through the code box, and both the completed text and the cursor
    // position come back.
    op->SetupLookupEdit(QStringLiteral("DEPTS_ID"), &editor);
    EXPECT_EQ(editor.text(), QStringLiteral("SUR"));
    EXPECT_EQ(editor.cursorPosition(), 2);
    // Without a key typed, or in another column, the editor is left alone.
    editor.setText(QStringLiteral("SU"));
    // SetupLookupControl arms the editor for one key. With no new key before this call the text
    // stays "SU" and is not completed.
    op->SetupLookupEdit(QStringLiteral("DEPTS_ID"), &editor);
    EXPECT_EQ(editor.text(), QStringLiteral("SU"));
    key = QLatin1Char('x');
    op->SetupLookupControl(QStringLiteral("NOTE"), &editor, key);
    EXPECT_EQ(key, QLatin1Char('x'));
    EnsureCodeKeyHandlerList().Remove(upper);
}

TEST_F(GridLookups, ValueListsOfSearchFields)
{
    bind();
    TDataSet *kinds = op->GetValueListDataSet(QStringLiteral("KIND"));
    ASSERT_TRUE(kinds);
    QStringList rows;
    for (kinds->First(); !kinds->Eof(); kinds->Next())
        rows << kinds->FieldByName("KEY")->AsString() + QLatin1Char('=') + kinds->FieldByName("VALUE")->AsString();
    EXPECT_EQ(rows, (QStringList{"1=Out", "2=In"}));
    EXPECT_EQ(op->GetValueListDataSet(QStringLiteral("NOTE")), nullptr);
    // Not opened; only its address matters, to show that the owner's data set is handed on as it
    // is.
    TDBCache owners;
    QStringList asked;
    op->OnGetValueList = [&](const QString &field) -> TDataSet * {
        asked << field;
        return &owners;
    };
    EXPECT_EQ(op->GetValueListDataSet(QStringLiteral("NOTE")), &owners);
    // The field's own list comes first and is the same object as before. The owner is asked only
    // for a known field without a list, so neither KIND nor NO_SUCH appears in asked.
    EXPECT_EQ(op->GetValueListDataSet(QStringLiteral("KIND")), kinds);
    EXPECT_EQ(op->GetValueListDataSet(QStringLiteral("NO_SUCH")), nullptr);
    EXPECT_EQ(asked, QStringList{"NOTE"});
}

TEST_F(GridLookups, RichTextAndMemoCells)
{
    bind();
    // The leading blanks are part of the case: the text must still be recognised as rich text.
    const QString rtf = QStringLiteral("  {\\rtf1\\ansi First line\\par Second \\b line\\b0}");
    const QString plain = display("NOTE", rtf);
    // Only the two ends are compared, which leaves open what kind of line break stands between the
    // paragraphs.
    EXPECT_TRUE(plain.startsWith(QStringLiteral("First line"))) << plain.toStdString();
    EXPECT_TRUE(plain.endsWith(QStringLiteral("Second line"))) << plain.toStdString();
    // The memo text is one line. Breaks are removed with nothing put in their place, so the words
    // on both sides run together.
    EXPECT_EQ(memo("NOTE", rtf), QStringLiteral("First lineSecond line"));
    EXPECT_EQ(memo("NOTE", QStringLiteral("one\r\ntwo\nthree")), QStringLiteral("onetwothree"));
    EXPECT_EQ(display("NOTE", QStringLiteral("one\r\ntwo")), QStringLiteral("one\r\ntwo"));
    // A lookup field's text is its code, not a rich text.
    EXPECT_EQ(display("DEPTS_ID", QStringLiteral("3")), QStringLiteral("CAR"));
}

TEST_F(GridLookups, RowColoursFromTheNamedColourField)
{
    bind();
    struct Case {
        int visit;
        const char *field;
        bool selected, altColor;
        TColor back, font; // the row starts at 0x123456 / 0x654321
    };
    const TColor back0 = 0x123456u, font0 = 0x654321u;
    // The font turns black on a light colour and white on a dark one. For a selected row each
    // channel drops by 0x50, so 0xFFF0E0 becomes 0xAFA090. Zero, null, an unknown field, or a
    // selected row without the setting leave both colours as they came.
    const Case cases[] = {
        {1, "CLR_ROW_A", false, true, 0xFFF0E0u, 0x000000u}, // light
        {1, "CLR_ROW_B", false, true, 0x400000u, 0xFFFFFFu}, // dark, the second field
        {1, "CLR_ROW_A", true, true, 0xAFA090u, 0xFFFFFFu}, // selected light: darker, white font
        {2, "CLR_ROW_A", true, true, 0xAFAFAFu, 0x000000u}, // selected white
        {2, "CLR_ROW_A", true, false, back0, font0},         // without the selected-row setting
        {2, "CLR_ROW_B", false, true, back0, font0},         // zero
        {3, "CLR_ROW_B", false, true, back0, font0},         // null
        {3, "NO_SUCH", false, true, back0, font0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.visit) + " " + c.field + (c.selected ? " selected" : ""));
        ASSERT_TRUE(cache.Locate("VISITS_ID", c.visit, 0));
        op->SelectedAltColor = c.altColor;
        // Set anew for each case, because ApplyRowColor changes both variables in place.
        TColor back = back0, font = font0;
        op->ApplyRowColor(QLatin1String(c.field), c.selected, back, font);
        EXPECT_EQ(back, c.back);
        EXPECT_EQ(font, c.font);
    }
}

} // namespace test_gridlookups_cpp
