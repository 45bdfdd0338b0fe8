// The user's edits of the table rows (the checks of a post and what a
// changed base flag, alias, union alias or title carries into the other
// rows) and the moves of the table tree's drag and drop.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/stat/design/statquery.h"

namespace statquery_tablerows_cpp {

// Null and empty text compare as equal, so a column going from NULL to an empty string does not
// count as a change.
bool same(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString str(TDataSet *ds, const char *name) { return ds->FieldByName(QString::fromLatin1(name))->AsString(); }

// Every row of ds whose column holds from (case ignored) takes to.
void replaceValues(TDataSet *ds, const char *column, const QString &from, const QString &to)
{
    TField *f = ds->FieldByName(QString::fromLatin1(column));
    // Rows holding NULL are skipped even when the searched text is empty. The scan leaves the
    // cursor at the end of the dataset.
    for (ds->First(); !ds->Eof(); ds->Next())
        if (!f->IsNull() && same(f->AsString(), from)) {
            ds->Edit();
            f->SetAsString(to);
            ds->Post();
        }
}

// The join columns of a table row that follow its link.
const char *const kJoinColumns[] = {"REFERENCE", "JOIN_EXPR", "JOIN_MAN", "JOIN_HINT", "LID", "JOIN_TYPE"};

// Used when parent and child swap places: what was kept on the left must now be kept on the right.
// L becomes R and R becomes L, while a type that reads the same both ways is returned as it came.
QString reversedJoin(const QString &type)
{
    if (type == QLatin1String("L"))
        return QStringLiteral("R");
    if (type == QLatin1String("R"))
        return QStringLiteral("L");
    return type;
}

} // namespace statquery_tablerows_cpp

void TfStatQuery::installTableRowEvents()
{
    // Rows come only from AddTable.
    TTables->BeforeInsert = [this](TDataSet *) {
        // Abort raises a silent exception, so the insert ends before a row exists.
        if (!addingTable_)
            Abort();
    };
    // The check runs before the row is stored and refuses it by raising; only a row that passed
    // reaches tableRowPosted.
    TTables->BeforePost = [this](TDataSet *) { checkTableRow(); };
    TTables->AfterPost = [this](TDataSet *) { tableRowPosted(); };
    // Forget the remembered values, or a later post would be compared with an edit that was given
    // up.
    TTables->AfterCancel = [this](TDataSet *) { rowEdit_.Active = false; };
}

// Opens the row of a node for editing and remembers its alias, union alias, title and base flag.
// checkTableRow and tableRowPosted compare the posted row with these values.
void TfStatQuery::BeginTableRowEdit(int node)
{
    using namespace statquery_tablerows_cpp;
    // A repeated call during the same edit keeps the first values; reading them again would take
    // half-edited ones for the old ones.
    if (rowEdit_.Active && rowEdit_.Node == node && TTables->State() == dsEdit)
        return;
    // This may post a pending edit of another row, whose events still need the old rowEdit_; so
    // Active is cleared only further down.
    TTables->CheckBrowseMode();
    TTables->SetFiltered(false);
    if (!TTables->Locate(QStringLiteral("NODE"), node, TLocateOptions()))
        return;
    rowEdit_.Active = false;
    TTables->Edit();
    rowEdit_.Node = node;
    rowEdit_.Alias = str(TTables, "ALIAS");
    rowEdit_.UnionAlias = str(TTables, "UNION_ALIAS");
    rowEdit_.Title = str(TTables, "TITLE");
    rowEdit_.Base = TTables->FieldByName(QStringLiteral("BASE"))->AsBoolean();
    rowEdit_.Active = true;
}

void TfStatQuery::checkTableRow()
{
    using namespace statquery_tablerows_cpp;
    // The flags are filled on every post, also on those made by code; the alias checks below apply
    // only to an edit begun by BeginTableRowEdit.
    for (const char *flag : {"BASE", "WHERE_ACCEPT_NULLS"}) {
        TField *f = TTables->FieldByName(QString::fromLatin1(flag));
        if (f->IsNull())
            f->SetAsBoolean(false);
    }
    if (!rowEdit_.Active || TTables->FieldByName(QStringLiteral("NODE"))->AsInteger() != rowEdit_.Node)
        return;
    const QString alias = str(TTables, "ALIAS").trimmed();
    if (alias.isEmpty()) {
        if (Window)
            Window->FocusTableAlias();
        RaiseDBKernelUserAbort(LC1->GetConst(11));
    }
    // A taken alias is refused before it is stored: nothing refers to a
    // table by an alias that two tables share.
    if (!same(alias, rowEdit_.Alias)) {
        auto *other = new TOrvClientDataSet(nullptr);
        const std::unique_ptr<TOrvClientDataSet> clone(other);
        // The search walks a clone because moving TTables itself would leave the row being posted.
        // The unique_ptr frees the clone also when the refusal below raises.
        other->CloneCursor(TTables, true, false);
        other->SetFiltered(false);
        for (other->First(); !other->Eof(); other->Next())
            if (other->FieldByName(QStringLiteral("NODE"))->AsInteger() != rowEdit_.Node &&
                same(str(other, "ALIAS"), alias)) {
                if (Window) {
                    Window->ShowPage(TStatDesignerPage::Tables);
                    Window->FocusTableAlias();
                }
                RaiseDBKernelUserAbort(LC1->FormatConst(3, alias));
            }
    }
}

// Carries the changes of a finished user edit into the other rows. The new values are read first,
// since every later step moves the cursor of TTables.
void TfStatQuery::tableRowPosted()
{
    using namespace statquery_tablerows_cpp;
    if (!rowEdit_.Active)
        return;
    const TTableRowEdit was = rowEdit_;
    // Cleared before any other row is written: setOther posts to the same dataset and so comes
    // back here, where the nested call must return at once.
    rowEdit_.Active = false;
    TTables->SetFiltered(false);
    if (!TTables->Locate(QStringLiteral("NODE"), was.Node, TLocateOptions()))
        return;
    const QString alias = str(TTables, "ALIAS");
    const QString unionAlias = str(TTables, "UNION_ALIAS");
    const QString title = str(TTables, "TITLE");
    const bool base = TTables->FieldByName(QStringLiteral("BASE"))->AsBoolean();
    const auto forOtherRows = [this, &was](const std::function<void()> &each) {
        for (TTables->First(); !TTables->Eof(); TTables->Next())
            if (TTables->FieldByName(QStringLiteral("NODE"))->AsInteger() != was.Node)
                each();
    };
    const auto setOther = [this](const char *column, const QVariant &value) {
        TTables->Edit();
        TTables->FieldByName(QString::fromLatin1(column))->SetAsVariant(value);
        TTables->Post();
    };

    // One base table at most.
    if (base && !was.Base)
        forOtherRows([&] {
            // Other base flags are cleared only when this one was just set; clearing the flag here
            // leaves no base table.
            if (TTables->FieldByName(QStringLiteral("BASE"))->AsBoolean())
                setOther("BASE", false);
        });

    // A new alias reaches every reference to the old one.
    if (alias != was.Alias && !was.Alias.isEmpty()) {
        // The comparison above is exact, so a change of case is carried along too. An empty old
        // alias is left out because it would match every row without a union.
        forOtherRows([&] {
            if (same(str(TTables, "UNION_ALIAS"), was.Alias))
                setOther("UNION_ALIAS", alias);
        });
        TSelect->CheckBrowseMode();
        TSelect->SetFiltered(false);
        for (const char *column : {"UNION_ALIAS", "JOIN_ALIAS", "COURS_TABLE"})
            replaceValues(TSelect, column, was.Alias, alias);
        TUnion->SetFiltered(false);
        if (TUnion->Locate(QStringLiteral("NODE"), was.Node, TLocateOptions())) {
            TUnion->Edit();
            TUnion->FieldByName(QStringLiteral("ALIAS"))->SetAsString(alias);
            TUnion->Post();
        }
    }

    // Unions are mutual.
    if (!same(unionAlias, was.UnionAlias)) {
        if (!unionAlias.isEmpty()) {
            // A partner that already names another table keeps it: if B names C and this row now
            // names B, B still names C.
            forOtherRows([&] {
                if (same(str(TTables, "ALIAS"), unionAlias) && str(TTables, "UNION_ALIAS").isEmpty())
                    setOther("UNION_ALIAS", alias);
            });
        } else {
            // The tables that named this one take a table that names them,
            // or none.
            QStringList partners;
            // The partners are collected first because the scans below share this cursor. The
            // search uses the new alias, which the step above has already put in place of the old
            // one.
            forOtherRows([&] {
                if (same(str(TTables, "UNION_ALIAS"), alias))
                    partners << str(TTables, "ALIAS");
            });
            for (const QString &partner : partners) {
                QString next;
                // Example: B names A, C names B, and A gives up its union. B is the partner, C is
                // found naming it, so B now names C. With no such C, B gets NULL.
                forOtherRows([&] {
                    if (next.isEmpty() && !same(str(TTables, "ALIAS"), partner) &&
                        same(str(TTables, "UNION_ALIAS"), partner))
                        next = str(TTables, "ALIAS");
                });
                forOtherRows([&] {
                    if (same(str(TTables, "ALIAS"), partner))
                        setOther("UNION_ALIAS", next.isEmpty() ? QVariant() : QVariant(next));
                });
            }
        }
    }

    // A new title renames the union candidates of the old one.
    if (title != was.Title) {
        // The old title is searched for in the form the candidates carry: translated when there is
        // an access, then cut to 30 characters.
        const auto shown = [this](const QString &t) { return (access_ ? access_->GetLangText(t) : t).left(30); };
        TUnion->SetFiltered(false);
        replaceValues(TUnion, "TITLE", shown(was.Title), shown(title));
    }
    // The scans moved the cursor, so it returns to the posted row before the window is told.
    TTables->Locate(QStringLiteral("NODE"), was.Node, TLocateOptions());
    if (Window)
        Window->TableRowPosted(was.Node);
}

// ------------------------------------------------------------ drag and drop

bool TfStatQuery::CanDropTableNode(int dragged, int target) const
{
    const TStatTableNode *d = node(dragged);
    const TStatTableNode *t = node(target);
    if (!d || !t || d == t)
        return false;
    // Two roots both have a null parent and so count as siblings.
    if (d->Parent == t->Parent)
        return true;
    const TStatTableNode *root = d;
    while (root->Parent)
        root = root->Parent;
    // Outside its siblings, a node may be dropped only on the root of its own tree, which makes it
    // the new root.
    return t == root;
}

bool TfStatQuery::DropTableNode(int dragged, int target)
{
    if (!CanDropTableNode(dragged, target))
        return false;
    // A pending row edit is finished first; if its check raises, the tree is still untouched.
    TTables->CheckBrowseMode();
    TStatTableNode *d = node(dragged);
    TStatTableNode *t = node(target);
    if (d->Parent == t->Parent) {
        QList<TStatTableNode *> &siblings = d->Parent ? d->Parent->Children : roots_;
        const qsizetype from = siblings.indexOf(d);
        // Both positions are taken before the removal. With A, B, C, dropping A on C gives B, C,
        // A; dropping C on A gives C, A, B.
        const qsizetype to = siblings.indexOf(t);
        siblings.removeAt(from);
        // Moving up lands before the target; moving down, with the node
        // taken out above it, after it.
        siblings.insert(to, d);
        return true;
    }
    // Different parents passed the check, so the target is the root of the dragged node.
    makeRoot(d);
    return true;
}

// Turns the path from the root to n upside down, in the rows, the nodes and the union candidates.
// Branches off the path stay with their nodes.
void TfStatQuery::makeRoot(TStatTableNode *n)
{
    using namespace statquery_tablerows_cpp;
    // The path from the root down to the node.
    QList<TStatTableNode *> path;
    for (TStatTableNode *p = n; p; p = p->Parent)
        path.prepend(p);
    TTables->SetFiltered(false);
    struct TJoin {
        QVariantList Values;
        int LinkID = 0;
        QString Alias;
    };
    // All joins are read before the first write, so each row receives the original values of its
    // child.
    QList<TJoin> joins;
    for (TStatTableNode *p : path) {
        TJoin j;
        if (TTables->Locate(QStringLiteral("NODE"), p->Node, TLocateOptions())) {
            for (const char *column : kJoinColumns)
                j.Values << TTables->FieldByName(QString::fromLatin1(column))->AsVariant();
            j.Alias = str(TTables, "ALIAS");
        }
        j.LinkID = p->LinkID;
        joins << j;
    }
    const auto writeRow = [this](int number, const std::function<void()> &set) {
        if (!TTables->Locate(QStringLiteral("NODE"), number, TLocateOptions()))
            return;
        TTables->Edit();
        set();
        TTables->Post();
    };
    // Each node of the path joins its former child by the link between
    // them, reversed; the new root joins nothing.
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        // Example: in A > B > C, B joins A by link 5 with type L, and C joins B by link 7. A then
        // takes link 5 with type R and parent alias B; B takes link 7 and parent alias C.
        TStatTableNode *p = path[i];
        const TJoin &child = joins[i + 1];
        writeRow(p->Node, [&] {
            for (size_t c = 0; c < std::size(kJoinColumns); ++c)
                TTables->FieldByName(QString::fromLatin1(kJoinColumns[c]))->SetAsVariant(child.Values[qsizetype(c)]);
            // JOIN_TYPE already holds the child's value from the loop above, so it is reversed in
            // place.
            TField *type = TTables->FieldByName(QStringLiteral("JOIN_TYPE"));
            type->SetAsString(reversedJoin(type->AsString()));
            TTables->FieldByName(QStringLiteral("PARENT_ALIAS"))->SetAsString(child.Alias);
        });
        p->LinkID = child.LinkID;
    }
    // The row of the new root marks the missing link with -1, while its node uses 0.
    writeRow(n->Node, [&] {
        TTables->FieldByName(QStringLiteral("LID"))->SetAsInteger(-1);
        TTables->FieldByName(QStringLiteral("JOIN_TYPE"))->SetAsString(QStringLiteral("I"));
        TTables->FieldByName(QStringLiteral("JOIN_MAN"))->SetAsBoolean(false);
        for (const char *column : {"REFERENCE", "PARENT_ALIAS", "JOIN_EXPR", "JOIN_HINT"})
            TTables->FieldByName(QString::fromLatin1(column))->SetAsString(QString());
    });
    n->LinkID = 0;

    // The tree: the node takes the root's place, each former parent
    // becomes the first child of its former child.
    TStatTableNode *root = path.first();
    // The index is kept so that the new root replaces the old one in the same place and the other
    // roots do not move.
    const qsizetype at = roots_.indexOf(root);
    // Every link of the path is cut before new ones are made, so no node is listed under two
    // parents.
    for (qsizetype i = path.size() - 1; i > 0; --i)
        path[i - 1]->Children.removeOne(path[i]);
    for (qsizetype i = 1; i < path.size(); ++i) {
        path[i]->Children.prepend(path[i - 1]);
        path[i - 1]->Parent = path[i];
    }
    n->Parent = nullptr;
    roots_[at] = n;
    // The union candidates follow the new parents.
    TUnion->SetFiltered(false);
    for (TStatTableNode *p : path)
        if (TUnion->Locate(QStringLiteral("NODE"), p->Node, TLocateOptions())) {
            TUnion->Edit();
            // Only nodes on the path changed parents; 0 stands for a node without one.
            TUnion->FieldByName(QStringLiteral("PARENT_NODE"))->SetAsInteger(p->Parent ? p->Parent->Node : 0);
            TUnion->Post();
        }
}
