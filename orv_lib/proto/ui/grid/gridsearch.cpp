// The grid's search and filter dialogs (see gridsearch.h).
#include "orv_lib/proto/ui/grid/gridsearch.h"

#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/common/data/queryfake.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/dbgridmodel.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace gridsearch_cpp {

// The design texts of the grid text table.
const char *const designTexts[38] = {
    "",
    "Искать",
    "&Не учитывать регистр",
    "&С начала",
    "Искать &подстроку",
    "&Целое слово",
    "&Добавить к фильтру",
    "Поиск",
    "Пожалуйста подождите...",
    "", "", "", "", "", "",
    "Фильтр",
    "&Добавить",
    "&Удалить",
    "&Очистить",
    "&И",
    "И&ЛИ",
    "Условие для поля",
    "Значение",
    "Данные",
    "Поля",
    "<Не определено>",
    "Равно",
    "Не равно",
    "Больше",
    "Не больше",
    "Меньше",
    "Не меньше",
    "Начинается с",
    "Пусто",
    "Применить",
    "Отмена",
    "Заполнено",
    "Поле",
};

// The grid text of each condition.
const int conditionTexts[FilterConditionCount] = {26, 27, 28, 31, 30, 29, 32, 33, 36};

// Keeps the hook in a function-local static, which is built on first use, so
// SetIsFixedValueFieldHook also works when called during the static initialisation of another
// module. Until a hook is set the function object is empty and must not be called.
TIsFixedValueField &fixedValueHook()
{
    static TIsFixedValueField hook;
    return hook;
}

// Auto-exclusive buttons exclude one another among siblings of the same parent. The parent passed
// here therefore decides the group: AND and OR sit on the dialog itself, the value, data and field
// buttons on pCondition, so a click in one group leaves the other alone.
QToolButton *toggle(QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setCheckable(true);
    b->setAutoExclusive(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

} // namespace gridsearch_cpp

// Looks a text up by its number from 1 to 37; other numbers give an empty string. An entry of
// lccGridTexts wins when it is filled, otherwise the design text of the same number is used, so
// both tables must keep the same numbering.
QString GridText(int n)
{
    if (n < 1 || n > 37)
        return QString();
    return lccGridTexts[n].isEmpty() ? QString::fromUtf8(gridsearch_cpp::designTexts[n]) : lccGridTexts[n];
}

// Goes through conditionTexts because the conditions and the texts are ordered differently.
// Condition 3 takes text 31 («Не меньше») and condition 5 takes text 29 («Не больше»). A number
// outside the range, such as the -1 of an unfinished row, gives an empty caption.
QString FilterConditionCaption(int condition)
{
    return condition >= 0 && condition < FilterConditionCount ? GridText(gridsearch_cpp::conditionTexts[condition])
                                                              : QString();
}

void SetIsFixedValueFieldHook(TIsFixedValueField Hook)
{
    gridsearch_cpp::fixedValueHook() = std::move(Hook);
}

// Answers false for a null field and also while no hook is installed, so callers need not check
// either.
bool IsFixedValueField(TField *Field)
{
    const TIsFixedValueField &hook = gridsearch_cpp::fixedValueHook();
    return Field && hook && hook(Field);
}

// ------------------------------------------------------------------ TPfSearch

TPfSearch::TPfSearch(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PfSearch"));
    auto *layout = new QVBoxLayout(this);
    ES = new QLineEdit(this);
    layout->addWidget(ES);
    auto *grid = new QGridLayout;
    cbIgnoreCase = new QCheckBox(this);
    cbFromStart = new QCheckBox(this);
    cbSubString = new QCheckBox(this);
    cbWhole = new QCheckBox(this);
    cbAddFilter = new QCheckBox(this);
    grid->addWidget(cbIgnoreCase, 0, 0);
    grid->addWidget(cbFromStart, 0, 1);
    grid->addWidget(cbSubString, 1, 0);
    grid->addWidget(cbWhole, 1, 1);
    grid->addWidget(cbAddFilter, 2, 0);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    bOk = new QPushButton(this);
    bOk->setDefault(true);
    bCancel = new QPushButton(this);
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    layout->addLayout(buttons);
    // Accepted has to be set before accept() ends the modal loop, because SearchInColumn reads
    // this flag after exec() and does not look at the dialog's result code.
    connect(bOk, &QPushButton::clicked, this, [this] {
        Accepted = true;
        accept();
    });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Substring and whole value exclude each other.
    auto subString = [this] {
        if (cbSubString->isChecked())
            cbWhole->setChecked(false);
    };
    connect(cbSubString, &QCheckBox::clicked, this, subString);
    connect(cbAddFilter, &QCheckBox::clicked, this, subString);
    connect(cbWhole, &QCheckBox::clicked, this, [this] {
        if (cbWhole->isChecked())
            cbSubString->setChecked(false);
    });
}

// The captions are fetched at each showing, so a change in the text table is picked up. Accepted
// is reset here, which keeps an earlier OK from counting for a new showing. The caret goes behind
// the preset text with nothing selected, so typing extends the last search text instead of
// replacing it.
void TPfSearch::showEvent(QShowEvent *e)
{
    setWindowTitle(TitleSuffix.isEmpty() ? GridText(1) : GridText(1) + QLatin1Char(' ') + TitleSuffix);
    cbIgnoreCase->setText(GridText(2));
    cbFromStart->setText(GridText(3));
    cbSubString->setText(GridText(4));
    cbWhole->setText(GridText(5));
    cbAddFilter->setText(GridText(6));
    bOk->setText(GridText(34));
    bCancel->setText(GridText(35));
    Accepted = false;
    QDialog::showEvent(e);
    ES->setFocus();
    ES->deselect();
    ES->setCursorPosition(int(ES->text().size()));
}

// ------------------------------------------------------------------ TfSearch2

TfSearch2::TfSearch2(QWidget *owner) : QFrame(owner, Qt::Popup | Qt::FramelessWindowHint), Owner(owner)
{
    setObjectName(QStringLiteral("fSearch2"));
    // The popup frees itself once closed, so it must be created with new and not on the stack, as
    // StartIncrementalSearch does.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    Panel1 = new QLabel(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    Panel1->setPalette(pal);
    Panel1->setMinimumWidth(120);
    layout->addWidget(Panel1);
}

// text_ holds the bare search text, while the label adds a leading blank and an underscore as a
// caret: "AB" is shown as " AB_". Searches must use text_, not the label.
void TfSearch2::SetText(const QString &text)
{
    text_ = text;
    Panel1->setText(QLatin1Char(' ') + text_ + QLatin1Char('_'));
}

void TfSearch2::showEvent(QShowEvent *e)
{
    setWindowTitle(GridText(1));
    QFrame::showEvent(e);
    // The first key arrives through SetText before the popup is shown, and SetText does not
    // search. This call makes that first character take effect.
    if (!text_.isEmpty())
        locate();
    SetText(text_);
}

// Runs the callback for the current text. An exception from the data set must not leave this
// method, since it is called from Qt event handlers.
void TfSearch2::locate()
{
    if (!Locate)
        return;
    try {
        Locate(text_);
    } catch (const std::exception &) {
        // The record stays where it is.
    }
}

void TfSearch2::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        close();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Navigation keys are handed on to the owner while the popup stays open; it closes when
        // the key is released. The event is posted, so the owner handles it after this handler has
        // returned, and Qt's event queue owns and deletes the new event.
        if (Owner)
            QApplication::postEvent(Owner, new QKeyEvent(QEvent::KeyPress, key, e->modifiers(), e->text()));
        return;
    case Qt::Key_Backspace:
        // Chopping an empty text changes nothing, so Backspace is harmless there. When the last
        // character goes, Locate gets an empty string, which the grid's callback answers by moving
        // to the first record.
        text_.chop(1);
        SetText(text_);
        if (text_.isEmpty()) {
            if (Locate)
                try {
                    Locate(QString());
                } catch (const std::exception &) {
                }
        } else {
            locate();
        }
        return;
    default:
        break;
    }
    const QString t = e->text();
    // Accepts a single printable UTF-16 unit from the blank upwards. Control characters are
    // refused, and so are characters outside the basic plane, because they arrive as two units.
    if (t.size() == 1 && t.at(0).unicode() >= 32 && t.at(0).isPrint()) {
        text_ += t;
        SetText(text_);
        locate();
        return;
    }
    QFrame::keyPressEvent(e);
}

void TfSearch2::keyReleaseEvent(QKeyEvent *e)
{
    const int key = e->key();
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_End || key == Qt::Key_Home ||
        key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down) {
        // The owner is copied into a guarded pointer first, because close() schedules this popup
        // for deletion and the code after it should not depend on its members. The release is then
        // posted to the owner to complete the key press it received earlier.
        QPointer<QWidget> owner = Owner;
        close();
        if (owner)
            QApplication::postEvent(owner, new QKeyEvent(QEvent::KeyRelease, key, e->modifiers(), e->text()));
        return;
    }
    QFrame::keyReleaseEvent(e);
}

// Hiding is treated like closing, so a popup hidden by another route than close() is freed too.
// Deletion waits for the event loop, which lets the running handler finish, and repeated
// deleteLater() calls still delete the object once.
void TfSearch2::hideEvent(QHideEvent *e)
{
    QFrame::hideEvent(e);
    // Losing activation closes (and frees) it.
    if (testAttribute(Qt::WA_DeleteOnClose))
        deleteLater();
}

// --------------------------------------------------------------------- TfWait

TfWait::TfWait(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fWait"));
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setMinimumWidth(220);
    layout->addWidget(Label1);
    bCancel = new QPushButton(this);
    layout->addWidget(bCancel, 0, Qt::AlignCenter);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::close);
}

void TfWait::showEvent(QShowEvent *e)
{
    setWindowTitle(GridText(7));
    Label1->setText(GridText(8));
    bCancel->setText(GridText(35));
    QDialog::showEvent(e);
}

void TfWait::keyPressEvent(QKeyEvent *e)
{
    // Escape is sent through close() so that closeEvent runs and raises the cancel flag, just as
    // the button does.
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

// The caller owns the flag and polls it in its loop; this window merely sets it. The pointer may
// be null, and FindValue resets it to null before hiding the window, so that closing the window
// later cannot report a cancel.
void TfWait::closeEvent(QCloseEvent *e)
{
    if (CancelFlag)
        *CancelFlag = true;
    QDialog::closeEvent(e);
}

// ------------------------------------------------------------------ TfPFilter

TfPFilter::TfPFilter(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint)
{
    using gridsearch_cpp::toggle;
    setObjectName(QStringLiteral("fPFilter"));
    auto *layout = new QVBoxLayout(this);
    ListBox2 = new QListWidget(this);
    ListBox2->setMinimumSize(420, 120);
    layout->addWidget(ListBox2);
    auto *rowButtons = new QHBoxLayout;
    bNew = new QPushButton(this);
    bDel = new QPushButton(this);
    bClear = new QPushButton(this);
    bAnd = toggle(this);
    bOr = toggle(this);
    rowButtons->addWidget(bNew);
    rowButtons->addWidget(bDel);
    rowButtons->addWidget(bClear);
    rowButtons->addStretch();
    rowButtons->addWidget(bAnd);
    rowButtons->addWidget(bOr);
    layout->addLayout(rowButtons);

    pCondition = new QFrame(this);
    static_cast<QFrame *>(pCondition)->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    auto *cond = new QGridLayout(pCondition);
    Label1 = new QLabel(pCondition);
    cbFields = new QComboBox(pCondition);
    cbCondition = new QComboBox(pCondition);
    bValue = toggle(pCondition);
    bData = toggle(pCondition);
    bFields = toggle(pCondition);
    eValue = new QLineEdit(pCondition);
    cbData = new QComboBox(pCondition);
    cbFields2 = new QComboBox(pCondition);
    cond->addWidget(Label1, 0, 0, 1, 3);
    cond->addWidget(cbFields, 1, 0);
    cond->addWidget(cbCondition, 1, 1);
    auto *kinds = new QHBoxLayout;
    kinds->addWidget(bValue);
    kinds->addWidget(bData);
    kinds->addWidget(bFields);
    kinds->addStretch();
    cond->addLayout(kinds, 0, 2);
    cond->addWidget(eValue, 1, 2);
    cond->addWidget(cbData, 1, 2);
    cond->addWidget(cbFields2, 1, 2);
    layout->addWidget(pCondition);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    bOk = new QPushButton(this);
    bOk->setDefault(true);
    bCancel = new QPushButton(this);
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    layout->addLayout(buttons);

    bAnd->setChecked(true);
    bValue->setChecked(true);
    // The button for comparing with another field stays hidden until showCondition meets a row of
    // that kind; an ordinary new row offers just a typed value or a value from the data.
    bFields->setVisible(false);
    cbData->setVisible(false);
    cbFields2->setVisible(false);

    // The editors and conditions_ feed each other: showCondition fills the editors from a row, and
    // the editor signals make rebuildCondition write the row back. updating_ breaks the circle.
    // Code that sets editors without meaning a user's change must raise it first, or a half-filled
    // row is written over the stored one.
    connect(ListBox2, &QListWidget::currentRowChanged, this, [this] { showCondition(); });
    connect(bNew, &QPushButton::clicked, this, [this] { NewRow(); });
    connect(bDel, &QPushButton::clicked, this, [this] { DeleteRow(); });
    connect(bClear, &QPushButton::clicked, this, [this] { ClearRows(); });
    connect(cbFields, &QComboBox::currentIndexChanged, this, [this] {
        if (updating_)
            return;
        restrictConditions();
        rebuildCondition();
        if (bData->isChecked())
            fetchDistinct();
    });
    connect(cbCondition, &QComboBox::currentIndexChanged, this, [this] {
        if (!updating_)
            rebuildCondition();
    });
    // Switching an exclusive group emits toggled twice, off for the old button and on for the new
    // one. Reacting to the on signal alone does the work once, when the new choice is already in
    // place.
    for (QToolButton *b : {bValue, bData, bFields})
        connect(b, &QToolButton::toggled, this, [this](bool on) {
            if (on && !updating_)
                updateValueEditors();
        });
    for (QToolButton *b : {bAnd, bOr})
        connect(b, &QToolButton::toggled, this, [this](bool on) {
            if (on && !updating_)
                rebuildCondition();
        });
    connect(eValue, &QLineEdit::textChanged, this, [this] {
        if (!updating_)
            rebuildCondition();
    });
    connect(cbData, &QComboBox::currentIndexChanged, this, [this] {
        if (!updating_)
            rebuildCondition();
    });
    connect(cbFields2, &QComboBox::currentIndexChanged, this, [this] {
        if (!updating_)
            rebuildCondition();
    });
    connect(bOk, &QPushButton::clicked, this, [this] { okClick(); });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfPFilter::AddField(const QString &Name, const QString &Caption, TFieldType DataType, TFieldKind FieldKind,
                         bool FixedValue)
{
    rows_.AddField(Name, Caption, DataType, FieldKind, FixedValue);
}

// Translates one value between the form shown in the dialog (internal) and the form written in the
// filter (external). One side goes in, the other comes back from the grid. Without a grid the text
// passes through unchanged.
QString TfPFilter::convert(bool toDataSet, const QString &text) const
{
    if (!Grid)
        return text;
    QString internal = toDataSet ? text : QString(), external = toDataSet ? QString() : text;
    Grid->ConvertFilterValue(toDataSet, internal, external);
    return toDataSet ? external : internal;
}

// Rebuilds conditions_ and the list from FilterText, converting values to their dialog form. List
// item i must stand for conditions_[i]; the row methods rely on this. Parsed tells
// ShowFilterDialog whether the text could be read as rows.
bool TfPFilter::ParseFilter()
{
    Parsed = rows_.Parse(FilterText, conditions_, [this](const QString &t) { return convert(false, t); });
    ListBox2->clear();
    for (int i = 0; i < conditions_.size(); ++i) {
        ListBox2->addItem(QString());
        refreshRowText(i);
    }
    return Parsed;
}

// Joins the rows back into filter text. A non-empty message from Collect counts as failure;
// FilterText then keeps its former value, and the message is copied out if the caller passed a
// string for it.
bool TfPFilter::CollectFilter(QString *error)
{
    QString message;
    const QString text = rows_.Collect(conditions_, [this](const QString &t) { return convert(true, t); }, &message);
    if (!message.isEmpty()) {
        if (error)
            *error = message;
        return false;
    }
    FilterText = text;
    return true;
}

// Refreshes one list line from its row. The joiner depends on the position, so index 0 is passed
// as the first row. A row that gives no text is listed with the "not defined" caption, and an
// index outside the list is ignored.
void TfPFilter::refreshRowText(int index)
{
    if (index < 0 || index >= conditions_.size() || !ListBox2->item(index))
        return;
    const QString text = rows_.RowText(conditions_.at(index), index == 0, true);
    ListBox2->item(index)->setText(text.isEmpty() ? GridText(25) : text);
}

int TfPFilter::CurrentRow() const
{
    return ListBox2->currentRow();
}

void TfPFilter::SelectRow(int index)
{
    ListBox2->setCurrentRow(index);
    // setCurrentRow emits no signal when the row is already current, for instance after a deletion
    // has moved another row to the same index, so the editors are loaded explicitly.
    showCondition();
}

void TfPFilter::showEvent(QShowEvent *e)
{
    setWindowTitle(GridText(15));
    bNew->setText(GridText(16));
    bDel->setText(GridText(17));
    bClear->setText(GridText(18));
    bAnd->setText(GridText(19));
    bOr->setText(GridText(20));
    Label1->setText(GridText(21));
    bValue->setText(GridText(22));
    bData->setText(GridText(23));
    bFields->setText(GridText(24));
    bOk->setText(GridText(34));
    bCancel->setText(GridText(35));
    // Grid must be assigned before the dialog is shown, because this line and the value conversion
    // in ParseFilter use it.
    bData->setEnabled(Grid && Grid->HasDistinctValues());
    updating_ = true;
    cbFields->clear();
    cbFields2->clear();
    // Both combo boxes are filled in the order of rows_.Fields, without sorting or skipping. A
    // combo index can therefore be used directly as the field number of a TFilterRow.
    for (const TFilterFieldInfo &f : rows_.Fields) {
        cbFields->addItem(f.Caption, f.Name);
        cbFields2->addItem(f.Caption, f.Name);
    }
    cbFields->setCurrentIndex(-1);
    updating_ = false;
    // Parsing comes after the combo boxes are filled, since selecting a row sets them by field
    // number. An empty filter starts with one undefined row, so the editors have a row to work on.
    ParseFilter();
    if (conditions_.isEmpty())
        NewRow();
    else
        SelectRow(0);
    QDialog::showEvent(e);
}

void TfPFilter::NewRow()
{
    conditions_.append(TFilterRow());
    ListBox2->addItem(GridText(25));
    SelectRow(int(conditions_.size()) - 1);
    // Another row cannot be added until rebuildCondition finds the selected row complete and
    // enables the button again.
    bNew->setEnabled(false);
}

void TfPFilter::DeleteRow()
{
    const int at = CurrentRow();
    if (at < 0 || at >= conditions_.size())
        return;
    conditions_.removeAt(at);
    delete ListBox2->takeItem(at);
    if (conditions_.isEmpty()) {
        NewRow();
        return;
    }
    // Whatever row is now first has no predecessor to be joined to, so its OR is dropped and its
    // line rewritten. Deleting the first of "A", "OR B" leaves plain "B".
    conditions_.first().Or = false;
    refreshRowText(0);
    // Selects the row that moved into the gap, or the new last one. With three rows, deleting
    // index 2 leaves two and selects min(2, 1) = 1.
    SelectRow(std::min(at, int(conditions_.size()) - 1));
}

void TfPFilter::ClearRows()
{
    conditions_.clear();
    ListBox2->clear();
    NewRow();
}

// Loads the selected row into the editors under updating_, so that the changes do not write back
// into conditions_. A row without a field, or no selection at all, clears the editors. A sole
// undefined row cannot be deleted, as at least one row is to remain.
void TfPFilter::showCondition()
{
    if (updating_)
        return;
    updating_ = true;
    const int at = CurrentRow();
    const bool any = !conditions_.isEmpty();
    bClear->setEnabled(any);
    pCondition->setEnabled(any && at >= 0);
    if (at >= 0 && at < conditions_.size() && conditions_.at(at).Field >= 0) {
        const TFilterRow &row = conditions_.at(at);
        bDel->setEnabled(true);
        (row.Or ? bOr : bAnd)->setChecked(true);
        cbFields->setCurrentIndex(row.Field);
        updating_ = false;
        restrictConditions();
        updating_ = true;
        cbCondition->setCurrentIndex(cbCondition->findData(row.Condition));
        eValue->clear();
        if (row.Kind == fvkFields) {
            bFields->setVisible(true);
            bFields->setChecked(true);
            cbFields2->setCurrentIndex(row.Field2);
        } else {
            // A value picked from the data list comes back as typed text. The distinct list is not
            // fetched again merely to show a row.
            bValue->setChecked(true);
            eValue->setText(row.Value);
        }
    } else {
        bAnd->setChecked(true);
        bValue->setChecked(true);
        bDel->setEnabled(any && conditions_.size() > 1);
        cbFields->setCurrentIndex(-1);
        cbCondition->clear();
        eValue->clear();
    }
    updating_ = false;
    // The first row has nothing before it, so a joiner can be chosen from the second row on.
    bAnd->setEnabled(at > 0);
    bOr->setEnabled(at > 0);
    // The visibility is set here by hand because the toggled handlers do nothing while updating_
    // is set.
    eValue->setVisible(bValue->isChecked());
    cbData->setVisible(bData->isChecked());
    cbFields2->setVisible(bFields->isChecked());
}

// Refills the condition list for the chosen field and tries to keep the earlier choice by its
// number, not by its position. With no earlier choice nothing is selected, unless the field offers
// a single condition, which is then taken. The previous state of updating_ is restored, so a
// caller that already holds it is not released early.
void TfPFilter::restrictConditions()
{
    const bool was = updating_;
    updating_ = true;
    const int current = cbCondition->currentData().isValid() ? cbCondition->currentData().toInt() : -1;
    cbCondition->clear();
    const QList<int> allowed = rows_.ConditionsFor(cbFields->currentIndex());
    for (int c : allowed)
        cbCondition->addItem(FilterConditionCaption(c), c);
    // A condition the field does not offer falls back to equal.
    int at = cbCondition->findData(current);
    if (at < 0 && !allowed.isEmpty())
        at = current < 0 ? -1 : 0;
    if (allowed.size() == 1)
        at = 0;
    cbCondition->setCurrentIndex(at);
    updating_ = was;
}

// Replaces the data list with the sorted distinct values of the chosen field and selects the
// first, or none when there are no values. It runs under updating_, so rows are not rebuilt while
// the list changes; a caller that wants the new value stored must call rebuildCondition
// afterwards, as updateValueEditors does.
void TfPFilter::fetchDistinct()
{
    if (!Grid || cbFields->currentIndex() < 0)
        return;
    const bool was = updating_;
    updating_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList values;
    Grid->GetDistinctValues(values, rows_.Fields.at(cbFields->currentIndex()).Name);
    values.sort();
    QApplication::restoreOverrideCursor();
    cbData->clear();
    cbData->addItems(values);
    cbData->setCurrentIndex(values.isEmpty() ? -1 : 0);
    updating_ = was;
}

void TfPFilter::updateValueEditors()
{
    eValue->setVisible(bValue->isChecked());
    cbData->setVisible(bData->isChecked());
    cbFields2->setVisible(bFields->isChecked());
    if (!bValue->isChecked()) {
        const bool was = updating_;
        updating_ = true;
        eValue->clear();
        updating_ = was;
    }
    if (bData->isChecked())
        fetchDistinct();
    rebuildCondition();
}

// Writes the editors into the selected row. It builds a fresh TFilterRow, so nothing of a previous
// value kind survives. A condition of -1 marks the row as unfinished, and the button for a new row
// is disabled first and enabled again at the end only for a finished one.
void TfPFilter::rebuildCondition()
{
    if (updating_)
        return;
    bNew->setEnabled(false);
    const int at = CurrentRow();
    if (at < 0 || at >= conditions_.size())
        return;
    TFilterRow row;
    row.Or = at > 0 && bOr->isChecked();
    row.Field = cbFields->currentIndex();
    row.Condition = cbCondition->currentData().isValid() ? cbCondition->currentData().toInt() : -1;
    if (row.Field < 0 || row.Condition < 0) {
        conditions_[at] = row;
        refreshRowText(at);
        return;
    }
    if (row.Condition == fcEmpty || row.Condition == fcFilled) {
        const bool was = updating_;
        // Empty and filled take no value, so leftover text is cleared. Without updating_ the
        // change of text would call this method again from inside itself.
        updating_ = true;
        eValue->clear();
        updating_ = was;
    } else if (bData->isChecked()) {
        row.Kind = fvkData;
        row.Value = cbData->currentText();
        if (cbData->currentIndex() < 0)
            row.Condition = -1;
    } else if (bFields->isChecked()) {
        row.Kind = fvkFields;
        row.Field2 = cbFields2->currentIndex();
        if (row.Field2 < 0)
            row.Condition = -1;
    } else {
        row.Value = eValue->text();
        // A typed condition up to fcNotGreater needs something to compare with, so an empty text
        // makes the row unfinished. Starts-with keeps its condition even with an empty text.
        if (row.Value.isEmpty() && row.Condition != fcStartsWith)
            row.Condition = row.Condition <= fcNotGreater ? -1 : row.Condition;
    }
    conditions_[at] = row;
    refreshRowText(at);
    if (row.Condition >= 0) {
        bNew->setEnabled(true);
        bDel->setEnabled(true);
    }
}

void TfPFilter::okClick()
{
    QString error;
    // On an error the dialog stays open with the rows untouched, so the user can correct them;
    // Accepted is set only after the filter text has been collected.
    if (!CollectFilter(&error)) {
        ShowErrorMessage(error);
        return;
    }
    Accepted = true;
    accept();
}

// ------------------------------------------------------ the grid's searches

namespace gridsearch_cpp {

// A part of the Filter text as one term of an AND: in parentheses when it
// holds an OR outside quotes.
QString asTerm(const QString &part)
{
    // Tracks whether the scan is inside a quoted literal. "A = 1 OR B = 2" gets parentheses, while
    // "NAME = 'x OR y'" stays as it is. A doubled quote inside a literal flips the state twice and
    // so leaves it unchanged.
    bool quoted = false;
    for (int i = 0; i < part.size(); ++i) {
        if (part.at(i) == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (!quoted && QStringView(part).mid(i).startsWith(QLatin1String(" OR "), Qt::CaseInsensitive))
            return QLatin1Char('(') + part + QLatin1Char(')');
    }
    return part;
}

// Removes one leading AND, so that callers may pass a term written as a continuation: "AND A = 1"
// becomes "A = 1". The blank belongs to the test, so a field name such as ANDY is not cut.
QString stripAnd(const QString &text)
{
    const QString t = text.trimmed();
    return t.startsWith(QLatin1String("AND "), Qt::CaseInsensitive) ? t.mid(4).trimmed() : t;
}

} // namespace gridsearch_cpp

// Chooses the column to search, or null when searching is impossible. Preference 0 tries the
// selected cell's column first and the marked search column second; other values reverse this. In
// row-select mode no cell column counts. The column must allow searching and belong to a stored
// data field, and the data set must be active and not empty.
TColumn *TCustomPowerDBGrid::SearchTargetColumn() const
{
    TDataSet *ds = DataSet();
    if (!HasOption(dgSearch) || !dataLink_->Active() || !ds)
        return nullptr;
    TColumn *current = HasOption(dgRowSelect) ? nullptr : GetSelectedColumn();
    TColumn *search = columns_->SearchColumn();
    TColumn *c = SearchColumnPreference == 0 ? (current ? current : search) : (search ? search : current);
    if (!c || !c->SearchEnabled())
        return nullptr;
    TField *f = ds->FindField(c->FieldName());
    if (!f || f->FieldKind() != fkData || (ds->Bof() && ds->Eof()))
        return nullptr;
    return c;
}

// Marks at most one column for searching. The old mark is always removed first and reported, then
// the new one is set. Toggling column 2 while it is marked therefore just clears it, and an index
// outside the columns, such as -1, clears the mark too.
void TCustomPowerDBGrid::ToggleSearchColumn(int dataCol)
{
    if (!HasOption(dgSearch))
        return;
    TColumn *cleared = columns_->SearchColumn();
    if (cleared) {
        cleared->SearchActive = false;
        titles_->viewport()->update();
        if (OnChangeSearchState)
            OnChangeSearchState(this, cleared, false);
    }
    if (dataCol < 0 || dataCol >= columns_->Count())
        return;
    TColumn *c = columns_->Items(dataCol);
    if (c == cleared)
        return;
    c->SearchActive = true;
    titles_->viewport()->update();
    if (OnChangeSearchState)
        OnChangeSearchState(this, c, true);
}

QString TCustomPowerDBGrid::searchDisplayText(TColumn *column, TField *field) const
{
    // What the cell shows (protected data masked).
    if (column)
        return ColumnDisplayText(column);
    return field->DisplayText();
}

// Moves to a matching record and tells whether one was found. A dialog search starts at the
// current record, or at the first with sfFromStart; a repeated search starts one record further,
// or it would find the same match again. On failure or cancel the cursor returns to where it was.
bool TCustomPowerDBGrid::FindValue(const QString &FieldName, bool FromDialog)
{
    TDataSet *ds = DataSet();
    TField *field = ds ? ds->FindField(FieldName) : nullptr;
    if (!field)
        return false;
    TColumn *column = FindGridColumnByFieldName(this, FieldName);
    QApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TBookmark here = ds->GetBookmark();
    BeginUpdate();
    bool found = false;
    // Runs on every way out, including the early returns and exceptions. It sees found by
    // reference, so found must be set before returning. Being declared first, it runs after the
    // guard that enables the controls again, so the return to the bookmark is not hidden from
    // them.
    const auto done = OnScopeExit([&] {
        if (!found && ds->BookmarkValid(here))
            ds->GotoBookmark(here);
        if (!HasOption(dgAlwaysShowEditor))
            HideEditor();
        EndUpdate();
        QApplication::restoreOverrideCursor();
    });
    const bool ignoreCase = searchFlags_ & sfIgnoreCase;
    const bool subString = searchFlags_ & sfSubString;
    const bool whole = searchFlags_ & sfWhole;
    if (!FromDialog) {
        if (ds->Eof())
            return false;
        ds->Next();
        if (ds->Eof())
            return false;
    } else if (searchFlags_ & sfFromStart) {
        ds->First();
    }
    // A protected column is searched by what it shows, never by Locate.
    const bool walk = subString || !FromDialog || qobject_cast<TClientDataSet *>(ds) ||
                      IsProtectedFieldName(FieldName);
    // The data set's own Locate is used for a dialog search for a prefix or whole value in an
    // unprotected field of a data set that is not a TClientDataSet. The remaining cases compare
    // displayed texts record by record below.
    if (!walk) {
        TLocateOptions options = whole ? 0 : loPartialKey;
        if (ignoreCase)
            options |= loCaseInsensitive;
        found = ds->Locate(FieldName, searchText_, options);
        return found;
    }
    bool cancelled = false;
    std::unique_ptr<TfWait> wait;
    if (ShowSearchWaitWindow) {
        wait = std::make_unique<TfWait>(this);
        wait->CancelFlag = &cancelled;
        wait->show();
        QApplication::processEvents();
    }
    const QString needle = ignoreCase ? searchText_.toUpper() : searchText_;
    ds->DisableControls();
    const auto enable = OnScopeExit([&] { ds->EnableControls(); });
    int counter = 0;
    while (!ds->Eof() && !cancelled) {
        QString text = searchDisplayText(column, field);
        if (ignoreCase)
            text = text.toUpper();
        // Substring takes precedence over whole value, and a plain search compares the beginning.
        // For a cell "Anna Smith" searched with "ANNA" ignoring case, the plain and the substring
        // search match, the whole-value search does not.
        if (subString ? text.contains(needle) : whole ? text == needle : text.startsWith(needle)) {
            found = true;
            break;
        }
        ds->Next();
        // Events are handled once per 1000 records. This lets the wait window repaint and take a
        // click on Cancel, which ends the loop at its next test, while keeping the cost per record
        // low.
        if (++counter == 1000) {
            counter = 0;
            QApplication::processEvents();
        }
    }
    if (wait) {
        wait->CancelFlag = nullptr;
        wait->hide();
    }
    return found;
}

void TCustomPowerDBGrid::SearchInColumn(bool WithDialog)
{
    TColumn *c = SearchTargetColumn();
    if (!c)
        return;
    // The name and index are copied before the dialog and the search, because both process events
    // and the grid's columns may change meanwhile; the column pointer is not used after them. The
    // index is checked again before MoveCol for the same reason.
    const QString fieldName = c->FieldName();
    const int col = c->Index();
    if (WithDialog) {
        TPfSearch dialog(this);
        dialog.ES->setText(searchText_);
        dialog.cbIgnoreCase->setChecked(searchFlags_ & sfIgnoreCase);
        dialog.cbSubString->setChecked(searchFlags_ & sfSubString);
        dialog.cbWhole->setChecked(searchFlags_ & sfWhole);
        dialog.cbFromStart->setChecked(searchFlags_ & sfFromStart);
        dialog.cbAddFilter->setVisible(HasOption(dgFilter));
        dialog.TitleSuffix = c->Title()->Caption();
        dialog.exec();
        if (!dialog.Accepted)
            return;
        // The text and switches are kept in the grid, so that RepeatSearch can continue with them
        // and the next dialog opens with them. Accepting an empty text stores it too, after which
        // a repeat does nothing.
        searchText_ = dialog.ES->text();
        searchFlags_ = (dialog.cbIgnoreCase->isChecked() ? sfIgnoreCase : 0) |
                       (dialog.cbSubString->isChecked() ? sfSubString : 0) |
                       (dialog.cbWhole->isChecked() ? sfWhole : 0) |
                       (dialog.cbFromStart->isChecked() ? sfFromStart : 0);
        if (searchFlags_ & sfIgnoreCase)
            searchText_ = searchText_.toUpper();
        if (!searchText_.isEmpty()) {
            if (HasOption(dgFilter) && dialog.cbAddFilter->isChecked())
                AddExtraFilter(fieldName + QStringLiteral(" = ") + TFilterRows::Quote(searchText_));
            else
                FindValue(fieldName, true);
        }
    } else {
        if (searchText_.isEmpty())
            return;
        FindValue(fieldName, false);
    }
    if (!HasOption(dgRowSelect) && col >= 0 && col < columns_->Count())
        MoveCol(col);
    Invalidate();
}

void TCustomPowerDBGrid::RepeatSearch()
{
    SearchInColumn(false);
}

void TCustomPowerDBGrid::SearchDialog()
{
    SearchInColumn(true);
}

// Finds the first record whose value begins with the text, ignoring case. An empty text goes to
// the first record and counts as found. A null column, which the popup's callback may pass if the
// column has disappeared, gives false.
bool TCustomPowerDBGrid::incrementalLocate(TColumn *column, const QString &text)
{
    TDataSet *ds = DataSet();
    if (!ds || !column)
        return false;
    if (text.isEmpty()) {
        ds->First();
        return true;
    }
    const QString fieldName = column->FieldName();
    if (!IsProtectedFieldName(fieldName))
        return ds->Locate(fieldName, text.toUpper(), loCaseInsensitive | loPartialKey);
    // A protected column: by what the cells show.
    TField *field = ds->FindField(fieldName);
    const TBookmark here = ds->GetBookmark();
    const QString needle = text.toUpper();
    bool found = false;
    ds->DisableControls();
    // The walk starts at the first record for each keystroke, so a longer or shortened text is
    // judged from the top and not from the last match. Without a match the cursor returns to the
    // bookmark before the controls are enabled, so they do not show the end of the data.
    for (ds->First(); !ds->Eof(); ds->Next())
        if (searchDisplayText(column, field).toUpper().startsWith(needle)) {
            found = true;
            break;
        }
    if (!found && ds->BookmarkValid(here))
        ds->GotoBookmark(here);
    ds->EnableControls();
    return found;
}

void TCustomPowerDBGrid::StartIncrementalSearch(QChar Key)
{
    TColumn *c = SearchTargetColumn();
    if (!c)
        return;
    if (search2_)
        search2_->close();
    auto *popup = new TfSearch2(this);
    search2_ = popup;
    const QString fieldName = c->FieldName();
    // The callback keeps the field name and looks the column up for each search, because the popup
    // can outlive a column object.
    popup->Locate = [this, fieldName](const QString &text) {
        TColumn *column = FindGridColumnByFieldName(this, fieldName);
        return incrementalLocate(column, text);
    };
    popup->SetText(QString(Key));
    // The size must be settled before placing, since the positions to the left of the cell and
    // above it subtract the popup's width and height.
    popup->adjustSize();
    // Beside the cell of the search column in the current row: right of it
    // in the left half of the screen, else left of it; below it in the
    // upper half, else above it.
    const int row = std::max(0, currentIndex().row());
    const QRect local = visualRect(model_->index(row, c->Index()));
    const QRect cell(viewport()->mapToGlobal(local.topLeft()), local.size());
    const QRect screenRect = screen() ? screen()->geometry() : QRect(0, 0, 1024, 768);
    // Compares twice the cell's centre with twice the screen's centre, which avoids halves. On a
    // screen from 0 to 1920 a cell from 100 to 199 gives 299 < 1920, so the popup starts at 200. A
    // cell from 1800 to 1899 gives 3699, so the popup ends just left of 1800.
    const int x = cell.left() + cell.right() < screenRect.left() * 2 + screenRect.width()
                      ? cell.right() + 1
                      : cell.left() - popup->width();
    const int y = cell.top() + cell.bottom() < screenRect.top() * 2 + screenRect.height()
                      ? cell.bottom() + 1
                      : cell.top() - popup->height();
    popup->move(x, y);
    popup->show();
}

void TCustomPowerDBGrid::GetDistinctValues(QStringList &Values, const QString &FieldName)
{
    Values.clear();
    if (OnGetDistinctValues)
        OnGetDistinctValues(this, Values, FieldName);
}

// Without a handler the value is copied across unchanged in the requested direction. A handler is
// expected to fill the side that the caller left empty.
void TCustomPowerDBGrid::ConvertFilterValue(bool ToDataSet, QString &InternalValue, QString &ExternalValue)
{
    if (OnConvertFilter)
        OnConvertFilter(this, ToDataSet, InternalValue, ExternalValue);
    else if (ToDataSet)
        ExternalValue = InternalValue;
    else
        InternalValue = ExternalValue;
}

// Returns the conditions that are not the grid's own and brings the bookkeeping up to date. If the
// grid composed "A = 1 AND B = 2" and other code then sets "C = 3", the outside part becomes "C =
// 3" and the own part is emptied. Call it before reading ownFilter_ or composing.
QString TCustomPowerDBGrid::OutsideFilter()
{
    TDataSet *ds = DataSet();
    // Someone else wrote the Filter text since the grid composed it: all of
    // it is theirs now.
    if (ds && ds->Filter() != composedFilter_) {
        outsideFilter_ = ds->Filter();
        ownFilter_.clear();
        composedFilter_ = ds->Filter();
    }
    return outsideFilter_;
}

// Joins the outside and own parts so that both must hold. Outside "A = 1 OR B = 2" with own "C =
// 3" gives "(A = 1 OR B = 2) AND C = 3"; without the parentheses AND would bind tighter and change
// the meaning. A blank part is left out altogether.
QString TCustomPowerDBGrid::composeFilter(const QString &own) const
{
    using gridsearch_cpp::asTerm;
    if (outsideFilter_.trimmed().isEmpty())
        return own;
    if (own.trimmed().isEmpty())
        return outsideFilter_;
    return asTerm(outsideFilter_) + QStringLiteral(" AND ") + asTerm(own);
}

void TCustomPowerDBGrid::applyOwnFilter(const QString &own, bool filtered)
{
    TDataSet *ds = DataSet();
    if (!ds)
        return;
    OutsideFilter();
    const QString composed = composeFilter(own);
    ds->SetFilterText(composed);
    ds->SetFiltered(filtered);
    // Recorded after the data set has taken the filter: if one of its calls throws, both fields
    // keep their previous values. composedFilter_ must be the text that was set, because
    // OutsideFilter recognises foreign changes by comparing with it.
    ownFilter_ = own;
    composedFilter_ = composed;
}

// Replaces the grid's own part and leaves the outside conditions in force.
void TCustomPowerDBGrid::SetExtraFilter(const QString &Text)
{
    applyOwnFilter(gridsearch_cpp::stripAnd(Text), true);
}

void TCustomPowerDBGrid::AddExtraFilter(const QString &Text)
{
    if (!DataSet())
        return;
    // Must come before ownFilter_ is read, or terms from a filter that other code has since
    // replaced would be added again.
    OutsideFilter();
    const QString add = gridsearch_cpp::stripAnd(Text);
    QString own = ownFilter_;
    // An OR on either side is enclosed before joining: own "A = 1 OR B = 2" plus "C = 3" becomes
    // "(A = 1 OR B = 2) AND C = 3".
    if (!add.isEmpty())
        own = own.isEmpty() ? add : gridsearch_cpp::asTerm(own) + QStringLiteral(" AND ") + gridsearch_cpp::asTerm(add);
    // An empty argument means clear, which is how ClearExtraFilter works. A text of blanks is not
    // empty in this sense: it adds nothing and keeps the own part.
    if (Text.isEmpty())
        own.clear();
    applyOwnFilter(own, true);
}

void TCustomPowerDBGrid::ClearExtraFilter()
{
    AddExtraFilter(QString());
}

void TCustomPowerDBGrid::FilterDialog()
{
    ShowFilterDialog();
}

void TCustomPowerDBGrid::ShowFilterDialog()
{
    TDataSet *ds = DataSet();
    auto *fake = qobject_cast<TQueryFake *>(ds);
    // A closed query placeholder is opened for the dialog.
    if (!HasOption(dgFilter) || !ds || (!dataLink_->Active() && !fake))
        return;
    const bool wasActive = fake && fake->Active();
    if (fake && !wasActive)
        fake->Open();
    // Closes the placeholder again on each way out, but only if it was opened here.
    const auto restore = OnScopeExit([&] {
        if (fake && !wasActive)
            fake->Close();
    });
    TfPFilter dialog(this);
    dialog.Grid = this;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField *f = ds->Fields()[i];
        // Calculated, floating-point, currency and invisible fields are not offered for filtering.
        if (f->FieldKind() == fkCalculated || f->DataType() == ftFloat || f->DataType() == ftCurrency ||
            !f->Visible())
            continue;
        TColumn *column = FindGridColumnByFieldName(this, f->FieldName());
        if (FilterDialogGridColumnsOnly && !column)
            continue;
        const QString caption = column ? column->Title()->Caption() : f->DisplayLabel();
        dialog.AddField(f->FieldName(), caption, f->DataType(), f->FieldKind(), IsFixedValueField(f));
    }
    OutsideFilter();
    // The dialog edits only the grid's own part; the outside conditions are not shown there and
    // are joined again when the result is composed.
    dialog.FilterText = ownFilter_;
    dialog.exec();
    if (!dialog.Parsed) {
        // The own part could not be read as rows: it stays, as a part of the
        // outside conditions.
        outsideFilter_ = composedFilter_;
        ownFilter_.clear();
    }
    if (!dialog.Accepted)
        return;
    // The old state is saved after the adjustment above, so a rollback returns to the split
    // between outside and own parts that matches the current filter text.
    const QString oldFilter = ds->Filter();
    const bool oldFiltered = ds->Filtered();
    const QString oldOwn = ownFilter_, oldComposed = composedFilter_;
    const QString newOwn = dialog.FilterText;
    QString filterValue = newOwn;
    bool filteredValue = true;
    if (OnSetFilter)
        OnSetFilter(this, filterValue, filteredValue);
    try {
        const QString composed = composeFilter(newOwn);
        ds->SetFilterText(composed);
        ds->SetFiltered(filteredValue);
        ownFilter_ = filterValue;
        composedFilter_ = composed;
    } catch (const std::exception &) {
        // A filter the data set refuses: everything as it was, silently.
        ownFilter_ = oldOwn;
        composedFilter_ = oldComposed;
        // Putting the old filter back may throw as well; that is swallowed too, so no exception
        // leaves this rollback.
        try {
            ds->SetFilterText(oldFilter);
            ds->SetFiltered(oldFiltered);
        } catch (const std::exception &) {
        }
    }
}
