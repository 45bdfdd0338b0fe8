/*
 * Walks a configuration subtree in display order and shows the next node whose caption or value
 * holds the typed text. Search picks a start node from the radio buttons, steps through NextNode,
 * asks Matches about each node, and hands the first hit to the Context, which must be set before
 * anything can be found. The place reached is not stored here: it is the context's current node,
 * and a hit from the root switches the form to "From current" so that repeated searches advance.
 */
#include "orv_lib/proto/ui/config/cfgsearch.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/proto/config/cfgtree.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

namespace cfgsearch_cpp {

// Nodes without edit properties have no caption and are searched and shown under their name.
QString captionOf(const TCfgNode *n) { return n->EditProps() ? n->EditProps()->Caption() : n->Name(); }

// The value the user sees: the pending text, else the committed value.
QString valueOf(TCfgNode *n)
{
    if (n->Context())
        return n->Context()->PendingText;
    // A node with neither a pending text nor a default counts as empty and is not read at all.
    if (!n->HasDefault())
        return QString();
    // A value that cannot be read counts as empty, so one bad node does not end the whole walk
    // with an error.
    try {
        return n->GetValue();
    } catch (const Exception &) {
        return QString();
    }
}

} // namespace cfgsearch_cpp

TCfgSearchForm::TCfgSearchForm(QWidget *Owner) : TPopupWindow(Owner), LC(new TLC(this))
{
    setObjectName(QStringLiteral("CfgSearchForm"));
    LC->SetName(QStringLiteral("LC"));
    // Each entry is "Name=Text"; Loaded and Search fetch the texts by these names, so a renamed
    // entry must be renamed there too.
    LC->SetConsts(QStringList{QStringLiteral("NotFoundAsk=Nothing is found.{sb:LineBreak}Continue from root?"),
                              QStringLiteral("NotFound=Not found."), QStringLiteral("SearchText=Search Text")});
    setWindowTitle(QStringLiteral("Search Text"));
    SetBorderBox(true);
    SetShowCaption(true);
    setFixedSize(273, 205);

    edText = new QLineEdit(this);
    edText->setObjectName(QStringLiteral("edText"));
    edText->setGeometry(8, 8, 257, 24);
    gbSearchIn = new QGroupBox(QStringLiteral("Search in"), this);
    gbSearchIn->setObjectName(QStringLiteral("gbSearchIn"));
    gbSearchIn->setGeometry(8, 38, 257, 126);
    // The boxes are children of the group box, so x and y count from its corner, not from the
    // form's.
    auto check = [this](const char *name, const char *text, int y, bool checked) {
        auto *c = new QCheckBox(QLatin1String(text), gbSearchIn);
        c->setObjectName(QLatin1String(name));
        c->setGeometry(10, y, 130, 22);
        c->setChecked(checked);
        return c;
    };
    cbGroupNames = check("cbGroupNames", "Group names", 22, true);
    cbValueNames = check("cbValueNames", "Value names", 52, true);
    cbValues = check("cbValues", "Values", 82, false);
    rbFromRoot = new QRadioButton(QStringLiteral("From root"), gbSearchIn);
    rbFromRoot->setObjectName(QStringLiteral("rbFromRoot"));
    rbFromRoot->setGeometry(146, 22, 105, 22);
    // Radio buttons with the same parent exclude each other, so checking one clears the other.
    // Search relies on this and sets just the button it wants.
    rbFromRoot->setChecked(true);
    rbFromCurrent = new QRadioButton(QStringLiteral("From current"), gbSearchIn);
    rbFromCurrent->setObjectName(QStringLiteral("rbFromCurrent"));
    rbFromCurrent->setGeometry(146, 52, 105, 22);
    btGo = new QPushButton(QStringLiteral("Go!"), this);
    btGo->setObjectName(QStringLiteral("btGo"));
    btGo->setDefault(true);
    btGo->setGeometry(190, 172, 75, 25);
    // An exception must not escape from a Qt slot into the event loop, so errors of a search end
    // here and go to the application's event sink, if there is one.
    connect(btGo, &QPushButton::clicked, this, [this] {
        try {
            Search();
        } catch (const std::exception &e) {
            if (IAppEventPtr sink = TOrvAppComponentFactory::Instance().GetAppEvent())
                sink->ShowError(e);
        }
    });
    allowFocus();
}

void TCfgSearchForm::Loaded()
{
    TPopupWindow::Loaded();
    setWindowTitle(LC->GetConstByName(QStringLiteral("SearchText")));
}

// Unlike other popup windows the search window is typed into.
void TCfgSearchForm::allowFocus()
{
    // Changing window flags hides a widget that is already visible, so this is done from the
    // constructor, before the first popup.
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setWindowFlags(windowFlags() & ~Qt::WindowDoesNotAcceptFocus);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(edText);
}

void TCfgSearchForm::PopupFocused(int X, int Y)
{
    PopupAt(X, Y);
    raise();
    activateWindow();
    edText->setFocus(Qt::OtherFocusReason);
    // The old text is selected so that typing replaces it, while Enter repeats the search with it.
    edText->selectAll();
}

// Depth first, parents before children: with root children A (holding a1, a2) and B, the walk from
// the root gives A, a1, a2, B, then nullptr.
TCfgNode *TCfgSearchForm::NextNode(TCfgNode *Node) const
{
    if (!Node)
        return nullptr;
    if (TCfgNode *child = Node->FirstChild(true))
        return child;
    TCfgNode *root = Context ? Context->GetRootNode() : nullptr;
    // The climb stops at the root before asking for its sibling, which keeps the walk inside the
    // dialog's subtree. Without a context it climbs to the topmost parent.
    for (TCfgNode *n = Node; n && n != root; n = n->Parent())
        if (TCfgNode *sibling = n->NextSibling(true))
            return sibling;
    return nullptr;
}

// A group is judged by its caption alone, even when "Values" is ticked. An empty Text is contained
// in any string, so it matches every node whose kind of name is ticked.
bool TCfgSearchForm::Matches(TCfgNode *Node, const QString &Text) const
{
    const bool group = Node->IsGroup();
    if (group)
        return cbGroupNames->isChecked() && cfgsearch_cpp::captionOf(Node).contains(Text, Qt::CaseInsensitive);
    if (cbValueNames->isChecked() && cfgsearch_cpp::captionOf(Node).contains(Text, Qt::CaseInsensitive))
        return true;
    return cbValues->isChecked() && cfgsearch_cpp::valueOf(Node).contains(Text, Qt::CaseInsensitive);
}

bool TCfgSearchForm::Search()
{
    if (!Context)
        return false;
    const QString text = edText->text();
    const bool fromRoot = rbFromRoot->isChecked();
    TCfgNode *start = fromRoot ? Context->GetRootNode() : Context->GetCurrentNode();
    // With no current node a "From current" search begins at the root, but still counts as not
    // from the root when nothing is found.
    if (!start)
        start = Context->GetRootNode();
    // The walk begins after the start node, so a repeated search does not find the same node
    // again, and the root itself is never a hit.
    for (TCfgNode *n = NextNode(start); n; n = NextNode(n))
        if (Matches(n, text)) {
            Context->SelectNode(n);
            if (fromRoot)
                rbFromCurrent->setChecked(true);
            return true;
        }
    if (!fromRoot) {
        if (OrvMessageBox(LC->GetConstByName(QStringLiteral("NotFoundAsk")), windowTitle(), mtConfirmation,
                          {mbYes, mbNo}, 0) == MsgDlgBtnModalResult(mbYes)) {
            // With this button checked the inner call takes the root branch and cannot ask again,
            // so the recursion goes one level deep at most.
            rbFromRoot->setChecked(true);
            return Search();
        }
        return false;
    }
    OrvMessageBox(LC->GetConstByName(QStringLiteral("NotFound")), windowTitle(), mtInformation, {mbOK}, 0);
    return false;
}

void TCfgSearchForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Going through the button gives the key the same error handling as a mouse click.
        btGo->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        Close();
        return;
    }
    TPopupWindow::keyPressEvent(event);
}

void TCfgSearchForm::paintEvent(QPaintEvent *event)
{
    TPopupWindow::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    // A one pixel outline reaches one pixel past the rectangle's size, so 273 x 205 is drawn as
    // 272 x 204 to keep the right and bottom edges visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
