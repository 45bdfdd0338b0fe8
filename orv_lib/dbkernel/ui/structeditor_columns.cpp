// The structure editor's columns page.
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

namespace structeditor_columns_cpp {

// Runs the columns grid of the structure editor: turning grid rows into engine rows, taking typed
// and toggled values, and adding, moving, dropping and reverting columns. Grid positions come from
// the engine's ORDER sequence, while edits work on indexes into FieldRows, so a position is
// translated before a row is touched. An edited or new row is remembered in pendingField_ until
// postFields validates it, updates its change mark and carries a rename into its link. Structural
// operations post the pending row first and stop if it is refused. Positions are kept as 1, 2, ...
// by renumberFields, which the move and insert code relies on.
bool isStringType(int t) { return t == dtString || t == dtLangString; }

} // namespace structeditor_columns_cpp

int TTableStrEditDlg::FieldAt(int gridRow) const
{
    // The order is asked for again on each call, so the answer follows the latest ORDER values. A
    // grid row outside the list, including -1 for no current cell, gives -1, which callers test
    // before indexing FieldRows.
    const QList<int> order = Engine->FieldOrder();
    return gridRow >= 0 && gridRow < order.size() ? order[gridRow] : -1;
}

int TTableStrEditDlg::FieldGridRow(int fieldIndex) const { return int(Engine->FieldOrder().indexOf(fieldIndex)); }

int TTableStrEditDlg::CurrentFieldRow() const
{
    const QModelIndex i = gFields->currentIndex();
    // The view's current cell can lie past the end once rows have been removed from the engine, so
    // the row is checked against FieldRows and not just for validity.
    return i.isValid() && i.row() < Engine->FieldRows.size() ? i.row() : -1;
}

int TTableStrEditDlg::CurrentField() const { return FieldAt(CurrentFieldRow()); }

void TTableStrEditDlg::SetCurrentField(int gridRow, const QString &column)
{
    // Without a column name the cell goes to column 1. An unknown name gives -1 from indexOf, and
    // the max turns that into column 0.
    const int col = column.isEmpty() ? 1 : std::max<int>(0, int(mFields->Columns.indexOf(column)));
    gFields->setCurrentIndex(mFields->index(gridRow, col));
}

// Gives the first engine index whose new name matches under SameDbName, or -1. Rows marked for
// dropping are searched too, since the mark is not looked at.
int TTableStrEditDlg::fieldByNewName(const QString &name) const
{
    for (qsizetype i = 0; i < Engine->FieldRows.size(); ++i)
        if (SameDbName(Engine->FieldRows[i].NEW_NAME, name))
            return int(i);
    return -1;
}

// Decides which cells accept typed text, and SetFieldText relies on it to refuse the rest. A row
// marked Drop accepts none. SIZE is open for string and numeric types and PREC for numeric alone.
// REQUIRED and HIDDEN are refused here because they change through ToggleField.
bool TTableStrEditDlg::ColumnEditable(int fieldIndex, const QString &column) const
{
    if (fieldIndex < 0 || fieldIndex >= Engine->FieldRows.size())
        return false;
    const TStructFieldRow &r = Engine->FieldRows[fieldIndex];
    if (r.UA == TStructMark::Drop)
        return false;
    if (column == QLatin1String("NEW_NAME") || column == QLatin1String("DT"))
        return true;
    if (column == QLatin1String("SIZE"))
        return r.DATATYPE == dtString || r.DATATYPE == dtNumeric || r.DATATYPE == dtLangString;
    if (column == QLatin1String("PREC"))
        return r.DATATYPE == dtNumeric;
    return false;
}

// Writes one typed value into the engine row and leaves the row pending; full validation waits for
// postFields. Bad types and numbers are refused before the row is changed, so a failed call leaves
// it as it was. A cell that is not editable returns false without a message.
bool TTableStrEditDlg::SetFieldText(int gridRow, const QString &column, const QString &text)
{
    const int at = FieldAt(gridRow);
    if (at < 0 || !ColumnEditable(at, column))
        return false;
    TStructFieldRow &r = Engine->FieldRows[at];
    try {
        if (column == QLatin1String("NEW_NAME")) {
            r.NEW_NAME = text.trimmed();
        } else if (column == QLatin1String("DT")) {
            const QStringList types = DataTypeList();
            // Type codes are the list positions counted from 1, so the indexOf miss of -1 becomes
            // 0 and means not found. An exact match wins; otherwise the first name in list order
            // that starts with the text is taken, ignoring case. Empty text is kept out because it
            // would be a prefix of the first name.
            int type = int(types.indexOf(text)) + 1;
            if (type == 0) {
                for (qsizetype i = 0; i < types.size(); ++i)
                    if (!text.isEmpty() && types[i].startsWith(text, Qt::CaseInsensitive)) {
                        type = int(i) + 1;
                        break;
                    }
            }
            // An unknown type is refused; the row keeps its type.
            if (type == 0)
                RaiseDBKernelError(text + QStringLiteral(" is invalid datatype"));
            // A changed type clears PREC, and clears SIZE unless the new type is a string type, so
            // a size survives a switch between the two string types. Choosing the same type again
            // leaves both values alone.
            if (type != r.DATATYPE) {
                r.DATATYPE = type;
                r.PREC = 0;
                if (!structeditor_columns_cpp::isStringType(type))
                    r.SIZE = 0;
            }
            r.DT = types[type - 1];
        } else {
            bool ok = true;
            // A blank cell counts as 0. Text that is not an integer, or a negative number, is
            // refused.
            const int n = text.trimmed().isEmpty() ? 0 : text.trimmed().toInt(&ok);
            if (!ok || n < 0)
                RaiseDBKernelError(QStringLiteral("'%1' is not a valid integer value").arg(text));
            (column == QLatin1String("SIZE") ? r.SIZE : r.PREC) = n;
        }
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return false;
    }
    pendingField_ = at;
    mFields->Refresh();
    filling_ = true;
    SetCurrentField(FieldGridRow(at), column);
    filling_ = false;
    return true;
}

// Flips the flag and posts at once, so unlike typed text the change does not wait for the user to
// leave the row.
void TTableStrEditDlg::ToggleField(int gridRow, const QString &column)
{
    const int at = FieldAt(gridRow);
    if (at < 0)
        return;
    TStructFieldRow &r = Engine->FieldRows[at];
    if (r.UA == TStructMark::Drop)
        return;
    if (column == QLatin1String("REQUIRED")) {
        // Clearing REQUIRED is refused for a member of the first index row, which is treated as
        // the primary key. Both the old and the new column name are compared, so a rename does not
        // get past the test. Setting the flag is not restricted.
        if (r.REQUIRED && !Engine->IndexRows.isEmpty()) {
            const QStringList key = SplitNameList(Engine->IndexRows.first().FIELDS, TNameSeparators::Comma, TNameEmpties::Keep);
            for (const QString &k : key)
                if (SameDbName(k, r.FIELD_NAME) || SameDbName(k, r.NEW_NAME)) {
                    const QString name = Engine->Source() ? Engine->Source()->Name() : QString();
                    ShowErrorMessage(name + QStringLiteral(". Primary key field must be required"));
                    return;
                }
        }
        r.REQUIRED = !r.REQUIRED;
    } else if (column == QLatin1String("HIDDEN")) {
        r.HIDDEN = !r.HIDDEN;
    } else {
        return;
    }
    pendingField_ = at;
    PostFields();
}

bool TTableStrEditDlg::PostFields() { return postFields(true); }

// Completes the pending row, and returns true at once when nothing is pending, so callers may call
// it freely. On a refusal the message is shown, the row becomes current again and both pending
// fields keep their values, which lets the user correct it. With keepCurrent false the column grid
// is neither refreshed nor moved, though the link grid and the buttons are still updated.
bool TTableStrEditDlg::postFields(bool keepCurrent)
{
    if (pendingField_ < 0 || pendingField_ >= Engine->FieldRows.size()) {
        pendingField_ = -1;
        return true;
    }
    const int at = pendingField_;
    try {
        Engine->ValidateFieldRow(at);
        TStructFieldRow &r = Engine->FieldRows[at];
        // A new column has no stored name until its first successful validation; it then takes the
        // typed one, and later renames change NEW_NAME alone.
        if (r.FIELD_NAME.isEmpty())
            r.FIELD_NAME = r.NEW_NAME;
        // Created and dropped rows keep their marks; comparing with the live column is meant for
        // rows that exist there and stay.
        if (r.UA != TStructMark::Drop && r.UA != TStructMark::Create)
            Engine->CompareField(r);
        // The link of a renamed column follows its new name.
        for (TStructLinkRow &link : Engine->LinkRows) {
            // Link id 0 means the column belongs to no link, so it must not match other rows that
            // also hold 0.
            if (link.LINK_ID == 0 || link.LINK_ID != r.LINK_ID)
                continue;
            QStringList refs;
            // The new reference is rebuilt from the stored one, by looking up each FIELD_NAME and
            // taking its present NEW_NAME. With REFERENCE "A,B" and A renamed to X the result is
            // "X,B", and a second rename to Y gives "Y,B". A name with no matching row is kept as
            // it is.
            for (const QString &col : SplitNameList(link.REFERENCE, TNameSeparators::Comma, TNameEmpties::Keep)) {
                int f = -1;
                for (qsizetype i = 0; i < Engine->FieldRows.size(); ++i)
                    if (SameDbName(Engine->FieldRows[i].FIELD_NAME, col))
                        f = int(i);
                refs << (f >= 0 ? Engine->FieldRows[f].NEW_NAME : col);
            }
            link.NEW_REFERENCE = refs.join(QLatin1Char(','));
        }
        Engine->CheckDuplicateFieldNames();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        filling_ = true;
        SetCurrentField(FieldGridRow(at));
        filling_ = false;
        return false;
    }
    pendingField_ = -1;
    insertingField_ = false;
    renumberFields(-1);
    if (keepCurrent) {
        mFields->Refresh();
        filling_ = true;
        SetCurrentField(FieldGridRow(at));
        filling_ = false;
    }
    mLink->Refresh();
    UpdateFieldButtons();
    return true;
}

// Rows ordered by ORDER; the row just written sorts after the rows that
// already have its value; then ORDER is 1, 2, ... in that order.  A row
// whose position changes is compared with its live column again.
void TTableStrEditDlg::renumberFields(int written)
{
    QList<TStructFieldRow> &rows = Engine->FieldRows;
    QList<int> order = Engine->FieldOrder();
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (rows[a].ORDER != rows[b].ORDER)
            return rows[a].ORDER < rows[b].ORDER;
        // The tie rule decides where a moved or new row lands. If rows have ORDER 1, 2, 3 and the
        // written one gets 1 in place of 3, it sorts after the first row and the result is first,
        // written, second. Passing -1 matches no row, so ties keep the order FieldOrder gave.
        return a != written && b == written;
    });
    for (qsizetype i = 0; i < order.size(); ++i) {
        TStructFieldRow &r = rows[order[i]];
        // A row already at its position is skipped and not compared again, so a caller that set
        // ORDER itself must compare that row on its own, as tbUpClick does.
        if (r.ORDER == int(i) + 1)
            continue;
        r.ORDER = int(i) + 1;
        if (r.UA == TStructMark::None || r.UA == TStructMark::Alter)
            Engine->CompareField(r);
    }
}

void TTableStrEditDlg::InsertFieldBefore()
{
    if (!PostFields())
        return;
    const int gridRow = CurrentFieldRow();
    const QList<int> order = Engine->FieldOrder();
    int orderValue = 0;
    if (!order.isEmpty()) {
        const int above = gridRow > 0 ? gridRow - 1 : 0;
        // The new row borrows the ORDER of the row above the current one and sorts after it. With
        // grid row 3 current, the row above has ORDER 3, so the new row becomes 4 and the current
        // one moves to 5.
        orderValue = Engine->FieldRows[order[above]].ORDER;
    }
    TStructFieldRow r;
    r.UA = TStructMark::Create;
    r.ORDER = orderValue;
    Engine->FieldRows << r;
    const int at = int(Engine->FieldRows.size()) - 1;
    renumberFields(at);
    // The new row was appended, so its index is the last one and stays valid through renumbering,
    // which changes ORDER values and not places in FieldRows.
    pendingField_ = at;
    insertingField_ = true;
    mFields->Refresh();
    filling_ = true;
    SetCurrentField(FieldGridRow(at), QStringLiteral("NEW_NAME"));
    filling_ = false;
    if (isVisible())
        gFields->setFocus();
    UpdateFieldButtons();
}

void TTableStrEditDlg::tbNewFldClick()
{
    if (!PostFields())
        return;
    TStructFieldRow r;
    r.UA = TStructMark::Create;
    const QList<int> order = Engine->FieldOrder();
    // Sharing the last row's ORDER puts the new row at the end: with four rows it starts as 4 and
    // is renumbered to 5. In an empty table it goes from 0 to 1.
    r.ORDER = order.isEmpty() ? 0 : Engine->FieldRows[order.last()].ORDER;
    Engine->FieldRows << r;
    const int at = int(Engine->FieldRows.size()) - 1;
    renumberFields(at);
    pendingField_ = at;
    insertingField_ = true;
    mFields->Refresh();
    filling_ = true;
    SetCurrentField(FieldGridRow(at), QStringLiteral("NEW_NAME"));
    filling_ = false;
    if (isVisible())
        gFields->setFocus();
    UpdateFieldButtons();
}

// A linked column cannot be dropped from this page, nor can a row still being inserted, which is
// taken back through revert instead.
bool TTableStrEditDlg::CanDropField(int at) const
{
    if (at < 0 || at >= Engine->FieldRows.size())
        return false;
    const TStructFieldRow &r = Engine->FieldRows[at];
    return r.UA != TStructMark::Drop && r.LINK_ID == 0 && !(insertingField_ && pendingField_ == at);
}

// Revert applies to an unposted new row, an altered row, or a dropped row without a link. A
// created row that was already posted has no source to return to and is removed with delete.
bool TTableStrEditDlg::CanRevertField(int at) const
{
    if (at < 0 || at >= Engine->FieldRows.size())
        return false;
    const TStructFieldRow &r = Engine->FieldRows[at];
    if (insertingField_ && pendingField_ == at)
        return true;
    if (r.UA == TStructMark::Drop)
        return r.LINK_ID == 0;
    return r.UA == TStructMark::Alter;
}

void TTableStrEditDlg::tbDelFldClick()
{
    const int at = CurrentField();
    if (!CanDropField(at) || !PostFields())
        return;
    TStructFieldRow &r = Engine->FieldRows[at];
    // A column created in this session is taken out of the list and the gap in ORDER is closed. An
    // existing one stays as a row marked Drop, so it keeps its position and can be reverted. The
    // reference r must not be used after removeAt.
    if (r.UA == TStructMark::Create) {
        Engine->FieldRows.removeAt(at);
        renumberFields(-1);
    } else {
        r.UA = TStructMark::Drop;
    }
    mFields->Refresh();
    UpdateFieldButtons();
}

void TTableStrEditDlg::tbRevFldClick()
{
    const int at = CurrentField();
    if (!CanRevertField(at))
        return;
    // Reverting a row that is still being inserted just discards it, without validation, so an
    // incomplete row can be abandoned.
    if (insertingField_ && pendingField_ == at) {
        Engine->FieldRows.removeAt(at);
        pendingField_ = -1;
        insertingField_ = false;
        renumberFields(-1);
        mFields->Refresh();
        UpdateFieldButtons();
        return;
    }
    TStructFieldRow &r = Engine->FieldRows[at];
    const TStructFieldRow *src = nullptr;
    for (const TStructFieldRow &s : Engine->SrcFieldRows)
        if (SameDbName(s.FIELD_NAME, r.FIELD_NAME))
            src = &s;
    if (!src)
        return;
    const QString oldName = r.NEW_NAME;
    const int linkId = r.LINK_ID;
    int order = src->ORDER;
    // Moving up needs a value one lower, because the written row sorts after its equals. From
    // position 5 back to 2 it gets 1 and lands after the first row, at 2. From 2 back to 5 it gets
    // 5 and lands after the row that held it, which shifts to 4.
    if (order < r.ORDER)
        --order;
    r = *src;
    // The source copy overwrites the whole row, so the present link id and the computed ORDER are
    // put back afterwards.
    r.LINK_ID = linkId;
    r.ORDER = order;
    r.UA = TStructMark::None;
    for (TStructLinkRow &link : Engine->LinkRows) {
        if (link.LINK_ID != linkId || linkId == 0)
            continue;
        QStringList refs = SplitNameList(link.NEW_REFERENCE, TNameSeparators::Comma, TNameEmpties::Keep);
        // The link still names the column by its edited name, which is why oldName was saved
        // before the row was overwritten.
        for (QString &s : refs)
            if (SameDbName(s, oldName))
                s = r.NEW_NAME;
        link.NEW_REFERENCE = refs.join(QLatin1Char(','));
    }
    pendingField_ = -1;
    renumberFields(at);
    // Renumbering may compare the row again and set its mark, so the mark is cleared once more
    // after it.
    r.UA = TStructMark::None;
    mFields->Refresh();
    mLink->Refresh();
    filling_ = true;
    SetCurrentField(FieldGridRow(at));
    filling_ = false;
    UpdateFieldButtons();
}

void TTableStrEditDlg::tbUpClick(int step)
{
    const int at = CurrentField();
    if (at < 0 || !PostFields())
        return;
    const int n = int(Engine->FieldRows.size());
    TStructFieldRow &r = Engine->FieldRows[at];
    if ((step < 0 && r.ORDER <= 1) || (step > 0 && r.ORDER >= n))
        return;
    // The step is -2 for up because ties sort the written row last: ORDER 3 becomes 1 and lands at
    // 2. Down needs just 1: ORDER 2 becomes 3 and lands after the row that had 3.
    r.ORDER += step;
    renumberFields(at);
    // After a move down ORDER may already equal the new position, in which case renumberFields
    // skips the row, so its mark is brought up to date here.
    if (r.UA == TStructMark::None || r.UA == TStructMark::Alter)
        Engine->CompareField(r);
    mFields->Refresh();
    filling_ = true;
    SetCurrentField(FieldGridRow(at));
    filling_ = false;
    UpdateFieldButtons();
}

void TTableStrEditDlg::tbRestFldClick()
{
    if (!AskYesNo(QStringLiteral("Are you sure you want to cancel all changes for fields?")))
        return;
    // The pending edit is dropped rather than posted, since the reload replaces the rows and the
    // remembered index would no longer belong to the edited one.
    pendingField_ = -1;
    insertingField_ = false;
    Engine->ReloadFieldsAndLinks();
    refreshAll();
}

void TTableStrEditDlg::tbCustomClick()
{
    if (!PostFields())
        return;
    if (EditCustomData(Engine)) {
        mFields->Refresh();
        refreshAll();
    }
}

void TTableStrEditDlg::UpdateFieldButtons()
{
    const int at = CurrentField();
    const int n = int(Engine->FieldRows.size());
    tbDelFld->setEnabled(CanDropField(at));
    tbRevFld->setEnabled(CanRevertField(at));
    // ORDER runs from 1 to the number of rows, dropped ones included, so these tests match the
    // limits in tbUpClick.
    tbUp->setEnabled(at >= 0 && Engine->FieldRows[at].ORDER > 1);
    tbDown->setEnabled(at >= 0 && Engine->FieldRows[at].ORDER < n);
    fFieldCustom->setReadOnly(at < 0 || Engine->FieldRows[at].UA == TStructMark::Drop);
}

bool TTableStrEditDlg::FindField(const QString &text, bool down, bool matchCase)
{
    const int n = int(Engine->FieldRows.size());
    const int current = CurrentFieldRow();
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The search starts next to the current row and does not wrap. With no current row, -1, a
    // downward search begins at grid row 0, while an upward one finds nothing.
    for (int r = current + (down ? 1 : -1); r >= 0 && r < n; r += down ? 1 : -1)
        if (Engine->FieldRows[FieldAt(r)].NEW_NAME.startsWith(text, cs)) {
            SetCurrentField(r);
            // Stored counting from 1, which leaves 0 to mean that nothing has been found since the
            // dialog was opened.
            FLastFoundRecord = r + 1;
            return true;
        }
    ShowErrorMessage(Engine->Texts()->FormatConst(0, text));
    // After a miss the current cell goes to the first row for a downward search, or to the last
    // for an upward one.
    if (n > 0)
        SetCurrentField(down ? 0 : n - 1);
    return false;
}

void TTableStrEditDlg::openFind()
{
    FLastFoundRecord = 0;
    PC->setCurrentIndex(pgFieldsIx);
    dlgFind->show();
    dlgFindText->setFocus();
}

// Returning true consumes the key, so the grid or list does not also act on it. Space in the
// column grid is taken just for the two flag columns and otherwise passes on, while in the index
// grid it is taken for any valid cell and ToggleIndex gets the column name.
bool TTableStrEditDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == gFields && key->key() == Qt::Key_Insert) {
            InsertFieldBefore();
            return true;
        }
        if (watched == gFields && key->key() == Qt::Key_Space) {
            const QModelIndex i = gFields->currentIndex();
            if (i.isValid()) {
                const QString col = mFields->Columns[i.column()];
                if (col == QLatin1String("REQUIRED") || col == QLatin1String("HIDDEN")) {
                    ToggleField(i.row(), col);
                    return true;
                }
            }
        }
        if (watched == gInd && key->key() == Qt::Key_Space) {
            const QModelIndex i = gInd->currentIndex();
            if (i.isValid()) {
                ToggleIndex(i.row(), mInd->Columns[i.column()]);
                return true;
            }
        }
        if (watched == IndList && key->key() == Qt::Key_Delete) {
            bOutClick();
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}
