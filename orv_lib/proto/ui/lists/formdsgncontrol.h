#pragma once
// The record panel: a scroll box that shows the fields of the current
// record of a data set as rows of labelled data controls, arranged by a
// layout text (panellayout.h, datacontrols.h).
//
// BuildLayout makes every row and control again from the layout (only the
// lines of the active tab when the layout has <TAB> lines), RepositionRows
// places them again (on resize and when AutoStretch changes), and
// SetPanelReadOnly switches every control between read-only and editable.
// Ctrl+PageDown and Ctrl+PageUp on any control move to the next or
// previous tab.  A layout line naming a field the data set lacks makes no
// control; nothing in a layout raises.

#include "orv_lib/proto/lists/panellayout.h"
#include "orv_lib/proto/ui/lists/datacontrols.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtWidgets/QScrollArea>

#include <functional>
#include <memory>

class QTabBar;
class TDataSet;
class TDataSource;
class TField;

// The tab strip of a panel: lives from the build that made it until the
// layout is replaced (DropTabs) or the panel goes.
struct TTabsDsgn {
    QTabBar *TabControl = nullptr;
    TFormDsgnControl *Panel = nullptr;
    // Present, Finished, the captions and the active tab.
    TLayoutTabs State;
};

class TFormDsgnControl : public QScrollArea
{
    Q_OBJECT
public:
    explicit TFormDsgnControl(QWidget *parent = nullptr);
    ~TFormDsgnControl() override;

    // ---- settings (the defaults of a new panel)
    QChar StringDelimiter = QLatin1Char(':');
    int StartPositionX = 8;
    int StartPositionY = 8;
    int ColSpan = 20;
    int RowSpan = 10;
    // Kept for stored panels; the layout does not use it.
    int RowHeight = 30;
    int MemoHeight = 50;
    int MinControlWidth = 30;
    // Font colour of labels and check-box captions (navy).
    QColor LabelColor = QColor(0, 0, 0x80);
    bool AutoStretch() const { return autoStretch_; }
    void SetAutoStretch(bool Value);

    // ---- the record shown
    TDataSet *ShownDataSet() const { return shown_; }
    // Rebuilds the panel.
    void SetShownDataSet(TDataSet *DataSet);
    TDataSource *DataSource() const { return source_; }
    // The current layout text (one line per row); setting it drops the tab
    // strip and rebuilds.
    QStringList Layout() const { return layout_; }
    void SetLayout(const QStringList &Lines);
    // "FIELD_NAME=Display label" of every field the last build showed.
    QStringList ShownFields() const { return shownFields_; }

    // ---- read-only and view-only
    bool ReadOnly() const { return readOnly_; }
    // Every control read-only while AlwaysReadOnly (list forms set it).
    bool AlwaysReadOnly = false;
    // Every field shown as plain text (takes effect at the next build).
    bool ViewOnly = false;
    // Stores ReadOnly and sets every control read-only when ReadOnly or
    // AlwaysReadOnly.
    void SetPanelReadOnly(bool Value);

    // ---- layout
    void BuildLayout();
    void RepositionRows();
    const TRowsList &Rows() const { return rows_; }
    // The data control showing a field (by name, without case), or null.
    TDataControl *FindDataControl(const QString &FieldName) const;
    // The widget rows sit on.
    QWidget *Content() const { return content_; }
    // The width rows are stretched to.
    int ClientWidth() const;
    // The pixel height of the panel's font.
    int AbsFontHeight() const;

    // ---- tabs
    const TTabsDsgn *Tabs() const { return tabs_.get(); }
    int ActiveTab() const { return tabs_ ? tabs_->State.ActiveTab : 0; }
    // Makes Index the active tab and rebuilds (nothing when it is already).
    void ChangeTab(int Index);
    // To the next (+1) or previous (-1) tab when there is one.
    void MoveTab(int Delta);
    // Frees the tab strip; the next build makes it again.
    void DropTabs();

    // ---- redraw lock
    void BeginLayoutUpdate();
    void EndLayoutUpdate();

    // A data control got the focus: switches the keyboard to the field's
    // language (its metadata property Lang), then OnControlEntered.
    virtual void ControlEntered(TDataControl *Control);
    std::function<void(TDataControl *Control)> OnControlEntered;

    // Hooks the panel's key and focus handling to a control and its parts.
    void HookControl(QWidget *Control, TDataControl *Owner);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDataControl *createControl(TControlRow *Row, TField *Field, const TLayoutElement &Element);
    void applyEditMask(TField *Field, const QString &Mask);
    void ensureTabs();
    void finishTabs();
    void clearRows();

    TDataSet *shown_ = nullptr;
    TDataSource *source_;
    QWidget *content_;
    QStringList layout_, shownFields_;
    TRowsList rows_;
    std::unique_ptr<TTabsDsgn> tabs_;
    bool autoStretch_ = true;
    bool readOnly_ = false;
    bool building_ = false;
    int updateLock_ = 0;
};
