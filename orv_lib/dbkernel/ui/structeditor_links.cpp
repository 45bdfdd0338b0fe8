// The structure editor's links page.
#include "orv_lib/dbkernel/ui/structeditor.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/platform/rtl/cleanup.h"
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

// Drives the links page, where the current row of the grid is a position in Engine->LinkRows, or
// -1 for none. New links come from AddNewLink, and cell edits reach SetLinkText through the grid
// model. LINK_ID ties a row to its counterpart in Engine->SrcLinkRows, which serves both to work
// out the change mark and to revert. Fields carry a LINK_ID too, so deleting, reverting or
// resetting links can also change Engine->FieldRows, and the fields grid is then refreshed as
// well.
int TTableStrEditDlg::CurrentLink() const
{
    const QModelIndex i = gLink->currentIndex();
    return i.isValid() && i.row() < Engine->LinkRows.size() ? i.row() : -1;
}

void TTableStrEditDlg::SetCurrentLink(int row) { gLink->setCurrentIndex(mLink->index(row, 1)); }

// With no parent, base or join link, the whole of LinkKinds is offered. Otherwise Reference
// remains, plus Join while exactly one join exists: one parent gives Reference, one join gives
// Reference and Join, two joins give Reference alone. Rows marked Drop are counted too.
QList<TLinkKindRow> TTableStrEditDlg::OfferedLinkKinds() const
{
    int counts[4] = {0, 0, 0, 0};
    for (const TStructLinkRow &l : Engine->LinkRows)
        if (l.KIND >= 0 && l.KIND < 4)
            ++counts[l.KIND];
    if (counts[tlkParent] + counts[tlkBase] + counts[tlkJoin] == 0)
        return Engine->LinkKinds;
    QList<TLinkKindRow> out;
    for (const TLinkKindRow &k : Engine->LinkKinds)
        if (k.ID == tlkReference || (k.ID == tlkJoin && counts[tlkJoin] == 1))
            out << k;
    return out;
}

void TTableStrEditDlg::tbNewLinkClick()
{
    if (!PostFields())
        return;
    int joins = 0;
    for (const TStructLinkRow &l : Engine->LinkRows)
        joins += l.KIND == tlkJoin ? 1 : 0;
    if (FTableList.isEmpty())
        LoadTableLists();
    QStringList tables;
    // The table name is the part before the equals sign: "ORDERS=x" gives ORDERS, and a line
    // without the sign is taken whole.
    for (const QString &line : FTableList)
        tables << line.section(QLatin1Char('='), 0, 0);
    const QList<TLinkKindRow> all = Engine->LinkKinds;
    // AddNewLink receives the engine itself, so the narrowed list is put into Engine->LinkKinds
    // for the length of that call. The scope guard below puts the full list back even if the call
    // throws.
    Engine->LinkKinds = OfferedLinkKinds();
    SetCurrentLink(CurrentLink());
    bool added = false;
    {
        const auto cleanUp = OnScopeExit([&] { Engine->LinkKinds = all; });
        added = AddNewLink(Engine, windowTitle(), tables, joins == 1);
    }
    if (added) {
        mFields->Refresh();
        mLink->Refresh();
        SetCurrentLink(int(Engine->LinkRows.size()) - 1);
        UpdateFieldButtons();
    }
    UpdateLinkButtons();
}

// Consulted by the model's flags() and by SetLinkText, so the grid and the setter apply the same
// rule.
bool TTableStrEditDlg::LinkEditable(int row, const QString &column) const
{
    if (Engine->NoAuxOptions || row < 0 || row >= Engine->LinkRows.size())
        return false;
    return column == QLatin1String("ACT") || column == QLatin1String("KIND_LIB");
}

bool TTableStrEditDlg::SetLinkText(int rowIx, const QString &column, const QString &text)
{
    if (!LinkEditable(rowIx, column))
        return false;
    TStructLinkRow &r = Engine->LinkRows[rowIx];
    if (column == QLatin1String("ACT")) {
        const QStringList acts = DeleteActions();
        // An exact match wins; failing that, the first action that starts with the typed text is
        // taken, ignoring case. Empty text is shut out of the second search because it is a prefix
        // of every string.
        int action = int(acts.indexOf(text));
        if (action < 0)
            for (qsizetype i = 0; i < acts.size(); ++i)
                if (!text.isEmpty() && acts[i].startsWith(text, Qt::CaseInsensitive)) {
                    action = int(i);
                    break;
                }
        if (action < 0) {
            ShowErrorMessage(text + QStringLiteral(" is invalid delete action"));
            return false;
        }
        // ACTION is the position in DeleteActions(), so it must change together with the text in
        // ACT.
        r.ACTION = action;
        r.ACT = acts[action];
    } else {
        int kind = -1;
        for (const TLinkKindRow &k : Engine->LinkKinds)
            if (k.LABEL == text)
                kind = k.ID;
        if (kind < 0)
            return false;
        r.KIND = kind;
        r.KIND_LIB = text;
    }
    // Compared with the row as read (by its number): altered or unchanged.
    if (r.UA == TStructMark::None || r.UA == TStructMark::Alter) {
        const TStructLinkRow *src = nullptr;
        for (const TStructLinkRow &s : Engine->SrcLinkRows)
            if (s.LINK_ID == r.LINK_ID)
                src = &s;
        // Putting the old value back returns the mark to None. NEW_REFERENCE is split and rejoined
        // with plain commas before it is compared with the source's REFERENCE.
        if (src)
            r.UA = src->ACTION == r.ACTION && src->KIND == r.KIND && src->CUSTOM == r.CUSTOM &&
                           SplitNameList(r.NEW_REFERENCE, TNameSeparators::Comma, TNameEmpties::Keep).join(QLatin1Char(',')).compare(
                               src->REFERENCE, Qt::CaseInsensitive) == 0
                       ? TStructMark::None
                       : TStructMark::Alter;
    }
    mLink->Refresh();
    UpdateLinkButtons();
    return true;
}

void TTableStrEditDlg::tbDelLinkClick()
{
    const int at = CurrentLink();
    if (at < 0)
        return;
    TStructLinkRow &r = Engine->LinkRows[at];
    if (r.UA == TStructMark::Drop || r.MASTER.isEmpty())
        return;
    if (r.UA != TStructMark::Create) {
        r.UA = TStructMark::Drop;
    } else {
        // A new link goes with its first column when that column is new too;
        // a column that existed before is dropped and the link row stays.
        int column = -1;
        for (int f : Engine->FieldOrder())
            if (Engine->FieldRows[f].LINK_ID == r.LINK_ID) {
                column = f;
                break;
            }
        if (column >= 0 && Engine->FieldRows[column].UA != TStructMark::Create) {
            Engine->FieldRows[column].UA = TStructMark::Drop;
        } else {
            // Copied first, because r refers into LinkRows and is no longer valid after removeAt.
            const int id = r.LINK_ID;
            Engine->LinkRows.removeAt(at);
            // If link 7 has new columns A and B, in that order, A is removed here and B stays with
            // its LINK_ID set to 0.
            if (column >= 0)
                Engine->FieldRows.removeAt(column);
            for (TStructFieldRow &f : Engine->FieldRows)
                if (f.LINK_ID == id)
                    f.LINK_ID = 0;
            renumberFields(-1);
        }
    }
    mFields->Refresh();
    mLink->Refresh();
    UpdateLinkButtons();
    UpdateFieldButtons();
}

// Restores an altered or dropped link from its source row; a created one is left alone.
void TTableStrEditDlg::tbRevLinkClick()
{
    const int at = CurrentLink();
    if (at < 0)
        return;
    TStructLinkRow &r = Engine->LinkRows[at];
    if (r.UA != TStructMark::Alter && r.UA != TStructMark::Drop)
        return;
    const bool wasDropped = r.UA == TStructMark::Drop;
    for (const TStructLinkRow &s : Engine->SrcLinkRows)
        if (s.LINK_ID == r.LINK_ID) {
            // The working NEW_REFERENCE is carried across the copy, so this one value is not
            // reverted.
            const QString newRef = r.NEW_REFERENCE;
            r = s;
            r.NEW_REFERENCE = newRef;
            break;
        }
    r.UA = TStructMark::None;
    // Columns of a revived link go through CompareField again; those marked Create or Drop are
    // skipped.
    if (wasDropped)
        for (TStructFieldRow &f : Engine->FieldRows)
            if (f.LINK_ID == r.LINK_ID && (f.UA == TStructMark::None || f.UA == TStructMark::Alter))
                Engine->CompareField(f);
    mLink->Refresh();
    mFields->Refresh();
    UpdateLinkButtons();
}

void TTableStrEditDlg::tbRestLinkClick()
{
    if (!AskYesNo(QStringLiteral("Are you sure you want to cancel all changes for links?")))
        return;
    // New columns that belong to a link go with the new links.
    for (qsizetype i = Engine->FieldRows.size() - 1; i >= 0; --i)
        if (Engine->FieldRows[i].UA == TStructMark::Create && Engine->FieldRows[i].LINK_ID != 0)
            Engine->FieldRows.removeAt(i);
    // The loop above runs from the end because removeAt shifts later rows: going forward, removing
    // row 2 would move row 3 into its place and skip it.
    renumberFields(-1);
    Engine->ReloadLinks();
    mFields->Refresh();
    mLink->Refresh();
    UpdateLinkButtons();
}

void TTableStrEditDlg::UpdateLinkButtons()
{
    const int at = CurrentLink();
    // A null r stands for no current row and disables both buttons. The conditions repeat the
    // tests in tbDelLinkClick and tbRevLinkClick, so change them together.
    const TStructLinkRow *r = at >= 0 ? &Engine->LinkRows[at] : nullptr;
    tbDelLink->setEnabled(r && r->UA != TStructMark::Drop && !r->MASTER.isEmpty());
    tbRevLink->setEnabled(r && (r->UA == TStructMark::Alter || r->UA == TStructMark::Drop));
    gLink->setEditTriggers(Engine->LinkRows.isEmpty() || Engine->NoAuxOptions
                               ? QAbstractItemView::NoEditTriggers
                               : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed);
}
