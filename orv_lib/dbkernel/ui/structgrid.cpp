// The grids of the structure editor: their model and pick-list editor.
#include "orv_lib/dbkernel/ui/structgrid.h"

#include "orv_lib/dbkernel/ui/structeditor.h"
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

namespace structgrid_cpp {

// The state image of a change mark (or of a column that belongs to a link).
QPixmap markImage(QChar letter, const QColor &color)
{
    QPixmap p(14, 14);
    // A new QPixmap has undefined content, so it is cleared first; the corners outside the rounded
    // shape then let the cell's background through.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(color.darker(140));
    // The half-pixel offset centres the one-pixel outline on the outermost pixels, so it spans 0
    // to 14 and is not cut off.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 3, 3);
    painter.setPen(Qt::white);
    QFont f = painter.font();
    f.setPixelSize(10);
    f.setBold(true);
    painter.setFont(f);
    painter.drawText(QRect(0, 0, 14, 14), Qt::AlignCenter, QString(letter));
    return p;
}


// Draws the four images on the first call and hands out references to the same pixmaps afterwards.
// As static locals they are not built at program start, when the application object that QPixmap
// needs does not exist yet. The default case serves the linked image, which data() asks for with
// 12.
const QPixmap &image(int which)
{
    static const QPixmap created = markImage(QLatin1Char('+'), QColor(0x2e, 0x8b, 0x57));
    static const QPixmap altered = markImage(QLatin1Char('*'), QColor(0x1e, 0x6f, 0xc8));
    static const QPixmap dropped = markImage(QLatin1Char('x'), QColor(0xc0, 0x39, 0x2b));
    static const QPixmap linked = markImage(QLatin1Char('L'), QColor(0x8e, 0x44, 0xad));
    switch (which) {
    case 9:
        return created;
    case 4:
        return altered;
    case 5:
        return dropped;
    default:
        return linked;
    }
}


} // namespace structgrid_cpp

// Builds the combo box that setEditorData and setModelData later cast the editor back to, so the
// three must agree on the widget type.
QWidget *TPickDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *c = new QComboBox(parent);
    c->addItems(Items);
    c->setEditable(Editable);
    c->setMaxVisibleItems(15);
    if (Editable)
        c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

void TPickDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *c = static_cast<QComboBox *>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    const int at = c->findText(text);
    // A value outside the list still appears in the edit field when Editable is set, so opening
    // the editor does not lose it.
    if (at >= 0)
        c->setCurrentIndex(at);
    else if (Editable)
        c->setEditText(text);
}

// Hands over the text, not the list position, so typed and picked values reach the model the same
// way and it decides whether to accept them.
void TPickDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
}

// Sets up the columns for one of the three grids. Columns holds the keys that data(), flags() and
// setData() compare with, and Titles must match it in order and length. Column 0 is the change
// mark; column 1 is the name or master table, where the dialog puts the current cell.
TStructGridModel::TStructGridModel(TTableStrEditDlg *dlg, TKind kind, QObject *parent)
    : QAbstractTableModel(parent), dlg_(dlg), kind_(kind)
{
    switch (kind) {
    case kFields:
        Columns = {"UA", "NEW_NAME", "DT", "SIZE", "PREC", "REQUIRED", "HIDDEN"};
        Titles = {QString(), "Field name", "Data type", "Size", "Prec.", "Required", "Hidden"};
        break;
    case kIndexes:
        Columns = {"UA", "NEW_NAME", "UNIQUE", "CLASTERED"};
        Titles = {QString(), "Name", "Unique", "Clastered"};
        break;
    case kLinks:
        Columns = {"UA", "MASTER", "ACT", "REFERENCE", "KIND_LIB"};
        Titles = {" * ", "Master table", "Delete action", "Master fields", QString::fromUtf8("Тип связи")};
        break;
    }
}

// The rows are shown afresh; the grid keeps its current cell (the row
// number clamped to the rows there are).
void TStructGridModel::Refresh()
{
    // A reset makes the view forget its current cell, so it is noted beforehand. With row 4
    // current and 3 rows left, min(4, 2) selects row 2.
    const QModelIndex current = View ? View->currentIndex() : QModelIndex();
    // The old value is put back at the end, so a Refresh made while filling_ is already raised
    // does not lower it early.
    const bool filling = dlg_->filling_;
    dlg_->filling_ = true;
    beginResetModel();
    endResetModel();
    if (View && current.isValid() && rowCount() > 0)
        View->setCurrentIndex(index(std::min(current.row(), rowCount() - 1), current.column()));
    dlg_->filling_ = filling;
}

// Counts come live from the engine's lists, so code that adds or removes rows must call Refresh
// before the view uses the model again. A valid parent gives 0, as the rows have no children.
int TStructGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    const TStructEditEngine *e = dlg_->Engine;
    switch (kind_) {
    case kFields:
        return int(e->FieldRows.size());
    case kIndexes:
        return int(e->IndexRows.size());
    default:
        return int(e->LinkRows.size());
    }
}

int TStructGridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(Columns.size()); }

QVariant TStructGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < Titles.size())
        return Titles[section];
    return QVariant();
}

// Answers by grid kind, then column, then role. The order matters: mark and flag columns return
// before the ForegroundRole test, so the grey of a dropped row applies to the text columns.
QVariant TStructGridModel::data(const QModelIndex &index, int role) const
{
    using namespace structgrid_cpp;
    if (!index.isValid())
        return QVariant();
    const TStructEditEngine *e = dlg_->Engine;
    const QString col = Columns[index.column()];
    const bool alter = e->Action == TStructAction::Alter;
    // A column that belongs to a link shows the link image whatever its change mark is. The Create
    // image appears only under TStructAction::Alter. Inside data() this lambda hides the namespace
    // function of the same name.
    auto markImage = [&](TStructMark ua, bool linked) -> QVariant {
        if (linked)
            return image(12);
        if (ua == TStructMark::Drop)
            return image(5);
        if (ua == TStructMark::Alter)
            return image(4);
        if (ua == TStructMark::Create && alter)
            return image(9);
        return QVariant();
    };
    auto flagValue = [&](bool on) -> QVariant {
        if (role == Qt::CheckStateRole)
            return on ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    };
    auto dropped = [&](TStructMark ua) -> QVariant {
        if (role == Qt::ForegroundRole && ua == TStructMark::Drop)
            return QColor(Qt::gray);
        return QVariant();
    };
    if (kind_ == kFields) {
        // Grid rows follow the display order, so FieldAt turns the row into a position in
        // FieldRows. The index and link grids use the row number directly.
        const TStructFieldRow &r = e->FieldRows[dlg_->FieldAt(index.row())];
        if (col == QLatin1String("UA"))
            return role == Qt::DecorationRole ? markImage(r.UA, r.LINK_ID != 0) : QVariant();
        if (col == QLatin1String("REQUIRED"))
            return flagValue(r.REQUIRED);
        if (col == QLatin1String("HIDDEN"))
            return flagValue(r.HIDDEN);
        if (role == Qt::ForegroundRole)
            return dropped(r.UA);
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return QVariant();
        if (col == QLatin1String("NEW_NAME"))
            return r.NEW_NAME;
        if (col == QLatin1String("DT"))
            return r.DT;
        // Zero becomes an empty cell, in the editor too: 0 gives an empty string, 20 gives 20.
        if (col == QLatin1String("SIZE"))
            return r.SIZE ? QVariant(r.SIZE) : QVariant(QString());
        if (col == QLatin1String("PREC"))
            return r.PREC ? QVariant(r.PREC) : QVariant(QString());
        return QVariant();
    }
    if (kind_ == kIndexes) {
        const TStructIndexRow &r = e->IndexRows[index.row()];
        if (col == QLatin1String("UA"))
            return role == Qt::DecorationRole ? markImage(r.UA, false) : QVariant();
        if (col == QLatin1String("UNIQUE"))
            return flagValue(r.UNIQUE);
        if (col == QLatin1String("CLASTERED"))
            return flagValue(r.CLASTERED);
        if (role == Qt::ForegroundRole)
            return dropped(r.UA);
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && col == QLatin1String("NEW_NAME"))
            return r.NEW_NAME;
        return QVariant();
    }
    const TStructLinkRow &r = e->LinkRows[index.row()];
    if (col == QLatin1String("UA"))
        return role == Qt::DecorationRole ? markImage(r.UA, false) : QVariant();
    if (role == Qt::ForegroundRole)
        return dropped(r.UA);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    if (col == QLatin1String("MASTER"))
        return r.MASTER;
    if (col == QLatin1String("ACT"))
        return r.ACT;
    if (col == QLatin1String("REFERENCE"))
        return r.REFERENCE;
    if (col == QLatin1String("KIND_LIB"))
        return r.KIND_LIB;
    return QVariant();
}

Qt::ItemFlags TStructGridModel::flags(const QModelIndex &index) const
{
    // ItemIsUserCheckable is not set for any column and setData refuses CheckStateRole, so check
    // boxes cannot be toggled through the model; ToggleIndex changes the index flags.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!index.isValid())
        return f;
    const QString col = Columns[index.column()];
    switch (kind_) {
    case kFields:
        if (dlg_->ColumnEditable(dlg_->FieldAt(index.row()), col))
            f |= Qt::ItemIsEditable;
        break;
    case kIndexes: {
        const TStructIndexRow &r = dlg_->Engine->IndexRows[index.row()];
        // These are the conditions SetIndexName applies, so no editor opens for a name it would
        // refuse.
        if (col == QLatin1String("NEW_NAME") && !r.PK && r.UA != TStructMark::Drop)
            f |= Qt::ItemIsEditable;
        break;
    }
    case kLinks:
        if (dlg_->LinkEditable(index.row(), col))
            f |= Qt::ItemIsEditable;
        break;
    }
    return f;
}

// Passes the text to the dialog's setter and returns its verdict. There is no dataChanged here:
// SetIndexName and SetLinkText call Refresh on success, which resets the model, so index must not
// be used after those calls.
bool TStructGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString col = Columns[index.column()];
    bool done = false;
    switch (kind_) {
    case kFields:
        // SetFieldText receives the grid row itself, unlike ColumnEditable in flags(), which gets
        // the position from FieldAt.
        done = dlg_->SetFieldText(index.row(), col, value.toString());
        break;
    case kIndexes:
        done = col == QLatin1String("NEW_NAME") && dlg_->SetIndexName(index.row(), value.toString());
        break;
    case kLinks:
        done = dlg_->SetLinkText(index.row(), col, value.toString());
        break;
    }
    return done;
}
