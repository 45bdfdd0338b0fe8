#include "orv_lib/stat/ui/options/queryhints.h"

#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace queryhints_cpp {

const QString &automatic()
{
    static const QString t = QString::fromUtf8("Автоматически");
    return t;
}

void select(QComboBox *Combo, const QString &Hint)
{
    const int at = Hint.isEmpty() ? -1 : Combo->findText(Hint, Qt::MatchFixedString);
    Combo->setCurrentIndex(at > 0 ? at : 0);
}

QString hintOf(const QComboBox *Combo)
{
    return Combo->currentIndex() > 0 ? Combo->currentText() : QString();
}

} // namespace queryhints_cpp

TQueryHintsInfo QueryHintsOf(const TStatReportRunOptions &Options)
{
    return {Options.GroupHint, Options.UnionHint, Options.JoinHint, Options.NoLock};
}

void SetQueryHints(TStatReportRunOptions &Options, const TQueryHintsInfo &Hints)
{
    Options.GroupHint = Hints.GroupHint;
    Options.UnionHint = Hints.UnionHint;
    Options.JoinHint = Hints.JoinHint;
    Options.NoLock = Hints.NoLock;
}

TfrmQueryHints::TfrmQueryHints(QWidget *Parent) : QDialog(Parent)
{
    using statdialogs::Named;
    setObjectName(QStringLiteral("frmQueryHints"));
    setWindowTitle(QString::fromUtf8("Контроль выполнения запроса"));
    auto *body = Named<QWidget>(this, "pBody");
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(12, 12, 12, 4);
    grid->setHorizontalSpacing(8);
    const struct {
        QLabel **Label;
        QComboBox **Combo;
        const char *LabelName, *ComboName, *Caption;
        QStringList Items;
    } rows[] = {
        {&lJoin, &cbJoin, "lJoin", "cbJoin", "Связывание (JOIN):", {"LOOP", "MERGE", "HASH"}},
        {&lGroup, &cbGroup, "lGroup", "cbGroup", "Агрегирование (GROUP BY):", {"HASH", "ORDER"}},
        {&lUnion, &cbUnion, "lUnion", "cbUnion", "Объединение (UNION):", {"CONCAT", "HASH", "MERGE"}},
    };
    int row = 0;
    for (const auto &r : rows) {
        *r.Label = Named<QLabel>(body, r.LabelName);
        (*r.Label)->setText(QString::fromUtf8(r.Caption));
        *r.Combo = Named<QComboBox>(body, r.ComboName);
        (*r.Combo)->addItem(queryhints_cpp::automatic());
        (*r.Combo)->addItems(r.Items);
        (*r.Combo)->setMinimumWidth(150);
        (*r.Label)->setBuddy(*r.Combo);
        grid->addWidget(*r.Label, row, 0);
        grid->addWidget(*r.Combo, row, 1);
        ++row;
    }
    bOk = statdialogs::Button(this, "bOk", QStringLiteral("OK"));
    bOk->setDefault(true);
    bCancel = statdialogs::Button(this, "bCancel", QString::fromUtf8("Отмена"));
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->addWidget(body);
    all->addWidget(statdialogs::ButtonPanel(this, "pBottom", {bOk, bCancel}));
    all->setSizeConstraint(QLayout::SetFixedSize);
    connect(bOk, &QPushButton::clicked, this, &TfrmQueryHints::bOkClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    SetHints(hints_);
}

void TfrmQueryHints::SetHints(const TQueryHintsInfo &Hints)
{
    using queryhints_cpp::select;
    hints_ = Hints;
    select(cbJoin, Hints.JoinHint);
    select(cbGroup, Hints.GroupHint);
    select(cbUnion, Hints.UnionHint);
}

void TfrmQueryHints::bOkClick()
{
    using queryhints_cpp::hintOf;
    hints_.JoinHint = hintOf(cbJoin);
    hints_.GroupHint = hintOf(cbGroup);
    hints_.UnionHint = hintOf(cbUnion);
    accept();
}
