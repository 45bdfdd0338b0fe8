/*
 * Shows a modal window for editing the formulas tied to events, and hands the result back only on
 * OK. EditEventFormulas gives the form a private copy of the caller's content, and all edits stay
 * in that copy until it is assigned back. The choice narrows from tab to field or table line to
 * event kind: TabControlChange sets the data set, FillFields lists its fields, and ShowEvents
 * finds the formula of the selected kind. ShowEvents alone computes CurrentFormula, the index that
 * editing and deleting rely on, so it has to run after each change of selection or content.
 */
#include "orv_lib/expr/ui/eventformulas.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/expr/exprcontent.h"
#include "orv_lib/expr/exprexec.h"
#include "orv_lib/expr/ui/formulaeditor.h"
#include "orv_lib/platform/data/db.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QFont>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace eventformulas_cpp {

// Item data: whether the line has a formula, the event kind or field name.
constexpr int MarkRole = Qt::UserRole + 1;
// Holds the key that the handlers read back, never the shown text, so lookups work the same
// whether names or captions are displayed.
constexpr int KeyRole = Qt::UserRole + 2;

// Draws a marked line bold at 9 points.
class TMarkDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Since the mark is read from the item at paint time, changing MarkRole is enough to restyle a
    // line; nobody has to touch its font.
    void initStyleOption(QStyleOptionViewItem *Option, const QModelIndex &Index) const override
    {
        // The base call fills the whole option, font included, so it has to come before the
        // changes below or it would overwrite them.
        QStyledItemDelegate::initStyleOption(Option, Index);
        if (Index.data(MarkRole).toBool()) {
            Option->font.setBold(true);
            Option->font.setPointSize(9);
        }
    }
};

bool isUpdateId(const QString &name) { return name.compare(QLatin1String("UPDATE_ID"), Qt::CaseInsensitive) == 0; }

bool isKernelField(const QString &name) { return name.startsWith(QLatin1String("KRN_"), Qt::CaseInsensitive); }

// Appends one line with its key and mark. The key is an event kind (int) in the event list and a
// field or data set name in the other two.
QListWidgetItem *addLine(QListWidget *list, const QString &text, const QVariant &key, bool marked)
{
    // Passing the list to the constructor both appends the item and makes the list its owner;
    // clear() on the list deletes it, so the returned pointer must not be kept across a refill.
    auto *item = new QListWidgetItem(text, list);
    item->setData(KeyRole, key);
    item->setData(MarkRole, marked);
    return item;
}

} // namespace eventformulas_cpp

// ------------------------------------------------------------------ form

bool &TfEvalExprEventFormulasEditor::ShowNames()
{
    // One value for the whole process, so the choice carries over to the next window opened and is
    // lost when the program ends. It is returned by reference because the menu handlers flip it in
    // place; SortFields and OnlyWithFormulas work the same way.
    static bool value = false;
    return value;
}

bool &TfEvalExprEventFormulasEditor::SortFields()
{
    static bool value = false;
    return value;
}

bool &TfEvalExprEventFormulasEditor::OnlyWithFormulas()
{
    static bool value = false;
    return value;
}

// Only builds and connects the widgets. Tabs and lists stay empty until FormShow, which leaves
// room for AddEditorEvents and SetContent between creation and showing.
TfEvalExprEventFormulasEditor::TfEvalExprEventFormulasEditor(QWidget *Owner) : TorvCustomForm(Owner)
{
    setObjectName(QStringLiteral("fEvalExprEventFormulasEditor"));
    // A window of its own also when a record editor owns it.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Редактор формул"));
    resize(720, 460);
    LC1 = new TLC(this);
    LC1->setObjectName(QStringLiteral("LC1"));
    // The numbers are the keys used by GetConst and FormatConst in this class: 1 is the caption of
    // the first tab, 2 the question on closing, 3 the question on clearing, 4 the message for a
    // closed data set, whose %s takes the data set name.
    LC1->SetConsts(QStringList{QStringLiteral("1=Редактор"), QStringLiteral("2=Изменения будут потеряны. Продолжить?"),
                               QStringLiteral("3=Очистить формулу?"), QStringLiteral("4='%s' не активен")});
    Content = std::make_unique<TExprsOfContent>();

    // The catalogue: the event kinds of event formulas by what they need.
    TStringList kinds;
    // Each line comes as "kind=caption", with the level stored as a plain number in the object
    // pointer, not as a real object. Level 0 belongs to the editor tab, 1 to the table line and 2
    // to a field; ShowEvents filters by it.
    FillEventKinds(kinds);
    for (int i = 0; i < kinds.Count(); ++i)
        Catalogue.append({kinds.Names(i).toInt(), int(reinterpret_cast<qintptr>(kinds.GetObject(i))),
                          kinds.ValueFromIndex(i)});

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(4, 4, 4, 4);
    TabControl = new QTabBar(this);
    TabControl->setObjectName(QStringLiteral("TabControl"));
    TabControl->setExpanding(false);
    TabControl->setDrawBase(false);
    main->addWidget(TabControl);

    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);

    // ---- the field panel
    pFields = new QWidget(Splitter);
    pFields->setObjectName(QStringLiteral("pFields"));
    auto *fieldsLayout = new QVBoxLayout(pFields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->setSpacing(2);
    TblListBox = new QListWidget(pFields);
    TblListBox->setObjectName(QStringLiteral("TblListBox"));
    // Leaves room for a single row, because this list only ever holds the line of the table
    // itself.
    TblListBox->setFixedHeight(TblListBox->fontMetrics().height() + 10);
    TblListBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FieldsListBox = new QListWidget(pFields);
    FieldsListBox->setObjectName(QStringLiteral("FieldsListBox"));
    fieldsLayout->addWidget(TblListBox);
    fieldsLayout->addWidget(FieldsListBox, 1);

    // ---- events, legend, tool buttons and the memo
    pEvents = new QWidget(Splitter);
    pEvents->setObjectName(QStringLiteral("pEvents"));
    auto *eventsLayout = new QVBoxLayout(pEvents);
    eventsLayout->setContentsMargins(0, 0, 0, 0);
    eventsLayout->setSpacing(2);
    EventListBox = new QListWidget(pEvents);
    EventListBox->setObjectName(QStringLiteral("EventListBox"));
    EventListBox->setFixedHeight(7 * (EventListBox->fontMetrics().height() + 4));
    lLegend = new QLabel(pEvents);
    lLegend->setObjectName(QStringLiteral("lLegend"));
    lLegend->setWordWrap(true);
    lLegend->setMinimumHeight(3 * lLegend->fontMetrics().height());
    lLegend->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *bar = new QHBoxLayout;
    bar->setSpacing(0);
    // Captures the layout pointer by value and returns the button, so the same call both places it
    // in the bar and sets the member.
    const auto toolButton = [this, bar](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(pEvents);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        b->setMinimumSize(31, 30);
        bar->addWidget(b);
        return b;
    };
    tbEdit = toolButton("tbEdit", QStringLiteral("Изменить"), QStringLiteral("Редактировать формулу"));
    tbDelete = toolButton("tbDelete", QStringLiteral("✕"), QStringLiteral("Очистить формулу"));
    tbFind = toolButton("tbFind", QStringLiteral("Найти"), QStringLiteral("Найти поле"));
    tbOptions = toolButton("tbOptions", QStringLiteral("Вид"), QStringLiteral("Настройка списка полей"));
    bar->addStretch(1);
    Memo = new QPlainTextEdit(pEvents);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette memoPalette = Memo->palette();
    // Gives the memo the window's background colour to show that it cannot be typed in; text
    // changes go through tbEditClick.
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Window));
    Memo->setPalette(memoPalette);
    eventsLayout->addWidget(EventListBox);
    eventsLayout->addWidget(lLegend);
    eventsLayout->addLayout(bar);
    eventsLayout->addWidget(Memo, 1);
    Splitter->addWidget(pFields);
    Splitter->addWidget(pEvents);
    Splitter->setStretchFactor(0, 2);
    Splitter->setStretchFactor(1, 3);
    main->addWidget(Splitter, 1);

    pmOptions = new QMenu(this);
    pmOptions->setObjectName(QStringLiteral("pmOptions"));
    miShowNames = pmOptions->addAction(QStringLiteral("Показывать имена"));
    miShowNames->setObjectName(QStringLiteral("miShowNames"));
    miSort = pmOptions->addAction(QStringLiteral("Сортировать поля"));
    miSort->setObjectName(QStringLiteral("miSort"));
    miOnlyFrml = pmOptions->addAction(QStringLiteral("Только поля с формулами"));
    miOnlyFrml->setObjectName(QStringLiteral("miOnlyFrml"));
    for (QAction *a : {miShowNames, miSort, miOnlyFrml})
        a->setCheckable(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bOk = new QPushButton(QStringLiteral("OK"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    main->addLayout(buttons);

    for (QListWidget *list : {TblListBox, FieldsListBox, EventListBox})
        list->setItemDelegate(new eventformulas_cpp::TMarkDelegate(list));

    // Wraps a handler so that it runs inside RunShowingErrors, because an exception must not
    // escape from a slot into Qt's event loop. The inner lambda copies f, as it outlives this
    // call.
    const auto guarded = [](auto &&f) { return [f] { RunShowingErrors(f); }; };
    // Tab changes before FormShow are ignored, since the content and the tab names may not be
    // there yet.
    connect(TabControl, &QTabBar::currentChanged, this, guarded([this] {
                if (shown_)
                    TabControlChange();
            }));
    connect(TblListBox, &QListWidget::itemClicked, this, guarded([this] { TblListBoxClick(); }));
    // itemClicked fires on the user's clicks and not on setCurrentRow, so code that selects a row
    // itself, such as tbFindClick, must call the handler or ShowEvents afterwards.
    connect(FieldsListBox, &QListWidget::itemClicked, this, guarded([this] { FieldsListBoxClick(); }));
    connect(EventListBox, &QListWidget::itemClicked, this, guarded([this] { EventListBoxClick(); }));
    connect(tbEdit, &QToolButton::clicked, this, guarded([this] { tbEditClick(); }));
    connect(tbDelete, &QToolButton::clicked, this, guarded([this] { tbDeleteClick(true); }));
    connect(tbFind, &QToolButton::clicked, this, guarded([this] { tbFindClick(); }));
    connect(tbOptions, &QToolButton::clicked, this,
            [this] { pmOptions->popup(tbOptions->mapToGlobal(QPoint(0, tbOptions->height()))); });
    connect(miShowNames, &QAction::triggered, this, guarded([this] { miShowNamesClick(); }));
    connect(miSort, &QAction::triggered, this, guarded([this] { miSortClick(); }));
    connect(miOnlyFrml, &QAction::triggered, this, guarded([this] { miOnlyFrmlClick(); }));
    connect(bOk, &QPushButton::clicked, this, [this] { bOkClick(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });
}

TfEvalExprEventFormulasEditor::~TfEvalExprEventFormulasEditor() = default;

// Adds the caller's own events, given as "kind=caption", at level 0, so they appear on the editor
// tab only. Lines whose name is not an integer are skipped. Call it before the form is shown:
// ShowEvents does not refill a list that already has lines of the same level.
void TfEvalExprEventFormulasEditor::AddEditorEvents(const TStrings &Lines)
{
    for (int i = 0; i < Lines.Count(); ++i) {
        bool ok = false;
        const int kind = Lines.Names(i).toInt(&ok);
        if (ok)
            Catalogue.append({kind, 0, Lines.ValueFromIndex(i)});
    }
}

// Takes over the caller's formulas one by one, replacing what the copy held. The caller's object
// is left untouched, so cancelling needs no undo.
void TfEvalExprEventFormulasEditor::SetContent(const TExprsOfContent &Source)
{
    // The copy is not bound to the executor: binding would hook the
    // window's caches a second time.
    Content->Name = Source.Name;
    Content->OwnerClass = Source.OwnerClass;
    Content->ParamId = Source.ParamId;
    Content->Clear();
    for (int i = 0; i < Source.GetCount(); ++i)
        Content->AddFormula(Source.GetFormulaText(i), Source.GetEventKind(i), Source.GetResField(i),
                            Source.GetCacheName(i));
    // May be null; the form then offers only the editor tab, and the formula editor gets an empty
    // set of data sets.
    Executor = Source.Executor();
}

// Drops formulas whose result field no longer exists in the "Cache" data set. Formulas without a
// result field belong to the table and stay, as do those of other data sets.
void TfEvalExprEventFormulasEditor::RemoveStaleFormulas()
{
    TExprDataset *cache = Executor ? Executor->Datasets().FindByName(QStringLiteral("Cache")) : nullptr;
    TDataSet *ds = cache ? cache->DataSet.data() : nullptr;
    // Without an open data set the field list proves nothing, so nothing is deleted; otherwise
    // valid formulas could be lost.
    if (!ds || !ds->Active())
        return;
    // Runs backwards because Delete shifts the later indexes down; going forwards would skip the
    // formula after each deleted one.
    for (int i = Content->GetCount() - 1; i >= 0; --i)
        if (Content->GetCacheName(i) == cache->Name && !Content->GetResField(i).isEmpty() &&
            !ds->FindField(Content->GetResField(i)))
            Content->Delete(i);
}

// A row out of range gives a null item and so false.
bool TfEvalExprEventFormulasEditor::FieldHasFormula(int Row) const
{
    const QListWidgetItem *item = FieldsListBox->item(Row);
    return item && item->data(eventformulas_cpp::MarkRole).toBool();
}

// Returns an empty string when no field is chosen. The test of isSelected matters because clearing
// a selection in Qt leaves the current item in place.
QString TfEvalExprEventFormulasEditor::SelectedField() const
{
    const QListWidgetItem *item = FieldsListBox->currentItem();
    return item && item->isSelected() ? item->data(eventformulas_cpp::KeyRole).toString() : QString();
}

// Returns -1 when the event list has no current line, which happens when the catalogue has no
// kinds for the level.
int TfEvalExprEventFormulasEditor::SelectedKind() const
{
    const QListWidgetItem *item = EventListBox->currentItem();
    return item ? item->data(eventformulas_cpp::KeyRole).toInt() : -1;
}

// A window can be shown more than once, for example after being hidden, but the first fill must
// happen once; shown_ guards it.
void TfEvalExprEventFormulasEditor::showEvent(QShowEvent *Event)
{
    TorvCustomForm::showEvent(Event);
    if (!shown_)
        RunShowingErrors([this] { FormShow(); });
}

void TfEvalExprEventFormulasEditor::FormShow()
{
    // Set first, so that tab changes from here on reach TabControlChange.
    shown_ = true;
    miShowNames->setChecked(ShowNames());
    miSort->setChecked(SortFields());
    miOnlyFrml->setChecked(OnlyWithFormulas());
    HighlightFormulaMemo(Memo);
    fillTabs();
    TabControl->setCurrentIndex(0);
    // Called directly because fillTabs blocks the signals and has already selected tab 0, so the
    // line above emits nothing.
    TabControlChange();
}

// Rebuilds the tabs and TabDataSets together, keeping the position. Tab 0 is the editor, so tab n
// stands for TabDataSets[n - 1]; passive data sets get neither a tab nor an entry. The caller must
// run TabControlChange afterwards.
void TfEvalExprEventFormulasEditor::fillTabs()
{
    // Removing and adding tabs would otherwise emit currentChanged while the tabs and TabDataSets
    // do not match.
    const QSignalBlocker block(TabControl);
    const int current = TabControl->currentIndex();
    while (TabControl->count() > 0)
        TabControl->removeTab(0);
    TabDataSets.clear();
    TabControl->addTab(LC1->GetConst(1));
    if (Executor) {
        TExprDatasets &sets = Executor->Datasets();
        for (int i = 0; i < sets.Count(); ++i) {
            const TExprDataset *d = sets.Item(i);
            if (d->Passive)
                continue;
            TabDataSets << d->Name;
            TabControl->addTab(ShowNames() || d->Title.isEmpty() ? d->Name : d->Title);
        }
    }
    // An empty tab bar reports -1, which becomes 0 on the first fill. The editor tab is always
    // added, so the upper bound is never below 0.
    TabControl->setCurrentIndex(qBound(0, current, TabControl->count() - 1));
}

// The editor tab has no data set: CurrentDataSet is emptied, so formulas added there get an empty
// data set name and an empty field.
void TfEvalExprEventFormulasEditor::TabControlChange()
{
    const int tab = TabControl->currentIndex();
    const bool editor = tab <= 0;
    pFields->setVisible(!editor);
    tbOptions->setVisible(!editor);
    tbFind->setVisible(!editor);
    if (editor) {
        CurrentDataSet.clear();
        DataSet = nullptr;
        ShowEvents(0);
        return;
    }
    CurrentDataSet = TabDataSets.value(tab - 1);
    FillFields();
}

// Gives one entry per formula found, so names can repeat. An empty entry stands for a formula
// without a result field, which is what marks the table line.
QStringList TfEvalExprEventFormulasEditor::resultFields() const
{
    QStringList fields;
    for (int i : Content->FindIndexes(CurrentDataSet, -1, QString()))
        fields << Content->GetResField(i);
    return fields;
}

// UPDATE_ID is never listed, even with a formula. Any other field with a formula always is.
// Without one, a field is dropped when only fields with formulas are wanted, or when it is an
// invisible KRN_ field; an invisible field of another name still shows.
bool TfEvalExprEventFormulasEditor::fieldListed(const QString &FieldName, bool Visible, bool HasFormula) const
{
    if (eventformulas_cpp::isUpdateId(FieldName))
        return false;
    if (!HasFormula && (OnlyWithFormulas() || (!Visible && eventformulas_cpp::isKernelField(FieldName))))
        return false;
    return true;
}

void TfEvalExprEventFormulasEditor::FillFields()
{
    // Read before the lists are cleared, since clearing them loses the selection that step 5
    // needs.
    const bool fieldWasSelected = !SelectedField().isEmpty();
    TblListBox->clear();
    FieldsListBox->clear();
    FieldsListBox->setSortingEnabled(false);
    DataSet = nullptr;
    TExprDataset *entry = Executor ? Executor->Datasets().FindByName(CurrentDataSet) : nullptr;

    // 1. The table line.
    const QString title = entry && !entry->Title.isEmpty() ? entry->Title : CurrentDataSet;
    const QStringList results = resultFields();
    DataSetHasFormula = results.contains(QString());
    eventformulas_cpp::addLine(TblListBox, ShowNames() ? CurrentDataSet : title, CurrentDataSet, DataSetHasFormula);

    // 2. The data set, "Cache" falling back to "ListCache".
    TDataSet *ds = entry ? entry->DataSet.data() : nullptr;
    // The fallback applies only when "Cache" has no data set, or a closed one without fields.
    // CurrentDataSet stays "Cache", so formulas for the fields of "ListCache" are still looked up
    // and stored under "Cache".
    if (Executor && (!ds || (!ds->Active() && ds->FieldCount() == 0)) && CurrentDataSet == QLatin1String("Cache"))
        if (TExprDataset *list = Executor->Datasets().FindByName(QStringLiteral("ListCache")))
            ds = list->DataSet.data();
    // DataSet stays null here, which turns tbFindClick into a no-op, while the table line remains
    // usable.
    if (!ds || !ds->Active()) {
        OrvMessageDlgBtns(LC1->FormatConst(4, CurrentDataSet), mtError, {mbOK}, 0);
    } else {
        DataSet = ds;
        // 3 and 4. The fields, marked by their formulas.
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField *f = ds->Fields()[i];
            const QString name = f->FieldName();
            const bool has = results.contains(name, Qt::CaseInsensitive);
            if (!fieldListed(name, f->Visible(), has))
                continue;
            QListWidgetItem *item = eventformulas_cpp::addLine(FieldsListBox, ShowNames() ? name : f->DisplayLabel(),
                                                               name, has);
            // Keeps the field's position in the data set, which the row number no longer gives
            // once fields are filtered or sorted.
            item->setData(Qt::UserRole, i);
        }
        // Sorts by the shown text, so the order depends on ShowNames. With sorting off, the rows
        // keep the order of the data set.
        if (SortFields())
            FieldsListBox->sortItems();
    }

    // 5. The first field after a field, else the table line.
    if (fieldWasSelected && FieldsListBox->count() > 0) {
        FieldsListBox->setCurrentRow(0);
        ShowEvents(2);
    } else {
        TblListBox->setCurrentRow(0);
        ShowEvents(1);
    }
}

// Rebuilds the state below the field panel for a level: events, marks, legend, CurrentFormula and
// memo. It reads the formulas afresh, so calling it with the current level serves as a refresh.
void TfEvalExprEventFormulasEditor::ShowEvents(int NewLevel)
{
    // The lines are refilled only when the level changes, so the selected event survives a move
    // from one field to another and the user can compare the same event across fields.
    if (NewLevel != Level || EventListBox->count() == 0) {
        EventListBox->clear();
        for (const TEventEntry &e : Catalogue)
            if (e.Level == NewLevel)
                eventformulas_cpp::addLine(EventListBox, e.Caption, e.Kind, false);
        if (EventListBox->count() > 0)
            EventListBox->setCurrentRow(0);
    }
    Level = NewLevel;
    // Holds indexes into Content, not formulas, so any deletion there makes the list invalid until
    // the next run.
    Formulas.clear();
    if (Level == 0) {
        for (int i = 0; i < Content->GetCount(); ++i)
            Formulas << i;
    } else if (Level == 1) {
        Formulas = Content->FindIndexes(CurrentDataSet, -1, QString());
    } else {
        const QString field = SelectedField();
        if (!field.isEmpty())
            Formulas = Content->FindIndexes(CurrentDataSet, -1, field);
    }
    EventHasFormula.clear();
    for (int row = 0; row < EventListBox->count(); ++row) {
        QListWidgetItem *item = EventListBox->item(row);
        const int kind = item->data(eventformulas_cpp::KeyRole).toInt();
        bool has = false;
        for (int i : Formulas)
            has = has || Content->GetEventKind(i) == kind;
        EventHasFormula << has;
        item->setData(eventformulas_cpp::MarkRole, has);
    }
    const int kind = SelectedKind();
    lLegend->setText(kind < 0 ? QString() : GetEvalExprConst()->LCEventDescr->GetConstByName(QString::number(kind)));
    CurrentFormula = -1;
    // The first formula of the selected kind wins. With Formulas 2, 5, 7 of kinds 1, 3, 3 and kind
    // 3 selected, CurrentFormula becomes 5; with kind 4 it stays -1 and the memo is empty.
    for (int i : Formulas)
        if (Content->GetEventKind(i) == kind) {
            CurrentFormula = i;
            break;
        }
    Memo->setPlainText(CurrentFormula >= 0 ? Content->GetFormulaText(CurrentFormula) : QString());
}

// Clears both the current row and the selection of the field list, so that SelectedField returns
// an empty string and a new formula goes to the table.
void TfEvalExprEventFormulasEditor::TblListBoxClick()
{
    FieldsListBox->setCurrentRow(-1);
    FieldsListBox->clearSelection();
    ShowEvents(1);
}

void TfEvalExprEventFormulasEditor::FieldsListBoxClick()
{
    if (SelectedField().isEmpty())
        return;
    TblListBox->clearSelection();
    ShowEvents(2);
}

void TfEvalExprEventFormulasEditor::EventListBoxClick() { ShowEvents(Level); }

// Updates the marks in place instead of refilling, which keeps the selection. A field that loses
// its last formula therefore stays listed until the next FillFields, even when only fields with
// formulas are shown.
void TfEvalExprEventFormulasEditor::refreshMarks()
{
    const QStringList results = resultFields();
    DataSetHasFormula = results.contains(QString());
    if (QListWidgetItem *table = TblListBox->item(0))
        table->setData(eventformulas_cpp::MarkRole, DataSetHasFormula);
    for (int row = 0; row < FieldsListBox->count(); ++row) {
        QListWidgetItem *item = FieldsListBox->item(row);
        item->setData(eventformulas_cpp::MarkRole,
                      results.contains(item->data(eventformulas_cpp::KeyRole).toString(), Qt::CaseInsensitive));
    }
}

// Edits the formula of the selected event, or adds one when there is none. Cancelling the editor
// changes nothing.
void TfEvalExprEventFormulasEditor::tbEditClick()
{
    const int kind = SelectedKind();
    if (kind < 0)
        return;
    QString text = CurrentFormula >= 0 ? Content->GetFormulaText(CurrentFormula) : QString();
    const TExprDatasets none;
    if (!EditFormula(Executor ? Executor->Datasets() : none, text, QString()))
        return;
    // Saving blank text means deleting, without a second question. If there was no formula yet,
    // tbDeleteClick returns at once and Modified stays as it was.
    if (text.trimmed().isEmpty()) {
        tbDeleteClick(false);
        return;
    }
    Modified = true;
    if (CurrentFormula >= 0)
        Content->SetFormulaText(CurrentFormula, text);
    else
        Content->AddFormula(text, kind, Level == 2 ? SelectedField() : QString(), CurrentDataSet);
    refreshMarks();
    ShowEvents(Level);
}

// FromButton asks for confirmation first; tbEditClick passes false because the user has already
// emptied the text.
void TfEvalExprEventFormulasEditor::tbDeleteClick(bool FromButton)
{
    if (CurrentFormula < 0)
        return;
    if (FromButton && OrvMessageDlgBtns(LC1->GetConst(3), mtConfirmation, {mbYes, mbNo}, 0) !=
                          MsgDlgBtnModalResult(mbYes))
        return;
    Modified = true;
    // Shifts the later indexes, so CurrentFormula and Formulas are stale from here until
    // ShowEvents below.
    Content->Delete(CurrentFormula);
    // A field or the table line stays marked while it has other formulas.
    refreshMarks();
    ShowEvents(Level);
}

// Offers the fields of the data set, not the rows of the list, so a field hidden by the formula
// filter can also be chosen; it then has no row and ends in the message at the bottom.
void TfEvalExprEventFormulasEditor::tbFindClick()
{
    if (!DataSet)
        return;
    QStringList lines;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField *f = DataSet->Fields()[i];
        if (!eventformulas_cpp::isUpdateId(f->FieldName()) &&
            (f->Visible() || !eventformulas_cpp::isKernelField(f->FieldName())))
            lines << f->FieldName() + QLatin1Char('=') + f->DisplayLabel();
    }
    QString chosen;
    if (!TFindTools::SelectFromList(lines, chosen, tbFind->toolTip(), false, 0, this))
        return;
    // Compares field names held as keys, so the search works whichever caption the rows show.
    for (int row = 0; row < FieldsListBox->count(); ++row)
        if (FieldsListBox->item(row)->data(eventformulas_cpp::KeyRole).toString().compare(chosen,
                                                                                         Qt::CaseInsensitive) == 0) {
            FieldsListBox->setCurrentRow(row);
            FieldsListBoxClick();
            return;
        }
    OrvMessageDlgBtns(QStringLiteral("Field \"") + chosen + QStringLiteral("\" is not visible"), mtWarning, {mbOK},
                      0);
}

void TfEvalExprEventFormulasEditor::miShowNamesClick()
{
    ShowNames() = !ShowNames();
    miShowNames->setChecked(ShowNames());
    // The tab captions depend on ShowNames too, so they are rebuilt; the signals are blocked
    // meanwhile, hence the explicit call that follows.
    fillTabs();
    TabControlChange();
}

void TfEvalExprEventFormulasEditor::miSortClick()
{
    SortFields() = !SortFields();
    miSort->setChecked(SortFields());
    TabControlChange();
}

void TfEvalExprEventFormulasEditor::miOnlyFrmlClick()
{
    OnlyWithFormulas() = !OnlyWithFormulas();
    miOnlyFrml->setChecked(OnlyWithFormulas());
    TabControlChange();
}

void TfEvalExprEventFormulasEditor::bOkClick() { ModalResult = 1; }

// Asks only when something was changed; true means the window may close and the edits be dropped.
bool TfEvalExprEventFormulasEditor::CanCloseWithoutOk()
{
    return !Modified ||
           OrvMessageDlgBtns(LC1->GetConst(2), mtConfirmation, {mbYes, mbNo}, 0) == MsgDlgBtnModalResult(mbYes);
}

void TfEvalExprEventFormulasEditor::bCancelClick()
{
    if (CanCloseWithoutOk())
        ModalResult = 2;
}

// Covers closing by the window frame. After OK or Cancel the result is already 1 or 2, so the
// question is not asked a second time; refusing it keeps the window open.
void TfEvalExprEventFormulasEditor::closeEvent(QCloseEvent *Event)
{
    if (ModalResult != 1 && ModalResult != 2 && !CanCloseWithoutOk()) {
        Event->ignore();
        return;
    }
    TorvCustomForm::closeEvent(Event);
}

// Returns true only after OK; otherwise the caller's content is unchanged. Content must not be
// null, ExtraEvents may be. Both are handed over before ShowModal, because the first show builds
// the tabs and events from them.
bool EditEventFormulas(TExprsOfContent *Content, const TStrings *ExtraEvents, QWidget *Owner)
{
    std::unique_ptr<TfEvalExprEventFormulasEditor> form(CreateForm<TfEvalExprEventFormulasEditor>(Owner));
    if (ExtraEvents)
        form->AddEditorEvents(*ExtraEvents);
    form->SetContent(*Content);
    if (form->ShowModal() != 1)
        return false;
    // Has to come before Assign, so that the caller receives the content without the dropped
    // formulas.
    form->RemoveStaleFormulas();
    Content->Assign(*form->Content);
    return true;
}
