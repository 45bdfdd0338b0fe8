// The rich text offered to the list and editor forms, reached through their
// own code: the record panel's formatted memo (an editor with its toolbar,
// editable in edit mode), the memo strip's viewer of a rich-text column and
// the record editors' detaching of rich-text controls; and the start-up
// that registers them.
#include "tests/messaging/ui/richtext/signed_in.h"

#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/messaging/ui/dbrichedit2.h"
#include "orv_lib/messaging/ui/msgstartup.h"
#include "orv_lib/messaging/ui/richedit2.h"
#include "orv_lib/messaging/ui/richtexthooks.h"
#include "orv_lib/messaging/ui/rvtoolbar.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/gridmemo.h"
#include "orv_lib/proto/ui/panels/datacontrols.h"
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"

#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

namespace test_richtexthooks {

// Runs the rich-text hooks through the forms that use them, with a user signed in by the base
// class. SetUp puts the memo editor factory, the strip's viewer factory and the record editors'
// hooks in place by hand, and each test then builds a panel, a grid with its strip or bare editors
// over an in-memory dataset and looks at what came out. The hooks are shared by the whole process,
// so TearDown clears them together with the field finder that a test may have set. The start-up
// test empties them again first, because it has to see the messaging's own registration fill them.
class RichTextHooks : public signed_in_h::SignedInConfig
{
protected:
    void SetUp() override
    {
        SignedInConfig::SetUp();
        SetFmtMemoEditorFactory(MakeFmtMemoEditor);
        MemoRichViewerFactory() = MakeMemoRichViewer;
        EditorRichTextHooks() = RichTextEditorHooks();
    }
    void TearDown() override
    {
        SetFmtMemoEditorFactory(nullptr);
        MemoRichViewerFactory() = nullptr;
        EditorRichTextHooks() = TEditorRichTextHooks();
        // The finder set by the panel test refers to locals of that test, so it must not stay for
        // the next one.
        SetCacheFieldInfoFinder(nullptr);
        SignedInConfig::TearDown();
    }
};

TEST_F(RichTextHooks, StartUpRegistersTheThreeHooksAndTheEndTakesThemBack)
{
    // Empties what SetUp has put in, otherwise the checks after InitMessagingWindows would pass
    // without it doing anything.
    SetFmtMemoEditorFactory(nullptr);
    MemoRichViewerFactory() = nullptr;
    EditorRichTextHooks() = TEditorRichTextHooks();
    InitMessagingWindows();
    EXPECT_TRUE(bool(FmtMemoEditorFactory()));
    EXPECT_TRUE(bool(MemoRichViewerFactory()));
    EXPECT_TRUE(bool(EditorRichTextHooks().IsRichText));
    FinalizeMessagingWindows();
    EXPECT_FALSE(bool(FmtMemoEditorFactory()));
    EXPECT_FALSE(bool(MemoRichViewerFactory()));
    EXPECT_FALSE(bool(EditorRichTextHooks().SetDataSource));
}

// The dataset's field is a plain ftMemo; only the field properties delivered by the finder say
// dtFmtMemo, and these lead the panel to the formatted memo control.
TEST_F(RichTextHooks, TheRecordPanelsFormattedMemoIsARichEditorEditableInEditMode)
{
    TTableProps table(nullptr);
    table.TableName = QStringLiteral("VISIT");
    auto *report = new TFieldProps(&table);
    report->TableName = table.TableName;
    report->FieldName = QStringLiteral("REPORT");
    report->DataType = dtFmtMemo;
    table.Fields->Add(report);
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("REPORT"), ftMemo);
    ds.CreateDataSet();
    ds.FieldByName(QStringLiteral("REPORT"))->SetDisplayLabel(QStringLiteral("Report"));
    ds.AppendRecord({QStringLiteral("{\\rtf1\\ansi Seen {\\b today}.}")});
    // Answers for fields of ds only and leaves Props null for others. It holds ds and table by
    // reference, so it is usable only while this test body runs.
    SetCacheFieldInfoFinder([&](TField *f) {
        TCacheFieldInfo info;
        info.IsCache = f->DataSet() == &ds;
        info.Props = info.IsCache ? table.FindField(f->FieldName()) : nullptr;
        return info;
    });
    TFormDsgnControl panel;
    panel.resize(600, 400);
    panel.SetShownDataSet(&ds);
    panel.SetLayout({QStringLiteral("{H6}Report:")});
    auto *c = dynamic_cast<TDBFmtMemoDataControl *>(panel.FindDataControl(QStringLiteral("REPORT")));
    ASSERT_TRUE(c);
    // Together with the two casts below this shows that the control took its editor and toolbar
    // from the factory.
    EXPECT_FALSE(c->PlainFallback());
    auto *edit = qobject_cast<TDBRichEdit2 *>(c->Editor()->Editor());
    auto *bar = qobject_cast<TRVToolBar *>(c->Editor()->ToolBar());
    ASSERT_TRUE(edit && bar);
    EXPECT_EQ(bar->Edit(), edit);
    EXPECT_TRUE(bar->Built());
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("Seen today."));

    // Read-only is switched on and off on the living panel: the editor must follow both times, and
    // the toolbar must still be bound to the same editor.
    panel.SetPanelReadOnly(true);
    EXPECT_TRUE(edit->ReadOnly());
    EXPECT_EQ(bar->Edit(), edit); // bound again after the change
    panel.SetPanelReadOnly(false);
    EXPECT_FALSE(edit->ReadOnly());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    edit->setFocus();
    // The caret goes behind "today." so that the typed " Ok" extends the text.
    QTextCursor end = edit->textCursor();
    end.movePosition(QTextCursor::End);
    edit->setTextCursor(end);
    QTest::keyClicks(edit, QStringLiteral(" Ok"));
    // Nobody called Edit: the typing alone has put the dataset into edit mode.
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Post();
    // Post has to store the editor's content as RTF again, not as the plain text that toPlainText
    // gives.
    const QString stored = ds.FieldByName(QStringLiteral("REPORT"))->AsString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("{\\rtf"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("Ok"))) << stored.toStdString();
    panel.SetShownDataSet(nullptr);
}

TEST_F(RichTextHooks, TheMemoStripShowsARichTextColumnInAReadOnlyRichViewer)
{
    TClientDataSet rows;
    rows.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    rows.FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
    rows.CreateDataSet();
    rows.AppendRecord({1, QStringLiteral("{\\rtf1\\ansi Bold {\\b text}\\par}")});
    rows.AppendRecord({2, QStringLiteral("not rich {at all")});
    // These properties, bound to NOTE, mark the column as rich text; the field itself is an
    // ordinary memo.
    TFieldProps noteProps(nullptr);
    noteProps.DataType = dtFmtMemo;
    TDBCache cache;
    cache.BindFieldProps(QStringLiteral("NOTE"), &noteProps);
    cache.CloneCursor(&rows, true);
    cache.First();
    TDataSource src;
    src.SetDataSet(&cache);
    QWidget host;
    host.resize(400, 300);
    auto *layout = new QVBoxLayout(&host);
    auto *grid = new TPowerDBGrid(&host);
    for (const char *name : {"ID", "NOTE"}) {
        TColumn *col = grid->Columns()->Add();
        col->SetFieldName(QString::fromLatin1(name));
        col->SetFieldID(QString::fromLatin1(name));
    }
    layout->addWidget(grid, 1);
    layout->addWidget(new QWidget(&host));
    grid->SetDataSource(&src);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    auto *strip = new TfrmMemo(grid);
    strip->resize(328, TfrmMemo::InitialHeight);
    // The strip docks by itself once events run, so the test waits before it touches it.
    ASSERT_TRUE(QTest::qWaitFor([strip] { return strip->IsDocked(); }));
    // Drags from y = 1 at the strip's top edge to y = -59, sixty pixels upwards, before the memo
    // is read.
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(20, 1));
    QTest::mouseMove(strip, QPoint(20, -59));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(20, -59));
    // Index 1 is NOTE, as ID was added first.
    grid->SelectColumnIndex(1);
    strip->RefreshMemo();

    ASSERT_TRUE(strip->RichViewer());
    auto *view = qobject_cast<TRichEdit2 *>(strip->RichViewer()->Widget());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_TRUE(view->isVisible());
    // The closing \par can leave an empty paragraph behind the text, hence the trimming.
    EXPECT_EQ(view->toPlainText().trimmed(), QStringLiteral("Bold text"));
    QTextCursor c(view->document());
    // In "Bold text" the second word starts at 5, so position 7 lies inside the word that the RTF
    // sets in bold.
    c.setPosition(7);
    EXPECT_TRUE(view->Style().TextStyle(CurrentTextStyleNo(c)).Bold);
    // A text that is not rich text shows as it is.
    cache.Next();
    // The same viewer object is read again for the second record: a refresh changes its text and
    // does not replace it.
    strip->RefreshMemo();
    EXPECT_EQ(view->toPlainText(), QStringLiteral("not rich {at all"));
    // The strip goes before its grid is cut off from src.
    delete strip;
    grid->SetDataSource(nullptr);
}

// The hooks are called directly on three kinds of widget: the data-aware rich editor, the plain
// rich editor and an ordinary text box. Only the first may be accepted.
TEST_F(RichTextHooks, RecordEditorsDetachAndReattachOnlyDataAwareRichEditors)
{
    const TEditorRichTextHooks &h = EditorRichTextHooks();
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("BODY"), ftMemo);
    ds.CreateDataSet();
    ds.AppendRecord({QStringLiteral("{\\rtf1 first}")});
    ds.AppendRecord({QStringLiteral("{\\rtf1 second}")});
    ds.First();
    TDataSource src;
    src.SetDataSet(&ds);
    TDBRichEdit2 db;
    db.SetDataSource(&src);
    db.SetDataField(QStringLiteral("BODY"));
    TRichEdit2 plain;
    QPlainTextEdit other;
    EXPECT_TRUE(h.IsRichText(&db));
    EXPECT_FALSE(h.IsRichText(&plain));
    EXPECT_FALSE(h.IsRichText(&other));
    EXPECT_EQ(h.DataSource(&db), &src);
    EXPECT_EQ(h.DataSource(&plain), nullptr);

    // Detached while the record changes: the editor does not follow the
    // step, and shows the new record once reattached.
    h.SetDataSource(&db, nullptr);
    EXPECT_EQ(db.DataSource(), nullptr);
    ds.Next();
    EXPECT_NE(db.toPlainText(), QStringLiteral("second"));
    // Reattaching must load the record the dataset stands on now, which is the second.
    h.SetDataSource(&db, &src);
    EXPECT_EQ(db.toPlainText(), QStringLiteral("second"));
    // A further step shows that the editor follows the dataset again, beyond the one load at
    // reattaching.
    ds.First();
    EXPECT_EQ(db.toPlainText(), QStringLiteral("first"));
    h.SetDataSource(&plain, &src); // not one of them: nothing
    db.SetDataSource(nullptr);
}

} // namespace test_richtexthooks
