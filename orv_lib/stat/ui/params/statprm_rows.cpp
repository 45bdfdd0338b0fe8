// The rows of the parameter form: which controls a row gets, where they
// stand in each layout mode, and what an operator choice does to them.
#include "orv_lib/stat/ui/params/statprm.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/controls/dbdateedit.h"
#include "orv_lib/proto/ui/controls/durationpicker.h"
#include "orv_lib/proto/ui/controls/extedit.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/lookup/lookupeditorhooks.h"
#include "orv_lib/stat/params/inputorder.h"
#include "orv_lib/stat/params/rowcolumns.h"
#include "orv_lib/stat/ui/params/statappprm.h"

#include <QtCore/QFileInfo>
#include <QtGui/QFontMetrics>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <climits>

namespace statprm_rows_cpp {

using stat_rowcolumns::flag;
using stat_rowcolumns::num;
using stat_rowcolumns::str;

const QColor navy(0x00, 0x00, 0x80);
const QColor window(Qt::white);
const QColor light3D(0xE3, 0xE3, 0xE3);
const QColor greyText(0x80, 0x80, 0x80);
// Controls are 22 high and start 2 above the row's top, so a step of 26 leaves 4 pixels between
// the controls of neighbouring rows.
constexpr int rowStep = 26;
constexpr int checkRowHeight = 18;

// One row as the layout sees it.
struct TRow {
    // Key shared with controls_ and the row states; the grouped layout uses it to record the box a
    // row was put in.
    int FilterId = 0;
    // Brings filters_ back to this row before its controls are built, because buildRowControls
    // reads the current record.
    TBookmark Mark;
    // Sub of 0 or INT_MAX means the row stands directly in its group box; see isSubGroup.
    int Group = 0, Sub = 0, SGroup = 0;
    QString GroupTitle, SubTitle, SGroupTitle;
    // Pixels, measured in the font the label will get; the widest one decides where the value
    // column starts.
    int TitleWidth = 0;
    // True when the row gets a split button, which needs 26 more pixels between title and operator
    // box. One such row widens the whole column.
    bool Split = false;
};

// Reads one setting from the row's EXPR text, which holds name=value lines. The first line
// starting with the name wins, in any letter case, and its value is trimmed: with "LOCKED=1" the
// name LOCKED gives "1". The name has to open the line, so OP_LOCKED=1 does not answer a search
// for LOCKED. A missing setting gives an empty string.
QString exprValue(TDataSet *filters, const char *name)
{
    const QStringList lines = str(filters, "EXPR").split(QRegularExpression(QStringLiteral("[\r\n]+")));
    const QString prefix = QString::fromLatin1(name) + QLatin1Char('=');
    for (const QString &l : lines)
        if (l.startsWith(prefix, Qt::CaseInsensitive))
            return l.mid(prefix.size()).trimmed();
    return QString();
}

// Accepts null, so callers can pass a row's possible controls without testing which of them exist.
void colour(QWidget *w, bool enabled)
{
    if (!w)
        return;
    w->setEnabled(enabled);
    QPalette p = w->palette();
    p.setColor(QPalette::Base, enabled ? window : light3D);
    w->setPalette(p);
}

// A check list's cells: window text on window when enabled, grey on the
// light 3D colour when not.
void colourCheckList(QTableWidget *grid, bool enabled)
{
    grid->setEnabled(enabled);
    QPalette p = grid->palette();
    // Both colours go into the three groups, so the cells look the same whether the window is
    // active, inactive or the grid is disabled.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Base, enabled ? window : light3D);
        p.setColor(g, QPalette::Text, enabled ? QColor(Qt::black) : greyText);
    }
    grid->setPalette(p);
}

// Tells whether rows with this sub id get a box of their own inside the group box; 0 and INT_MAX
// both mean they do not.
bool isSubGroup(int sub) { return sub != 0 && sub != INT_MAX; }

// The operator box: its small font reaches its list when the list first
// drops down, not when the font is set (which would make every box's
// popup at once).
class TOperatorBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    // Until the list has dropped down once, a font change skips QComboBox's handler, which would
    // touch the list, and goes to QWidget's. updateGeometry is then needed here, since the size
    // hint depends on the font. Other events, and font changes after the first drop-down, take the
    // normal way.
    void changeEvent(QEvent *e) override
    {
        if (e->type() == QEvent::FontChange && !popupMade_) {
            QWidget::changeEvent(e);
            updateGeometry();
            return;
        }
        QComboBox::changeEvent(e);
    }
    void showPopup() override
    {
        // The flag is set before view() is used, so font changes from here on are handled by
        // QComboBox itself. The font held back until now is handed to the popup window and its
        // list.
        if (!popupMade_) {
            popupMade_ = true;
            view()->window()->setFont(font());
            view()->setFont(font());
        }
        QComboBox::showPopup();
    }

private:
    bool popupMade_ = false;
};

// A value box whose list comes from the database: its first drop-down
// loads it.
class TValuesBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // Runs before each drop-down, so the callee has to see to it that loading happens once;
    // DBComboBoxDropDown does that through the Tag property. It stays empty for boxes with a fixed
    // list.
    std::function<void()> BeforePopup;

protected:
    void showPopup() override
    {
        // The items have to be in the box before the base class opens the popup, which is sized
        // from them.
        if (BeforePopup)
            BeforePopup();
        QComboBox::showPopup();
    }
};

// Places a control; an edit with a side button by its edit part.
void place(QWidget *w, int left, int top, int width, int height)
{
    if (auto *e = qobject_cast<TorvExtControl *>(w)) {
        e->SetAutoSize(false);
        e->SetHeight(height);
        e->SetWidth(width);
        e->SetLeft(left);
        e->SetTop(top);
    } else {
        w->setGeometry(left, top, width, height);
    }
}

// A date or duration drop-down of the given width and its inner edit: the
// box, narrowed by the edit's button and 2, holds the edit over its text
// (one border in, 3 lower, 4 lower in height, as wide as the box less the
// scroll-bar width and five borders, borderless); the edit's button stands
// 19 after the edit, past the box's arrow.
void placeWithInner(QComboBox *box, TorvExtControl *edit, int left, int top, int width, int innerShift)
{
    constexpr int border = 1;
    // Example: width 200, a button of 17 and a scroll bar of 17 give a box of 200 - 19 = 181 and a
    // text part of 181 - 22 = 159. With 19 of space before the button the whole edit is 159 + 19 +
    // 17 = 195 wide, starting 1 right of the box.
    const int boxWidth = width - (edit->ButtonWidth() + 2);
    box->setGeometry(left, top, boxWidth, 22);
    const int editWidth = boxWidth - (box->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 5 * border);
    place(edit, left + border + innerShift, top + 3, editWidth + edit->ButtonLeftSpace() + edit->ButtonWidth(),
          22 - 4);
    // Box and edit are siblings that overlap, so the edit has to be on top to be seen and clicked.
    edit->raise();
}

// Changes the width and keeps position and height. A drop-down with an inner edit is laid out
// again as a pair, since both widths depend on the total. The control must not be null. The
// default shift of 0 fits rows with an operator box, the ones applyOperatorState resizes.
void setWidth(QWidget *w, int width, QWidget *inner = nullptr, int innerShift = 0)
{
    const QRect r = TfStatPrm::ControlRect(w);
    auto *box = qobject_cast<QComboBox *>(w);
    auto *edit = qobject_cast<TorvExtControl *>(inner);
    if (box && edit)
        placeWithInner(box, edit, r.x(), r.y(), width, innerShift);
    else
        place(w, r.x(), r.y(), width, r.height());
}

// Writes a combo box's text into its value field.
void storeText(TDataSet *values, const QString &fieldName, const QString &text)
{
    // A value record that does not exist yet, or one without this field, is passed over silently.
    TField *f = values ? values->FindField(fieldName) : nullptr;
    if (!f)
        return;
    // A field can be assigned only in edit or insert state. Entering edit state also fires
    // AfterEdit, which reports the change through ParamsChanged.
    if (values->State() != dsEdit && values->State() != dsInsert)
        values->Edit();
    // An empty text is stored as NULL, the same rule the BeforePost handler applies to the bound
    // edits.
    if (text.isEmpty())
        f->Clear();
    else
        f->SetAsString(text);
}

} // namespace statprm_rows_cpp

// The layout measures titles with this font. Rows inside group boxes are given the form's font
// again, so the measured widths hold there too.
QFont TfStatPrm::titleFont() const { return font(); }

// Reads the position in the terms in which place() writes it: by the control's own properties for
// a TorvExtControl, by geometry otherwise. setWidth relies on the two matching. Null gives an
// empty rectangle.
QRect TfStatPrm::ControlRect(const QWidget *Control)
{
    if (!Control)
        return QRect();
    if (auto *e = qobject_cast<const TorvExtControl *>(Control))
        return QRect(e->Left(), e->Top(), e->Width(), e->Height());
    return Control->geometry();
}

// Removes the controls of the last build, so that BuildFilterRows can run again on the same
// container.
void TfStatPrm::freeRowControls()
{
    // Deleting a group box deletes the controls inside it as well. Their QPointers then read null
    // and the later deletes do nothing, so the order in the list does not matter.
    for (const QPointer<QObject> &o : rowObjects_)
        delete o.data();
    rowObjects_.clear();
    // These hold pointers to the objects just deleted and have to be emptied with them.
    controls_.clear();
    pendingBindings_.clear();
    firstControl_ = nullptr;
    // Lookup names are numbered from ML_1 again in each build.
    lookupCounter_ = 0;
}

// Builds the form's rows. With a Request it first binds to the given filters and container; with
// null it rebuilds from those kept earlier. It then applies the saved input order, measures the
// titles, places the rows in one column, two columns or group boxes, puts the filter boxes below,
// creates the value record, binds the edits to it and sizes the window. The order matters: columns
// need the measured titles, and binding needs the value record.
void TfStatPrm::BuildFilterRows(TDBRequest *Request, TDataSet *Filters, QObject *Container)
{
    using namespace statprm_rows_cpp;
    if (Request) {
        filters_ = Filters;
        if (auto *w = qobject_cast<QWidget *>(Container); w && w != container_) {
            container_ = w;
            // In a scroll area the rows belong to the inner widget, which is the one that scrolls;
            // without one they go straight into the container.
            auto *area = qobject_cast<QScrollArea *>(w);
            rowsParent_ = area && area->widget() ? area->widget() : w;
        }
        // The initialisation panel on the host's window.
        const TInitProcInfo &init = report_->InitProc;
        if (QWidget *owner = container_ ? container_->window() : nullptr; pInit && owner && owner != this)
            pInit->setParent(owner);
        // The panel is offered only when there is a script to run and it does not run by itself.
        if (pInit)
            pInit->setVisible(!init.ResolvedScript.isEmpty() && !init.AutoRun);
        if (!init.ProcTitle.isEmpty())
            cbInit->setText(init.ProcTitle);
        cbInit->setChecked(!init.ExtResultFile.isEmpty());
        updateToolButtons();
    }
    // Old controls go before the check below, so filters that are missing or closed leave an empty
    // form and not the rows of the last build.
    freeRowControls();
    rows_.ClearRows();
    if (!filters_ || !filters_->Active() || !rowsParent_)
        return;
    QWidget *parent = rowsParent_;
    // Painting stays off while the rows are built and comes back on near the end. A return added
    // in between would leave the container frozen.
    parent->setUpdatesEnabled(false);

    // The input order of the settings file.
    if (!settingsFile_.isEmpty() && QFileInfo::exists(orvwin::LocalPath(settingsFile_))) {
        TIniFileFake settings(orvwin::LocalPath(settingsFile_));
        const QStringList order = rows_.ReadInputOrder(settings);
        // At binding the definition's own order is kept for the dialog's
        // Default.
        ApplyInputOrder(filters_, order, Request ? &definitionOrder_ : nullptr);
    }
    const bool groups = report_->RunOptions.ShowGroups;
    // Groups win when both options are set.
    const bool columns = report_->RunOptions.ShowColumns && !groups;
    metrics_ = StatPrmMetrics(report_->RunOptions.ShowColumns, groups);

    // The rows in filter order, placed (value fields numbered) in that order.
    struct TOrdered {
        int Order;
        TBookmark Mark;
    };
    // Positions are collected first and visited later, because the rows are built in ORDER
    // sequence and not as the dataset stores them.
    QList<TOrdered> order;
    for (filters_->First(); !filters_->Eof(); filters_->Next())
        order.append({num(filters_, "ORDER"), filters_->GetBookmark()});
    // The sort is stable, so rows with equal ORDER keep their dataset order: 2, 1, 2 becomes 1,
    // first 2, second 2.
    std::stable_sort(order.begin(), order.end(), [](auto &a, auto &b) { return a.Order < b.Order; });
    QList<TRow> rows;
    const QFontMetrics fm(titleFont());
    QFont bold = titleFont();
    bold.setBold(true);
    const QFontMetrics fmBold(bold);
    const bool emptyOnVoid = definition_ && definition_->EmptyOnVoidFilter;
    for (const TOrdered &o : order) {
        filters_->GotoBookmark(o.Mark);
        // Called before the HIDDEN test, so a hidden row is placed too and takes part in the
        // numbering of the value fields; it just gets no controls.
        rows_.PlaceRow();
        if (flag(filters_, "HIDDEN"))
            continue;
        TRow r;
        r.FilterId = num(filters_, "FILTER_ID");
        r.Mark = o.Mark;
        r.Group = num(filters_, "GROUP_ID");
        r.Sub = num(filters_, "SUB_ID");
        r.SGroup = num(filters_, "SGROUP_ID");
        r.GroupTitle = str(filters_, "GROUP_TITLE");
        r.SubTitle = str(filters_, "SUB_TITLE");
        r.SGroupTitle = str(filters_, "SGROUP_TITLE");
        const QString title = str(filters_, "TITLE");
        // The choice of the bold font has to match the one in buildRowControls, or a bold title
        // would be wider than the space measured for it.
        r.TitleWidth = (emptyOnVoid && flag(filters_, "BASE_FILTER") ? fmBold : fm).horizontalAdvance(title);
        // The same conditions under which buildRowControls creates the split button; change both
        // together.
        r.Split = flag(filters_, "USE_TIME") && str(filters_, "TYPE") != QLatin1String("P") &&
                  str(filters_, "IN_TYPE") != QLatin1String("G") &&
                  (rows_.GetValueKind() == ftDateTime || rows_.GetValueKind() == ftDate);
        rows.append(r);
    }

    // The template button's width moves every title column right.
    const int shift = rows_.AnyActiveFilter ? 23 : 0;
    metrics_.ActiveFilterShift = shift;
    // Gives the value column that a set of rows needs. Of the 116 after the widest title, 102 are
    // for the operator box and its gap. A widest title of 120 gives 236, with the operator box at
    // 134. If a row has a split button the column is 262, the split button stands at 138 and the
    // operator box at 160.
    auto columnOf = [&](const QList<TRow> &set) {
        int widest = 0;
        bool split = false;
        for (const TRow &r : set) {
            widest = std::max(widest, r.TitleWidth);
            split = split || r.Split;
        }
        return widest + 116 + (split ? 26 : 0);
    };
    int top = frameHeight_ > 0 ? frameHeight_ + 8 : 8;
    const int titleLeft = metrics_.TitleLeft;

    if (!groups && !columns) {
        const int vc = columnOf(rows) + shift;
        metrics_.ValueColumn = vc;
        // The composed-filter button stands one pixel right of the value area.
        metrics_.ComposedColumn = vc + metrics_.ValueWidth + 1;
        metrics_.RightEdge += shift;
        for (const TRow &r : rows) {
            filters_->GotoBookmark(r.Mark);
            // Passed by reference: it stays at the normal step unless the row holds a check list,
            // which sets its own height.
            int h = rowStep;
            buildRowControls(parent, top, titleLeft, vc, metrics_.ComposedColumn, 0, h);
            top += h;
        }
    } else if (columns) {
        // Rows alternate between the columns: 0, 2, 4 go left and 1, 3, 5 right. The left list is
        // therefore as long as the right one or one longer, and looping over it reaches each row.
        QList<TRow> first, second;
        for (int i = 0; i < rows.size(); ++i)
            (i % 2 == 0 ? first : second).append(rows.at(i));
        const int vc1 = columnOf(first) + shift;
        const int comp1 = vc1 + metrics_.ValueWidth + 1;
        const int title2 = comp1 - shift + 31;
        int widest2 = 0;
        bool split2 = false;
        for (const TRow &r : second) {
            widest2 = std::max(widest2, r.TitleWidth);
            split2 = split2 || r.Split;
        }
        // The two shift terms cancel out. With comp1 at 400, no shift and a widest title of 100
        // the column is 400 + 139 + 100 = 639, so the operator box starts at 537, just after the
        // title's end at 531.
        const int vc2 = comp1 - shift + 139 + widest2 + (split2 ? 26 : 0) + shift;
        const int comp2 = vc2 + metrics_.ValueWidth + 1;
        metrics_.ValueColumn = vc1;
        metrics_.ComposedColumn = comp1;
        metrics_.RightEdge += shift;
        for (int i = 0; i < first.size(); ++i) {
            filters_->GotoBookmark(first.at(i).Mark);
            int h1 = rowStep, h2 = 0;
            buildRowControls(parent, top, titleLeft, vc1, comp1, 0, h1);
            if (i < second.size()) {
                filters_->GotoBookmark(second.at(i).Mark);
                h2 = rowStep;
                buildRowControls(parent, top, title2, vc2, comp2, 0, h2);
            }
            // Both halves of a line move down by the taller one, so a check list on one side keeps
            // the next pair level. Without a right-hand row h2 is 0.
            top += std::max(h1, h2);
        }
    } else {
        // The default value column is a minimum here. If it is 250 and the titles need 270, delta
        // is 20, and the composed button and the right edge move by the same 20; if they need 230,
        // the column stays at 250.
        int vc = columnOf(rows);
        int delta = 0;
        if (vc > metrics_.ValueColumn) {
            delta = vc - metrics_.ValueColumn;
        } else {
            vc = metrics_.ValueColumn;
        }
        vc += shift;
        metrics_.ValueColumn = vc;
        metrics_.ComposedColumn += delta + shift;
        metrics_.RightEdge += delta + shift;
        const int right = metrics_.RightEdge;
        // Groups appear in the order in which their first row comes, and rows of one group are
        // gathered even when others stand between them.
        QList<int> groupIds;
        for (const TRow &r : rows)
            if (!groupIds.contains(r.Group))
                groupIds.append(r.Group);
        QFont boxFont(QStringLiteral("Arial"));
        boxFont.setPointSize(9);
        boxFont.setBold(true);
        // Makes a titled box with a provisional height of 20. The caller sets the real height once
        // the rows inside have been placed.
        auto makeBox = [&](QWidget *in, const QString &caption, int left, int y, int width) {
            auto *box = new QGroupBox(caption, in);
            box->setFont(boxFont);
            QPalette p = box->palette();
            p.setColor(QPalette::WindowText, navy);
            box->setPalette(p);
            box->move(left, y);
            box->resize(width, 20);
            // Only outer boxes are listed for deletion; a nested box goes with the box that holds
            // it.
            if (in == parent)
                rowObjects_.append(box);
            return box;
        };
        for (int g : groupIds) {
            QList<TRow> inGroup;
            for (const TRow &r : rows)
                if (r.Group == g)
                    inGroup.append(r);
            QGroupBox *box = makeBox(parent, inGroup.first().GroupTitle, 8, top, right);
            // Leaves room for the caption; positions from here on are relative to the box.
            int y = 16;
            QList<int> subs;
            for (const TRow &r : inGroup)
                if (!subs.contains(r.Sub))
                    subs.append(r.Sub);
            for (int s : subs) {
                // Rows without a sub group go straight into the group box, at the full value
                // column with no indent.
                if (!isSubGroup(s)) {
                    for (const TRow &r : inGroup) {
                        if (r.Sub != s)
                            continue;
                        filters_->GotoBookmark(r.Mark);
                        int h = rowStep;
                        buildRowControls(box, y, titleLeft, vc, metrics_.ComposedColumn, 0, h);
                        controls_[r.FilterId].Box = box;
                        y += h;
                    }
                    continue;
                }
                QString subTitle;
                for (const TRow &r : inGroup)
                    if (r.Sub == s) {
                        subTitle = r.SubTitle;
                        break;
                    }
                // Each nesting level starts 8 further right and is 16 narrower, which leaves 8 on
                // both sides.
                QGroupBox *subBox = makeBox(box, subTitle, 8, y, right - 16);
                int sy = 14;
                int current = INT_MIN;
                QGroupBox *sgBox = nullptr;
                int gy = 0;
                // Sets the final height of the open inner box and moves sy below it. It runs when
                // the inner group changes and once more after the loop for the last box; with no
                // open box it does nothing.
                auto closeSg = [&] {
                    if (sgBox) {
                        sgBox->resize(sgBox->width(), gy + 2);
                        sy += sgBox->height() + 4;
                    }
                };
                for (const TRow &r : inGroup) {
                    if (r.Sub != s)
                        continue;
                    // An inner box starts whenever SGroup differs from the row before. Unlike
                    // groups and sub groups, inner groups are not gathered: ids 1, 2, 1 give three
                    // boxes.
                    if (!sgBox || r.SGroup != current) {
                        closeSg();
                        current = r.SGroup;
                        sgBox = makeBox(subBox, r.SGroupTitle, 8, sy, right - 32);
                        gy = 16;
                    }
                    filters_->GotoBookmark(r.Mark);
                    int h = rowStep;
                    // The inner box lies 8 + 8 = 16 right of the group box's edge, so an indent of
                    // -16 keeps the values aligned with rows placed directly in the group: 16 +
                    // 234 is again 250.
                    buildRowControls(sgBox, gy, titleLeft, vc, metrics_.ComposedColumn, -16, h);
                    controls_[r.FilterId].Box = sgBox;
                    gy += h;
                }
                closeSg();
                // Takes back the gap of 4 after the last inner box and adds 10 at the bottom. Two
                // plain rows give an inner box of 16 + 52 + 2 = 70, sy becomes 14 + 74 = 88 and
                // the sub box is 94 high.
                subBox->resize(subBox->width(), sy - 4 + 2 + 8);
                y += subBox->height() + 8;
            }
            // One plain row gives 16 + 26 + 2 = 44, and the next group starts 52 lower.
            box->resize(box->width(), y + 2);
            top += box->height() + 8;
        }
    }

    // The composed and manual filter boxes below the rows.
    if (gbComposed) {
        // Read before the parent changes, because setParent hides a widget; the state is put back
        // two lines on.
        const bool shown = gbComposed->isVisibleTo(gbComposed->parentWidget());
        gbComposed->setParent(parent);
        gbComposed->move(8, top);
        gbComposed->setVisible(shown);
        top += shown ? gbComposed->height() + 8 : 0;
    }
    if (gbComposed) {
        gbComposed->resize(metrics_.RightEdge, gbComposed->height());
        gComp->setGeometry(8, 42, metrics_.RightEdge - 16, gbComposed->height() - 48);
    }
    if (gbSQL) {
        gbSQL->setParent(parent);
        gbSQL->setGeometry(8, top, metrics_.RightEdge, 120);
        fManFlt->setGeometry(8, 42, metrics_.RightEdge - 16, 70);
        // Set after setParent for the same reason: the move to the new parent has hidden the box.
        gbSQL->setVisible(report_->RunOptions.CustomWhere);
        if (report_->RunOptions.CustomWhere)
            top += gbSQL->height() + 8;
    }

    // The saved filters' buttons; saved composed filters show their box.
    RefreshSavedFilterLists();
    // Refreshing the lists may have shown the composed box after top was computed. bottom() is the
    // last pixel inside, so adding 9 leaves a gap of 8: a box at 300 with height 100 has its
    // bottom at 399 and top becomes 408.
    if (gbComposed && gbSQL && !gbComposed->isHidden())
        top = std::max(top, (gbSQL->isHidden() ? gbComposed->geometry().bottom() : gbSQL->geometry().bottom()) + 9);

    // From here the order counts: the value record is created, then filled with the defaults, then
    // watched for changes, and only after that bound to the edits.
    rows_.ShareGlobalRowControls();
    rows_.CreateValueRecord();
    if (TOrvClientDataSet *values = rows_.Values()) {
        DSValues->SetDataSet(values);
        rows_.ApplyDefaultValues();
        // Every change of a value closes the result; an empty text is NULL.
        values->AfterEdit = values->AfterInsert = [this](TDataSet *) { ParamsChanged(); };
        values->BeforePost = [](TDataSet *ds) {
            for (int i = 0; i < ds->FieldCount(); ++i)
                if (TField *f = ds->Fields()[i]; !f->IsNull() && f->AsString().isEmpty())
                    f->Clear();
        };
    }
    // The edits could not be bound while the rows were built, because the value record is created
    // only after them.
    bindValueControls();
    // The check lists show the defaults just applied.
    for (auto it = controls_.cbegin(); it != controls_.cend(); ++it)
        if (it.value().CheckList)
            CheckListChanged(it.key());

    // The content is at least as wide as the computed right edge and grows to take in any visible
    // control that reaches further.
    int width = metrics_.RightEdge + 16;
    for (QWidget *w : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!w->isHidden())
            width = std::max(width, w->geometry().right() + 8);
    // Only a scroll area's inner widget is resized; a plain container keeps the size its window
    // gives it.
    if (qobject_cast<QScrollArea *>(container_.data()))
        parent->resize(width, top + 4);
    parent->setUpdatesEnabled(true);
    FitComposedGrid();
    sizeOwner();
    filters_->SetFiltered(false);
    // Called last, when rows, values and window size are in place.
    if (Hooks.RowsBuilt)
        Hooks.RowsBuilt(this);
}

// Builds the controls of the row on which filters_ stands. Positions are relative to Parent.
// Height comes in as the normal step and is changed only for a check list. Edits are not bound
// here but queued in pendingBindings_. A row without a state gets no controls.
void TfStatPrm::buildRowControls(QWidget *Parent, int Top, int TitleLeft, int ValueColumn, int ComposedColumn,
                                 int Indent, int &Height)
{
    using namespace statprm_rows_cpp;
    TDataSet *f = filters_;
    const int id = num(f, "FILTER_ID");
    TStatFilterRowState *state = rows_.State(id);
    if (!state)
        return;
    TRowControls &c = controls_[id];
    const QString type = str(f, "TYPE");
    const QString ftype = str(f, "FTYPE");
    const bool checkList = str(f, "IN_TYPE") == QLatin1String("G");
    const bool boolean = rows_.IsBooleanRow();
    const bool lookup = rows_.IsLookupFilterRow();
    const bool duration = rows_.IsDurationRow();
    const bool memo = rows_.IsMemoRow();
    const TFieldType kind = rows_.GetValueKind();
    const bool dateKind = kind == ftDateTime || kind == ftDate || kind == ftTime;
    const bool parameter = type == QLatin1String("P");
    // A parameter is a plain value without a condition, so it has no operator box. A boolean row
    // is the exception: it gets no value control, and its operator box carries the choice.
    const bool hasOperator = !parameter || boolean;
    const int shift = metrics_.ActiveFilterShift;
    const int vc = ValueColumn + Indent;
    const int rowTop = Top;
    // Inside a group box row controls take the form's font, not the bold
    // caption font of the box.
    QFont rowFont = font();
    rowFont.setBold(false);
    const bool inBox = qobject_cast<QGroupBox *>(Parent) != nullptr;
    // Every control made here passes through this: it is listed for freeRowControls and, inside a
    // group box, loses the box's caption font.
    auto own = [this, rowFont, inBox](QWidget *w) {
        rowObjects_.append(w);
        if (inBox)
            w->setFont(rowFont);
        return w;
    };

    // Title and active-filter button.
    c.Title = static_cast<QLabel *>(own(new QLabel(str(f, "TITLE"), Parent)));
    c.Title->setObjectName(QStringLiteral("LT_%1").arg(id));
    QPalette tp = c.Title->palette();
    tp.setColor(QPalette::WindowText, navy);
    c.Title->setPalette(tp);
    const bool baseBold = definition_ && definition_->EmptyOnVoidFilter && flag(f, "BASE_FILTER");
    if (baseBold) {
        QFont b = c.Title->font();
        b.setBold(true);
        c.Title->setFont(b);
    }
    // As wide as the width measured for the layout.
    const QFontMetrics titleMetrics(c.Title->font());
    c.Title->setGeometry(TitleLeft + shift, rowTop + 1 + (baseBold ? 4 : 0),
                         titleMetrics.horizontalAdvance(c.Title->text()) + 1, titleMetrics.height());
    if (flag(f, "AF_EXISTS") && !checkList) {
        c.ActiveFilter = static_cast<QToolButton *>(own(new QToolButton(Parent)));
        c.ActiveFilter->setText(sbAF->text());
        c.ActiveFilter->setCheckable(true);
        c.ActiveFilter->setGeometry(TitleLeft - 2, rowTop - 2, 22, 22);
        c.ActiveFilter->setToolTip(rows_.Texts()->GetConst(33));
        c.ActiveFilter->setProperty("Tag", id);
        // Handlers capture the id and not the row's controls, and errors are caught here because
        // an exception must not travel through Qt's event loop.
        connect(c.ActiveFilter, &QToolButton::clicked, this, [this, id](bool down) {
            try {
                sbAFClick(id, down);
            } catch (const Exception &e) {
                ShowErrorMessage(e.Message());
            }
        });
    }
    // Split button.
    if (flag(f, "USE_TIME") && !parameter && !checkList && (kind == ftDateTime || kind == ftDate)) {
        c.Split = static_cast<QToolButton *>(own(new QToolButton(Parent)));
        c.Split->setText(sbSplit->text());
        c.Split->setToolTip(rows_.Texts()->GetConst(26));
        c.Split->setCheckable(true);
        // Fills the 22 pixels directly left of the operator box, the room that the layout's extra
        // 26 provides.
        c.Split->setGeometry(vc - 22 - 102, rowTop - 2, 22, 22);
        // Connected to toggled and not clicked, so a state set by the program reaches the SPLIT
        // field as well.
        connect(c.Split, &QToolButton::toggled, this, [this, id](bool down) { sbSplitClick(id, down); });
    }
    // Operator box.
    if (hasOperator) {
        auto *box = static_cast<QComboBox *>(own(new TOperatorBox(Parent)));
        box->setObjectName(QStringLiteral("OP_%1").arg(id));
        QFont small = box->font();
        small.setPointSize(8);
        box->setFont(small);
        box->addItems(state->Operators);
        box->setCurrentIndex(state->Operator);
        box->setMaxVisibleItems(10);
        box->setGeometry(vc - 100 - 2, rowTop - 2, 100, 22);
        box->setProperty("Tag", id);
        // A fixed operator is shown in grey and cannot be changed by the operator of the form.
        if (exprValue(f, "OP_LOCKED") == QLatin1String("1"))
            colour(box, false);
        // activated fires only for a choice made by the user, so setCurrentIndex in
        // OperatorChanged does not come back through OperBoxClick.
        connect(box, QOverload<int>::of(&QComboBox::activated), this, [this, id](int i) { OperBoxClick(id, i); });
        c.Operator = box;
    }
    // Without an operator box the value takes over its place, and the right edge stays the same:
    // with the column at 300 and a width of 200 it runs from 198 over 302 pixels, again to 500.
    const int valueLeft = hasOperator ? vc : vc - 102;
    const int extra = hasOperator ? 0 : 102;
    const bool interval = str(f, "FILTER_KIND") == QLatin1String("I");
    const QString f1 = str(f, "F1"), f2 = str(f, "F2");

    // An edit (not a drop-down) one pixel narrower at full width.
    auto valueControl = [&](const QString &field, int left, int width, bool full,
                            QPointer<QWidget> &inner) -> QWidget * {
        // Stays null unless the value becomes a date or duration drop-down, which is the one case
        // with a separate edit.
        inner = nullptr;
        const QString source = str(f, "FILTER_SOURCE");
        const QString list = str(f, "FILTER_LIST");
        QWidget *w = nullptr;
        if (parameter && !list.trimmed().isEmpty()) {
            const QStringList lines = list.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
            // The list is treated as key=text only if each line has an equals sign. "1=Open" then
            // shows Open and stores 1, and the box takes no free text. A single line without the
            // sign turns all lines into plain values in an editable box.
            const bool pairs =
                std::all_of(lines.begin(), lines.end(), [](const QString &l) { return l.contains(QLatin1Char('=')); });
            auto *box = new QComboBox(Parent);
            box->setEditable(!pairs);
            for (const QString &l : lines) {
                if (pairs)
                    box->addItem(l.section(QLatin1Char('='), 1), l.section(QLatin1Char('='), 0, 0));
                else
                    box->addItem(l);
            }
            box->setMaxVisibleItems(std::min(int(lines.size()) + 1, 20));
            // No entry is chosen yet, and store is connected after this, so filling the box writes
            // nothing into the value record.
            box->setCurrentIndex(-1);
            auto store = [this, box, field, pairs] {
                storeText(rows_.Values(), field, pairs ? box->currentData().toString() : box->currentText());
            };
            connect(box, &QComboBox::currentTextChanged, this, store);
            w = box;
        } else if (!parameter && (source == QLatin1String("E") || source == QLatin1String("L"))) {
            auto *box = new TValuesBox(Parent);
            // Dates and durations are typed into the inner edit, so the box itself only offers the
            // list.
            box->setEditable(!dateKind && !duration);
            box->setProperty("ValueField", field);
            if (source == QLatin1String("L")) {
                box->addItems(list.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts));
            } else {
                // A negative Tag means the list has not been loaded; DBComboBoxDropDown turns it
                // positive. This relies on filter ids being greater than 0.
                box->setProperty("Tag", -id);
                box->BeforePopup = [this, box] {
                    try {
                        DBComboBoxDropDown(box);
                    } catch (const Exception &e) {
                        ShowErrorMessage(e.Message());
                    }
                };
            }
            box->setCurrentIndex(-1);
            if (dateKind || duration) {
                TorvExtDBEdit *edit = duration ? static_cast<TorvExtDBEdit *>(new TorvDurationPicker(Parent))
                                               : static_cast<TorvExtDBEdit *>(new TDBDateEdit(Parent));
                // The inner edit is registered here, since the function returns the box and
                // registers only that at its end.
                own(edit);
                if (auto *de = qobject_cast<TDBDateEdit *>(edit))
                    de->SetFourDigitYear(flag(f, "YEAR4"));
                edit->SetButtonLeftSpace(19);
                edit->SetButtonBottomSpace(3);
                // The box already draws a border around this area.
                if (auto *line = qobject_cast<QLineEdit *>(edit->Editor()))
                    line->setFrame(false);
                // The Tab key passes over the box and stops at the inner edit.
                box->setFocusPolicy(Qt::ClickFocus);
                inner = edit;
                // It is the inner edit that is bound to the field; a choice from the list is
                // therefore copied into it and the focus moves there.
                pendingBindings_.append({edit, field});
                connect(box, QOverload<int>::of(&QComboBox::activated), this, [box, edit] {
                    edit->SetText(box->currentText());
                    edit->setFocus();
                });
            } else {
                connect(box, &QComboBox::currentTextChanged, this,
                        [this, field](const QString &t) { storeText(rows_.Values(), field, t); });
            }
            w = box;
        } else if (duration) {
            auto *edit = new TorvDurationPicker(Parent);
            pendingBindings_.append({edit, field});
            w = edit;
        } else if (dateKind) {
            auto *edit = new TDBDateEdit(Parent);
            TFieldProps *props = rows_.RowField();
            // A time of day can be entered only when the field is a date-time and the row uses
            // times; otherwise a date-time row edits the date alone.
            const bool withTime = props && props->DataType == dtDateTime && flag(f, "USE_TIME");
            edit->SetEditType(kind == ftTime ? etTime : withTime ? etDateTime : etDate);
            edit->SetFourDigitYear(flag(f, "YEAR4"));
            pendingBindings_.append({edit, field});
            w = edit;
        } else {
            auto *edit = new TorvExtDBEdit(Parent);
            edit->SetButtonVisible(false);
            pendingBindings_.append({edit, field});
            w = edit;
        }
        // Half-width values keep the width passed in; the one-pixel cut is for a single edit, not
        // for a box.
        if (full && qobject_cast<TorvExtDBEdit *>(w))
            width -= 1;
        own(w);
        w->setObjectName(QStringLiteral("V_%1_%2").arg(QString::number(id), field));
        if (inner)
            placeWithInner(static_cast<QComboBox *>(w), static_cast<TorvExtControl *>(inner.data()), left,
                           rowTop - 2, width, hasOperator ? 0 : 2);
        else
            place(w, left, rowTop - 2, width, 22);
        return w;
    };

    if (checkList) {
        auto *grid = static_cast<QTableWidget *>(own(new QTableWidget(Parent)));
        grid->setObjectName(QStringLiteral("CL_%1").arg(id));
        grid->setColumnCount(2);
        grid->horizontalHeader()->hide();
        grid->verticalHeader()->hide();
        grid->verticalHeader()->setDefaultSectionSize(checkRowHeight);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionMode(QAbstractItemView::NoSelection);
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->horizontalHeader()->setStretchLastSection(true);
        grid->setShowGrid(false);
        int n = 0;
        if (TDataSet *cl = state->CheckList) {
            // The key is kept unseen in the tick cell and the text stands beside it, so the
            // handler below can find the record by key and not by row number.
            for (cl->First(); !cl->Eof(); cl->Next()) {
                grid->insertRow(n);
                auto *check = new QTableWidgetItem;
                check->setCheckState(flag(cl, "ACTIVE") ? Qt::Checked : Qt::Unchecked);
                check->setData(Qt::UserRole, str(cl, "KEY"));
                grid->setItem(n, 0, check);
                grid->setItem(n, 1, new QTableWidgetItem(str(cl, "VALUE")));
                ++n;
            }
        }
        grid->setColumnWidth(0, 22);
        grid->setColumnWidth(1, metrics_.ValueWidth - 26);
        // Shows between one and four lines, the rest by scrolling. With a frame of 1 an empty list
        // is 18 + 2 = 20 high and a list of ten is 72 + 2 = 74.
        const int h = std::min(std::max(n, 1), 4) * checkRowHeight + 2 * grid->frameWidth();
        grid->setGeometry(ValueColumn, rowTop - 2, metrics_.ValueWidth, h);
        const bool requiredList = flag(f, "REQUIRED");
        // Connected after the grid is filled, so the initial ticks do not count as changes. The
        // state is looked up by id on each call.
        connect(grid, &QTableWidget::itemChanged, this, [this, id, grid, requiredList](QTableWidgetItem *item) {
            if (item->column() != 0)
                return;
            TStatFilterRowState *s = rows_.State(id);
            if (!s || !s->CheckList)
                return;
            const QString key = item->data(Qt::UserRole).toString();
            TDataSet *cl = s->CheckList;
            bool ticked = item->checkState() == Qt::Checked;
            // A required row keeps at least one value ticked.
            if (!ticked && requiredList) {
                // The cell has already changed when this runs, so the scan finds a tick only if
                // another line still has one.
                bool any = false;
                for (int r = 0; r < grid->rowCount() && !any; ++r)
                    any = grid->item(r, 0) && grid->item(r, 0)->checkState() == Qt::Checked;
                if (!any) {
                    // Putting the tick back would raise itemChanged again; the blocker stops that.
                    // ticked is corrected as well, so the record below stays active.
                    const QSignalBlocker block(grid);
                    item->setCheckState(Qt::Checked);
                    ticked = true;
                }
            }
            if (cl->Locate(QStringLiteral("KEY"), key, {})) {
                cl->Edit();
                cl->FieldByName(QStringLiteral("ACTIVE"))->SetAsBoolean(ticked);
                cl->Post();
            }
            ParamsChanged();
            // RowField works on the current filter row, so the hook is called only if filters_
            // could be moved to this one.
            if (Hooks.ValueListToggled && filters_->Locate(QStringLiteral("FILTER_ID"), id, {}))
                Hooks.ValueListToggled(rows_.RowField(), cl, key);
            (void)grid;
        });
        c.CheckList = grid;
        // Replaces the normal step and keeps the gap of 4: a list 74 high gives a row of 78.
        Height = h + 4;
        if (!firstControl_)
            firstControl_ = grid;
    } else if (lookup) {
        auto *lk = static_cast<TDBLookup *>(own(new TDBLookup(Parent)));
        lk->setObjectName(QStringLiteral("ML_%1").arg(++lookupCounter_));
        lk->SetAccess(access_);
        // A parameter takes one key, a filter condition may take several.
        lk->SetStyle(parameter ? lsSingleSelect : lsMultiSelect);
        lk->SetSearchTable(str(f, "TABLE_NAME"));
        if (!str(f, "DOC_FILE").isEmpty())
            lk->SetDocFileName(str(f, "DOC_FILE"));
        lk->SetDataSubSetCode(str(f, "DATA_SUBSET_CODE"));
        lk->SetPacketRecords(50);
        lk->SetLocked(exprValue(f, "LOCKED") == QLatin1String("1") || state->LookupLocked);
        const int classId = num(f, "CLASS_ID"), level = num(f, "LEVEL");
        const QString title = str(f, "TITLE");
        // Class 5 with level 2 limits the list to "CLASS_ID = 5 and DEPTH = 2"; a class of 0 sets
        // no limit.
        if (classId != 0)
            lk->OnGetFilter = [classId, level](TDBLookup *, QString &filter) {
                filter = QStringLiteral("CLASS_ID = %1 and DEPTH = %2")
                             .arg(QString::number(classId), QString::number(level));
            };
        lk->OnGetCaption = [title](TDBLookup *, QString &value) { value = title; };
        const QString table = str(f, "TABLE_NAME");
        if (LookupTableHasEditor(table))
            lk->OnOpenRecord = [](TDBLookup *l) { OpenLookupRecordThroughHook(l); };
        lk->OnChange = [this, lk, id](QObject *) {
            // The row's condition takes the keys chosen.
            storeLookupKeys(id);
            ParamsChanged();
            // The hook gets the cache behind the lookup, so it is left out when the lookup's
            // source is not a TDBCache.
            if (Hooks.LookupChanged)
                if (auto *cache = dynamic_cast<TDBCache *>(lk->SearchSource()))
                    Hooks.LookupChanged(lk, cache);
        };
        if (report_->RunOptions.UseLookupMasterFilters && !flag(f, "ExcludeFromMasterFilters")) {
            lk->SetUseMasterFilter(true);
            // The mode is asked for when it is needed, so it follows the operator box as it stands
            // at that moment.
            lk->OnGetDependentMode() = [this, id](TDBLookupCore *, bool &inclusive) { inclusive = LookupIncludes(id); };
        }
        // Keys kept in the row state survive a rebuild, which has deleted the old control.
        lk->SelectedKeys() = state->LookupKeys;
        lk->setGeometry(valueLeft, rowTop - 2, metrics_.LookupWidth + extra, 22);
        c.Lookup = lk;
        // The lookup is also the row's first value, so applyOperatorState greys it together with
        // the others.
        c.Value1 = lk;
        if (!firstControl_)
            firstControl_ = lk;
    } else if (!boolean && !f1.isEmpty()) {
        // Two ends are possible only for F and E rows that have a second field and are not memos.
        // Such rows have an operator box, so valueLeft equals vc here.
        const bool range = !memo && (type == QLatin1String("F") || type == QLatin1String("E")) && !f2.isEmpty();
        const int w1 = (interval && range ? metrics_.HalfValueWidth + 1 : metrics_.ValueWidth) + extra;
        c.Value1 = valueControl(f1, valueLeft, w1, !(interval && range), c.Inner1);
        // With an inner edit it is the edit, not the box, that counts as the row's first control.
        if (!firstControl_)
            firstControl_ = c.Inner1 ? c.Inner1 : c.Value1;
        if (range) {
            c.Dots = static_cast<QLabel *>(own(new QLabel(QStringLiteral(" ... "), Parent)));
            QFont b = c.Dots->font();
            b.setBold(true);
            c.Dots->setFont(b);
            c.Dots->setGeometry(vc + metrics_.HalfValueWidth + 2, rowTop + 1 + 4,
                                QFontMetrics(b).horizontalAdvance(c.Dots->text()), QFontMetrics(b).height());
            const int left2 = c.Dots->x() + c.Dots->width();
            // The second value and the dots are created even if the row does not show a range now,
            // so a later change of operator only has to show them and adjust widths.
            c.Value2 = valueControl(f2, left2, metrics_.HalfValueWidth + 1, false, c.Inner2);
            c.Value2->setVisible(interval);
            c.Dots->setVisible(interval);
            if (c.Inner2)
                c.Inner2->setVisible(interval);
        }
    }
    // Composed-filter button.
    if ((type == QLatin1String("F") && !checkList) || type == QLatin1String("E")) {
        c.Composed = static_cast<QToolButton *>(own(new QToolButton(Parent)));
        c.Composed->setText(SB1->text());
        c.Composed->setToolTip(SB1->toolTip());
        c.Composed->setProperty("Tag", id);
        c.Composed->setGeometry(ComposedColumn + Indent, rowTop - 2, 22, 22);
        connect(c.Composed, &QToolButton::clicked, this, [this, id] {
            try {
                SB1Click(id);
            } catch (const Exception &e) {
                ShowErrorMessage(e.Message());
            }
        });
    }
    if (c.ActiveFilter)
        makeActiveFilterLists(c, ValueColumn, rowTop, Indent);
    (void)ftype;
}

void TfStatPrm::bindValueControls()
{
    for (const auto &[w, field] : pendingBindings_) {
        // Entries of another type are skipped. The list is emptied afterwards, so a second call
        // binds nothing twice.
        if (auto *edit = qobject_cast<TorvExtDBEdit *>(w)) {
            edit->SetDataSource(DSValues);
            edit->SetDataField(field);
        }
    }
    pendingBindings_.clear();
}

// Brings a row's controls into line with the operator held in its state: one or two values,
// widths, colours and the lookup's lock. The operator has to be in the state beforehand. It leaves
// filters_ on this row. Rows without an operator box and boolean rows have nothing to adjust.
void TfStatPrm::applyOperatorState(int FilterId, bool ByUser)
{
    using namespace statprm_rows_cpp;
    auto it = controls_.find(FilterId);
    TStatFilterRowState *state = rows_.State(FilterId);
    if (it == controls_.end() || !state || !filters_->Locate(QStringLiteral("FILTER_ID"), FilterId, {}))
        return;
    TRowControls &c = it.value();
    if (!c.Operator || rows_.IsBooleanRow())
        return;
    const int index = state->Operator;
    const int count = c.Operator->count();
    const bool required = flag(filters_, "REQUIRED");
    // The last two operators of the list take no value, unless the row is required. With six
    // operators, 0 to 3 enable the value and 4 and 5 disable it; in a required row all of them
    // keep it enabled.
    const bool takesValue = index < count - 2 || required;
    const bool lookup = rows_.IsLookupFilterRow();
    if (c.Value1 && c.Value2 && takesValue) {
        // Operators 0 and 1 use both ends of the range, the others that take a value use one.
        const bool second = index <= 1;
        c.Value2->setVisible(second);
        if (c.Inner2)
            c.Inner2->setVisible(second);
        if (c.Split)
            c.Split->setEnabled(second);
        // Plain edits are one pixel narrower than drop-downs: with a value width of 200, 199
        // against 200.
        const bool edit = qobject_cast<TorvExtDBEdit *>(c.Value1) != nullptr;
        if (second) {
            setWidth(c.Value1, metrics_.HalfValueWidth + (edit ? 0 : 1), c.Inner1);
            setWidth(c.Value2, metrics_.HalfValueWidth + (edit ? 0 : 1), c.Inner2);
        } else {
            setWidth(c.Value1, metrics_.ValueWidth - (edit ? 1 : 0), c.Inner1);
        }
        if (c.Dots)
            c.Dots->setVisible(second);
        // The kind is written back to the filter row, because a rebuild reads FILTER_KIND to
        // decide between one value and two.
        filters_->Edit();
        filters_->FieldByName(QStringLiteral("FILTER_KIND"))
            ->SetAsString(second ? QStringLiteral("I") : QStringLiteral("V"));
        filters_->Post();
    }
    const bool enabled = takesValue;
    for (QWidget *w : {c.Value1, c.Value2, c.Inner1, c.Inner2})
        colour(w, enabled);
    // The active-filter lists and a check list follow the value controls.
    for (QWidget *w : {static_cast<QWidget *>(c.ActiveFilterList1), static_cast<QWidget *>(c.ActiveFilterList2)})
        colour(w, enabled);
    if (c.CheckList)
        colourCheckList(c.CheckList, enabled);
    if (c.Lookup) {
        // An operator without a value drops the chosen keys, also from the row state, so changing
        // back later does not bring them back.
        if (!enabled) {
            c.Lookup->Clear(false);
            c.Lookup->SetLocked(true);
            storeLookupKeys(FilterId);
        } else {
            c.Lookup->SetLocked(exprValue(filters_, "LOCKED") == QLatin1String("1"));
            colour(c.Lookup, true);
            // A multi-select lookup with entries: a range entry the user
            // chose clears the lookups that depend on it (a restored set
            // keeps what it restored).
            if (ByUser && index <= 1 && c.Lookup->Style() == lsMultiSelect && !c.Lookup->SelectedKeys().isEmpty()) {
                c.Lookup->Core()->ClearDependents();
                // Every other row with a lookup has its keys stored again, so the states of those
                // just cleared do not keep old keys.
                for (auto d = controls_.cbegin(); d != controls_.cend(); ++d)
                    if (d.key() != FilterId && d->Lookup)
                        storeLookupKeys(d.key());
            }
        }
    }
    (void)lookup;
}

// Handles a choice made by the user. The new operator goes into the row state before
// applyOperatorState, which reads it from there.
void TfStatPrm::OperBoxClick(int FilterId, int Index)
{
    // A placed row without an operator box has no choice to process.
    if (const TRowControls *c = RowControls(FilterId); c && !c->Operator)
        throw Exception(QStringLiteral("Wrong operation control"));
    ParamsChanged();
    rows_.SetOperator(FilterId, Index);
    // Locate comes first, because the tests after it look at the current filter row. Lookup and
    // check list rows keep their values outside the value record, so it is not put into edit state
    // for them.
    if (filters_->Locate(QStringLiteral("FILTER_ID"), FilterId, {}) && !rows_.IsLookupFilterRow() &&
        statprm_rows_cpp::str(filters_, "IN_TYPE") != QLatin1String("G") && rows_.Values() &&
        rows_.Values()->State() == dsBrowse)
        rows_.Values()->Edit();
    applyOperatorState(FilterId, true);
}

// Shows an operator set by the program. Index only moves the box; the controls follow the row
// state, which must already hold the same operator. ByUser is left out, so dependent lookups keep
// their keys.
void TfStatPrm::OperatorChanged(int FilterId, int Index)
{
    if (const TRowControls *c = RowControls(FilterId); c && c->Operator)
        c->Operator->setCurrentIndex(Index);
    applyOperatorState(FilterId);
}

// Copies the ticks from the check list's dataset to the grid, the opposite way to the grid's own
// handler.
void TfStatPrm::CheckListChanged(int FilterId)
{
    const TRowControls *c = RowControls(FilterId);
    TStatFilterRowState *s = rows_.State(FilterId);
    if (!c || !c->CheckList || !s || !s->CheckList)
        return;
    // Without the blocker each tick set here would be written back to the dataset and reported as
    // a change.
    const QSignalBlocker block(c->CheckList);
    TDataSet *cl = s->CheckList;
    for (int r = 0; r < c->CheckList->rowCount(); ++r) {
        QTableWidgetItem *item = c->CheckList->item(r, 0);
        // A line whose key is no longer in the dataset keeps its tick as it is.
        if (cl->Locate(QStringLiteral("KEY"), item->data(Qt::UserRole), {}))
            item->setCheckState(statprm_rows_cpp::flag(cl, "ACTIVE") ? Qt::Checked : Qt::Unchecked);
    }
}

// Copies the lookup's choice into the row state, the copy that outlives the control. Without keys
// the text is emptied too, so no old text remains beside an empty choice.
void TfStatPrm::storeLookupKeys(int FilterId)
{
    const TRowControls *c = RowControls(FilterId);
    TStatFilterRowState *s = rows_.State(FilterId);
    if (!c || !c->Lookup || !s)
        return;
    s->LookupKeys = c->Lookup->SelectedKeys();
    s->LookupText = s->LookupKeys.isEmpty() ? QString() : c->Lookup->Core()->CodeText;
}

// The opposite of storeLookupKeys: the control takes over the keys held in the row state.
void TfStatPrm::LookupKeysChanged(int FilterId)
{
    const TRowControls *c = RowControls(FilterId);
    TStatFilterRowState *s = rows_.State(FilterId);
    if (c && c->Lookup && s)
        c->Lookup->SelectedKeys() = s->LookupKeys;
}

// Stores the button's position in the row's own field of the value record, SPLIT12 for filter 12.
// The change is reported even when that field does not exist.
void TfStatPrm::sbSplitClick(int FilterId, bool Down)
{
    ParamsChanged();
    TOrvClientDataSet *values = rows_.Values();
    TField *f = values ? values->FindField(QStringLiteral("SPLIT%1").arg(FilterId)) : nullptr;
    if (!f)
        return;
    if (values->State() == dsBrowse)
        values->Edit();
    f->SetAsBoolean(Down);
}

// Fills a value box with the distinct values of its column on the first drop-down. A negative Tag
// is the filter id of a box still to be loaded; zero or more means there is nothing to do, which
// also covers a null box.
void TfStatPrm::DBComboBoxDropDown(QComboBox *Box)
{
    using namespace statprm_rows_cpp;
    const int tag = Box ? Box->property("Tag").toInt() : 0;
    if (tag >= 0)
        return;
    // Loaded once, also when the query fails.
    Box->setProperty("Tag", -tag);
    const int id = -tag;
    // Moves filters_ to the box's row; the column, table and memo test below all refer to it.
    if (!filters_ || !filters_->Locate(QStringLiteral("FILTER_ID"), id, {}) || !definition_)
        return;
    const QString column = str(filters_, "NAME"), table = str(filters_, "TABLE_NAME");
    // A temporary table has no rows to offer.
    if (column.isEmpty() || table.isEmpty() || table.startsWith(QLatin1Char('#')))
        return;
    const bool memo = rows_.IsMemoRow();
    // The values as the report reads them: through the kernel, so that the
    // table's row masks apply, with the report's data subset of the table.
    TDBRequest request;
    request.SetDBAccess(access_ ? access_ : definition_->DBAccess());
    request.Distinct = true;
    request.ParentPacketRecords = false;
    TFromItem *from = request.From().Add();
    from->SetTableName(table);
    from->SetAlias(table);
    const QString alias = str(filters_, "TABLE_ALIAS");
    // The first matching source of the report supplies the data subset. If the filter row names an
    // alias it has to match as well, since one table may appear several times with different
    // subsets.
    for (int i = 0; i < definition_->From().Count(); ++i) {
        auto *f = static_cast<TFromItem *>(definition_->From().Item(i));
        if (f->TableName().compare(table, Qt::CaseInsensitive) == 0 &&
            (alias.isEmpty() || f->GetAliasOrTable().compare(alias, Qt::CaseInsensitive) == 0)) {
            from->DataSubSetCode = f->DataSubSetCode;
            break;
        }
    }
    // Without a subset from the report the filter row's own code applies.
    if (from->DataSubSetCode.isEmpty())
        from->DataSubSetCode = str(filters_, "DATA_SUBSET_CODE");
    const QString name = SqlName(table) + QLatin1Char('.') + SqlName(column);
    TSelectItem *item = request.Select().Add();
    // A memo is cut to 255 characters, as long text columns generally cannot be sorted or compared
    // for DISTINCT. Memos that agree in those characters appear as one entry.
    item->SetText(memo ? QStringLiteral("convert(varchar(255), %1)").arg(name) : name);
    item->SetAlias(QStringLiteral("VAL"));
    request.Where().Add()->SetText(name + QStringLiteral(" is not NULL"));
    // Sorts by the first selected column, so the expression for a memo need not be repeated.
    request.Order().Add()->SetText(QStringLiteral("1"));
    request.CompileAndPrepare();
    TLightQuery *query = request.Query();
    query->Open();
    QStringList items;
    TDataSet *result = query->GetDataSet();
    // With no column in the result the loop below does not run and the list stays empty.
    TField *value = result->FieldCount() > 0 ? result->Fields()[0] : nullptr;
    for (result->First(); value && !result->Eof(); result->Next()) {
        // A multi-language text in the current language.
        items << (memo ? request.DBAccess()->GetLangText(value->AsString()) : value->AsString());
    }
    query->Close();
    Box->addItems(items);
    // The row's other value box gets the same list.
    const TRowControls *c = RowControls(id);
    if (!c)
        return;
    // Both ends of a range offer the same values, so one query serves both. A box with a Tag of
    // zero or more is passed over, as it is loaded already or has a fixed list.
    for (QWidget *w : {c->Value1.data(), c->Value2.data()}) {
        auto *other = qobject_cast<QComboBox *>(w);
        if (!other || other == Box || other->property("Tag").toInt() >= 0)
            continue;
        other->addItems(items);
        // The positive id marks the other box as loaded, which spares it the query.
        other->setProperty("Tag", id);
    }
}

// Operator 1 is the one that excludes the chosen keys. A row without controls or without an
// operator box counts as including.
bool TfStatPrm::LookupIncludes(int FilterId) const
{
    const TRowControls *c = RowControls(FilterId);
    return !c || !c->Operator || c->Operator->currentIndex() != 1;
}

// Fits the host window to the rows and centres it on the screen's free area. Nothing happens when
// the container's window is this form itself.
void TfStatPrm::sizeOwner()
{
    QWidget *owner = container_ ? container_->window() : nullptr;
    if (!owner || owner == this || !container_)
        return;
    const QRect work = owner->screen() ? owner->screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
    int h = 0;
    // Measures down to the lowest part shown: the manual filter box stands below the composed one,
    // and the rows count only if neither is visible.
    if (gbSQL && gbSQL->isVisibleTo(gbSQL->parentWidget()))
        h = gbSQL->geometry().bottom() + 8;
    else if (gbComposed && gbComposed->isVisibleTo(gbComposed->parentWidget()))
        h = gbComposed->geometry().bottom() + 8;
    else
        h = rowsParent_->childrenRect().bottom() + 4;
    int v = rowsParent_->childrenRect().right();
    // Content wider than the screen will need a horizontal scroll bar, so its height is added.
    if (v > work.width()) {
        v = work.width();
        h += owner->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    }
    const bool runForm = report_ && report_->RunContext == 1;
    // The container's offset inside the window, plus a margin, is what the window needs beyond the
    // rows themselves.
    const QPoint y = container_->mapTo(owner, QPoint(0, runForm ? 12 : 32));
    const QPoint x = container_->mapTo(owner, QPoint(runForm ? 18 : 14, 0));
    const int height = std::min(h + y.y(), work.height());
    const int width = std::min(v + x.x(), work.width());
    // The window only grows here; a larger size it already has is kept.
    owner->resize(std::max(owner->width(), width), std::max(owner->height(), height));
    const int freeHeight = (work.height() - owner->height()) / 2, freeWidth = (work.width() - owner->width()) / 2;
    // Centred, but 32 higher if there is room: a window 600 high in an area of 1080 has 240 free
    // above and is placed at 208. With 32 or less it goes to the top edge.
    owner->move(freeWidth > 0 ? work.left() + freeWidth : work.left(),
                freeHeight > 32 ? work.top() + freeHeight - 32 : work.top());
    // The filter boxes follow the final window width, so they are resized last; the lower limit of
    // 0 covers a window narrower than 50.
    for (QGroupBox *b : {gbSQL.data(), gbComposed.data()})
        if (b)
            b->resize(std::max(0, owner->width() - 50), b->height());
}
