// TfStatPrm: the manual filter box and the composed filter grid, and their
// filters saved in the report's settings file.
#include "orv_lib/stat/ui/params/statprm.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/stat/ui/dialogs/statsavefilter.h"

#include <QtCore/QHash>
#include <QtGui/QFontMetrics>
#include <QtGui/QTextCursor>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

#include <algorithm>

namespace statprm_filters_cpp {

// Short form for reading the composed filter's columns by name, used by the grid code and the line
// commands below.
TField *fld(TDataSet *ds, const char *name) { return ds->FieldByName(QString::fromLatin1(name)); }

// The grid's columns.
enum { colTable, colField, colOp, colOper, colValue, colCount };

// The cells of first lines and of later lines.
const QColor cellBack(0xC8, 0xE8, 0xC8);
const QColor rootText(0x30, 0x30, 0x30);
const QColor laterText(0xB0, 0xC0, 0xF0);

} // namespace statprm_filters_cpp

// Creates the tool buttons and menus of both boxes, connects them and lays out the grid. The
// boxes, the editor and the grid are used without a check, so they must exist before this runs.
void TfStatPrm::makeFilterButtons()
{
    // Buttons as wide as their texts, side by side below the box's title.
    QHash<QWidget *, int> next;
    // The last argument is ignored; the position comes from the running left edge kept per parent
    // box. A first button with a 60 pixel text starts at 8, is 86 wide, and the next one in that
    // box starts at 96.
    auto button = [&next](QWidget *parent, const char *name, const QString &text, int) {
        auto *b = new QToolButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(text);
        b->setAutoRaise(true);
        const int left = next.value(parent, 8);
        const int width = b->fontMetrics().horizontalAdvance(text) + 26;
        b->setGeometry(left, 18, width, 22);
        next[parent] = left + width + 2;
        return b;
    };
    // The menu opens from the arrow part while the button itself stays clickable. Buttons without
    // a click action of their own are switched to InstantPopup afterwards; the composed delete
    // button keeps the split, so its click deletes a line.
    auto menu = [this](QToolButton *b, const char *name) {
        auto *m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(name));
        b->setMenu(m);
        b->setPopupMode(QToolButton::MenuButtonPopup);
        return m;
    };
    tbManFlt->hide();
    sbComp->hide();
    tbSaveManFlt = button(gbSQL, "tbSaveManFlt", QStringLiteral("Save filter"), 8);
    tbLoadManFlt = button(gbSQL, "tbLoadManFlt", QStringLiteral("Load filter"), 32);
    tbDelManFlt = button(gbSQL, "tbDelManFlt", QStringLiteral("Delete filter"), 56);
    mManFlt = menu(tbLoadManFlt, "mManFlt");
    tbLoadManFlt->setPopupMode(QToolButton::InstantPopup);
    mDelManFlt = menu(tbDelManFlt, "mDelManFlt");
    tbDelManFlt->setPopupMode(QToolButton::InstantPopup);
    tbInsFld = button(gbSQL, "tbInsFld", QStringLiteral("Insert field"), 0);
    mTables = menu(tbInsFld, "mTables");
    tbInsFld->setPopupMode(QToolButton::InstantPopup);
    // Stays disabled until buildFieldMenu has put at least one table into the menu.
    tbInsFld->setEnabled(false);
    // The custom policy replaces the editor's standard context menu with the insert-field menu,
    // and nothing pops up while that menu is empty.
    fManFlt->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(fManFlt, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (!mTables->isEmpty())
            mTables->popup(fManFlt->mapToGlobal(at));
    });
    tbSaveCompFlt = button(gbComposed, "tbSaveCompFlt", QStringLiteral("Save filter"), 8);
    tbLoadCompFlt = button(gbComposed, "tbLoadCompFlt", QStringLiteral("Load filter"), 32);
    tbDelCompFlt = button(gbComposed, "tbDelCompFlt", QStringLiteral("Delete filter"), 56);
    mCompFlt = menu(tbLoadCompFlt, "mCompFlt");
    tbLoadCompFlt->setPopupMode(QToolButton::InstantPopup);
    mDelCompFlt = menu(tbDelCompFlt, "mDelCompFlt");
    // These line commands are created once and stay in the menu; fillSavedFilterMenu recognises
    // them by pointer and leaves them in place when it replaces the saved names.
    Delete1 = mDelCompFlt->addAction(QStringLiteral("Delete line"), QKeySequence(Qt::CTRL | Qt::Key_Delete), this,
                                     [this] { Delete1Click(); });
    Clear1 = mDelCompFlt->addAction(QStringLiteral("Clear"), QKeySequence(Qt::CTRL | Qt::Key_X), this,
                                    [this] { Clear1Click(); });
    N1 = mDelCompFlt->addSeparator();
    connect(tbDelCompFlt, &QToolButton::clicked, this, [this] { Delete1Click(); });
    connect(tbSaveManFlt, &QToolButton::clicked, this, [this] { tbSaveManFltClick(); });
    connect(tbSaveCompFlt, &QToolButton::clicked, this, [this] { tbSaveCompFltClick(); });
    // The saved names are read again at each opening, so the menus need no update when a filter is
    // saved or deleted.
    connect(mManFlt, &QMenu::aboutToShow, this, [this] { fillSavedFilterMenu(mManFlt, false, false); });
    connect(mDelManFlt, &QMenu::aboutToShow, this, [this] { fillSavedFilterMenu(mDelManFlt, false, true); });
    connect(mCompFlt, &QMenu::aboutToShow, this, [this] { fillSavedFilterMenu(mCompFlt, true, false); });
    connect(mDelCompFlt, &QMenu::aboutToShow, this, [this] { fillSavedFilterMenu(mDelCompFlt, true, true); });
    connect(fManFlt, &QPlainTextEdit::textChanged, this,
            [this] { tbSaveManFlt->setEnabled(!fManFlt->toPlainText().trimmed().isEmpty()); });
    // textChanged reports changes only, so the starting state has to be set by hand.
    tbSaveManFlt->setEnabled(false);

    using namespace statprm_filters_cpp;
    gComp->setColumnCount(colCount);
    gComp->horizontalHeader()->hide();
    gComp->verticalHeader()->hide();
    gComp->horizontalHeader()->setStretchLastSection(true);
    gComp->setSelectionBehavior(QAbstractItemView::SelectRows);
    gComp->setSelectionMode(QAbstractItemView::SingleSelection);
    gComp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gComp->setColumnWidth(colTable, 142);
    gComp->setColumnWidth(colField, 173);
    gComp->setColumnWidth(colOp, 36);
    gComp->setColumnWidth(colOper, 50);
    gComp->setColumnWidth(colValue, 254);
    // The row height follows the font and the box is sized for four rows. With rows of 22 the box
    // is 136 high and the grid takes 88 from y 42, which leaves 6 below it.
    gComp->verticalHeader()->setDefaultSectionSize(gComp->fontMetrics().height() + 6);
    gbComposed->resize(660, 48 + 4 * gComp->verticalHeader()->defaultSectionSize());
    gComp->setGeometry(8, 42, 644, gbComposed->height() - 48);
    // The handlers sit on the dataset itself, so a post or delete made by any method here reports
    // the change without an explicit ParamsChanged call.
    TOrvClientDataSet *comp = rows_.ComposedFilter();
    // Every change of a line closes the result.
    comp->AfterPost = comp->AfterDelete = [this](TDataSet *) { ParamsChanged(); };
}

// One function object shared by all instances and returned by reference, so that an assigned
// dialog replaces the standard name prompt in saveFilterAs. While it is empty the standard prompt
// is used.
TfStatPrm::TSaveFilterNameDialog &TfStatPrm::SaveFilterNameDialog()
{
    static TSaveFilterNameDialog dialog;
    return dialog;
}

// Moves what is entered in a row into the composed filter: reads the row's one or two values, adds
// them as a line, empties the value fields and shows the grid. It leaves quietly when there is
// nothing to move.
void TfStatPrm::SB1Click(int FilterId)
{
    using namespace statprm_filters_cpp;
    const TRowControls *c = RowControls(FilterId);
    TStatFilterRowState *st = rows_.State(FilterId);
    if (!c || !st || !filters_ || !filters_->Locate(QStringLiteral("FILTER_ID"), FilterId, {}))
        return;
    if (!c->Operator)
        throw Exception(QStringLiteral("Wrong operation control"));
    const int op = st->Operator;
    const bool required = filters_->FieldByName(QStringLiteral("REQUIRED"))->AsBoolean();
    // The last two operators of the row's list add no line unless the row is required. With seven
    // operators, indexes 5 and 6 return here.
    if (op >= int(st->Operators.size()) - 2 && !required)
        return;
    TOrvClientDataSet *values = rows_.Values();
    if (!values)
        return;
    // A pending edit is posted first, so the texts below come from the stored record and the later
    // Edit starts afresh.
    if (values->State() == dsEdit || values->State() == dsInsert)
        values->Post();
    // isHidden tells whether the control itself was hidden, whereas isVisible would also be false
    // while a parent window is not shown.
    const bool second = c->Value2 && !c->Value2->isHidden();
    // F1 and F2 of the filter row hold the names of columns in the values dataset, not the values.
    // A missing column or a null gives an empty text.
    auto text = [&](const char *column) {
        TField *f = values->FindField(filters_->FieldByName(QString::fromLatin1(column))->AsString());
        return f && !f->IsNull() ? f->DisplayText() : QString();
    };
    QString v1 = text("F1"), v2 = second ? text("F2") : QString();
    bool af1 = false, af2 = false;
    // A chosen active filter takes precedence over the typed value on its side, and the flag tells
    // AddComposedLine that the text is a filter's name.
    if (filters_->FieldByName(QStringLiteral("AF_EXISTS"))->AsBoolean()) {
        if (!st->ActiveFilter1.isEmpty()) {
            v1 = st->ActiveFilter1;
            af1 = true;
        }
        if (second && !st->ActiveFilter2.isEmpty()) {
            v2 = st->ActiveFilter2;
            af2 = true;
        }
    }
    // One filled side is enough for a line; only two empty ones stop here.
    if (v1.isEmpty() && v2.isEmpty())
        return;
    // Only operators 0 and 1 can form an interval, and not on a memo row.
    const bool interval = op <= 1 && !rows_.IsMemoRow();
    TField *split = values->FindField(QStringLiteral("SPLIT%1").arg(FilterId));
    const bool splitOn =
        filters_->FieldByName(QStringLiteral("USE_TIME"))->AsBoolean() && split && split->AsBoolean();
    // The second value's arguments come before the first's, in the flags as well as in the texts.
    // Each pair shares one type, so a swapped order would still compile.
    rows_.AddComposedLine(FilterId, op, 1, af2, af1, v2, v1, splitOn, interval);
    // The value now lives in the composed filter.
    values->Edit();
    for (const char *column : {"F1", "F2"})
        if (TField *f = values->FindField(filters_->FieldByName(QString::fromLatin1(column))->AsString()))
            f->Clear();
    values->Post();
    RefreshComposedGrid();
    ShowComposedFilter(true);
}

// Shows or hides the composed box and moves the manual box to suit. With the composed box at y 100
// and 136 high, the manual box goes to 244 when it is shown and to 100 when it is hidden.
void TfStatPrm::ShowComposedFilter(bool Show)
{
    if (!gbComposed || !gbSQL)
        return;
    // True only if the visibility really flips, so it must be read before setVisible.
    const bool changed = gbComposed->isHidden() == Show;
    gbComposed->setVisible(Show);
    if (!Show)
        gbSQL->move(gbSQL->x(), gbComposed->y());
    else
        gbSQL->move(gbSQL->x(), gbComposed->y() + gbComposed->height() + 8);
    if (Show && changed) {
        // The parent only grows here, as far as the manual box needs; hiding the composed box
        // gives no height back.
        if (QWidget *p = gbSQL->parentWidget())
            p->resize(p->width(), std::max(p->height(), gbSQL->geometry().bottom() + 8));
        sizeOwner();
    }
}

// Brings the buttons and line commands in line with the saved filters and the current lines.
// Without a settings file both lists stay empty, which disables loading. Call it after any change
// to either.
void TfStatPrm::RefreshSavedFilterLists()
{
    QList<std::pair<int, QString>> manual, composed;
    if (!settingsFile_.isEmpty()) {
        TIniFileFake settings(orvwin::LocalPath(settingsFile_));
        manual = rows_.SavedFilters(settings, false);
        composed = rows_.SavedFilters(settings, true);
    }
    const bool lines = !rows_.ComposedFilter()->IsEmpty();
    Delete1->setEnabled(lines);
    Clear1->setEnabled(lines);
    N1->setVisible(!composed.isEmpty());
    // The boxes may have gone with a host window.
    if (gbSQL) {
        tbLoadManFlt->setEnabled(!manual.isEmpty());
        tbDelManFlt->setEnabled(!manual.isEmpty());
    }
    if (!gbComposed)
        return;
    // The delete button also works with nothing saved as long as there are lines, because its menu
    // holds the line commands too.
    tbLoadCompFlt->setEnabled(!composed.isEmpty());
    tbDelCompFlt->setEnabled(!composed.isEmpty() || lines);
    tbSaveCompFlt->setEnabled(lines);
    // Saved composed filters bring the box back, so hiding it lasts only until the next refresh
    // while any are saved.
    if (gbComposed->isHidden() && !composed.isEmpty())
        ShowComposedFilter(true);
}

void TfStatPrm::fillSavedFilterMenu(QMenu *Menu, bool Composed, bool Delete)
{
    // The composed delete menu keeps its line commands.
    const QList<QAction *> actions = Menu->actions();
    for (QAction *a : actions)
        if (!(Menu == mDelCompFlt && (a == Delete1 || a == Clear1 || a == N1))) {
            // removeAction only detaches the action. Deletion waits for the event loop, so an
            // action whose triggered handler is still running is not destroyed under it.
            Menu->removeAction(a);
            a->deleteLater();
        }
    if (settingsFile_.isEmpty())
        return;
    TIniFileFake settings(orvwin::LocalPath(settingsFile_));
    for (const auto &[n, name] : rows_.SavedFilters(settings, Composed)) {
        QAction *a = Menu->addAction(name);
        a->setData(n);
        // A plain copy, because a lambda cannot capture a structured binding before C++20. The
        // number, not the name, identifies the save when it is loaded or deleted.
        const int number = n;
        connect(a, &QAction::triggered, this, [this, Composed, Delete, number] {
            if (Delete)
                DeleteSavedFilter(Composed, number);
            else
                LoadSavedFilter(Composed, number);
        });
    }
}

// Asks the name of a save among the saved names of the settings file and
// saves under it; false on Cancel or without a name.
bool TfStatPrm::saveFilterAs(bool Composed)
{
    // The last used name is offered as the starting text.
    QString name = Composed ? rows_.LastComposedFilter : rows_.LastManualFilter;
    TIniFileFake settings(orvwin::LocalPath(settingsFile_));
    TStringList names;
    // The prompt gets number=name lines, for example 3=Open orders.
    for (const auto &[n, text] : rows_.SavedFilters(settings, Composed))
        names.Add(QString::number(n) + QLatin1Char('=') + text);
    const TSaveFilterNameDialog &dialog = SaveFilterNameDialog();
    // A blank name counts as Cancel, whichever dialog was used.
    if (!(dialog ? dialog(names, name) : AskSaveFilterName(names, name)) || name.trimmed().isEmpty())
        return false;
    if (Composed) {
        rows_.SaveComposedFilter(settings, name);
    } else {
        // The save call receives just the file and the name, so the editor's current text has to
        // be in rows_ beforehand.
        rows_.ManualFilter = fManFlt->toPlainText();
        rows_.SaveManualFilter(settings, name);
    }
    return true;
}

void TfStatPrm::tbSaveManFltClick()
{
    if (!gbSQL || settingsFile_.isEmpty() || fManFlt->toPlainText().trimmed().isEmpty())
        return;
    if (saveFilterAs(false))
        RefreshSavedFilterLists();
}

void TfStatPrm::tbSaveCompFltClick()
{
    // The name prompt is the last condition, so it does not appear when there is no file or no
    // line to save.
    if (settingsFile_.isEmpty() || rows_.ComposedFilter()->IsEmpty() || !saveFilterAs(true))
        return;
    RefreshSavedFilterLists();
    // Dataset and grid go back to the first line together, which keeps the current row and the
    // current record in step.
    rows_.ComposedFilter()->First();
    if (gbComposed)
        gComp->setCurrentCell(0, 0);
}

void TfStatPrm::LoadSavedFilter(bool Composed, int Number)
{
    if (settingsFile_.isEmpty())
        return;
    {
        // The inner block ends this settings object before RefreshSavedFilterLists opens the same
        // file again.
        TIniFileFake settings(orvwin::LocalPath(settingsFile_));
        if (Composed) {
            rows_.LoadComposedFilter(settings, Number);
        } else {
            rows_.LoadManualFilter(settings, Number);
            if (gbSQL)
                fManFlt->setPlainText(rows_.ManualFilter);
        }
    }
    if (Composed) {
        RefreshComposedGrid();
        ShowComposedFilter(true);
        filters_->SetFilter(QString());
    }
    RefreshSavedFilterLists();
}

void TfStatPrm::DeleteSavedFilter(bool Composed, int Number)
{
    if (settingsFile_.isEmpty())
        return;
    {
        TIniFileFake settings(orvwin::LocalPath(settingsFile_));
        rows_.DeleteSavedFilter(settings, Composed, Number);
    }
    RefreshSavedFilterLists();
    // The box stays open even if the last saved filter has just been deleted.
    if (Composed)
        ShowComposedFilter(true);
}

// Rebuilds the grid from the dataset, one grid row per record in the same order. Delete1Click and
// the connective boxes turn a row number straight into a record position, so they rely on this
// order; call it after adding or removing lines.
void TfStatPrm::RefreshComposedGrid()
{
    using namespace statprm_filters_cpp;
    if (!gbComposed)
        return;
    TOrvClientDataSet *comp = rows_.ComposedFilter();
    // Kept across the rebuild and clamped at the end. If the last of five lines is deleted, row 4
    // becomes row 3.
    const int current = std::max(0, gComp->currentRow());
    const QSignalBlocker block(gComp);
    gComp->clearContents();
    gComp->setRowCount(comp->RecordCount());
    TLC *texts = rows_.Texts();
    int r = 0;
    for (comp->First(); !comp->Eof(); comp->Next(), ++r) {
        const bool root = fld(comp, "ROOT")->AsBoolean();
        // A first line has nothing before it to be joined to, so its connective cell stays empty.
        // Later lines show text 35 for a negative OP and text 13 otherwise.
        const QString op = root ? QString() : texts->GetConst(fld(comp, "OP")->AsInteger() < 0 ? 35 : 13);
        const QString cells[colCount] = {fld(comp, "TABLE")->AsString(), fld(comp, "FIELD")->AsString(), op,
                                         fld(comp, "OPER")->AsString(), fld(comp, "SVAL")->AsString()};
        for (int col = 0; col < colCount; ++col) {
            auto *item = new QTableWidgetItem(cells[col]);
            item->setBackground(cellBack);
            item->setForeground(root ? rootText : laterText);
            if (col == colField || col == colOp)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            gComp->setItem(r, col, item);
        }
        // Only the connective of a later line can be changed.
        if (!root) {
            auto *box = new QComboBox;
            box->addItems({texts->GetConst(13), texts->GetConst(35)});
            box->setCurrentIndex(fld(comp, "OP")->AsInteger() < 0 ? 1 : 0);
            // The handler needs its own copy, as r has moved on by the time a choice is made.
            const int line = r;
            // activated fires only for a choice by the user, so setting the index above changes no
            // data. The handler finds its record by position, and its Post reports the change
            // through AfterPost.
            connect(box, QOverload<int>::of(&QComboBox::activated), this, [this, line](int index) {
                TOrvClientDataSet *c = rows_.ComposedFilter();
                c->First();
                c->MoveBy(line);
                c->Edit();
                fld(c, "OP")->SetAsInteger(index == 1 ? -1 : 1);
                c->Post();
                // The cell beneath the box carries the same text and is kept equal to it without a
                // rebuild.
                gComp->item(line, colOp)->setText(rows_.Texts()->GetConst(index == 1 ? 35 : 13));
            });
            gComp->setCellWidget(r, colOp, box);
        }
    }
    comp->First();
    if (r > 0)
        gComp->setCurrentCell(std::min(current, r - 1), colTable);
    RefreshSavedFilterLists();
}

// Fits the column widths to the longest titles and operator names, then shares out what is left of
// the grid's width.
void TfStatPrm::FitComposedGrid()
{
    using namespace statprm_filters_cpp;
    if (!gbComposed || !filters_ || !filters_->Active() || filters_->IsEmpty())
        return;
    const QFontMetrics fm(gComp->font());
    int w1 = 0, w2 = 0;
    // This walk leaves the filter rows at their end; the click handlers in this file start with
    // their own Locate and do not depend on the position.
    for (filters_->First(); !filters_->Eof(); filters_->Next()) {
        const QString in = filters_->FieldByName(QStringLiteral("IN_TYPE"))->AsString();
        if (!in.startsWith(QLatin1Char('E')) && !in.startsWith(QLatin1Char('F')))
            continue;
        // The subgroup title, where there is one, stands in for the group title.
        QString group = filters_->FieldByName(QStringLiteral("SGROUP_TITLE"))->AsString();
        if (group.isEmpty())
            group = filters_->FieldByName(QStringLiteral("GROUP_TITLE"))->AsString();
        w1 = std::max(w1, fm.horizontalAdvance(group));
        w2 = std::max(w2, fm.horizontalAdvance(filters_->FieldByName(QStringLiteral("TITLE"))->AsString()));
    }
    // The cells' own padding comes on top of the margin.
    const int margin = 6 + 2 * (gComp->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 3);
    w1 += margin;
    w2 += margin;
    int oper = 0;
    // Both operator lists are measured, since lines of memo rows and of other rows share this
    // column.
    for (QListWidget *list : {OPTitleList, MemoOpList})
        for (int i = 0; i < list->count(); ++i)
            oper = std::max(oper, fm.horizontalAdvance(list->item(i)->text()));
    gComp->setColumnWidth(colOper, oper + margin);
    // Room for the scroll bar is set aside even when it is not shown, so its appearance does not
    // cover the value column.
    const int client = gComp->width() - 2 * gComp->frameWidth() - gComp->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Table, field and value start with equal thirds. With 504 to share, b is 168; a table title
    // of 120 gives half its spare 48 on, so b is 192; a field title of 150 leaves 42, so the value
    // gets 234. The three still add up to 504. A title wider than its share gets just the share.
    int b = (client - gComp->columnWidth(colOp) - gComp->columnWidth(colOper)) / 3;
    if (b < w1) {
        gComp->setColumnWidth(colTable, b);
    } else {
        gComp->setColumnWidth(colTable, w1);
        b += (b - w1) / 2;
    }
    if (b < w2) {
        gComp->setColumnWidth(colField, b);
    } else {
        gComp->setColumnWidth(colField, w2);
        b += b - w2;
    }
    gComp->setColumnWidth(colValue, b);
}

void TfStatPrm::Delete1Click()
{
    using namespace statprm_filters_cpp;
    TOrvClientDataSet *comp = rows_.ComposedFilter();
    if (comp->IsEmpty() || !gbComposed)
        return;
    comp->First();
    // Without a current row, currentRow is -1 and the first line is taken.
    comp->MoveBy(std::max(0, gComp->currentRow()));
    const int id = fld(comp, "FILTER_ID")->AsInteger();
    if (fld(comp, "ROOT")->AsBoolean()) {
        // Read before Next, because the following line may have to take these texts over.
        const QString table = fld(comp, "TABLE")->AsString(), field = fld(comp, "FIELD")->AsString();
        // Next moves off the line to be deleted, possibly to the end, and the bookmark leads back
        // to it.
        const TBookmark at = comp->GetBookmark();
        comp->Next();
        // The next line of the same row becomes its first line.
        if (!comp->Eof() && fld(comp, "FILTER_ID")->AsInteger() == id) {
            comp->Edit();
            fld(comp, "ROOT")->SetAsBoolean(true);
            fld(comp, "TABLE")->SetAsString(table);
            fld(comp, "FIELD")->SetAsString(field);
            // A first line's connective is not shown or editable, so one of -1 from its time as a
            // later line is reset to 1.
            fld(comp, "OP")->SetAsInteger(1);
            comp->Post();
        }
        comp->GotoBookmark(at);
    }
    comp->Delete();
    RefreshComposedGrid();
}

void TfStatPrm::Clear1Click()
{
    TOrvClientDataSet *comp = rows_.ComposedFilter();
    // Lines are deleted singly, so AfterDelete, and with it ParamsChanged, runs once for each.
    while (!comp->IsEmpty()) {
        comp->First();
        comp->Delete();
    }
    RefreshComposedGrid();
}

void TfStatPrm::ClearComposedFilter() { Clear1Click(); }

// ------------------------------------------------------- active filters

void TfStatPrm::makeActiveFilterLists(TRowControls &C, int ValueColumn, int Top, int Indent)
{
    const int id = C.ActiveFilter->property("Tag").toInt();
    // Lists start hidden and are shown by syncActiveFilterControls once a name is chosen. The
    // handler keeps the row's id rather than a state pointer and looks the state up at each
    // choice.
    auto make = [this, &C, id](int list, const QRect &at) {
        auto *box = new QComboBox(C.ActiveFilter->parentWidget());
        rowObjects_.append(box);
        box->setGeometry(at);
        box->hide();
        connect(box, QOverload<int>::of(&QComboBox::activated), this, [this, id, list, box](int) {
            if (TStatFilterRowState *st = rows_.State(id))
                (list == 1 ? st->ActiveFilter1 : st->ActiveFilter2) = box->currentText();
            ParamsChanged();
        });
        return box;
    };
    // The list covers the value control exactly. Without one the place is computed: value column
    // 300, indent 0 and value width 150 give x 198 and width 252, ending at 450, the value
    // column's right edge.
    const QRect first = C.Value1 ? ControlRect(C.Value1)
                                 : QRect(ValueColumn - 102 + Indent, Top - 2, metrics_.ValueWidth + 102, 22);
    C.ActiveFilterList1 = make(1, first);
    if (C.Value2)
        C.ActiveFilterList2 = make(2, ControlRect(C.Value2));
}

// Makes the lists and the button follow the row's state, never the reverse for the chosen names. A
// list shows only while its name is found in it, and the button is down while at least one list
// shows.
void TfStatPrm::syncActiveFilterControls(int FilterId)
{
    auto it = controls_.find(FilterId);
    TStatFilterRowState *st = rows_.State(FilterId);
    if (it == controls_.end() || !st || !it->ActiveFilter)
        return;
    bool any = false;
    const QString *chosen[] = {&st->ActiveFilter1, &st->ActiveFilter2};
    QComboBox *lists[] = {it->ActiveFilterList1, it->ActiveFilterList2};
    for (int k = 0; k < 2; ++k) {
        QComboBox *list = lists[k];
        if (!list)
            continue;
        const QSignalBlocker block(list);
        // MatchFixedString ignores case, so a name stored in other capitals is still found.
        const int at = chosen[k]->isEmpty() ? -1 : list->findText(*chosen[k], Qt::MatchFixedString);
        list->setCurrentIndex(at);
        list->setVisible(at >= 0);
        any = any || at >= 0;
    }
    st->ActiveFilterDown = any;
    // Blocked so that setting the button here does not set off its own signal handlers.
    const QSignalBlocker block(it->ActiveFilter);
    it->ActiveFilter->setChecked(any);
}

// Handles a click on the active filter button in three ways: a menu when there is something to
// choose, a direct SetAF when a plain row has a single candidate, and clearing when a plain row's
// button is released.
void TfStatPrm::sbAFClick(int FilterId, bool Down)
{
    auto it = controls_.find(FilterId);
    TStatFilterRowState *st = rows_.State(FilterId);
    if (it == controls_.end() || !st || !filters_ || !filters_->Locate(QStringLiteral("FILTER_ID"), FilterId, {}))
        return;
    TRowControls &c = it.value();
    const QStringList candidates = rows_.ActiveFilterCandidates();
    const QString type = filters_->FieldByName(QStringLiteral("TYPE"))->AsString();
    // A range row can take a filter on either side, so it gets the menu on release as well; that
    // is where its filters are cleared.
    const bool range = type != QLatin1String("L") && type != QLatin1String("P") && st->Operator <= 1 &&
                       st->List != TStatOperatorList::None && !rows_.IsBooleanRow() && c.ActiveFilterList2;
    const bool lookup = rows_.IsLookupFilterRow();
    TLC *texts = rows_.Texts();
    if (Down || range) {
        if (range || candidates.size() != 1) {
            delete afMenu_.data();
            afMenu_ = new QMenu(this);
            auto items = [&](QMenu *menu, int list) {
                for (const QString &title : candidates)
                    menu->addAction(title, this, [this, FilterId, list, title] { SetAF(FilterId, list, title); });
            };
            if (!range) {
                items(afMenu_, 1);
            } else {
                const QString *chosen[] = {&st->ActiveFilter1, &st->ActiveFilter2};
                // The numbers 1 and 2 are the list numbers SetAF and ClearAF expect; -1 below
                // stands for both.
                for (int list : {1, 2}) {
                    QMenu *sub = afMenu_->addMenu(texts->GetConst(list == 1 ? 30 : 31));
                    items(sub, list);
                    sub->addSeparator();
                    sub->addAction(texts->GetConst(32), this, [this, FilterId, list] { ClearAF(FilterId, list); })
                        ->setEnabled(!chosen[list - 1]->isEmpty());
                }
                afMenu_->addSeparator();
                afMenu_->addAction(texts->GetConst(32), this, [this, FilterId] { ClearAF(FilterId, -1); })
                    ->setEnabled(!st->ActiveFilter1.isEmpty() || !st->ActiveFilter2.isEmpty());
            }
            if (c.ActiveFilter && c.ActiveFilter->isVisible())
                afMenu_->popup(c.ActiveFilter->mapToGlobal(QPoint(0, 0)));
        } else {
            SetAF(FilterId, 1, candidates.first());
        }
    } else {
        // Released on a plain row: the lists and the values go.
        st->ActiveFilter1.clear();
        st->ActiveFilter2.clear();
        // A lookup row's value is emptied through its lookup control further down, not through the
        // value fields.
        if (!lookup) {
            TOrvClientDataSet *values = rows_.Values();
            if (values) {
                values->Edit();
                for (const char *column : {"F1", "F2"})
                    if (TField *f = values->FindField(filters_->FieldByName(QString::fromLatin1(column))->AsString()))
                        f->Clear();
                values->Post();
            }
        }
        ParamsChanged();
    }
    if (lookup && c.Lookup)
        c.Lookup->Clear(false);
    // popup returns at once, so with an open menu this puts the button back to the present state;
    // it goes down only when SetAF runs for the choice.
    syncActiveFilterControls(FilterId);
}

void TfStatPrm::SetAF(int FilterId, int List, const QString &Title)
{
    auto it = controls_.find(FilterId);
    TStatFilterRowState *st = rows_.State(FilterId);
    if (it == controls_.end() || !st || !filters_ || !filters_->Locate(QStringLiteral("FILTER_ID"), FilterId, {}))
        return;
    QComboBox *list = List == 2 ? it->ActiveFilterList2 : it->ActiveFilterList1;
    if (!list)
        return;
    {
        const QSignalBlocker block(list);
        // The list is filled on first need and again when the name is not in it. A name missing
        // even from the candidates is added, since syncActiveFilterControls would otherwise hide
        // the list.
        if (list->findText(Title, Qt::MatchFixedString) < 0) {
            list->clear();
            list->addItems(rows_.ActiveFilterCandidates());
            if (list->findText(Title, Qt::MatchFixedString) < 0)
                list->addItem(Title);
        }
    }
    QString &chosen = List == 2 ? st->ActiveFilter2 : st->ActiveFilter1;
    // The same name in other capitals is no change and does not report one.
    if (chosen.compare(Title, Qt::CaseInsensitive) != 0) {
        chosen = Title;
        ParamsChanged();
    }
    syncActiveFilterControls(FilterId);
}

// Clears the filter of side 1 or 2, or of both for -1, along with the value field of that side.
// One Edit and Post enclose the loop, so clearing both is a single change of the record.
void TfStatPrm::ClearAF(int FilterId, int List)
{
    TStatFilterRowState *st = rows_.State(FilterId);
    if (!st || !filters_ || !filters_->Locate(QStringLiteral("FILTER_ID"), FilterId, {}))
        return;
    TOrvClientDataSet *values = rows_.Values();
    if (values)
        values->Edit();
    for (int k : {1, 2}) {
        if (List != -1 && List != k)
            continue;
        (k == 1 ? st->ActiveFilter1 : st->ActiveFilter2).clear();
        if (values)
            if (TField *f = values->FindField(filters_->FieldByName(QString::fromLatin1(k == 1 ? "F1" : "F2"))->AsString()))
                f->Clear();
    }
    if (values)
        values->Post();
    ParamsChanged();
    syncActiveFilterControls(FilterId);
}

// ------------------------------------------------------ insert-field menu

void TfStatPrm::buildFieldMenu(const QString &ReportFile)
{
    mTables->clear();
    // An access object set on the form takes precedence over the report definition's own.
    TDBAccess *access = access_ ? access_ : definition_ ? definition_->DBAccess() : nullptr;
    if (ReportFile.isEmpty() || !definition_ || !access)
        return;
    TStringList lines;
    {
        TIniFileFake report(orvwin::LocalPath(ReportFile));
        report.ReadSectionValues(QStringLiteral("TABLES"), &lines);
    }
    for (int i = 0; i < lines.Count(); ++i) {
        const QStringList items = CommaTextToList(lines.ValueFromIndex(i));
        // Entries need at least five items. From ORDERS,x,O,Orders,1 the table is ORDERS, the
        // alias O and the title Orders; the second and fifth items are not used here.
        if (items.size() <= 4)
            continue;
        const QString table = items[0], alias = items[2], title = items[3];
        TTableProps *props = access->FindTableProps(table);
        if (!props)
            continue;
        // The FROM item of that alias, or one of the table without alias.
        TFromItem *from = nullptr;
        // The first match wins. A FROM item with an alias matches by that alias alone; one without
        // matches by table name. Tables the report does not select from get no submenu.
        for (int k = 0; k < definition_->From().Count() && !from; ++k) {
            auto *f = static_cast<TFromItem *>(definition_->From().Item(k));
            if ((!alias.isEmpty() && f->Alias().compare(alias, Qt::CaseInsensitive) == 0) ||
                (f->Alias().isEmpty() && f->TableName().compare(table, Qt::CaseInsensitive) == 0))
                from = f;
        }
        if (!from)
            continue;
        const QString prefix = from->Alias().isEmpty() ? from->GetText() : from->Alias();
        QMenu *sub = mTables->addMenu(title.isEmpty() ? props->GetLabel() : title);
        for (int k = 0; k < props->GetFieldCount(); ++k) {
            const TFieldProps *field = props->GetField(k);
            // With alias O and field NAME this inserts "O.NAME " with a closing space, so typing
            // can go on directly.
            const QString text = prefix + QLatin1Char('.') + field->FieldName + QLatin1Char(' ');
            sub->addAction(field->GetLabel(), this, [this, text] {
                // At the caret, a selection kept.
                QTextCursor cursor = fManFlt->textCursor();
                cursor.clearSelection();
                cursor.insertText(text);
                fManFlt->setTextCursor(cursor);
            });
        }
    }
    if (gbSQL)
        tbInsFld->setEnabled(!mTables->isEmpty());
}
