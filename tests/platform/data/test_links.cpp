/*
 * Checks which notifications a data link receives from the data set behind its data source, and in
 * what order. Moves, edits and posts on the data set pass through the TDataSource and arrive as
 * callbacks on the link. The recording link logs them and take() empties the log, so an
 * expectation covers just the events since the previous take().
 */
#include "data_fixture.h"
#include "orv_lib/platform/data/datasource.h"

#include <gtest/gtest.h>

namespace {

// Appends one word per callback in order of arrival, so a single string comparison checks both
// which events came and their sequence.
struct RecordingLink : TDataLink {
    QStringList log;
    QString take()
    {
        QString s = log.join(QLatin1Char(','));
        log.clear();
        return s;
    }

protected:
    void ActiveChanged() override { log << (Active() ? QStringLiteral("active") : QStringLiteral("inactive")); }
    void DataSetChanged() override { log << QStringLiteral("changed"); }
    void DataSetScrolled(int d) override { log << QStringLiteral("scrolled%1").arg(d); }
    void EditingChanged() override { log << (Editing() ? QStringLiteral("editing") : QStringLiteral("browsing")); }
    void RecordChanged(TField *f) override { log << QStringLiteral("record:") + (f ? f->FieldName() : QStringLiteral("-")); }
    void UpdateData() override { log << QStringLiteral("update"); }
};

} // namespace

TEST(DataLinks, Notifications)
{
    auto ds = makePeople(sampleRows());
    // Closed before the source is attached, so that opening it below is a change the link hears.
    ds->Close();
    TDataSource src;
    src.SetDataSet(ds.get());
    RecordingLink link;
    link.SetDataSource(&src);
    QStringList states;
    src.OnStateChange = [&](TObject *) { states << QString::number(src.State()); };

    ds->CreateDataSet();
    EXPECT_EQ(link.take(), QStringLiteral("active"));
    ds->AppendRecord({1, QStringLiteral("a")});
    link.take();
    ds->AppendRecord({2, QStringLiteral("b")});
    link.take();
    ds->First();
    EXPECT_EQ(link.take(), QStringLiteral("changed"));
    ds->Next();
    EXPECT_EQ(link.take(), QStringLiteral("scrolled1")); // one buffered record: the window moves

    ds->Edit();
    EXPECT_EQ(link.take(), QStringLiteral("editing,record:-"));
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("z"));
    EXPECT_EQ(link.take(), QStringLiteral("record:NAME"));
    ds->Post();
    // Post asks for pending control text first, while the data set is still editing; the state
    // change and the refresh follow.
    EXPECT_EQ(link.take(), QStringLiteral("update,browsing,changed"));

    // Disabled controls hear nothing until enabled again, then once.
    ds->DisableControls();
    ds->First();
    ds->Next();
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("y"));
    ds->Post();
    EXPECT_TRUE(ds->ControlsDisabled());
    // The moves, the field change and Post's update request are absent: pending control text is
    // not asked for while controls are disabled.
    EXPECT_EQ(link.take(), QStringLiteral("editing,browsing")); // state changes still pass
    ds->EnableControls();
    EXPECT_EQ(link.take(), QStringLiteral("changed"));

    // A disabled source makes its links inactive.
    src.SetEnabled(false);
    EXPECT_EQ(link.take(), QStringLiteral("inactive"));
    src.SetEnabled(true);
    EXPECT_EQ(link.take(), QStringLiteral("active"));
    ds->Close();
    EXPECT_EQ(link.take(), QStringLiteral("inactive"));
    // 0 is inactive, 1 browse, 2 edit, 3 insert: opening gives 1, the two appends 3,1 twice, the
    // two edits 2,1 twice, disabling and enabling the source 0,1, closing 0.
    EXPECT_EQ(states.join(QLatin1Char(',')), QStringLiteral("1,3,1,3,1,2,1,2,1,0,1,0"));
}

TEST(DataLinks, AutoEditAndDataSetGone)
{
    auto ds = makePeople(sampleRows());
    TDataSource src;
    src.SetDataSet(ds.get());
    RecordingLink link;
    link.SetDataSource(&src);
    EXPECT_TRUE(link.Edit());
    EXPECT_EQ(ds->State(), dsEdit);
    // Back to browse, so the refused Edit below does not start from a data set already in edit
    // state.
    ds->Cancel();
    src.AutoEdit = false;
    EXPECT_FALSE(link.Edit());
    link.take();
    ds.reset(); // the data set goes away first
    EXPECT_EQ(src.DataSet(), nullptr);
    EXPECT_EQ(link.take(), QStringLiteral("inactive"));
}

TEST(DataLinks, BufferWindow)
{
    QList<QVariantList> rows;
    for (int i = 1; i <= 10; ++i)
        rows.append({i, QStringLiteral("n%1").arg(i)});
    auto ds = makePeople(rows);
    TDataSource src;
    src.SetDataSet(ds.get());
    RecordingLink link;
    link.SetDataSource(&src);
    link.SetBufferCount(4);
    EXPECT_EQ(link.RecordCount(), 4);
    EXPECT_EQ(link.ActiveRecord(), 0);
    ds->MoveBy(5); // record 6: the window scrolls by 3
    // The window of four now holds records 3 to 6, with the current one in last place, index 3.
    EXPECT_EQ(link.ActiveRecord(), 3);
    link.take();
    ds->Next();
    EXPECT_EQ(link.take(), QStringLiteral("scrolled1"));
    // Reading another buffered record through the link.
    link.SetActiveRecord(0);
    // After Next the window holds records 4 to 7, so index 0 reads ID 4.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 4);
    // ActiveRecord() still gives the data set's own position, 3, so this puts the fields back on
    // record 7.
    link.SetActiveRecord(link.ActiveRecord());
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 7);
    ds->Last();
    EXPECT_EQ(link.ActiveRecord(), 3);
    EXPECT_EQ(link.RecordCount(), 4);
}

TEST(DataLinks, FieldDataLink)
{
    auto ds = makePeople(sampleRows());
    TDataSource src;
    src.SetDataSet(ds.get());
    TFieldDataLink fl;
    int changes = 0;
    QString edited;
    fl.OnDataChange = [&](TObject *) { ++changes; };
    fl.OnUpdateData = [&](TObject *) { fl.Field()->SetAsString(edited); };
    fl.SetDataSource(&src);
    fl.SetFieldName(QStringLiteral("NAME"));
    ASSERT_EQ(fl.Field(), ds->FieldByName(QStringLiteral("NAME")));
    // Binding the field may already have raised OnDataChange, so counting starts here.
    changes = 0;
    ds->Next();
    EXPECT_EQ(changes, 1);
    // A control's pending text is written back on Post.
    fl.Edit();
    edited = QStringLiteral("typed");
    fl.SetModified();
    ds->Post();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("typed"));
}
