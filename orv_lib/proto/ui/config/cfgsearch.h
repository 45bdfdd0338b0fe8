#pragma once
// The search window of the configuration dialog: finds the next group or
// value whose caption (or value) holds a text, walking the dialog's subtree
// from its root or from the current node.  A small tool window over the
// dialog that, unlike other popup windows, takes the keyboard focus: Enter
// searches, Escape closes it.

#include "orv_lib/common/ui/forms/popupwindow.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TCfgNode;
class TLC;

// What the search window asks of the window it searches in.
class ICfgSearchContext
{
public:
    virtual ~ICfgSearchContext() = default;
    virtual TCfgNode *GetRootNode() = 0;
    // The node a search "From current" starts after.
    virtual TCfgNode *GetCurrentNode() = 0;
    // Shows a found node.
    virtual void SelectNode(TCfgNode *Node) = 0;
};

class TCfgSearchForm : public TPopupWindow
{
    ORV_COMPONENT_CLASS(TCfgSearchForm, TPopupWindow)
public:
    // 273 x 205, caption "Search Text"; Owner is the window searched in
    // (its window becomes the parent window).
    explicit TCfgSearchForm(QWidget *Owner = nullptr);
    void Loaded() override;

    ICfgSearchContext *Context = nullptr;

    // One search (the "Go!" button): the next match after the start node is
    // shown and the next search continues from it; without a match, a
    // search from the current node asks to continue from the root, a
    // search from the root says "Not found.".  True when a node was found.
    bool Search();
    // The node after Node in the walk (first visible child, else the next
    // visible sibling of Node or of its nearest ancestor below the
    // context's root); nullptr at the end.
    TCfgNode *NextNode(TCfgNode *Node) const;
    // Whether Node matches the text under the ticked boxes (case ignored).
    bool Matches(TCfgNode *Node, const QString &Text) const;
    // Pops up and takes the focus.
    void PopupFocused(int X, int Y);

    QLineEdit *edText;
    QGroupBox *gbSearchIn;
    QCheckBox *cbGroupNames, *cbValueNames, *cbValues;
    QRadioButton *rbFromRoot, *rbFromCurrent;
    QPushButton *btGo;
    // "NotFoundAsk", "NotFound", "SearchText".
    TLC *LC;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // A thin frame, so that the window stands out over the dialog.
    void paintEvent(QPaintEvent *event) override;

private:
    void allowFocus();
};
