// The data grid's input: keys, mouse, the edit protocol, records, row marks
// and sort marks (see dbgrid.h).
//
// The grid drives Qt's item editing itself: the editor opens through
// ShowEditor (F2, a typed character, a click on the current cell), the
// model's setData writes the text through the data link (CanEditModify puts
// the data set into edit state, UpdateData sets the field) and the record
// is posted when the cursor leaves the row.  Escape in the editor drops its
// text; Escape in the grid undoes the record (TGridDataLink::Reset).
#include "orv_lib/proto/ui/grid/dbgrid.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/ui/controls/keynav.h"
#include "orv_lib/proto/ui/forms/msghook.h"
#include "orv_lib/proto/ui/grid/dbgridedit.h"
#include "orv_lib/proto/ui/grid/dbgridmodel.h"

#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

namespace dbgridinput_cpp {

// These three row kinds come from the grid operator and stand for no record of their own, so the
// marking code skips them.
bool isGroupOrTotal(TGridRowType t)
{
    return t == grt_GroupHeader || t == grt_GroupTotal || t == grt_Total;
}

// Runs f and shows a failure of the framework's exception class as an
// error box (Qt's event handlers let no exception pass).
template <class F>
void guarded(F &&f)
{
    try {
        f();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
}

} // namespace dbgridinput_cpp

// --------------------------------------------------------------- row marks

TField *TCustomPowerDBGrid::GetMarkerKeyField() const
{
    TDataSet *ds = DataSet();
    if (!ds)
        return nullptr;
    // The first marker column decides: its field gives the key, and later marker columns are not
    // looked at. A null result means that no row can be marked by key.
    for (int i = 0; i < columns_->Count(); ++i) {
        TColumn *c = columns_->Items(i);
        if (c->ExtraType() == ceMarker)
            return ds->FindField(c->FieldName());
    }
    return nullptr;
}

bool TCustomPowerDBGrid::markAllowed(bool selected)
{
    // Without a handler marking is allowed; a handler refuses by clearing the flag. The argument
    // selected is the state wanted, not the present one, so unmarking has to be allowed too.
    bool allow = true;
    if (OnSetMarker)
        OnSetMarker(this, selected, allow);
    return allow;
}

bool TCustomPowerDBGrid::rowIsGroupOrTotal()
{
    // The -1 asks for the row the data set stands on; without an operator there are no group or
    // total rows.
    TBaseGridOperator *op = GridOperator();
    return op && dbgridinput_cpp::isGroupOrTotal(op->GetRowType(-1));
}

// Flips the mark of one key and returns true only if the mark has changed. The handler is asked
// before the change and OnMarkerToggled is told after it, so a refusal leaves the marks untouched.
bool TCustomPowerDBGrid::ToggleMark(const QString &Key)
{
    if (Key.isEmpty() || Key == QLatin1String("0"))
        return false;
    // A key that reads as an integer is also tried as a row number: "12" is refused if row 12 is a
    // group or total row, while "A7" skips this check.
    bool isNumber = false;
    const int number = Key.toInt(&isNumber);
    TBaseGridOperator *op = GridOperator();
    if (isNumber && op && dbgridinput_cpp::isGroupOrTotal(op->GetRowType(number)))
        return false;
    const bool selected = !IsKeyMarked(Key);
    if (!markAllowed(selected))
        return false;
    SetKeyMarked(Key, selected);
    // Taking one mark away can affect the mark of its group, so the operator is told on unmarking
    // only. The whole grid is repainted if it reports a change.
    if (!selected && op && op->GroupMarksEnabled() && op->ChangeGroupMarks(3, 0))
        Invalidate();
    if (OnMarkerToggled)
        OnMarkerToggled(this, selected);
    return true;
}

TQStringList *TCustomPowerDBGrid::GetMarkedKeys() const
{
    // Each call makes a new list that the grid does not keep, so the caller has to delete it. The
    // keys stand in the order in which they were marked.
    auto *list = new TQStringList;
    for (const QString &k : markedKeys_)
        list->Add(k);
    return list;
}

// Returns a list that belongs to the grid and is refilled by the next call, so the caller must
// neither delete it nor hold on to it. The current record counts only if nothing is marked: marks
// 5 and 7 with the cursor on 9 give 5, 7; no marks give 9.
TQStringList *TCustomPowerDBGrid::GetMarkedOrCurrentKeys(bool AddCurrent)
{
    markedOrCurrent_.Clear();
    for (const QString &k : markedKeys_)
        markedOrCurrent_.Add(k);
    TDataSet *ds = DataSet();
    if (AddCurrent && markedKeys_.isEmpty() && ds && ds->Active() && !ds->IsEmpty()) {
        if (TField *f = GetMarkerKeyField()) {
            const QString key = f->DisplayText();
            if (!key.isEmpty())
                markedOrCurrent_.Add(key);
        }
    }
    return &markedOrCurrent_;
}

// Runs walk with screen updates, data controls and AfterScroll switched off, so that passing over
// each record has no visible effect. The caller must have checked that there is a data set, and
// walk itself has to put the cursor where it should end.
template <class F>
void TCustomPowerDBGrid::walkRecords(F &&walk)
{
    TDataSet *ds = DataSet();
    BeginUpdate();
    ds->DisableControls();
    TDataSetNotifyEvent afterScroll = ds->AfterScroll;
    ds->AfterScroll = nullptr;
    // Restoring through a scope guard also covers an exception from walk or from a handler it
    // calls. AfterScroll is back before the controls are enabled, so whatever enabling triggers
    // meets the real handler.
    const auto restore = OnScopeExit([&] {
        ds->AfterScroll = afterScroll;
        ds->EnableControls();
        EndUpdate();
    });
    walk(ds);
}

void TCustomPowerDBGrid::MarkAll()
{
    if (OnBeforeSelectAll) {
        // The true passed here means marking all; RefreshMarks passes false to the same event. A
        // refusal leaves the old marks as they are.
        bool allow = true;
        OnBeforeSelectAll(this, true, allow);
        if (!allow)
            return;
    }
    // The old marks are kept so that rows already marked are not asked about again: with 5 marked
    // and rows 5 and 6 present, OnSetMarker is called for 6 only.
    const QSet<QString> old = markedSet_;
    markedKeys_.clear();
    markedSet_.clear();
    TField *key = GetMarkerKeyField();
    TDataSet *ds = DataSet();
    if (!key || !ds || !ds->Active()) {
        Invalidate();
        return;
    }
    TBaseGridOperator *op = GridOperator();
    walkRecords([&](TDataSet *d) {
        if (op && op->GroupMarksEnabled())
            op->ChangeGroupMarks(1, 0);
        // The operator's current row follows the data set, so GetRowType(-1) judges the record
        // just reached.
        for (d->First(); !d->Eof(); d->Next()) {
            if (op && dbgridinput_cpp::isGroupOrTotal(op->GetRowType(-1)))
                continue;
            const QString k = key->DisplayText();
            bool allow = true;
            if (OnSetMarker && !old.contains(k))
                OnSetMarker(this, true, allow);
            // Several rows may carry the same key; it enters the list once. The list keeps the
            // order, the set makes this test quick, and both must change together.
            if (!allow || markedSet_.contains(k))
                continue;
            markedKeys_.append(k);
            markedSet_.insert(k);
            if (OnMarkerToggled)
                OnMarkerToggled(this, true);
        }
        // Marking all ends on the first record, unlike RefreshMarks and ApplyMarks, which return
        // to the record they started from.
        d->First();
    });
    Invalidate();
}

// Takes the marks away, except for those that OnSetMarker refuses to give up. With no such handler
// nothing can be refused, so the marks are simply cleared.
void TCustomPowerDBGrid::RefreshMarks()
{
    TDataSet *ds = DataSet();
    if (!OnSetMarker || !ds || !ds->Active()) {
        markedKeys_.clear();
        markedSet_.clear();
        Invalidate();
        return;
    }
    bool allow = true;
    if (OnBeforeSelectAll)
        OnBeforeSelectAll(this, false, allow);
    TField *key = GetMarkerKeyField();
    if (allow && key) {
        TBaseGridOperator *op = GridOperator();
        const TBookmark here = ds->GetBookmark();
        // One walk offers every marked row and keeps, in data order, the
        // keys refused: what marking the remaining keys again would give.
        QStringList kept;
        QSet<QString> keptSet;
        walkRecords([&](TDataSet *d) {
            if (op && op->GroupMarksEnabled())
                op->ChangeGroupMarks(2, 0);
            for (d->First(); !d->Eof(); d->Next()) {
                const QString k = key->DisplayText();
                if (!markedSet_.contains(k))
                    continue;
                // The handler is asked about unmarking: leaving the flag true drops the key,
                // clearing it keeps the mark. With 3, 5 and 8 marked and 5 refused, only 5
                // remains.
                bool a = true;
                OnSetMarker(this, false, a);
                if (a) {
                    // Dropping the key from the set at once makes further rows with the same key
                    // pass by without asking again.
                    markedSet_.remove(k);
                    if (OnMarkerToggled)
                        OnMarkerToggled(this, false);
                } else if (!keptSet.contains(k)) {
                    kept.append(k);
                    keptSet.insert(k);
                }
            }
            // The return to the old record happens inside the walk, while AfterScroll is still
            // off. The record may be gone by then, hence the check.
            if (ds->BookmarkValid(here))
                d->GotoBookmark(here);
        });
        // Only keys met during the walk were put into kept, so marks whose rows are no longer in
        // the data set fall away here.
        markedKeys_ = kept;
        markedSet_ = keptSet;
    } else {
        // If unmarking was refused as a whole, or there is no marker field, the marks are rebuilt
        // from the data instead.
        ApplyMarks();
    }
    Invalidate();
}

// Marks those keys of List, or of the present marks if List is null, that are found in the data
// set. The result stands in data order, not in the order of List, and keys without a row are lost.
void TCustomPowerDBGrid::ApplyMarks(const QStringList *List)
{
    // A copy is needed because the marks are cleared next, and they are the source themselves when
    // List is null.
    const QStringList keepList = List ? *List : markedKeys_;
    markedKeys_.clear();
    markedSet_.clear();
    TField *key = GetMarkerKeyField();
    TDataSet *ds = DataSet();
    if (!key || !ds || !ds->Active() || keepList.isEmpty())
        return;
    const QSet<QString> keep(keepList.begin(), keepList.end());
    const TBookmark here = ds->GetBookmark();
    walkRecords([&](TDataSet *d) {
        for (d->First(); !d->Eof(); d->Next()) {
            const QString k = key->DisplayText();
            if (keep.contains(k) && !markedSet_.contains(k)) {
                markedKeys_.append(k);
                markedSet_.insert(k);
            }
        }
        if (d->BookmarkValid(here))
            d->GotoBookmark(here);
    });
}

// After opening, the data set may hold other rows, so ApplyMarks drops the marks whose keys are
// gone.
void TCustomPowerDBGrid::ApplyMarksAfterOpen()
{
    ApplyMarks();
    Invalidate();
}

// ----------------------------------------------------------------- records

bool TCustomPowerDBGrid::CanInsertRecord() const
{
    TDataSet *ds = DataSet();
    return HasOption(dgEditing) && HasOption(dgAllowAppend) && dataLink_->Active() && ds && ds->CanModify() &&
           !readOnly_;
}

void TCustomPowerDBGrid::InsertRecord()
{
    if (CanInsertRecord())
        DataSet()->Insert();
}

bool TCustomPowerDBGrid::CanAppendRecord() const
{
    TDataSet *ds = DataSet();
    // Appending is allowed only from the end of the data: on record 10 of 10, but not on record 4
    // of 10.
    return ds && ds->Active() && (ds->Eof() || ds->RecNo() >= ds->RecordCount()) && CanInsertRecord();
}

void TCustomPowerDBGrid::AppendRecord()
{
    if (CanAppendRecord())
        DataSet()->Append();
}

// With Confirm set this does more than test: it asks the user and returns the answer. The
// conditions are checked first, so no question appears for a deletion that is not possible.
bool TCustomPowerDBGrid::CanDeleteRecords(bool Confirm)
{
    TDataSet *ds = DataSet();
    if (!HasOption(dgAllowDelete) || readOnly_ || !dataLink_->Active() || !ds || ds->IsEmpty() || !ds->CanModify())
        return false;
    if (!Confirm)
        return true;
    // No selected row and one selected row both give the text for a single record.
    const QString text = bookmarks_->Count() < 2 ? QStringLiteral("Delete record?")
                                                  : QStringLiteral("Delete all selected records?");
    return OrvMessageDlgBtns(text, mtConfirmation, {mbOK, mbCancel}, 0) == MsgDlgBtnModalResult(mbOK);
}

void TCustomPowerDBGrid::DeleteRecords(bool Confirm)
{
    if (!CanDeleteRecords(Confirm))
        return;
    // With no selected rows the current record is deleted, otherwise the selected ones. The check
    // marks of the marker column play no part here.
    if (bookmarks_->Count() == 0)
        DataSet()->Delete();
    else
        bookmarks_->Delete();
}

// ----------------------------------------------------------------- editing

bool TCustomPowerDBGrid::CanEditShow() const
{
    if (layoutLock_ > 0 || !HasOption(dgEditing) || !dataLink_->Active())
        return false;
    TColumn *c = GetSelectedColumn();
    if (!c)
        return false;
    if (c->ExtraType() != ceNormal && c->ExtraType() != ceButton)
        return false;
    // Group and total rows have no cell value of their own to edit, so any row kind but the normal
    // one is refused.
    if (TBaseGridOperator *op = GridOperator(); op && op->GetRowType(-1) != grt_Normal)
        return false;
    return !IsProtectedFieldName(c->FieldName());
}

bool TCustomPowerDBGrid::cellModifiable() const
{
    TColumn *c = GetSelectedColumn();
    if (readOnly_ || dataLink_->ReadOnly || !dataLink_->Active() || !c || c->ReadOnly())
        return false;
    TField *f = c->Field();
    // A blob has no plain text form to write back, so it can be changed only if the field has an
    // OnSetText handler to take the text.
    return f && f->CanModify() && !f->ReadOnly() && !(f->IsBlob() && !f->OnSetText);
}

// Puts the data set into edit state as a side effect, so it must be called when a change is about
// to follow and not as a mere question; cellModifiable is the test without effects.
bool TCustomPowerDBGrid::CanEditModify()
{
    if (!cellModifiable())
        return false;
    const bool editing = dataLink_->Edit();
    if (editing)
        dataLink_->SetModified();
    return editing;
}

bool TCustomPowerDBGrid::CanEditAcceptKey(QChar Key) const
{
    TColumn *c = GetSelectedColumn();
    if (!dataLink_->Active() || !c || !c->Field())
        return false;
    // A lookup-button column also takes characters its field would refuse, since the text typed is
    // looked up first. A PickListEx column takes none, so keyPressEvent passes the character on to
    // the incremental search.
    quint8 style = 0;
    TBaseGridOperator *op = GridOperator();
    const bool lookup = op && op->IsLookupColumn(style) && style == esLookupButton;
    return (c->Field()->IsValidChar(Key) || lookup) && !c->PickListEx;
}

QString TCustomPowerDBGrid::GetEditText()
{
    TColumn *c = GetSelectedColumn();
    TField *f = c ? c->Field() : nullptr;
    QString text;
    if (f) {
        text = f->DataType() == ftMemo ? f->AsString() : f->Text();
        const QStringList pick = c->PickList();
        bool fromPick = false;
        // Such a pick list holds lines of the form value=caption. With the line "2=Open" the field
        // value 2 is shown as "Open"; the first match wins, and lines without an equals sign are
        // skipped.
        if (c->PickListEx) {
            const QString value = f->AsString();
            for (const QString &line : pick) {
                const int eq = line.indexOf(QLatin1Char('='));
                if (eq >= 0 && line.left(eq) == value) {
                    text = line.mid(eq + 1);
                    fromPick = true;
                    break;
                }
            }
        }
        // The operator may replace the text only if no pick line has supplied it.
        if (!fromPick)
            if (TBaseGridOperator *op = GridOperator())
                op->GetMemoDisplayText(c->FieldID(), text);
    }
    // Remembering the starting text lets SetEditText tell a real change from a repeat, and gives
    // UpdateData a text to write even if nothing is typed.
    lastEditText_ = text;
    return text;
}

void TCustomPowerDBGrid::SetEditText(const QString &Text)
{
    // An unchanged text stops here, so the operator does not set up the lookup again for nothing.
    if (Text == lastEditText_)
        return;
    lastEditText_ = Text;
    TColumn *c = GetSelectedColumn();
    QWidget *editor = indexWidget(currentIndex());
    if (TBaseGridOperator *op = GridOperator(); op && c && editor)
        op->SetupLookupEdit(c->FieldID(), editor);
}

void TCustomPowerDBGrid::UpdateData()
{
    TColumn *c = GetSelectedColumn();
    TField *f = c ? c->Field() : nullptr;
    if (!f)
        return;
    // The text comes from lastEditText_, not from the editor, so SetEditText must have had the
    // latest text before. The steps below work on a copy: first the operator adjusts it, then the
    // mask hook, then the field converts it.
    QString text = lastEditText_;
    if (TBaseGridOperator *op = GridOperator())
        op->AdjustCellText(c->FieldName(), text);
    if (EditMaskHook && !f->EditMask().isEmpty())
        EditMaskHook(f, f->EditMask(), text);
    try {
        f->SetText(text);
    } catch (const Exception &e) {
        // EditErrorHandler can take care of a failed conversion by setting handled. Otherwise the
        // bare throw passes on the same exception object, with its own type intact.
        bool handled = false;
        if (EditErrorHandler)
            EditErrorHandler(e, f, text, handled);
        if (!handled)
            throw;
    }
}

bool TCustomPowerDBGrid::EditorShown() const
{
    return state() == QAbstractItemView::EditingState;
}

// Opens the editor on the current cell, or leaves an open one alone. The return value tells
// whether an editor is open afterwards.
bool TCustomPowerDBGrid::ShowEditor()
{
    if (EditorShown())
        return true;
    const QModelIndex idx = currentIndex();
    if (!idx.isValid() || !CanEditShow())
        return false;
    // Qt takes AllEditTriggers as a demand to edit whatever triggers the view has set. No event is
    // passed, so a typed character does not reach the editor this way; keyPressEvent sends it
    // afterwards.
    QAbstractItemView::edit(idx, QAbstractItemView::AllEditTriggers, nullptr);
    if (QWidget *editor = indexWidget(idx)) {
        // A cell that cannot be changed shows its text read-only; a string
        // field takes no more than its size.
        if (!cellModifiable())
            editor->setProperty("readOnly", true);
        TField *f = GetSelectedField();
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (line && f && f->DataType() == ftString && f->Size() > 0) {
            // A field of size 30 takes 30 characters. Selecting the whole text makes the first
            // character typed replace the old value instead of being added to it.
            line->setMaxLength(f->Size());
            line->selectAll();
        }
        // Each change of the text is remembered (and told to the operator).
        if (line)
            connect(line, &QLineEdit::textEdited, this, [this](const QString &text) { SetEditText(text); });
    }
    return EditorShown();
}

// Closes the editor without writing its text. Callers that want to keep the text call
// PostPendingEdit first; Escape does not.
void TCustomPowerDBGrid::HideEditor()
{
    QWidget *editor = indexWidget(currentIndex());
    if (!editor || !EditorShown())
        return;
    // Closing moves the focus and can lead back into closeEditor. The flag sends such a nested
    // call straight to Qt, so that it does not open the editor again.
    closingEditor_ = true;
    const auto done = OnScopeExit([&] { closingEditor_ = false; });
    QAbstractItemView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// Writes the open editor's text through the model and leaves the editor open. The record itself is
// not posted here.
void TCustomPowerDBGrid::PostPendingEdit()
{
    if (!EditorShown())
        return;
    if (QWidget *editor = indexWidget(currentIndex()))
        commitData(editor);
}

// Called by Qt when the editor ends, for instance on Tab or Escape. It replaces Qt's own move to
// the next cell by the grid's, which skips columns without a tab stop and changes rows through the
// data set.
void TCustomPowerDBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (closingEditor_) {
        QAbstractItemView::closeEditor(editor, hint);
        return;
    }
    closingEditor_ = true;
    // NoHint keeps Qt from moving to another cell or opening an editor there; the original hint is
    // dealt with below.
    QAbstractItemView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    closingEditor_ = false;
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
        dbgridinput_cpp::guarded([&] { tabMove(hint == QAbstractItemDelegate::EditNextItem); });
        ShowEditor();
    } else if (HasOption(dgAlwaysShowEditor)) {
        ShowEditor();
    }
}

void TCustomPowerDBGrid::MoveCol(int DataCol)
{
    // The text must be written before the selected column changes, because UpdateData looks up its
    // field through that column.
    PostPendingEdit();
    const int count = columns_->Count();
    if (count == 0)
        return;
    // Callers may step past either end: Left in column 0 asks for -1, which becomes 0, and the
    // call ends below as no change.
    DataCol = std::clamp(DataCol, 0, count - 1);
    const int current = GetSelectedColumnIndex();
    if (DataCol == current)
        return;
    if (!HasOption(dgAlwaysShowEditor))
        HideEditor();
    SelectColumnIndex(DataCol);
    if (HasOption(dgAlwaysShowEditor))
        ShowEditor();
}

bool TCustomPowerDBGrid::AcquireFocus()
{
    // True means that the click may go on, so a grid that is not meant to take the focus answers
    // true as well.
    if (!AcquireFocusOnClick || focusPolicy() == Qt::NoFocus || !isEnabled())
        return true;
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    QWidget *f = QApplication::focusWidget();
    // The focus counts as ours if a child such as the editor holds it. In an inactive window the
    // focus cannot be judged, so the click is let through; false means that another control has
    // kept it.
    return f == this || (f && isAncestorOf(f)) || !isActiveWindow();
}

QRect TCustomPowerDBGrid::DataCellRect(int dataCol, int dataRow) const
{
    return visualRect(model_->index(dataRow, dataCol));
}

void TCustomPowerDBGrid::SelectCellRecord(int GridCol, int GridRow)
{
    // The column changes first, so that a pending text is written while the cursor is still on the
    // old record.
    MoveCol(GridCol - indicatorOffset_);
    TDataSet *ds = DataSet();
    if (!ds || !dataLink_->Active() || ds->IsEmpty())
        return;
    // Grid rows include the title row and records count from 1: with a title offset of 1, grid row
    // 3 is record 3; without titles it is record 4. The title row itself gives 0 and is ignored.
    const int recNo = GridRow - titleOffset_ + 1;
    if (recNo > 0 && recNo <= ds->RecordCount())
        ds->SetRecNo(recNo);
}

// Imitates a left click by passing made-up events to the grid's own mouse handlers, so all their
// rules apply.
void TCustomPowerDBGrid::ClickCell(int GridCol, int GridRow, bool MoveFirst)
{
    if (MoveFirst)
        SelectCellRecord(GridCol, GridRow);
    // The click goes to the row of the current record. GridRow therefore has an effect only with
    // MoveFirst, which makes that row the current one.
    const int row = std::max(0, cursorRow());
    const QPoint at = DataCellRect(GridCol - indicatorOffset_, row).topLeft();
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    mousePressEvent(&press);
    // In a release event the button is named as the cause but is no longer among the buttons held,
    // hence NoButton.
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    mouseReleaseEvent(&release);
}

void TCustomPowerDBGrid::DblClickCell(int GridCol, int GridRow)
{
    SelectCellRecord(GridCol, GridRow);
    // The event is raised directly instead of through mouseDoubleClickEvent, so a check-box cell
    // is not toggled here.
    if (OnDblClick)
        OnDblClick(this);
}

void TCustomPowerDBGrid::toggleCheckBox(TColumn *column)
{
    TField *f = column ? column->Field() : nullptr;
    if (!f || readOnly_ || column->ReadOnly() || !HasOption(dgEditing))
        return;
    // The new value is worked out before the hook and Edit run, so it rests on what the user saw.
    const bool value = !GetCheckBoxValue(f);
    bool allow = true;
    if (CheckBoxToggleHook)
        CheckBoxToggleHook(f, allow);
    TDataSet *ds = DataSet();
    // In a record that is only being browsed, the toggle is a complete edit and is posted at once.
    // In a record already being edited or inserted, it is one change among others and waits for
    // the post of the record.
    if (ds->State() != dsEdit && ds->State() != dsInsert && allow) {
        ds->Edit();
        SetCheckBoxValue(ds->FieldByName(column->FieldName()), value);
        ds->Post();
    } else {
        SetCheckBoxValue(f, value);
    }
    RedrawSelectedCell();
}

// -------------------------------------------------------- glossary, lookups

void TCustomPowerDBGrid::GetGlossaryInfo(TGlossaryControlInfo &Info) const
{
    // Info is cleared first, so a cell without a glossary gives an empty answer and not the
    // caller's old content.
    Info = TGlossaryControlInfo{};
    TColumn *c = GetSelectedColumn();
    TField *f = c ? c->Field() : nullptr;
    if (readOnly_ || !HasOption(dgEditing) || !c || c->ReadOnly() || !f || f->ReadOnly())
        return;
    if (auto *cache = qobject_cast<TDBCache *>(f->DataSet()))
        cache->GetGlossaryInfo(f->FieldName(), Info);
}

void TCustomPowerDBGrid::InsertGlossText(const TGlossChoice &Choice, int Options)
{
    TColumn *c = GetSelectedColumn();
    TField *f = c ? c->Field() : nullptr;
    if (!f)
        RaiseGridError(QStringLiteral("No selected field"));
    TBaseGridOperator *op = GridOperator();
    quint8 style = 0;
    QString text;
    // In a lookup column the key is preferred, then the adjusted text, then the plain text, so an
    // operator that empties one form does not leave the field without a value.
    if (op && op->IsLookupColumn(style) && style == esLookupButton) {
        text = Choice.KeyText;
        op->AdjustCellText(c->FieldName(), text);
        if (text.isEmpty()) {
            text = Choice.Text;
            op->AdjustCellText(c->FieldName(), text);
        }
        if (text.isEmpty())
            text = Choice.Text;
    } else if (Options & 1) {
        // Bit 1 of Options replaces the field's text instead of adding to it.
        text = Choice.Text;
    } else {
        // The choice is added after one blank: "north" and "side" give "north side". An empty
        // field gets the choice without a leading blank.
        const QString old = f->Text();
        text = old.isEmpty() ? Choice.Text : old + QLatin1Char(' ') + Choice.Text;
    }
    // The field takes a value only in edit state.
    dataLink_->Edit();
    SetFieldFromText(f, text);
}

// Returns the data set that a lookup list should show. Listed lookup fields of a cache get a
// filtered clone, others their lookup data set itself; neither belongs to the caller.
TDataSet *TCustomPowerDBGrid::GetLookupListDataSet(TField *Field)
{
    if (!Field)
        return nullptr;
    auto *cache = qobject_cast<TDBCache *>(GetGridCache());
    auto *lookup = qobject_cast<TDBCache *>(Field->LookupDataSet());
    if (!Field->Lookup() || !cache || !lookup || !cache->IsListedLookupField(Field))
        return Field->LookupDataSet();
    // There is one clone per field name, kept for later calls. The lookup data set owns it, and
    // the QPointer turns null when the clone is destroyed with it, so the next call builds a new
    // one.
    QPointer<TClientDataSet> &list = lookupLists_[Field->FieldName()];
    if (!list) {
        // The clone shares the records but has its own filter and position, so the archive filter
        // does not hide rows from other users of the lookup data set.
        auto *clone = new TClientDataSet(lookup);
        clone->CloneCursor(lookup, true);
        clone->SetFilterText(GetArchiveFilter(lookup));
        clone->SetFiltered(true);
        QPointer<TDBCache> target = lookup;
        // Moving in the list moves the real lookup data set to the same key. The QPointer guards
        // against a target that has been destroyed in the meantime.
        clone->AfterScroll = [target](TDataSet *d) {
            if (!target || d->IsEmpty())
                return;
            QVariantList values;
            // The values are gathered in the order of the key fields, which is the order FindKey
            // expects.
            for (TField *k : d->GetFieldList(target->GetKeyFields()))
                values << k->Value();
            target->FindKey(values);
        };
        list = clone;
    }
    return list;
}

// ---------------------------------------------------------------- keyboard

void TCustomPowerDBGrid::moveRows(int distance)
{
    TDataSet *ds = DataSet();
    // The pending text has to be written before the move, or it would go into the row arrived at.
    // The editor opens again on the new row only if it was open before.
    const bool shown = EditorShown();
    if (shown) {
        PostPendingEdit();
        HideEditor();
    }
    ds->MoveBy(distance);
    if (shown)
        ShowEditor();
}

// Moves by one row and, with Shift, grows or shrinks the selection around an anchor. From row 5,
// Shift+Down selects 5 and 6; Shift+Up then deselects 6 and returns to 5; another Shift+Up selects
// 4.
void TCustomPowerDBGrid::selectionStep(int direction, bool shift)
{
    TDataSet *ds = DataSet();
    bool addAfter = false;
    if (HasOption(dgMultiSelect) && dataLink_->Active()) {
        if (shift) {
            if (!anchorSet_) {
                anchor_ = bookmarks_->CurrentRow();
                anchorSet_ = true;
                bookmarks_->SetCurrentRowSelected(true);
                addAfter = true;
            } else {
                // Compare gives the side of the anchor on which the cursor stands. On row 6 with
                // anchor 5 a step up leads back toward the anchor, so row 6 is deselected before
                // it is left and nothing is added afterwards.
                addAfter = bookmarks_->Compare(bookmarks_->CurrentRow(), anchor_) != -direction;
                if (!addAfter)
                    bookmarks_->SetCurrentRowSelected(false);
            }
        } else {
            // A step without Shift forgets the anchor, so the next one with Shift starts from the
            // row it finds.
            anchorSet_ = false;
        }
    }
    moveRows(direction);
    (void)ds;
    // Selection works on the current row, so the new row can be added only after the move.
    if (addAfter)
        bookmarks_->SetCurrentRowSelected(true);
}

// Goes to the next or previous column with a tab stop, changing the row when it passes the edge.
// With three columns and a stop on column 1 only, Tab from column 2 moves to the next row, passes
// 0 and stops at 1.
void TCustomPowerDBGrid::tabMove(bool forward)
{
    const int count = columns_->Count();
    if (count == 0)
        return;
    TDataSet *ds = DataSet();
    const int start = GetSelectedColumnIndex();
    int col = start;
    bool wrapped = false;
    for (int guard = 0; guard <= 2 * count; ++guard) {
        col += forward ? 1 : -1;
        if (col >= count || col < 0) {
            // One change of row is allowed per key press; reaching an edge again ends the search,
            // and MoveCol then clamps the column.
            if (wrapped)
                break;
            wrapped = true;
            if (forward) {
                // As Down without selection: at the end a record is appended.
                if (ds->State() == dsInsert && !ds->Modified() && !dataLink_->Modified()) {
                    // A new record still untouched at the end of the data stays, and only the
                    // column returns to 0. Elsewhere it is cancelled.
                    if (!(ds->Eof() || ds->RecNo() >= ds->RecordCount()))
                        ds->Cancel();
                } else {
                    moveRows(1);
                    if (ds->Eof() && CanAppendRecord())
                        AppendRecord();
                }
                col = 0;
            } else {
                // Going back from an untouched new record cancels it, which takes the place of the
                // move up.
                if (ds->State() == dsInsert && !ds->Modified() && !dataLink_->Modified())
                    ds->Cancel();
                else
                    moveRows(-1);
                col = count - 1;
            }
        }
        // Coming back to the starting column ends the search too, so a grid without other tab
        // stops moves by one row in the same column.
        if (col == start || ColumnTabStop(col))
            break;
    }
    MoveCol(col);
}

// Drops both kinds of selection, the selected rows and the marks, before the data is read again.
// No marker event is raised for the marks lost.
void TCustomPowerDBGrid::ctrlF8()
{
    if (HasOption(dgMultiSelect)) {
        bookmarks_->Clear();
        anchorSet_ = false;
    }
    markedKeys_.clear();
    markedSet_.clear();
    if (TDataSet *ds = DataSet())
        ds->Refresh();
    Invalidate();
}

void TCustomPowerDBGrid::spaceKey()
{
    TColumn *c = GetSelectedColumn();
    TDataSet *ds = DataSet();
    // Activation of the current column: a picture cell is double-clicked;
    // marker and check-box cells are toggled by the steps below.
    if (!OnKeyDown && c && c->ExtraType() == ceImage) {
        // DblClickCell counts the indicator column and the title row, so both offsets are added:
        // data column 2 with an offset of 1 is grid column 3.
        DblClickCell(c->Index() + indicatorOffset_, std::max(0, cursorRow()) + titleOffset_);
        return;
    }
    if (c && c->ExtraType() == ceCheckBox && !c->ReadOnly() && !readOnly_ && HasOption(dgEditing)) {
        toggleCheckBox(c);
        return;
    }
    // Space marks the row from whichever column is current, but only if the marker column is the
    // first one and no editor is open.
    if (columns_->Count() == 0 || columns_->Items(0)->ExtraType() != ceMarker || EditorShown())
        return;
    TColumn *marker = columns_->Items(0);
    if (TField *f = marker->Field()) {
        const QString key = f->DisplayText();
        const bool want = !IsKeyMarked(key);
        if (IsKeyMarked(key) != want)
            ToggleMark(key);
        InvalidateRow();
    }
    // Stepping on lets repeated presses of Space mark one row after another; on the last record
    // the cursor stays.
    if (!ds->Eof() && ds->RecNo() < ds->RecordCount())
        ds->Next();
}

// Handles a key in stages: the OnKeyDown handler, the grid's commands, and last a printable
// character for the editor or the incremental search. What none of them takes is ignored, so that
// Qt offers it to the parent.
void TCustomPowerDBGrid::keyPressEvent(QKeyEvent *e)
{
    int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (OnKeyDown) {
        // The handler can change the key, and the changed one picks the command below. Setting it
        // to 0 swallows the key.
        OnKeyDown(this, key, mods);
        if (key == 0) {
            e->accept();
            return;
        }
    }
    TDataSet *ds = DataSet();
    if (!dataLink_->Active() || !ds) {
        e->ignore();
        return;
    }
    e->accept();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    // Only an unknown key clears this flag. A command that fails with an error box leaves it true,
    // so its key is not then treated as typed text.
    bool handled = true;
    dbgridinput_cpp::guarded([&] {
        if (ctrl) {
            switch (key) {
            case Qt::Key_F8:
                ctrlF8();
                break;
            case Qt::Key_PageUp:
            case Qt::Key_Up: {
                // The move is given as a distance: with row 4 on top and the cursor on 9, it is
                // -5. An empty view gives -1, raised to 0 here.
                const int top = std::max(0, rowAt(0));
                moveRows(top - cursorRow());
                break;
            }
            case Qt::Key_PageDown:
            case Qt::Key_Down: {
                // The last row shown whole.
                int bottom = rowAt(viewport()->height() - 1);
                // Blank space below the last row gives -1, which stands for the last row. A row
                // cut off at the bottom is stepped over: at position 90 with height 20 in a view
                // 100 high, it ends at 110, so the row above is taken.
                if (bottom < 0)
                    bottom = model_->rowCount() - 1;
                else if (bottom > 0 && rowViewportPosition(bottom) + rowHeight(bottom) > viewport()->height())
                    --bottom;
                moveRows(bottom - cursorRow());
                break;
            }
            case Qt::Key_End:
                ds->Last();
                break;
            case Qt::Key_Home:
                ds->First();
                break;
            case Qt::Key_Left:
                MoveCol(0);
                break;
            case Qt::Key_Right:
                MoveCol(columns_->Count() - 1);
                break;
            case Qt::Key_Delete:
                DeleteRecords(HasOption(dgConfirmDelete));
                break;
            default:
                handled = false;
            }
            return;
        }
        switch (key) {
        // Qt reports Shift+Tab as Backtab, while a Tab with the Shift flag can also arrive; both
        // go backward. With Alt the key is left to others.
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (mods & Qt::AltModifier)
                handled = false;
            else
                tabMove(key == Qt::Key_Tab && !shift);
            break;
        case Qt::Key_Escape:
            // The record is undone and the editor closed without writing its text, so the text
            // typed cannot come back into the record.
            dataLink_->Reset();
            if (!HasOption(dgAlwaysShowEditor))
                HideEditor();
            break;
        case Qt::Key_Space:
            spaceKey();
            break;
        case Qt::Key_PageUp:
            moveRows(-VisibleDataRowCount());
            break;
        case Qt::Key_PageDown:
            moveRows(VisibleDataRowCount());
            break;
        case Qt::Key_End:
        case Qt::Key_Home:
            // Home and End work on columns. If there is one column at most, or whole rows are
            // selected, they go to the first or last record instead.
            if (columns_->Count() > 1 && !HasOption(dgRowSelect))
                MoveCol(key == Qt::Key_End ? columns_->Count() - 1 : 0);
            else if (key == Qt::Key_End)
                ds->Last();
            else
                ds->First();
            break;
        case Qt::Key_Left:
        case Qt::Key_Right:
            // With whole rows selected there is no column to move to, so Left and Right step
            // through the records.
            if (HasOption(dgRowSelect))
                selectionStep(key == Qt::Key_Left ? -1 : 1, false);
            else
                MoveCol(GetSelectedColumnIndex() + (key == Qt::Key_Left ? -1 : 1));
            break;
        case Qt::Key_Up:
            // Leaving an untouched new record at the end of the data upward discards it. The
            // cancel replaces the move, since it already leads back to an existing record.
            if (ds->State() == dsInsert && !ds->Modified() && !dataLink_->Modified() &&
                (ds->Eof() || ds->RecNo() >= ds->RecordCount()))
                ds->Cancel();
            else
                selectionStep(-1, shift);
            break;
        case Qt::Key_Down:
            // An untouched new record at the end stays when Down is pressed, so no second empty
            // one is added; in the middle of the data it is cancelled.
            if (ds->State() == dsInsert && !ds->Modified() && !dataLink_->Modified()) {
                if (!(ds->Eof() || ds->RecNo() >= ds->RecordCount()))
                    ds->Cancel();
            } else {
                selectionStep(1, shift);
                // Eof after the step means that the move has run past the last record, which is
                // the moment to append one. Arriving on the last record is not enough.
                if (ds->Eof() && CanAppendRecord())
                    AppendRecord();
            }
            break;
        case Qt::Key_Insert:
            InsertRecord();
            break;
        case Qt::Key_F2:
            ShowEditor();
            break;
        case Qt::Key_F3:
            RepeatSearch();
            break;
        case Qt::Key_F7:
            SearchDialog();
            break;
        case Qt::Key_F4:
            FilterDialog();
            break;
        case Qt::Key_F8:
            ClearExtraFilter();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With dgAlwaysShowEditor Enter has no effect here but still counts as handled.
            if (!HasOption(dgAlwaysShowEditor))
                dataLink_->UpdateRecord();
            break;
        default:
            handled = false;
        }
    });
    if (handled)
        return;
    // A printable character: into the editor of an editable cell, else the
    // incremental search; a check-box column swallows it.
    const QString text = e->text();
    // Keys that give no text or more than one character yield a null character and so are not
    // treated as typing.
    const QChar ch = text.size() == 1 ? text.at(0) : QChar();
    TColumn *c = GetSelectedColumn();
    if (!ctrl && !ch.isNull() && ch > QLatin1Char(' ') && ch.isPrint()) {
        if (c && c->ExtraType() == ceCheckBox)
            return;
        // A key the open editor did not take comes back here: dropped.
        if (EditorShown())
            return;
        // The order matters: the editor opens only once the character is known to fit. If one of
        // the tests fails, the character starts a search instead.
        if (HasOption(dgEditing) && CanEditAcceptKey(ch) && ShowEditor()) {
            QWidget *editor = indexWidget(currentIndex());
            if (editor && !editor->property("readOnly").toBool()) {
                // ShowEditor opened the editor without an event, so the character that caused it
                // is sent now. A read-only editor opens without it.
                QKeyEvent copy(QEvent::KeyPress, e->key(), e->modifiers(), e->text());
                QApplication::sendEvent(editor, &copy);
            }
            return;
        }
        StartIncrementalSearch(ch);
        return;
    }
    e->ignore();
}

// ------------------------------------------------------------------- mouse

void TCustomPowerDBGrid::mousePressEvent(QMouseEvent *e)
{
    mouseDown_ = true;
    // A negative column says that this press has not led to a cell. It is set further down once
    // the press is dealt with, and mouseReleaseEvent gives a click only then.
    pressCol_ = -1;
    if (!AcquireFocus())
        return;
    const QPoint pos = e->position().toPoint();
    if (BeforeMouseDownHook)
        BeforeMouseDownHook(this, e->button(), e->modifiers(), pos.x(), pos.y());
    const QModelIndex idx = indexAt(pos);
    TDataSet *ds = DataSet();
    if (!idx.isValid() || !dataLink_->Active() || !ds)
        return;
    // The old cell is noted before the cursor moves, because only a click on the cell that was
    // already current opens the editor.
    const int beforeCol = GetSelectedColumnIndex();
    const int beforeRow = cursorRow();
    dbgridinput_cpp::guarded([&] {
        BeginUpdate();
        const auto done = OnScopeExit([&] { EndUpdate(); });
        // The text is written while the cursor still stands on its own record. The move then uses
        // MoveBy directly, since moveRows would open the editor again on the new row.
        PostPendingEdit();
        if (idx.row() != beforeRow) {
            if (!HasOption(dgAlwaysShowEditor))
                HideEditor();
            ds->MoveBy(idx.row() - beforeRow);
        }
        MoveCol(idx.column());
        if (HasOption(dgMultiSelect)) {
            // Any click forgets the anchor for Shift selection. Ctrl also flips the selection of
            // the row clicked, which is the current one by now.
            anchorSet_ = false;
            if (e->modifiers() & Qt::ControlModifier)
                bookmarks_->SetCurrentRowSelected(!bookmarks_->CurrentRowSelected());
        }
    });
    Invalidate();
    pressCol_ = idx.column();
    TColumn *c = columns_->Items(idx.column());
    if (e->button() == Qt::LeftButton && c->ExtraType() != ceCheckBox &&
        ((idx.column() == beforeCol && idx.row() == beforeRow) || HasOption(dgAlwaysShowEditor))) {
        // A column without a field name, or with a protected one, has nothing to edit and is only
        // redrawn.
        if (!c->FieldName().isEmpty() && !IsProtectedFieldName(c->FieldName())) {
            ShowEditor();
            if (TPowerDBGridInplaceEdit *editor = InplaceEditor())
                editor->ResetCaret();
        } else
            RedrawSelectedCell();
    }
}

void TCustomPowerDBGrid::mouseMoveEvent(QMouseEvent *e)
{
    // Qt's own handler is not called, so dragging with the button held does not select cells.
    e->accept();
}

void TCustomPowerDBGrid::mouseReleaseEvent(QMouseEvent *e)
{
    const bool wasDown = mouseDown_;
    mouseDown_ = false;
    const QPoint pos = e->position().toPoint();
    const QModelIndex idx = indexAt(pos);
    // The popup menu is tried before the test of the press, so it also appears for a press that
    // was not dealt with. If a menu is shown, no cell click follows.
    if (e->button() == Qt::RightButton && idx.isValid() && columnPopup(idx.column(), pos))
        return;
    if (!wasDown || pressCol_ < 0 || !idx.isValid() || !GetSelectedColumn())
        return;
    dbgridinput_cpp::guarded([&] { cellClick(idx.column(), e->button(), pos, e->modifiers()); });
}

void TCustomPowerDBGrid::mouseDoubleClickEvent(QMouseEvent *e)
{
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (!idx.isValid() || !dataLink_->Active() || e->button() != Qt::LeftButton)
        return;
    TColumn *c = columns_->Items(idx.column());
    if (c->ExtraType() == ceCheckBox) {
        dbgridinput_cpp::guarded([&] {
            // The check box is toggled in the current record, so the cursor must first reach the
            // row clicked.
            if (idx.row() != cursorRow())
                moveRows(idx.row() - cursorRow());
            MoveCol(idx.column());
            toggleCheckBox(c);
        });
        return;
    }
    if (OnDblClick)
        OnDblClick(this);
}

void TCustomPowerDBGrid::cellClick(int dataCol, Qt::MouseButton button, const QPoint &pos,
                                   Qt::KeyboardModifiers shift)
{
    Q_UNUSED(shift);
    TColumn *c = columns_->Items(dataCol);
    TBaseGridOperator *op = GridOperator();
    if (button == Qt::LeftButton) {
        // The strip at the left of the group column, up to 19 pixels from its edge, opens or
        // closes a group: for a column starting at 40, up to 59.
        if (op && dataCol == GroupColumn && op->IsGroupTree() &&
            pos.x() <= columnViewportPosition(dataCol) + 19 && op->GetRowType(-1) == grt_GroupHeader) {
            op->ToggleGroup();
            // This click is used up, so the marker step is skipped and OnCellClick gets a null
            // column, which its handlers must expect.
            c = nullptr;
        }
        if (c && c->ExtraType() == ceMarker) {
            // A group header has no key of its own, so a click on its marker cell changes the
            // group's marks through the operator.
            if (op && op->GetRowType(-1) == grt_GroupHeader && op->GroupMarksEnabled()) {
                if (op->ChangeGroupMarks(0, 0))
                    Invalidate();
            } else if (TField *f = c->Field()) {
                try {
                    // The flag is set while the mark changes and the cell is redrawn; the guard
                    // clears it on an exception as well.
                    markerClick_ = true;
                    const auto done = OnScopeExit([&] { markerClick_ = false; });
                    ToggleMark(f->DisplayText());
                    RedrawSelectedCell();
                } catch (...) {
                }
            }
        }
    }
    if (OnCellClick)
        OnCellClick(c);
}

bool TCustomPowerDBGrid::columnPopup(int dataCol, const QPoint &pos)
{
    TColumn *c = columns_->Items(dataCol);
    QMenu *menu = qobject_cast<QMenu *>(c->PopupMenu());
    if (!menu)
        return false;
    // The menu can take the release of the button, so the press is closed here.
    mouseDown_ = false;
    // popup returns at once, and this property tells the menu's handlers later which grid it was
    // opened for.
    menu->setProperty("PopupComponent", QVariant::fromValue(static_cast<QObject *>(this)));
    menu->popup(viewport()->mapToGlobal(pos));
    return true;
}

void TCustomPowerDBGrid::focusOutEvent(QFocusEvent *e)
{
    QTableView::focusOutEvent(e);
    // The focus went to a control of the grid (the editor, or a drop-down
    // list or memo window of the editor, which are windows of their own).
    QWidget *to = QApplication::focusWidget();
    // The search goes up through the parents. It also crosses window borders, because a drop-down
    // window still has its editor as an ancestor.
    for (QWidget *w = to; w; w = w->parentWidget())
        if (w == this)
            return;
    TDataSet *ds = DataSet();
    if (!dataLink_->Active() || !ds)
        return;
    dbgridinput_cpp::guarded([&] {
        // Leaving the grid can drop a new record in which nothing was entered. Otherwise the open
        // editor's text is written, and the record stays as it is, not posted.
        if (HasOption(dgCancelOnExit) && ds->State() == dsInsert && !ds->Modified() && !dataLink_->Modified())
            ds->Cancel();
        else
            PostPendingEdit();
    });
}

// ---------------------------------------------------------------- titles

void TCustomPowerDBGrid::titleClicked(int dataCol, int pressedCol, Qt::KeyboardModifiers shift)
{
    if (dataCol < 0 || dataCol >= columns_->Count())
        return;
    TColumn *c = columns_->Items(dataCol);
    if (OnTitleClick)
        OnTitleClick(c);
    if (c->ExtraType() == ceMarker) {
        // The title of the marker column works as a switch: with marks present they are taken away
        // as far as the handler allows, without marks all rows are marked.
        if (!markedKeys_.isEmpty())
            RefreshMarks();
        else
            MarkAll();
        return;
    }
    TDataSet *ds = DataSet();
    // A button pressed on one title and released on another is not a request to sort. The grid
    // does not sort by itself, so without an OnSortChange handler there is nothing to do.
    if (!HasOption(dgCanChangeOrder) || dataCol != pressedCol || !ds || !OnSortChange)
        return;
    TField *f = ds->FindField(c->FieldName());
    if (!f || f->FieldKind() != fkData)
        return;
    if (TBaseGridOperator *op = GridOperator(); op && !op->CanSortColumn(c->FieldName()))
        return;
    QStringList fields = sortMarkedFields_;
    quint8 direction = sortDirection_;
    const bool withShift = shift & Qt::ShiftModifier, withCtrl = shift & Qt::ControlModifier;
    int at = -1;
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).compare(c->FieldName(), Qt::CaseInsensitive) == 0)
            at = i;
    // One direction serves all sort fields. Starting from A: a click on B gives B alone with
    // direction 1, Shift+click on B gives A, B. On a field already in the list a plain click flips
    // the direction, Ctrl removes the field, and Ctrl with Shift clears the list.
    if (at < 0) {
        if (withShift) {
            fields.append(c->FieldName());
        } else {
            fields = QStringList{c->FieldName()};
            direction = 1;
        }
    } else if (withCtrl && withShift) {
        fields.clear();
    } else if (withCtrl) {
        fields.removeAt(at);
    } else {
        direction = direction ? 0 : 1;
    }
    TQStringList list;
    for (const QString &s : fields)
        list.Add(s);
    QString text = list.CommaText();
    QString newText = text;
    // The handler gets the wanted order and may change newText. The marks are taken from newText,
    // so they show what the handler settled on and not merely what was clicked.
    OnSortChange(this, text, newText, direction);
    TQStringList result;
    result.SetCommaText(newText);
    QStringList marks;
    for (int i = 0; i < result.Count(); ++i)
        marks << result.Strings(i);
    sortDirection_ = direction;
    SetSortMarkedFields(marks);
    titles_->viewport()->update();
}

void TCustomPowerDBGrid::LoadSortMarks()
{
    if (!OnSortState)
        return;
    QString text;
    // The present direction is the starting value, so a handler that sets only the fields keeps
    // it.
    quint8 direction = sortDirection_;
    OnSortState(this, text, direction);
    TQStringList list;
    list.SetCommaText(text);
    QStringList marks;
    for (int i = 0; i < list.Count(); ++i)
        marks << list.Strings(i);
    sortDirection_ = direction;
    SetSortMarkedFields(marks);
    titles_->viewport()->update();
}

// ------------------------------------------------------- row heights, drop

void TCustomPowerDBGrid::indicatorResized(int logical, int oldSize, int newSize)
{
    Q_UNUSED(logical);
    Q_UNUSED(oldSize);
    // Size changes the grid makes itself, while moving columns or applying widths, are not a
    // user's wish and must not change the row height.
    if (!allowResizeRow_ || inMoveColumn_ || applyingWidths_)
        return;
    const int line = GridTextHeight(font());
    // The height is rounded to whole lines, with one as the least: at 16 pixels a line, 40 gives
    // 3, 39 gives 2 and 5 gives 1.
    if (line > 0)
        SetLinesInRow(std::max(1, (newSize + line / 2) / line));
}

void TCustomPowerDBGrid::dragEnterEvent(QDragEnterEvent *e)
{
    if (e->mimeData()->hasText() && dataLink_->Active())
        e->acceptProposedAction();
    else
        e->ignore();
}

void TCustomPowerDBGrid::dragMoveEvent(QDragMoveEvent *e)
{
    // A drop needs a cell as its target, so the cursor shows a refusal over the empty part of the
    // grid.
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (idx.isValid() && e->mimeData()->hasText())
        e->acceptProposedAction();
    else
        e->ignore();
}

void TCustomPowerDBGrid::dropEvent(QDropEvent *e)
{
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (!idx.isValid() || !e->mimeData()->hasText() || !dataLink_->Active()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // The drop is already accepted at this point, so a failure to write shows an error box and
    // does not turn the drop down.
    dbgridinput_cpp::guarded([&] {
        // The cursor goes to the cell under the mouse first, because the editing checks and the
        // write work on the current record and column.
        if (idx.row() != cursorRow())
            moveRows(idx.row() - cursorRow());
        MoveCol(idx.column());
        TColumn *c = GetSelectedColumn();
        // CanEditModify comes last because it puts the data set into edit state, which must not
        // happen for a cell that fails the other tests.
        if (c && c->Field() && !IsProtectedFieldName(c->FieldName()) && CanEditModify()) {
            SetFieldFromText(c->Field(), e->mimeData()->text());
            dataLink_->UpdateRecord();
        }
    });
}

// ------------------------------------------------------- navigation handler

namespace dbgridinput_cpp {

// Which way a key moves the focus out of a grid.
bool gridKeyHandler(QWidget *Control, int &Key, Qt::KeyboardModifiers &Modifiers)
{
    auto *grid = qobject_cast<TCustomPowerDBGrid *>(Control);
    TDataSet *ds = grid ? grid->DataSet() : nullptr;
    if (!grid || !grid->DataSource() || !ds)
        return false;
    const bool ctrl = Modifiers & Qt::ControlModifier;
    // While a record is being inserted, plain Up and Down stay with the grid, which then cancels
    // the record or moves on.
    const bool inserting = ds->State() == dsInsert;
    TFocusDirection dir = TFocusDirection::None;
    if (Key == Qt::Key_Up) {
        // Plain Up leaves the grid only from the first record or an empty data set; with Ctrl it
        // leaves from anywhere. Down mirrors this at the last record.
        if (ctrl || ((ds->IsEmpty() || ds->RecNo() <= 1) && !inserting))
            dir = TFocusDirection::Previous;
    } else if (Key == Qt::Key_Down) {
        if (ctrl || ((ds->IsEmpty() || ds->RecNo() >= ds->RecordCount()) && !inserting))
            dir = TFocusDirection::Next;
    } else if (Key == Qt::Key_Enter && (Modifiers & Qt::KeypadModifier)) {
        dir = TFocusDirection::Next;
    }
    return MoveFocusOnKey(Control, Key, Modifiers, dir);
}

} // namespace dbgridinput_cpp

void RegisterPowerDBGridKeyHandler()
{
    // The static flag makes repeated calls harmless: the handler is registered once, for
    // TPowerDBGrid.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterControlKeyHandler<TPowerDBGrid>(&dbgridinput_cpp::gridKeyHandler);
}
