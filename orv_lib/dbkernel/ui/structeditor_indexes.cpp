// The structure editor's indexes page.
#include "orv_lib/dbkernel/ui/structeditor.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/ui/structdialogs.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QEventLoop>
#include <QtGui/QCloseEvent>
#include <QtGui/QColor>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QShortcut>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

// Drives the indexes page: the grid of indexes, plus two lists with the current index's members
// and the fields that could join it. Edits go straight into Engine->IndexRows, while
// Engine->SrcIndexRows supplies the rows to compare with or restore from. pendingIndex_ is the row
// still to be posted and insertingIndex_ tells that it is a new one. PostIndexes validates that
// row, works out its change mark and clears both. Row numbers are positions in IndexRows, with -1
// for no current row.
int TTableStrEditDlg::CurrentIndex() const
{
    const QModelIndex i = gInd->currentIndex();
    return i.isValid() && i.row() < Engine->IndexRows.size() ? i.row() : -1;
}

void TTableStrEditDlg::SetCurrentIndex(int row) { gInd->setCurrentIndex(mInd->index(row, 1)); }

// Rebuilds both lists from the current row. bOutClick and bUpClick use list positions as positions
// in FIELDS, which works because IndList is filled from the same split.
void TTableStrEditDlg::RefreshIndexMembers()
{
    const int at = CurrentIndex();
    const QString selected = IndList->currentItem() ? IndList->currentItem()->text() : QString();
    IndList->clear();
    SrcList->clear();
    if (at < 0) {
        UpdateIndexButtons();
        return;
    }
    const TStructIndexRow &row = Engine->IndexRows[at];
    const QStringList members = SplitNameList(row.FIELDS, TNameSeparators::Comma, TNameEmpties::Keep);
    IndList->addItems(members);
    for (int i = 0; i < IndList->count(); ++i)
        if (IndList->item(i)->text() == selected)
            IndList->setCurrentRow(i);
    for (int f : Engine->FieldOrder()) {
        const TStructFieldRow &r = Engine->FieldRows[f];
        if (r.UA == TStructMark::Drop || r.NEW_NAME.isEmpty())
            continue;
        if (r.DATATYPE == dtMemo || r.DATATYPE == dtBlob || r.DATATYPE == dtLangMemo)
            continue;
        if (std::any_of(members.begin(), members.end(), [&](const QString &m) { return SameDbName(m, r.NEW_NAME); }))
            continue;
        if (row.PK && !r.REQUIRED)
            continue;
        SrcList->addItem(r.NEW_NAME);
    }
    if (SrcList->count() > 0)
        SrcList->setCurrentRow(0);
    UpdateIndexButtons();
}

// Stores the list as FIELDS and posts the row, so A and B become "A,B" and are validated at once.
// An empty list is stored but not posted, which lets the last member be taken out before another
// is added.
void TTableStrEditDlg::writeMembers(const QStringList &members)
{
    const int at = CurrentIndex();
    if (at < 0)
        return;
    TStructIndexRow &row = Engine->IndexRows[at];
    row.FIELDS = members.join(QLatin1Char(','));
    if (!members.isEmpty()) {
        pendingIndex_ = at;
        PostIndexes();
    }
    RefreshIndexMembers();
}

void TTableStrEditDlg::bInClick()
{
    const int at = CurrentIndex();
    if (at < 0 || SrcList->count() == 0 || Engine->IndexRows[at].UA == TStructMark::Drop)
        return;
    const TStructIndexRow &row = Engine->IndexRows[at];
    // For a primary key the first offered field is taken whatever is selected, so members are
    // added in the order of FieldOrder().
    QListWidgetItem *pick = row.PK ? SrcList->item(0) : SrcList->currentItem();
    if (!pick)
        return;
    QStringList members = SplitNameList(row.FIELDS, TNameSeparators::Comma, TNameEmpties::Keep);
    members << pick->text();
    writeMembers(members);
}

void TTableStrEditDlg::bOutClick()
{
    const int at = CurrentIndex();
    if (at < 0 || !IndList->currentItem() || Engine->IndexRows[at].UA == TStructMark::Drop)
        return;
    QStringList members = SplitNameList(Engine->IndexRows[at].FIELDS, TNameSeparators::Comma, TNameEmpties::Keep);
    members.removeAt(IndList->currentRow());
    writeMembers(members);
}

// Moves the current member by step places. With A,B,C, row 2 and step -1, the target is 1 and the
// result is A,C,B; from row 0 the same step gives -1 and nothing changes.
void TTableStrEditDlg::bUpClick(int step)
{
    const int at = CurrentIndex();
    const int m = IndList->currentRow();
    if (at < 0 || m < 0)
        return;
    QStringList members = SplitNameList(Engine->IndexRows[at].FIELDS, TNameSeparators::Comma, TNameEmpties::Keep);
    const int to = m + step;
    if (to < 0 || to >= members.size())
        return;
    members.swapItemsAt(m, to);
    // Kept as text because writeMembers rebuilds IndList, after which the selection has to be
    // found again.
    const QString moved = members[to];
    writeMembers(members);
    for (int i = 0; i < IndList->count(); ++i)
        if (IndList->item(i)->text() == moved)
            IndList->setCurrentRow(i);
    UpdateIndexButtons();
}

// Flips a flag and posts the row, which then gets its mark by comparison: two flips bring an
// otherwise unchanged row back to None. Dropped rows, and rows still without a name or members,
// are left alone.
void TTableStrEditDlg::ToggleIndex(int rowIx, const QString &column)
{
    if (rowIx < 0 || rowIx >= Engine->IndexRows.size())
        return;
    TStructIndexRow &row = Engine->IndexRows[rowIx];
    if (row.UA == TStructMark::Drop || row.NEW_NAME.isEmpty() || row.FIELDS.trimmed().isEmpty())
        return;
    if (column == QLatin1String("UNIQUE")) {
        if (row.PK)
            return;
        row.UNIQUE = !row.UNIQUE;
    } else if (column == QLatin1String("CLASTERED")) {
        row.CLASTERED = !row.CLASTERED;
        // One index holds this flag at a time: switching it on for row 2 while row 0 has it clears
        // row 0 and turns its mark from None to Alter. Other marks stay as they are.
        if (row.CLASTERED)
            for (qsizetype i = 0; i < Engine->IndexRows.size(); ++i) {
                TStructIndexRow &other = Engine->IndexRows[i];
                if (i != rowIx && other.CLASTERED) {
                    other.CLASTERED = false;
                    if (other.UA == TStructMark::None)
                        other.UA = TStructMark::Alter;
                }
            }
    } else {
        return;
    }
    pendingIndex_ = rowIx;
    PostIndexes();
}

// Stores the trimmed name without validating it; the row becomes pending and the next PostIndexes
// checks it.
bool TTableStrEditDlg::SetIndexName(int rowIx, const QString &name)
{
    if (rowIx < 0 || rowIx >= Engine->IndexRows.size())
        return false;
    TStructIndexRow &row = Engine->IndexRows[rowIx];
    if (row.PK || row.UA == TStructMark::Drop)
        return false;
    row.NEW_NAME = name.trimmed();
    pendingIndex_ = rowIx;
    mInd->Refresh();
    return true;
}

// Returns true when nothing is pending or the row was accepted. On an exception it shows the
// message and returns false, leaving pendingIndex_ and the edited values in place, so a caller
// such as tbNewIndClick must stop there.
bool TTableStrEditDlg::PostIndexes()
{
    if (pendingIndex_ < 0 || pendingIndex_ >= Engine->IndexRows.size()) {
        pendingIndex_ = -1;
        return true;
    }
    const int at = pendingIndex_;
    try {
        Engine->ValidateIndexRow(at);
        TStructIndexRow &row = Engine->IndexRows[at];
        // Create and Drop survive posting, since the comparison below can yield just None or
        // Alter.
        if (row.UA != TStructMark::Drop && row.UA != TStructMark::Create) {
            const TStructIndexRow *src = nullptr;
            for (const TStructIndexRow &s : Engine->SrcIndexRows)
                if (s.NAME == row.NAME)
                    src = &s;
            if (src) {
                // The source row was found by NAME because NEW_NAME may have been edited. In
                // FIELDS, order counts but letter case does not: "ID,CODE" equals "id,code" and
                // differs from "CODE,ID".
                const bool same = SameDbName(src->NEW_NAME, row.NEW_NAME) &&
                                  src->FIELDS.compare(row.FIELDS, Qt::CaseInsensitive) == 0 &&
                                  src->UNIQUE == row.UNIQUE && src->CLASTERED == row.CLASTERED && src->PK == row.PK;
                row.UA = same ? TStructMark::None : TStructMark::Alter;
            }
        }
        Engine->CheckDuplicateIndexNames();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return false;
    }
    pendingIndex_ = -1;
    insertingIndex_ = false;
    mInd->Refresh();
    filling_ = true;
    SetCurrentIndex(at);
    filling_ = false;
    RefreshIndexMembers();
    return true;
}

// Shared by the button state and the delete click, so the two agree. A new row not yet posted is
// refused because tbRevIndClick is what discards it.
bool TTableStrEditDlg::CanDeleteIndex(int at) const
{
    if (at < 0 || at >= Engine->IndexRows.size())
        return false;
    const TStructIndexRow &r = Engine->IndexRows[at];
    return r.UA != TStructMark::Drop && !r.PK && !(insertingIndex_ && pendingIndex_ == at);
}

void TTableStrEditDlg::tbNewIndClick()
{
    if (!PostIndexes())
        return;
    TStructIndexRow r;
    r.UA = TStructMark::Create;
    Engine->IndexRows << r;
    pendingIndex_ = int(Engine->IndexRows.size()) - 1;
    insertingIndex_ = true;
    mInd->Refresh();
    filling_ = true;
    SetCurrentIndex(pendingIndex_);
    filling_ = false;
    RefreshIndexMembers();
    if (isVisible()) {
        gInd->setFocus();
        gInd->edit(mInd->index(pendingIndex_, 1));
    }
}

void TTableStrEditDlg::tbDelIndClick()
{
    const int at = CurrentIndex();
    if (!CanDeleteIndex(at))
        return;
    // A created row is simply removed. A row that was read stays in the list with the Drop mark,
    // so tbRevIndClick can still restore it.
    if (Engine->IndexRows[at].UA == TStructMark::Create) {
        Engine->IndexRows.removeAt(at);
        // This happens when a posted new row was renamed again: SetIndexName made it pending while
        // insertingIndex_ is false.
        if (pendingIndex_ == at)
            pendingIndex_ = -1;
    } else {
        Engine->IndexRows[at].UA = TStructMark::Drop;
    }
    mInd->Refresh();
    RefreshIndexMembers();
}

// An unposted new row is removed, while an altered or dropped one is overwritten whole from its
// source row, name included. A created row that was already posted is not touched.
void TTableStrEditDlg::tbRevIndClick()
{
    const int at = CurrentIndex();
    if (at < 0)
        return;
    if (insertingIndex_ && pendingIndex_ == at) {
        Engine->IndexRows.removeAt(at);
        pendingIndex_ = -1;
        insertingIndex_ = false;
    } else {
        TStructIndexRow &row = Engine->IndexRows[at];
        if (row.UA != TStructMark::Alter && row.UA != TStructMark::Drop)
            return;
        for (const TStructIndexRow &s : Engine->SrcIndexRows)
            if (s.NAME == row.NAME) {
                row = s;
                break;
            }
        row.UA = TStructMark::None;
    }
    mInd->Refresh();
    RefreshIndexMembers();
}

void TTableStrEditDlg::tbRestIndClick()
{
    if (!AskYesNo(QStringLiteral("Are you sure you want to cancel all changes for indexes?")))
        return;
    // Cleared before the reload, since a pending row number would otherwise point into the
    // replaced list.
    pendingIndex_ = -1;
    insertingIndex_ = false;
    Engine->ReloadIndexes();
    mInd->Refresh();
    if (!Engine->IndexRows.isEmpty())
        SetCurrentIndex(0);
    RefreshIndexMembers();
}

void TTableStrEditDlg::UpdateIndexButtons()
{
    const int at = CurrentIndex();
    const int m = IndList->currentRow();
    tbDelInd->setEnabled(CanDeleteIndex(at));
    tbRevInd->setEnabled(at >= 0 && ((insertingIndex_ && pendingIndex_ == at) ||
                                     Engine->IndexRows[at].UA == TStructMark::Alter ||
                                     Engine->IndexRows[at].UA == TStructMark::Drop));
    bUp->setEnabled(m > 0);
    // currentRow() is -1 with no selection, and with two members -1 < 1 would hold, hence the
    // separate test for m >= 0.
    bDown->setEnabled(m >= 0 && m < IndList->count() - 1);
    bOut->setEnabled(IndList->count() > 0);
    bIn->setEnabled(SrcList->count() > 0);
}
