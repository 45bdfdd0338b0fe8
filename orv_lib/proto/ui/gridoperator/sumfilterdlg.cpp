#include "orv_lib/proto/ui/gridoperator/sumfilterdlg.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/grid/gridgroups.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace sumfilterdlg_cpp {

QStringList texts()
{
    return {QStringLiteral("Ошибка в формуле"), QStringLiteral("Нехватает открывающих скобок"),
            QStringLiteral("Нехватает закрывающих скобок"), QStringLiteral("Поля %s нет в выборке данных")};
}

// Whole-word replacement: not inside a longer name.
QString replaceWords(QString text, const QString &from, const QString &to)
{
    if (from.isEmpty() || from == to)
        return text;
    const QRegularExpression re(QStringLiteral("(?<![\\w])") + QRegularExpression::escape(from) +
                                    QStringLiteral("(?![\\w])"),
                                QRegularExpression::UseUnicodePropertiesOption);
    return text.replace(re, to);
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char(' ') || QStringLiteral("()*+-/<=>").contains(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

} // namespace sumfilterdlg_cpp

TfSumFlt::TfSumFlt(TDataSet *Cache, const QString &FieldName, const QString &Condition, QWidget *parent)
    : QDialog(parent), condition_(Condition)
{
    setObjectName(QStringLiteral("fSumFlt"));
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    QStringList lines;
    for (const QString &t : sumfilterdlg_cpp::texts())
        lines << QString::number(lines.size() + 1) + QLatin1Char('=') + t;
    LC1->SetConsts(lines);
    TField *field = Cache->FieldByName(FieldName);
    setWindowTitle(QStringLiteral("Фильтр на подсуммы по полю '%1' (%2)").arg(field->DisplayLabel(), FieldName));

    // The test set: the cache's fields and a copy of its current record.
    test_ = std::make_unique<TClientDataSet>();
    for (int i = 0; i < Cache->FieldCount(); ++i) {
        TField *f = Cache->Fields()[i];
        if (f->FieldKind() == fkData)
            test_->FieldDefs().Add(f->FieldName(), f->DataType(), f->Size());
    }
    test_->CreateDataSet();
    QVariantList row;
    for (int i = 0; i < test_->FieldDefs().Count(); ++i) {
        TField *f = Cache->FieldByName(test_->FieldDefs().Items(i).Name);
        test_->FieldByName(f->FieldName())->SetDisplayLabel(f->DisplayLabel());
        row << (Cache->Active() && !Cache->IsEmpty() ? f->Value() : QVariant());
    }
    test_->AppendRows({row});

    auto *layout = new QVBoxLayout(this);
    pMain = new QWidget(this);
    pMain->setObjectName(QStringLiteral("pMain"));
    auto *top = new QHBoxLayout(pMain);
    Label1 = new QLabel(QStringLiteral("Фильтр:"), pMain);
    eFlt = new QLineEdit(pMain);
    eFlt->setObjectName(QStringLiteral("eFlt"));
    eFlt->setMinimumWidth(360);
    sbReset = new QToolButton(pMain);
    sbReset->setObjectName(QStringLiteral("sbReset"));
    sbReset->setText(QStringLiteral("↺"));
    sbReset->setToolTip(QStringLiteral("Возврат к сохраненному"));
    top->addWidget(Label1);
    top->addWidget(eFlt, 1);
    top->addWidget(sbReset);
    pBottom = new QWidget(this);
    pBottom->setObjectName(QStringLiteral("pBottom"));
    auto *bottom = new QHBoxLayout(pBottom);
    bOk = new QPushButton(QStringLiteral("Применить"), pBottom);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Отмена"), pBottom);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bottom->addStretch(1);
    bottom->addWidget(bOk);
    bottom->addWidget(bCancel);
    layout->addWidget(pMain);
    layout->addWidget(pBottom);

    // The menu: every field but the service field, then AND and OR.
    pmFlt = new QMenu(this);
    pmFlt->setObjectName(QStringLiteral("pmFlt"));
    auto *dbCache = dynamic_cast<TDBCache *>(Cache);
    const QString service = dbCache ? dbCache->UpdateIdField : QString();
    for (int i = 0; i < Cache->FieldCount(); ++i) {
        TField *f = Cache->Fields()[i];
        if (!service.isEmpty() && f->FieldName().compare(service, Qt::CaseInsensitive) == 0)
            continue;
        names_.append({f->FieldName(), f->DisplayLabel()});
        const QString label = f->DisplayLabel();
        pmFlt->addAction(label + QStringLiteral(" - ") + f->FieldName(), this, [this, label] { InsertText(label); });
    }
    pmFlt->addAction(QStringLiteral("AND"), this, [this] { InsertText(QStringLiteral("AND")); });
    pmFlt->addAction(QStringLiteral("OR"), this, [this] { InsertText(QStringLiteral("OR")); });
    std::sort(names_.begin(), names_.end(),
              [](const auto &a, const auto &b) { return a.second.size() > b.second.size(); });
    eFlt->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(eFlt, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmFlt->popup(eFlt->mapToGlobal(at)); });
    eFlt->installEventFilter(this);
    eFlt->setText(NamesToLabels(Condition));

    connect(bOk, &QPushButton::clicked, this, &TfSumFlt::bOkClick);
    connect(bCancel, &QPushButton::clicked, this, &TfSumFlt::bCancelClick);
    connect(sbReset, &QToolButton::clicked, this, &TfSumFlt::sbResetClick);
}

TfSumFlt::~TfSumFlt() = default;

QString TfSumFlt::NamesToLabels(const QString &Text) const
{
    QString out = Text;
    for (const auto &[name, label] : names_)
        out = sumfilterdlg_cpp::replaceWords(out, name, label);
    return out;
}

QString TfSumFlt::LabelsToNames(const QString &Text) const
{
    QString out = Text;
    for (const auto &[name, label] : names_)
        out = sumfilterdlg_cpp::replaceWords(out, label, name);
    return out;
}

QString TfSumFlt::NewCondition() const { return LabelsToNames(eFlt->text()); }

void TfSumFlt::InsertText(const QString &Text)
{
    eFlt->insert(Text);
    eFlt->setFocus();
}

bool TfSumFlt::DeleteWordAtCaret()
{
    const QString text = eFlt->text();
    const int caret = eFlt->cursorPosition();
    int start = caret;
    while (start > 0 && !sumfilterdlg_cpp::isSeparator(text.at(start - 1)))
        --start;
    int end = caret;
    while (end < text.size() && !sumfilterdlg_cpp::isSeparator(text.at(end)))
        ++end;
    if (start == caret)
        return false;
    eFlt->setText(text.left(start) + text.mid(end));
    eFlt->setCursorPosition(start);
    return true;
}

void TfSumFlt::bOkClick()
{
    lastError_.clear();
    const QString condition = NewCondition();
    const int bracket = SumFilterBracketError(condition);
    if (bracket != 0) {
        lastError_ = LC1->GetConst(bracket);
    } else {
        try {
            test_->SetFiltered(false);
            test_->SetFilterText(condition);
            test_->SetFiltered(!condition.trimmed().isEmpty());
        } catch (const std::exception &) {
            lastError_ = LC1->GetConst(1);
            test_->SetFiltered(false);
            test_->SetFilterText(QString());
        }
    }
    if (!lastError_.isEmpty()) {
        OrvMessageDlgBtns(lastError_, mtError, {mbOK}, 0);
        return;
    }
    done(MsgDlgBtnModalResult(mbOK));
}

void TfSumFlt::bCancelClick() { done(MsgDlgBtnModalResult(mbCancel)); }

void TfSumFlt::sbResetClick() { eFlt->setText(NamesToLabels(condition_)); }

bool TfSumFlt::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == eFlt && event->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(event);
        if (e->key() == Qt::Key_W && (e->modifiers() & Qt::ControlModifier)) {
            bOkClick();
            return true;
        }
        if (e->key() == Qt::Key_Escape) {
            bCancelClick();
            return true;
        }
        if (e->key() == Qt::Key_Backspace && !eFlt->hasSelectedText() && DeleteWordAtCaret())
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

int ShowSumFilterDialog(const QString &FieldName, const QString &Condition, QString &NewCondition, TDataSet *Cache)
{
    if (!Cache || !Cache->FindField(FieldName))
        throw Exception(QString(sumfilterdlg_cpp::texts().at(3)).replace(QStringLiteral("%s"), FieldName));
    TfSumFlt dialog(Cache, FieldName, Condition);
    const int result = dialog.exec();
    if (result == MsgDlgBtnModalResult(mbOK))
        NewCondition = dialog.NewCondition();
    return result;
}
