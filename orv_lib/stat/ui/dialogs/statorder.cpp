/*
 * Lets the user reorder two parallel lists, one visible and one hidden, and saves the hidden one
 * to a file. SetLines fills both, and the buttons go through exchange, which swaps the same two
 * rows in each list so that a row number keeps meaning the same model in both. OK writes the file
 * first and closes only on success; Changed then tells the caller about it.
 */
#include "orv_lib/stat/ui/dialogs/statorder.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

namespace statorder_cpp {

// A model line without its "L_"/"G_" mark, 2 pixels from the left; a
// shared model's line in navy unless it is selected.
class TModelLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        // The text is kept aside and cleared, so the style paints only background, selection and
        // focus, and the line is not drawn twice.
        const QString line = o.text;
        o.text.clear();
        const QWidget *w = o.widget;
        QStyle *style = w ? w->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
        const bool selected = o.state & QStyle::State_Selected;
        painter->save();
        painter->setPen(selected ? o.palette.color(QPalette::HighlightedText)
                                 : line.startsWith(QLatin1Char('G')) ? QColor(0, 0, 128) : QColor(Qt::black));
        // Skipping two characters removes the mark: a line "G_Sales" is drawn as "Sales" in navy,
        // "L_Sales" as "Sales" in black.
        painter->drawText(o.rect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, line.mid(2));
        painter->restore();
    }
};

} // namespace statorder_cpp

TfStatOrder::TfStatOrder(QWidget *parent) : QDialog(parent)
{
    using statdialogs::Named;
    setObjectName(QStringLiteral("fStatOrder"));
    setWindowTitle(QStringLiteral("Ordre"));
    lModels = Named<QListWidget>(this, "lModels");
    lModels->setItemDelegate(new statorder_cpp::TModelLineDelegate(lModels));
    lModels->setMinimumSize(260, 200);
    lFiles = Named<QListWidget>(this, "lFiles");
    lFiles->hide();
    bUp = statdialogs::Button(this, "bUp", QString::fromUtf8("▲"));
    bDown = statdialogs::Button(this, "bDown", QString::fromUtf8("▼"));
    bOk = statdialogs::Button(this, "bOk", QStringLiteral("&OK"));
    bOk->setDefault(true);
    bCancel = statdialogs::Button(this, "bCancel", QStringLiteral("&Annuler"));
    auto *moves = new QVBoxLayout;
    moves->addWidget(bUp);
    moves->addWidget(bDown);
    moves->addStretch();
    auto *top = new QHBoxLayout;
    top->setContentsMargins(8, 8, 8, 0);
    top->addWidget(lModels, 1);
    top->addLayout(moves);
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->addLayout(top, 1);
    all->addWidget(statdialogs::ButtonPanel(this, "pBottom", {bOk, bCancel}));
    connect(lModels, &QListWidget::currentRowChanged, this, &TfStatOrder::UpdateButtons);
    connect(bUp, &QPushButton::clicked, this, &TfStatOrder::bUpClick);
    connect(bDown, &QPushButton::clicked, this, &TfStatOrder::bDownClick);
    connect(bOk, &QPushButton::clicked, this, &TfStatOrder::bOkClick);
    connect(bCancel, &QPushButton::clicked, this, &TfStatOrder::bCancelClick);
    UpdateButtons();
}

// The two lists must have the same order and length, since rows are matched by number alone.
void TfStatOrder::SetLines(const QStringList &models, const QStringList &files)
{
    lModels->clear();
    lFiles->clear();
    lModels->addItems(models);
    lFiles->addItems(files);
    UpdateButtons();
}

QStringList TfStatOrder::FileLines() const
{
    QStringList out;
    for (int i = 0; i < lFiles->count(); ++i)
        out << lFiles->item(i)->text();
    return out;
}

void TfStatOrder::UpdateButtons()
{
    // With no current row the number is -1, and both buttons are disabled.
    const int row = lModels->currentRow();
    bUp->setEnabled(row > 0);
    bDown->setEnabled(row >= 0 && row < lModels->count() - 1);
}

void TfStatOrder::exchange(int from, int to)
{
    // Up on the first row asks for -1 and Down on the last asks for the count; both end here, as
    // does a click without a current row.
    if (from < 0 || to < 0 || from >= lModels->count() || to >= lModels->count())
        return;
    for (QListWidget *list : {lModels, lFiles}) {
        // A list too short for either row is left as it is, because item would return nullptr
        // there.
        if (from >= list->count() || to >= list->count())
            continue;
        // Only texts are exchanged and the items stay in place, so the selection does not follow
        // by itself and is set to the new row below.
        const QString a = list->item(from)->text();
        list->item(from)->setText(list->item(to)->text());
        list->item(to)->setText(a);
    }
    lModels->setCurrentRow(to);
    UpdateButtons();
}

void TfStatOrder::bUpClick() { exchange(lModels->currentRow(), lModels->currentRow() - 1); }

void TfStatOrder::bDownClick() { exchange(lModels->currentRow(), lModels->currentRow() + 1); }

void TfStatOrder::bOkClick()
{
    TStringList lines;
    for (const QString &line : FileLines())
        lines.Add(line);
    // On a failed save the function returns before Changed is set, so the flag reports only an
    // order that was really written.
    try {
        lines.SaveToFile(orvwin::LocalPath(OrderFileName));
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return;
    }
    Changed = true;
    accept();
}

void TfStatOrder::bCancelClick()
{
    Changed = false;
    reject();
}

void TfStatOrder::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    UpdateButtons();
    // The list takes the focus so that the arrow keys work at once.
    lModels->setFocus();
}
