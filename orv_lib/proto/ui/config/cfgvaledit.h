#pragma once
// The value list of the configuration dialog: the visible children of one
// group, each a row with its caption on the left and its value, drawn by
// its edit properties, on the right.  The current row's value cell holds
// the in-place control of the child's edit properties; a click on the
// current row's value toggles Boolean values and user buttons.  A link on
// the group keeps the rows in step with the tree; a link per row repaints
// the row when its node changes.

#include "orv_lib/proto/ui/config/cfglinks.h"

#include <QtCore/QPointer>
#include <QtWidgets/QTableWidget>

#include <functional>
#include <vector>

class TCfgValueListEditor;

// A control in a value cell that keeps Up, Down, Page Up and Page Down for
// itself while it answers true.
class ICfgKeepNavigationKeys
{
public:
    virtual ~ICfgKeepNavigationKeys() = default;
    virtual bool WantsNavigationKeys() = 0;
};

// The link on one row's node (owned by the group's link); freed, it takes
// its row with it.
class TCfgValueLink : public TCfgLink
{
public:
    TCfgValueLink(TCfgValueListEditor *Editor, TCfgNode *Node);
    ~TCfgValueLink() override;
    TCfgValueListEditor *const Editor;
    void NodeChanged() override;
    void DefaultStateChanged() override;
    void ValueChanged() override;
};

// The link on the shown group: a row for every child that is not hidden.
class TCfgValEditLink : public TCfgControlLink
{
public:
    TCfgValEditLink(TCfgValueListEditor *Editor, TCfgNode *Node);
    ~TCfgValEditLink() override;
    TCfgValueListEditor *const Editor;
    // The row links, in row order.
    std::vector<TCfgValueLink *> Rows;
    void ChildAdded(TCfgNode *Child) override;
    void ChildRemoved(TCfgNode *Child) override;
    void Refresh() override;
};

class TCfgValueListEditor : public QTableWidget
{
public:
    explicit TCfgValueListEditor(QWidget *Parent = nullptr);
    ~TCfgValueListEditor() override;

    // Rows for the visible children of Node (none for nullptr; the list is
    // disabled until a group is shown).
    void ShowGroup(TCfgNode *Node);
    TCfgNode *ShownNode() const;
    TCfgValEditLink *GroupLink() const { return groupLink_; }
    TCfgValueLink *CurrentLink() const { return LinkOfRow(currentRow()); }
    TCfgNode *CurrentNode() const;
    TCfgValueLink *LinkOfRow(int Row) const;
    int RowOfNode(const TCfgNode *Node) const;
    void SelectRowOfNode(TCfgNode *Node);
    QWidget *InPlaceControl() const { return inPlace_; }
    void FocusInPlaceControl();

    std::function<void(TCfgValueListEditor *)> OnRowsRebuilt;
    std::function<void(TCfgValueListEditor *)> OnValueStateChanged;
    void SetOnValueStateChanged(const std::function<void(TCfgValueListEditor *)> &Handler)
    {
        OnValueStateChanged = Handler;
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    friend class TCfgValueLink;
    friend class TCfgValEditLink;
    void addRow(TCfgValueLink *Link);
    void rowLinkGone(TCfgValueLink *Link);
    void groupLinkGone();
    void adjustRowHeight(int Row);
    void cellChanged(int Row, int Column, int PreviousRow);
    void showInPlaceControl();
    void freeInPlaceControl();
    void moveRow(int Key);
    void setTitles();

    TCfgValEditLink *groupLink_ = nullptr;
    QPointer<QWidget> inPlace_;
    bool destroying_ = false;
    bool rebuilding_ = false;
    bool placing_ = false;
};
