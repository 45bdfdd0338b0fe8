// The memo strip under a grid: docking after the grid (at the window's first
// showing at the latest, under a splitter holding the grid), no refresh while
// closed, the selected cell's text once dragged open (memo text, value-list
// text, formatted memo in the rich viewer) and the grid's handlers chained
// and given back.  Offscreen.
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/gridmemo.h"

#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace test_gridmemo_cpp {

// Two records pass from the client data set through a cache and a data source into a real grid in
// a shown window. Tests then put the memo strip under that grid and drive it by selecting columns,
// moving the cache's cursor and sending mouse events.
class GridMemo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rows.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        rows.FieldDefs().Add(QStringLiteral("KIND"), ftString, 10);
        rows.FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
        rows.CreateDataSet();
        rows.AppendRecord({1, QStringLiteral("1"), QStringLiteral("first line\r\nsecond line")});
        rows.AppendRecord({2, QStringLiteral("2"), QStringLiteral("{\\rtf1\\ansi Bold {\\b text}\\par}")});
        kindProps->DataType = dtString;
        {
            // The custom properties are edited inside a scope object, and the block closes that
            // scope before the description is bound to the cache.
            const TCustomPropEditScope scope;
            kindProps->Custom->Add(QStringLiteral("LookupKeys=1,2"));
            // Keys and values pair up by position, so 1 shows as One and 2 as Two.
            kindProps->Custom->Add(QStringLiteral("LookupValues=One,Two"));
        }
        cache.BindFieldProps(QStringLiteral("KIND"), kindProps.get());
        cache.CloneCursor(&rows, true);
        cache.First();
        src.SetDataSet(&cache);
        host.resize(400, 300);
        auto *layout = new QVBoxLayout(&host);
        grid = new TPowerDBGrid(&host);
        for (const char *name : {"ID", "KIND", "NOTE"}) {
            TColumn *c = grid->Columns()->Add();
            c->SetFieldName(QString::fromLatin1(name));
            c->SetFieldID(QString::fromLatin1(name));
            c->Title()->SetCaption(QStringLiteral("T-") + QString::fromLatin1(name));
        }
        layout->addWidget(grid, 1);
        // A second widget below the grid makes the docking check meaningful: a strip merely
        // appended to the layout would land after this one and not directly after the grid.
        layout->addWidget(new QWidget(&host));
        grid->SetDataSource(&src);
        // Counts column changes through the grid's own handler. It is set before any strip exists,
        // so the strip has a handler to chain to.
        grid->OnColEnter = [this](TCustomPowerDBGrid *) { ++colEnters; };
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    // Disconnects the grid from the source before the fixture's members are destroyed.
    void TearDown() override { grid->SetDataSource(nullptr); }

    TfrmMemo *makeMemo()
    {
        auto *m = new TfrmMemo(grid);
        // The size is set before docking because the docked strip keeps this height, and
        // SizeBeforeDock reports it afterwards.
        m->resize(328, TfrmMemo::InitialHeight);
        // Docking can come later than the constructor, so events are processed until it has
        // happened. On a timeout the test is marked as failed but still gets the pointer.
        EXPECT_TRUE(QTest::qWaitFor([m] { return m->IsDocked(); }));
        return m;
    }
    // Drags the strip's top edge up by Dy pixels.
    static void drag(TfrmMemo *m, int dy)
    {
        // The press lands at y = 1, on the strip's top edge. A drag by 60 ends at y = -59, outside
        // the widget, but QTest delivers the events to the strip itself, so it still sees the move
        // and the release.
        QTest::mousePress(m, Qt::LeftButton, {}, QPoint(20, 1));
        QTest::mouseMove(m, QPoint(20, 1 - dy));
        QTest::mouseRelease(m, Qt::LeftButton, {}, QPoint(20, 1 - dy));
    }

    TClientDataSet rows;
    TDBCache cache;
    std::unique_ptr<TFieldProps> kindProps = std::make_unique<TFieldProps>(nullptr);
    TDataSource src;
    QWidget host;
    TPowerDBGrid *grid = nullptr;
    int colEnters = 0;
};

} // namespace test_gridmemo_cpp

using test_gridmemo_cpp::GridMemo;

TEST_F(GridMemo, DocksUnderTheGridAndStaysQuietWhileClosed)
{
    TfrmMemo *m = makeMemo();
    EXPECT_EQ(m->parentWidget(), &host);
    EXPECT_EQ(host.layout()->indexOf(m), host.layout()->indexOf(grid) + 1);
    EXPECT_EQ(m->height(), TfrmMemo::InitialHeight);
    EXPECT_EQ(m->SizeBeforeDock().height(), TfrmMemo::InitialHeight);
    const QString shown = m->Memo()->toPlainText(), title = m->windowTitle();
    // Changing both the column and the record would alter the text and the title if a closed strip
    // followed the grid.
    grid->SelectColumnIndex(2);
    cache.Next();
    EXPECT_EQ(m->Memo()->toPlainText(), shown);
    EXPECT_EQ(m->windowTitle(), title);
    // Makes sure the title did not already match the selected column, in which case the comparison
    // above would prove nothing.
    EXPECT_NE(title, QStringLiteral("T-NOTE"));
}

// Docked where the window's first layout already has it, and under the
// splitter that holds the grid beside another pane, never as a pane.
TEST_F(GridMemo, DocksWhenItsWindowFirstShowsAndUnderASplitter)
{
    QWidget window;
    auto *box = new QVBoxLayout(&window);
    auto *other = new TPowerDBGrid(&window);
    box->addWidget(other, 1);
    auto *early = new TfrmMemo(other);
    early->resize(328, TfrmMemo::InitialHeight);
    EXPECT_FALSE(early->IsDocked());
    window.show();
    // There is no waiting here, unlike in makeMemo: docking has to be finished by the time show
    // returns, so that the window does not appear first without the strip.
    EXPECT_TRUE(early->IsDocked());
    EXPECT_EQ(box->indexOf(early), box->indexOf(other) + 1);
    EXPECT_EQ(early->height(), TfrmMemo::InitialHeight);

    auto *layout = static_cast<QBoxLayout *>(host.layout());
    auto *splitter = new QSplitter(Qt::Horizontal, &host);
    // The grid leaves the layout before the splitter takes it over as a pane. The splitter then
    // goes into the layout at the grid's old place.
    layout->removeWidget(grid);
    splitter->addWidget(grid);
    splitter->addWidget(new QWidget(splitter));
    layout->insertWidget(0, splitter, 1);
    TfrmMemo *m = makeMemo();
    EXPECT_EQ(m->parentWidget(), &host);
    EXPECT_EQ(layout->indexOf(m), layout->indexOf(splitter) + 1);
    // Still just the grid and the plain widget: the strip sits below the splitter in the host's
    // layout and has not become a third pane.
    EXPECT_EQ(splitter->count(), 2);
    EXPECT_EQ(m->height(), TfrmMemo::InitialHeight);
}

TEST_F(GridMemo, OnceOpenedFollowsTheSelectedCell)
{
    TfrmMemo *m = makeMemo();
    // The column is chosen while the strip is closed, so the drag that opens it must load the cell
    // by itself. The stored text breaks its lines with CR LF, while the editor gives back a bare
    // line feed.
    grid->SelectColumnIndex(2);
    drag(m, 60);
    EXPECT_EQ(m->height(), TfrmMemo::InitialHeight + 60);
    EXPECT_EQ(m->Memo()->geometry().top(), TfrmMemo::TopStrip);
    // The memo's raw text, the column's title as the caption.
    EXPECT_EQ(m->Memo()->toPlainText(), QStringLiteral("first line\nsecond line"));
    EXPECT_EQ(m->windowTitle(), QStringLiteral("T-NOTE"));
    // The chained handlers: the grid's own runs first and still runs.
    const int before = colEnters;
    grid->SelectColumnIndex(0);
    EXPECT_EQ(colEnters, before + 1);
    EXPECT_EQ(m->Memo()->toPlainText(), QStringLiteral("1"));
    EXPECT_EQ(m->windowTitle(), QStringLiteral("T-ID"));
    // The column stays the same here, so the new text must come from following the record and not
    // from a column change.
    cache.Next();
    EXPECT_EQ(m->Memo()->toPlainText(), QStringLiteral("2"));

    // With a data set whose description has a value list: the value's text.
    m->DataSet = &cache;
    // The second record is current and its KIND is "2", which the value list turns into Two. Going
    // back to the first record gives One in the same way.
    grid->SelectColumnIndex(1);
    EXPECT_EQ(m->Memo()->toPlainText(), QStringLiteral("Two"));
    cache.First();
    EXPECT_EQ(m->Memo()->toPlainText(), QStringLiteral("One"));
}

TEST_F(GridMemo, FormattedMemoGoesToTheRichViewer)
{
    const auto noteProps = std::make_unique<TFieldProps>(nullptr);
    // This data type is what sends the column to the rich viewer, although the field itself is
    // still an ordinary memo.
    noteProps->DataType = dtFmtMemo;
    cache.BindFieldProps(QStringLiteral("NOTE"), noteProps.get());
    TfrmMemo *m = makeMemo();
    drag(m, 60);
    grid->SelectColumnIndex(2);
    // The second record holds the RTF text. The strip is already open, so moving there is enough
    // to show it.
    cache.Last();
    // The lines below use the viewer's pointer, so the test has to stop here if there is none.
    ASSERT_TRUE(m->RichViewer());
    EXPECT_TRUE(m->RichViewer()->Widget()->isVisible());
    EXPECT_FALSE(m->Memo()->isVisible());
    auto *view = qobject_cast<QPlainTextEdit *>(m->RichViewer()->Widget());
    ASSERT_TRUE(view);
    // The control words are gone and only the text is left. Trimming removes whatever line end the
    // closing paragraph mark leaves.
    EXPECT_EQ(view->toPlainText().trimmed(), QStringLiteral("Bold text"));
    // Another column: the plain memo again.
    grid->SelectColumnIndex(0);
    EXPECT_FALSE(m->RichViewer()->Widget()->isVisible());
    EXPECT_TRUE(m->Memo()->isVisible());
    delete m;
}

TEST_F(GridMemo, GoingGivesTheHandlersBack)
{
    int changes = 0;
    // Set before the strip is made, so the strip finds a handler on the source that it must keep
    // calling and later leave in place.
    src.OnDataChange = [&changes](TObject *, TField *) { ++changes; };
    TfrmMemo *m = makeMemo();
    drag(m, 40);
    grid->SelectColumnIndex(0);
    cache.Next();
    EXPECT_GT(changes, 0);
    EXPECT_EQ(m->Memo()->toPlainText(), QStringLiteral("2"));
    m->FormClose();
    // The strip is gone only some time after FormClose, so the test waits until the host has no
    // such child. The pointer m must not be used after this.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.findChild<TfrmMemo *>() == nullptr; }));
    const int seen = changes;
    cache.First();
    // The source's own handler still runs once the strip is gone. A chained handler left behind
    // would be working with a destroyed object.
    EXPECT_GT(changes, seen);
    const int before = colEnters;
    grid->SelectColumnIndex(1);
    EXPECT_EQ(colEnters, before + 1);
    // The handler holds a reference to a local counter, so it is removed before that counter goes
    // out of scope and TearDown touches the source.
    src.OnDataChange = nullptr;
}
