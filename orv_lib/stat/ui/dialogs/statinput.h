#pragma once
// The input order of a report's filter rows: a tree of groups (level 0),
// rows standing directly in a group or sub-groups (level 1), sub-sub-groups
// (level 2) and their rows (level 3), built from the filters table.  Nodes
// move by drag and drop within the tree and by Up and Down, captions are
// edited in place, Default puts the definition's order back; OK reads the
// tree into order lines (ListBox1), Cancel after Default applies the
// opening order to the filters table again.

#include <QtCore/QStringList>
#include <QtWidgets/QDialog>
#include <QtWidgets/QTreeWidget>

class QCheckBox;
class QListWidget;
class QPushButton;
class TDataSet;
class TfStatInput;

// The tree with the dialog's drop rules.
class TStatInputTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TStatInputTree(TfStatInput *dialog);

protected:
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // No expand buttons: groups never collapse.
    void drawBranches(QPainter *, const QRect &, const QModelIndex &) const override {}

private:
    TfStatInput *dialog_;
};

class TfStatInput : public QDialog
{
    Q_OBJECT
public:
    explicit TfStatInput(QWidget *parent = nullptr);

    TStatInputTree *TV;
    QWidget *Panel1, *Panel2, *Panel3;
    QPushButton *Button2, *Button1, *bDefault, *bUp, *bDown;
    QCheckBox *cbGroups, *cbColumns;
    // Receives the new order on OK.
    QListWidget *ListBox1;

    // Binds the filters table and the definition-order list, builds the
    // tree, reads it into the opening order and sets the switches.
    void Bind(TDataSet *filters, const QStringList &definitionOrder, bool columns, bool groups);
    // Bind, then shown modally: true when closed with OK.
    bool Execute(TDataSet *filters, const QStringList &definitionOrder, bool columns, bool groups);

    // The order lines of the tree as it stands.
    QStringList ReadTree() const;
    QStringList NewOrder() const;
    const QStringList &OpeningOrder() const { return openingOrder_; }
    void BuildTree();

    // A row node's FILTER_ID; -1 for a group node.
    static int NodeId(const QTreeWidgetItem *node);
    static int NodeLevel(const QTreeWidgetItem *node);
    // Whether the selected node s may be dropped on d, and the drop.
    bool CanDrop(QTreeWidgetItem *s, QTreeWidgetItem *d) const;
    void DropNode(QTreeWidgetItem *s, QTreeWidgetItem *d);
    // Up and Down: before the previous sibling, after the next one.
    void MoveNode(bool up);
    void TVChange();

    void cbGroupsClick();
    void bDefaultClick();
    void Button2Click();

    void done(int r) override;

private:
    void moveTo(QTreeWidgetItem *node, QTreeWidgetItem *parent, int index);
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &caption, int id);
    TDataSet *filters_ = nullptr;
    QStringList definitionOrder_, openingOrder_;
    bool defaulted_ = false;
    bool editing_ = false;
};
