#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/rgen_lib/ui/dialogs/groupdlg.h"
#include "orv_lib/rgen_lib/ui/dialogs/layoutlists.h"

#include <QtCore/QTimer>
#include <QtGui/QDrag>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace test_layoutlists_cpp {

void Later(std::function<void()> f) { QTimer::singleShot(0, qApp, std::move(f)); }

template <class T>
T *TopLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = dynamic_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

QString Names(TDataFieldList &list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << list.Items(i)->Name();
    return out.join(QLatin1Char(','));
}

QString Totals(const TRptSubTotalList &list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << list.Items(i)->Field->Name();
    return out.join(QLatin1Char(','));
}

// The roles of the source's columns in one line: print order, sort
// order, each group as its keys with its subtotals, the grand totals.
QString Dump(TRptSource &s)
{
    QStringList groups;
    for (int g = 0; g < s.Groups().Count(); ++g) {
        TRptGroupInfo *group = s.Groups().Items(g);
        groups << Names(group->OrderFields).replace(QLatin1Char(','), QLatin1Char('+')) + QLatin1Char('{') +
                      Totals(group->SubTotals) + QLatin1Char('}');
    }
    return QStringLiteral("P=%1 S=%2 G=%3 T=%4")
        .arg(Names(s.Columns().GetOrderList(0)), Names(s.Columns().GetOrderList(1)),
             groups.join(QLatin1Char(';')), Totals(s.GenerationInfo().GlobalSubTotals));
}

enum TBox { Fields, Detail, Sort, Groups };

class LayoutLists : public ::testing::Test
{
protected:
    void SetUp() override { Build(); }

    void Build()
    {
        source.SetInternalFields(false);
        amount = source.AddField(QStringLiteral("Amount"), QString(), ftFloat);
        name = source.AddField(QStringLiteral("Name"), QString(), ftString);
        born = source.AddField(QStringLiteral("Born"), QString(), ftDate);
        city = source.AddField(QStringLiteral("City"), QString(), ftString);
        qty = source.AddField(QStringLiteral("Qty"), QString(), ftInteger);
        total = source.AddField(QStringLiteral("Total"), QStringLiteral("Amount*2"), 0);
        int p = 0;
        for (TDataFieldInfo *f : {amount, name, city, qty})
            f->SetOrder(TDataFieldInfo::DetailOrder, p++);
        born->SetOrder(TDataFieldInfo::SortOrder, 0);
        source.GenerationInfo().TitleStyle.Text = QStringLiteral("Ventes");
        TRptGroupInfo *g = source.Groups().Add();
        g->Text = QStringLiteral("Par nom");
        source.Groups().MoveField(name, 0, 0);
        new TRptSubTotalInfo(&g->SubTotals, 0, amount);
        new TRptSubTotalInfo(&source.GenerationInfo().GlobalSubTotals, 0, amount);
        source.OnGroupDelete = [this](TRptGroupInfo *, bool &accept) {
            ++groupDeleteAsked;
            accept = allowGroupDelete;
        };

        fields = new TRptFieldList;
        detail = new TRptDetailList;
        sort = new TRptSortList;
        groups = new TRptGroupListBox;
        host.resize(820, 320);
        auto *layout = new QHBoxLayout(&host);
        for (TRptCommonListBox *b : boxes()) {
            layout->addWidget(b);
            b->SetSource(&source);
            b->OnItemsChanged = [this](TRptCommonListBox *) { ++itemsChanged; };
        }
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    void TearDown() override { TOrvAppComponentFactory::Instance().Reset(); }

    // A fresh source and boxes.
    void Rebuild()
    {
        for (TRptCommonListBox *b : boxes())
            delete b;
        delete host.layout();
        source.OnGroupDelete = nullptr;
        source.Groups().Clear();
        source.GenerationInfo().GlobalSubTotals.Clear();
        source.Columns().Clear();
        Build();
    }

    QList<TRptCommonListBox *> boxes() { return {fields, detail, sort, groups}; }
    TRptCommonListBox *box(TBox b) { return boxes()[b]; }

    // Presses on the row of from and drops it on row of to (-1: below the
    // last row), as a drag does; false when the target refused it.
    bool Drag(TBox fromBox, int fromRow, TBox toBox, int toRow)
    {
        TRptCommonListBox *from = box(fromBox), *to = box(toBox);
        const QPoint p = from->visualItemRect(from->item(fromRow)).center();
        QTest::mousePress(from->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(from->viewport(), Qt::LeftButton, {}, p);
        const QPoint q = toRow >= 0 ? to->visualItemRect(to->item(toRow)).center()
                                    : QPoint(20, to->viewport()->height() - 4);
        TRptLayoutDragData data(from);
        QDragEnterEvent enter(q, Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(to->viewport(), &enter);
        QDragMoveEvent move(q, Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(to->viewport(), &move);
        if (!move.isAccepted())
            return false;
        QDropEvent drop(QPointF(q), Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(to->viewport(), &drop);
        return true;
    }

    // Every box shows what the source holds.
    void ExpectBoxesFollow()
    {
        EXPECT_EQ(fields->count(), source.Columns().Count());
        EXPECT_EQ(detail->count(), source.Columns().GetOrderList(0).Count());
        int keys = 0, rows = 2;
        for (int g = 0; g < source.Groups().Count(); ++g) {
            keys += source.Groups().Items(g)->OrderFields.Count();
            rows += 2 + source.Groups().Items(g)->OrderFields.Count() + source.Groups().Items(g)->SubTotals.Count();
        }
        rows += source.GenerationInfo().GlobalSubTotals.Count();
        EXPECT_EQ(sort->count(), keys + source.Columns().GetOrderList(1).Count());
        EXPECT_EQ(groups->count(), rows);
        EXPECT_EQ(groups->RowCount(), rows);
    }

    QWidget host;
    TRptSource source;
    TDataFieldInfo *amount, *name, *born, *city, *qty, *total;
    TRptFieldList *fields = nullptr;
    TRptDetailList *detail = nullptr;
    TRptSortList *sort = nullptr;
    TRptGroupListBox *groups = nullptr;
    int itemsChanged = 0, groupDeleteAsked = 0;
    bool allowGroupDelete = true;
};

// Rows: fields Amount, Name, Born, City, Qty, Total; detail Amount, Name,
// City, Qty; sort (key Name), Born; groups: report title, "Par nom", key
// Name, its subtotal line, Amount, grand total line, Amount.
TEST_F(LayoutLists, DropRules)
{
    const char *start = "P=Amount,Name,City,Qty S=Born G=Name{Amount} T=Amount";
    struct TCase {
        TBox From;
        int FromRow;
        TBox To;
        int ToRow;
        bool Accepted;
        const char *After;
    };
    const TCase cases[] = {
        // Printed column back to the column list: unmarked.
        {Detail, 0, Fields, 0, true, "P=Name,City,Qty S=Born G=Name{Amount} T=Amount"},
        // Onto the sort list at the drop position, or at its end.
        {Detail, 2, Sort, 1, true, "P=Amount,Name,City,Qty S=City,Born G=Name{Amount} T=Amount"},
        {Detail, 2, Sort, -1, true, "P=Amount,Name,City,Qty S=Born,City G=Name{Amount} T=Amount"},
        // The group key row counts as sort position 0.
        {Fields, 4, Sort, 0, true, "P=Amount,Name,City,Qty S=Qty,Born G=Name{Amount} T=Amount"},
        // Printing a column, before a row or at the end; moving in the list.
        {Fields, 5, Detail, 0, true, "P=Total,Amount,Name,City,Qty S=Born G=Name{Amount} T=Amount"},
        {Fields, 2, Detail, -1, true, "P=Amount,Name,City,Qty,Born S=Born G=Name{Amount} T=Amount"},
        {Detail, 3, Detail, 0, true, "P=Qty,Amount,Name,City S=Born G=Name{Amount} T=Amount"},
        // Dropping a column on its own list changes nothing.
        {Fields, 0, Fields, 3, true, start},
        // Sort column back: no longer sorted; from the sort list onto the
        // print order: unsorted as well.
        {Sort, 1, Fields, 0, true, "P=Amount,Name,City,Qty S= G=Name{Amount} T=Amount"},
        {Sort, 1, Detail, 0, true, "P=Amount,Name,City,Qty S= G=Name{Amount} T=Amount"},
        // A group key item of the sort list cannot be dragged.
        {Sort, 0, Fields, 0, false, start},
        // A column on the report title starts a new group at the end.
        {Fields, 3, Groups, 0, true, "P=Amount,Name,City,Qty S=Born G=Name{Amount};City{} T=Amount"},
        // On a group title: its first key; on a key row: before that key.
        {Fields, 0, Groups, 1, true, "P=Amount,Name,City,Qty S=Born G=Amount+Name{Amount} T=Amount"},
        {Fields, 3, Groups, 2, true, "P=Amount,Name,City,Qty S=Born G=City+Name{Amount} T=Amount"},
        // Subtotals: a number goes in at the top of the line without a
        // question; a column already there, or not printed, does nothing.
        {Fields, 4, Groups, 3, true, "P=Amount,Name,City,Qty S=Born G=Name{Qty,Amount} T=Amount"},
        {Detail, 3, Groups, 6, true, "P=Amount,Name,City,Qty S=Born G=Name{Amount} T=Qty,Amount"},
        {Fields, 0, Groups, 4, true, start},
        {Fields, 2, Groups, 3, true, start},
        {Fields, 5, Groups, 5, true, start},
        // A subtotal dragged out of the group list is deleted.
        {Groups, 4, Fields, 0, true, "P=Amount,Name,City,Qty S=Born G=Name{} T=Amount"},
        {Groups, 6, Detail, 0, true, "P=Amount,Name,City,Qty S=Born G=Name{Amount} T="},
        // The only key back to the column list (or the print list) removes
        // the group, which takes its subtotal line along.
        {Groups, 2, Fields, 0, true, "P=Amount,Name,City,Qty S=Born G= T=Amount"},
        {Groups, 2, Detail, 0, true, "P=Amount,Name,City,Qty S=Born G= T=Amount"},
        // A group title cannot be dropped on the column list.
        {Groups, 1, Fields, 0, false, start},
    };
    for (const TCase &c : cases) {
        Rebuild();
        SCOPED_TRACE(std::to_string(c.From) + ":" + std::to_string(c.FromRow) + " -> " + std::to_string(c.To) + ":" +
                     std::to_string(c.ToRow));
        ASSERT_EQ(Dump(source), QString::fromUtf8(start));
        itemsChanged = 0;
        EXPECT_EQ(Drag(c.From, c.FromRow, c.To, c.ToRow), c.Accepted);
        EXPECT_EQ(Dump(source), QString::fromUtf8(c.After));
        EXPECT_EQ(itemsChanged, c.Accepted ? 1 : 0);
        ExpectBoxesFollow();
    }
}

// Taking the only key out of a group asks OnGroupDelete; a refusal leaves
// the group as it stood.
TEST_F(LayoutLists, GroupDeleteRefused)
{
    allowGroupDelete = false;
    Drag(Groups, 2, Fields, 0);
    EXPECT_EQ(groupDeleteAsked, 1);
    EXPECT_EQ(Dump(source), QStringLiteral("P=Amount,Name,City,Qty S=Born G=Name{Amount} T=Amount"));
    ExpectBoxesFollow();
}

// Group titles dragged onto the report title move to the first place;
// onto the title of the group after them they land just before it.
TEST_F(LayoutLists, GroupReordering)
{
    TRptGroupInfo *second = source.Groups().Add();
    source.Groups().MoveField(city, 1, 0);
    source.NotifyFieldChanged(nullptr, -1, -1);
    // Rows: title, Name group, Name, City group, City, ...
    ASSERT_EQ(Dump(source), QStringLiteral("P=Amount,Name,City,Qty S=Born G=Name{Amount};City{} T=Amount"));
    EXPECT_TRUE(Drag(Groups, 3, Groups, 0));
    EXPECT_EQ(source.Groups().Items(0), second);
    EXPECT_EQ(Dump(source), QStringLiteral("P=Amount,Name,City,Qty S=Born G=City{};Name{Amount} T=Amount"));
    // The sort list follows: the keys in group order.
    EXPECT_EQ(sort->ColumnAt(0), city);
    // City group (row 1) onto the title of the Name group after it (row 3).
    EXPECT_TRUE(Drag(Groups, 1, Groups, 3));
    EXPECT_EQ(source.Groups().Items(0), second);
    // Name group onto City's title: before it.
    EXPECT_TRUE(Drag(Groups, 3, Groups, 1));
    EXPECT_EQ(Dump(source), QStringLiteral("P=Amount,Name,City,Qty S=Born G=Name{Amount};City{} T=Amount"));
    ExpectBoxesFollow();
}

// A text column without an automatic formula asks for the subtotal: Cancel
// creates nothing, OK puts the dialog's subtotal at the top of the line.
TEST_F(LayoutLists, TextSubtotalAsksTheDialog)
{
    Later([] {
        auto *d = TopLevel<TTotalDialog>();
        ASSERT_NE(d, nullptr);
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    EXPECT_TRUE(Drag(Detail, 2, Groups, 5));
    EXPECT_EQ(Dump(source), QStringLiteral("P=Amount,Name,City,Qty S=Born G=Name{Amount} T=Amount"));

    Later([] {
        auto *d = TopLevel<TTotalDialog>();
        ASSERT_NE(d, nullptr);
        d->ExpressionEdt->setText(QStringLiteral("COUNT([City])"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(Drag(Detail, 2, Groups, 5));
    EXPECT_EQ(Dump(source), QStringLiteral("P=Amount,Name,City,Qty S=Born G=Name{Amount} T=City,Amount"));
    EXPECT_EQ(source.GenerationInfo().GlobalSubTotals.Items(0)->Expression, QStringLiteral("COUNT([City])"));
    ExpectBoxesFollow();

    // A subtotal formula of the column spares the question.
    city->STExpression = QStringLiteral("MAX([City])");
    EXPECT_TRUE(Drag(Detail, 2, Groups, 3));
    EXPECT_EQ(source.Groups().Items(0)->SubTotals.Items(0)->Expression, QStringLiteral("MAX([City])"));

    // On the grand total the column's global formula counts as well.
    TRptSubTotalList *grand = &source.GenerationInfo().GlobalSubTotals;
    int grandRow = -1;
    for (int r = 0; r < groups->RowCount(); ++r)
        if (groups->Row(r)->GetObject() == grand)
            grandRow = r;
    ASSERT_GE(grandRow, 0);
    name->GlobalSTExpression = QStringLiteral("COUNT([Name])");
    EXPECT_TRUE(Drag(Detail, 1, Groups, grandRow));
    EXPECT_EQ(Totals(*grand), QStringLiteral("Name,City,Amount"));
    EXPECT_EQ(grand->Items(0)->Expression, QStringLiteral("COUNT([Name])"));
}

// Double clicks: a group title edits the group, a key toggles whether
// its value is shown (a date key asks for the mask), a column row edits
// the column.
TEST_F(LayoutLists, DoubleClicks)
{
    auto dclick = [](TRptCommonListBox *b, int row) {
        const QPoint p = b->visualItemRect(b->item(row)).center();
        QTest::mouseDClick(b->viewport(), Qt::LeftButton, {}, p);
    };
    Later([] {
        auto *d = TopLevel<TGroupDialog>();
        ASSERT_NE(d, nullptr);
        d->CaptionTextEdt->setText(QStringLiteral("Clients"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    dclick(groups, 1);
    EXPECT_EQ(source.Groups().Items(0)->Text, QStringLiteral("Clients"));
    EXPECT_EQ(itemsChanged, 1);

    EXPECT_FALSE(name->DisplayValue);
    dclick(groups, 2);
    EXPECT_TRUE(name->DisplayValue);
    // The title row shows the shown key's value.
    auto *title = dynamic_cast<TGLTitle *>(groups->Row(1));
    ASSERT_NE(title, nullptr);
    source.Groups().Items(0)->ShowValues = true;
    EXPECT_EQ(title->GetText(), QStringLiteral("Clients Name"));

    source.Groups().MoveField(born, 0, 1);
    born->DataType = ftDate;
    source.NotifyFieldChanged(nullptr, -1, -1);
    Later([] {
        auto *d = TopLevel<TCastDataDlg>();
        ASSERT_NE(d, nullptr);
        d->ComboBox1->setEditText(QStringLiteral("yyyy"));
        d->CheckBox1->setChecked(true);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    dclick(groups, 3);
    EXPECT_EQ(born->Transform, QStringLiteral("yyyy"));
    EXPECT_TRUE(born->DisplayValue);

    Later([this] {
        auto *d = TopLevel<TFieldDialog>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Target, city);
        d->TitleNameEdt->setText(QStringLiteral("Ville"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    dclick(detail, 2);
    EXPECT_EQ(city->Title, QStringLiteral("Ville"));
}

// The column dialog steps through a box's own order.
TEST_F(LayoutLists, Navigation)
{
    EXPECT_EQ(fields->NextField(qty), total);
    EXPECT_EQ(fields->NextField(total), amount);
    EXPECT_EQ(detail->NextField(qty), amount);
    EXPECT_EQ(detail->PriorField(amount), qty);
    EXPECT_EQ(detail->NextField(born), nullptr);
    detail->SelectField(city);
    EXPECT_EQ(detail->currentRow(), 2);
}

// A new numbering column from the column list, and a new column from the
// print-order list, which also prints it.
TEST_F(LayoutLists, NewColumns)
{
    Later([] {
        auto *d = TopLevel<TFieldDialog>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->TitleNameEdt->text(), QStringLiteral("№"));
        EXPECT_NE(d->NumberingPanel, nullptr);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        if (d->isVisible()) {
            ADD_FAILURE() << "still open, name " << d->FieldNameEdt->text().toStdString();
            d->CloseWith(2);
        }
    });
    fields->AddColumn();
    ASSERT_EQ(source.Columns().Count(), 7);
    EXPECT_EQ(source.Columns().GetItem(6)->Name(), QStringLiteral("№"));
    EXPECT_DOUBLE_EQ(source.Columns().GetItem(6)->Width, 1.0);
    EXPECT_EQ(fields->count(), 7);

    Later([] {
        auto *d = TopLevel<TFieldDialog>();
        ASSERT_NE(d, nullptr);
        d->TitleNameEdt->setText(QStringLiteral("Remise"));
        d->ExprEdt->setText(QStringLiteral("Amount/10"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    detail->ShowProperties(true);
    ASSERT_EQ(source.Columns().Count(), 8);
    EXPECT_EQ(Names(source.Columns().GetOrderList(0)), QStringLiteral("Amount,Name,City,Qty,Remise"));
    ExpectBoxesFollow();
}

// ------------------------------------------------------------ painting

// The colours met in one row of a box's picture, left of x or from x on.
QSet<QRgb> Colours(const QImage &img, const QRect &row, int fromX, int toX)
{
    QSet<QRgb> out;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = fromX; x < toX && x < img.width(); ++x)
            out << img.pixel(x, y);
    return out;
}

QImage Picture(TRptCommonListBox *b) { return b->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

TEST_F(LayoutLists, Painting)
{
    fields->clearSelection();
    fields->setCurrentRow(-1);
    const QRgb base = fields->palette().color(QPalette::Base).rgb();
    const QRgb highlight = fields->palette().color(QPalette::Highlight).rgb();
    const int markW = TRptFieldList::PrintedMark().width();

    // Column list: the mark only on printed columns; printed data columns
    // in the highlight colour, a calculated one in navy when not printed.
    QImage img = Picture(fields);
    const QRect amountRow = fields->visualItemRect(fields->item(0));
    const QRect bornRow = fields->visualItemRect(fields->item(2));
    const QRect totalRow = fields->visualItemRect(fields->item(5));
    EXPECT_GT(Colours(img, amountRow, 0, markW).size(), 1);
    EXPECT_EQ(Colours(img, bornRow, 0, markW), QSet<QRgb>{base});
    EXPECT_TRUE(Colours(img, amountRow, markW + 2, 80).contains(highlight));
    EXPECT_TRUE(Colours(img, totalRow, markW + 2, 80).contains(qRgb(0, 0, 128)));

    // Print order: names from 10 pixels in.
    img = Picture(detail);
    const QRect first = detail->visualItemRect(detail->item(0));
    EXPECT_EQ(Colours(img, first, 0, 10), QSet<QRgb>{detail->palette().color(QPalette::Base).rgb()});
    EXPECT_GT(Colours(img, first, 10, 60).size(), 1);

    // Sort list: the group key in grey, the sort column in the text colour.
    img = Picture(sort);
    EXPECT_FALSE(Colours(img, sort->visualItemRect(sort->item(0)), 10, 60).contains(qRgb(0, 0, 0)));
    EXPECT_TRUE(Colours(img, sort->visualItemRect(sort->item(1)), 10, 60)
                    .contains(sort->palette().color(QPalette::Text).rgb()));

    // Group list: a bracket at x = 4 from the report title down to the
    // grand total; the group's bracket at x = 12 from its title to its
    // subtotal line; subtotal rows of the grand total without lines.
    groups->setCurrentRow(-1);
    img = Picture(groups);
    const QRgb line = groups->palette().color(QPalette::Mid).rgb();
    auto rowRect = [&](int r) { return groups->visualItemRect(groups->item(r)); };
    auto at = [&](int x, int y) { return img.pixel(x, y) == line; };
    const QRect title = rowRect(0), key = rowRect(2), subLine = rowRect(3), grand = rowRect(5), grandItem = rowRect(6);
    EXPECT_FALSE(at(4, title.top()));
    EXPECT_TRUE(at(4, title.bottom()));
    EXPECT_TRUE(at(8, title.top() + title.height() / 2));
    EXPECT_TRUE(at(4, key.top()) && at(4, key.bottom()) && at(12, key.top()) && at(12, key.bottom()));
    EXPECT_TRUE(at(12, subLine.top()));
    EXPECT_FALSE(at(12, subLine.bottom()));
    EXPECT_TRUE(at(16, subLine.top() + subLine.height() / 2));
    EXPECT_TRUE(at(4, grand.top()));
    EXPECT_FALSE(at(4, grand.bottom()));
    EXPECT_FALSE(at(4, grandItem.top() + 1));
    // Texts: bold report title, subtotal as "column = formula".
    EXPECT_EQ(groups->Row(0)->GetText(), QStringLiteral("Ventes"));
    EXPECT_EQ(groups->Row(4)->GetText(), QStringLiteral("Amount = SUM([Amount])"));
    EXPECT_EQ(groups->Row(5)->GetText(), QStringLiteral("TOTAL GENERAL"));

    // Images: drawn where an index is set, page break after the line text.
    QPixmap red(8, 8), blue(8, 8);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    groups->SetImages({red, blue});
    groups->SetImageIndex(TRptGroupListBox::GroupIndex, 0);
    groups->SetImageIndex(TRptGroupListBox::PageBreakIndex, 1);
    groups->SetImageIndex(TRptGroupListBox::FieldIndex, -5);
    EXPECT_EQ(groups->ImageIndex(TRptGroupListBox::FieldIndex), -1);
    source.Groups().Items(0)->PageBreak = true;
    img = Picture(groups);
    EXPECT_TRUE(Colours(img, rowRect(1), 16 + 4, 16 + 12).contains(qRgb(255, 0, 0)));
    EXPECT_FALSE(Colours(img, rowRect(2), 0, img.width()).contains(qRgb(255, 0, 0)));
    EXPECT_TRUE(Colours(img, rowRect(3), 30, img.width()).contains(qRgb(0, 0, 255)));
}

} // namespace test_layoutlists_cpp
