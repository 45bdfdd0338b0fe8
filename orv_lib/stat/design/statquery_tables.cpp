// The table tree of a definition holder: adding a table node with its
// table row, union candidate and references, removing a subtree with every
// row of it, and the tables offered for adding.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statfolders.h"

#include <algorithm>

namespace statquery_tables_cpp {

// Table aliases are text columns of 30 characters.
constexpr int kTableAliasLimit = 30;

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace statquery_tables_cpp

// Yields null for an unknown number instead of inserting an entry, so callers test the pointer
// before using it.
TStatTableNode *TfStatQuery::node(int number) const { return byNumber_.value(number, nullptr); }

const TStatTableNode *TfStatQuery::FindNode(int node) const { return this->node(node); }

QList<const TStatTableNode *> TfStatQuery::Roots() const
{
    QList<const TStatTableNode *> out;
    for (TStatTableNode *n : roots_)
        out << n;
    return out;
}

QList<const TStatTableNode *> TfStatQuery::Nodes() const
{
    // The nodes come out in tree order, each root followed by its whole subtree.
    QList<TStatTableNode *> all;
    for (TStatTableNode *n : roots_)
        collectSubtree(n, all);
    QList<const TStatTableNode *> out;
    for (TStatTableNode *n : all)
        out << n;
    return out;
}

void TfStatQuery::collectSubtree(TStatTableNode *n, QList<TStatTableNode *> &out) const
{
    // A node is written before its descendants. With node 1 having children 2 and 3, and 2 having
    // child 4, the list is 1, 2, 4, 3. RemoveTableNode relies on this and walks the list
    // backwards.
    out << n;
    for (TStatTableNode *c : n->Children)
        collectSubtree(c, out);
}

TTableProps *TfStatQuery::NodeTable(int node) const
{
    // Null for an unknown node, and also while no database access is set, since table properties
    // come only from there.
    const TStatTableNode *n = this->node(node);
    return n && access_ ? findTable(n->TableName) : nullptr;
}

TLinkInfo *TfStatQuery::NodeLink(int node) const
{
    const TStatTableNode *n = this->node(node);
    return n ? FindLinkRef(n->LinkID) : nullptr;
}

bool TfStatQuery::IsLinkUsed(const TLinkInfo *link) const
{
    // A link counts as used when it joined the selected node to its parent or joined one of its
    // direct children. Deeper descendants and other branches are not looked at, so the same link
    // can be used again elsewhere in the tree.
    const TStatTableNode *selected = node(SelectedNode);
    if (!selected || !link)
        return false;
    const auto uses = [&](const TStatTableNode *n) { return n->LinkID != 0 && FindLinkRef(n->LinkID) == link; };
    if (uses(selected))
        return true;
    return std::any_of(selected->Children.begin(), selected->Children.end(), uses);
}

QString TfStatQuery::uniqueTableAlias(const QString &base) const
{
    using namespace statquery_tables_cpp;
    // Aliases that differ only in case collide. Locate works on TTables itself, so a hit moves its
    // current row; callers must read what they need from that row beforehand.
    const auto taken = [&](const QString &alias) {
        return TTables->Locate(QStringLiteral("ALIAS"), alias, TLocateOptions(loCaseInsensitive));
    };
    QString alias = base.left(kTableAliasLimit);
    for (int n = 1; taken(alias); ++n) {
        const QString suffix = QLatin1Char('_') + QString::number(n);
        // The base is shortened by the length of the suffix, so the result stays within the limit.
        // A taken base of 30 characters becomes its first 28 plus "_1", and from the tenth try its
        // first 27 plus "_10".
        alias = base.left(kTableAliasLimit - int(suffix.size())) + suffix;
    }
    return alias;
}

QString TfStatQuery::linkTitle(const TTableProps *props, const TLinkInfo *link, bool isParent) const
{
    // The title joins the table's label, the role it plays in the link and the kind of link. For
    // label "Customer" and role "Payer" a parent table reads "Payer (Customer) [kind]" and a child
    // table "Customer (Payer) [kind]". Without a role, or with one equal to the label, only
    // "Customer [kind]" is left.
    const QString kind = TTableStructEngine::GetLinkTableKindText(int(link->Kind));
    const TTableProps *child = access_ ? access_->FindTableProps(link->Child) : nullptr;
    // Only the first of several reference fields can lend its label: "A,B" looks up A.
    const TFieldProps *refField = child ? child->FindField(link->RefFields.section(QLatin1Char(','), 0, 0).trimmed())
                                        : nullptr;
    const auto textFor = [&](int lang) {
        QString a = props->GetLabelForLang(lang);
        if (a.isEmpty())
            a = props->TableName;
        QString b = access_ ? access_->ExtractLangText(link->GetStatAlias(), lang) : link->GetStatAlias();
        // The link's own alias wins. The label of the reference field is the fallback, and is
        // passed over when it merely repeats the field name.
        if (b.isEmpty() && refField) {
            const QString label = refField->GetLabelForLang(lang);
            if (label != refField->FieldName)
                b = label;
        }
        QString t = a;
        if (!b.isEmpty() && b != a)
            t = isParent ? b + QStringLiteral(" (") + a + QLatin1Char(')') : a + QStringLiteral(" (") + b + QLatin1Char(')');
        return t + QStringLiteral(" [") + kind + QLatin1Char(']');
    };
    if (!access_)
        return textFor(0);
    // Slots 1 to 4 hold the languages, slot 0 stays empty. A text equal to that of the current
    // language is blanked: with current language 1, and only language 3 differing, slots 1 and 3
    // are filled.
    QStringList texts(5);
    const int current = access_->Language;
    const QString mine = textFor(current);
    bool allSame = true;
    for (int lang = 1; lang <= 4; ++lang) {
        texts[lang] = lang == current ? mine : textFor(lang);
        if (texts[lang] != mine)
            allSame = false;
        else if (lang != current)
            texts[lang].clear();
    }
    // One plain text is enough when the languages agree. It is also the answer for a current
    // language outside 1 to 4, because that text has no slot in the list.
    if (allSame || current < 1 || current > 4)
        return mine;
    return access_->BuildLangString(texts);
}

void TfStatQuery::addLookups(const TTableProps *props, int node)
{
    // Every lookup starts inactive. TITLE and DEF_TITLE begin with the same text, while IDX_TITLE
    // is cut to 255 characters.
    const auto add = [&](const QString &title, const QString &reference, const QString &table, bool self) {
        TLook->Append();
        TLook->FieldByName(QStringLiteral("NODE"))->SetAsInteger(node);
        TLook->FieldByName(QStringLiteral("TITLE"))->SetAsString(title);
        TLook->FieldByName(QStringLiteral("DEF_TITLE"))->SetAsString(title);
        TLook->FieldByName(QStringLiteral("IDX_TITLE"))->SetAsString(title.left(255));
        TLook->FieldByName(QStringLiteral("REFERENCE"))->SetAsString(reference);
        TLook->FieldByName(QStringLiteral("TABLE_NAME"))->SetAsString(table);
        TLook->FieldByName(QStringLiteral("ACTIVE"))->SetAsBoolean(false);
        TLook->FieldByName(QStringLiteral("SELF"))->SetAsBoolean(self);
        TLook->Post();
    };
    for (const TLinkInfo *l : props->ParentLinks.Items()) {
        // Links over several fields get no lookup row.
        if (l->RefFields.contains(QLatin1Char(',')))
            continue;
        QString title = l->GetLabel();
        // The title falls back from the link's label to the label of the parent table, and to the
        // bare table name when its properties are not found.
        if (title.isEmpty()) {
            const TTableProps *target = access_ ? access_->FindTableProps(l->Parent) : nullptr;
            title = target ? target->GetLabel() : l->Parent;
        }
        add(title, l->RefFields, l->Parent, false);
    }
    // The table also gets a row for itself, marked SELF, but only if its key is a single field; a
    // comma or a semicolon in KeyFields means a composite key.
    if (!props->KeyFields.isEmpty() && !props->KeyFields.contains(QLatin1Char(',')) &&
        !props->KeyFields.contains(QLatin1Char(';')))
        add(props->GetLabel(), props->KeyFields, props->TableName, true);
}

int TfStatQuery::AddTable(const QString &tableName, int parentNode, TLinkInfo *link, bool joinByFormula)
{
    using namespace statquery_tables_cpp;
    // Table and parent are checked before anything is created, so a failed call leaves neither a
    // node nor a row behind. On success the node enters the tree first, then its rows are written
    // to TTables, TUnion and TLook, and the new node number is returned.
    TTableProps *props = access_ ? access_->FindTableProps(tableName) : nullptr;
    // A temporary table of this definition is known under its file name.
    if (!props && access_ && Header)
        props = access_->FindTempTableProps(GetFullFileName(*Header), tableName);
    if (!props)
        RaiseDBKernelError(LC1->FormatConst(42, tableName));
    TStatTableNode *parent = nullptr;
    if (parentNode != 0) {
        parent = node(parentNode);
        if (!parent)
            RaiseDBKernelError(QStringLiteral("Table node %1 not found.").arg(parentNode));
    }
    // A link only has meaning between a table and its parent. A root, or a table joined by
    // formula, goes on without one and so keeps join type "I" and the table's raw label as title.
    if (!parent || joinByFormula)
        link = nullptr;
    // Closes a pending edit before Locate moves the cursor. The parent's alias is read now because
    // the alias search and Append below both leave the parent's row.
    TTables->CheckBrowseMode();
    const QString parentAlias =
        parent && TTables->Locate(QStringLiteral("NODE"), parent->Node, TLocateOptions())
            ? TTables->FieldByName(QStringLiteral("ALIAS"))->AsString()
            : QString();

    auto owned = std::make_unique<TStatTableNode>();
    TStatTableNode *n = owned.get();
    // The counter only goes up here and is not lowered on removal, so rows and nodes added later
    // do not take over the number of a removed node.
    n->Node = ++NodeCounter;
    n->TableName = props->TableName;
    n->LinkID = LinkRef(link);
    n->Parent = parent;
    // nodes_ owns the node; byNumber_, Children and roots_ hold plain pointers to it. These stay
    // valid when nodes_ grows, since only the unique_ptr moves and not the node.
    nodes_.push_back(std::move(owned));
    byNumber_.insert(n->Node, n);
    (parent ? parent->Children : roots_).append(n);

    const bool selfLink = link && sameName(link->Parent, link->Child);
    // True when the added table is the referenced side of the link and the parent node's table is
    // the referencing one.
    const bool isParent = link && sameName(link->Parent, props->TableName) &&
                          (!parent || sameName(link->Child, parent->TableName));
    // For a link from a table to itself the alias is built from the table name, not from the link.
    QString base = link && !selfLink ? link->GetStatAlias() : QString();
    if (base.isEmpty())
        base = props->TableName;
    // A table variable's name cannot be an alias: its columns are read
    // through an alias without the "@".
    while (base.startsWith(QLatin1Char('@')))
        base.remove(0, 1);
    const QString alias = uniqueTableAlias(base);

    QString joinType = QStringLiteral("I");
    QString title = props->GetRawLabel();
    if (link) {
        // For a base link the side decides: "R" when the added table is the parent of the link,
        // "L" when it is the child. An optional link to a parent table then gives "L" whatever its
        // kind, so this test has to come second.
        if (link->Kind == tlkBase)
            joinType = isParent ? QStringLiteral("R") : QStringLiteral("L");
        if (isParent && link->Optional)
            joinType = QStringLiteral("L");
        title = linkTitle(props, link, isParent);
    }

    {
        // The flag is raised only while Append runs. The guard lowers it even if Append throws, so
        // later appends are not mistaken for this one.
        addingTable_ = true;
        const auto added = OnScopeExit([this] { addingTable_ = false; });
        TTables->Append();
    }
    TTables->FieldByName(QStringLiteral("NAME"))->SetAsString(props->TableName);
    TTables->FieldByName(QStringLiteral("ALIAS"))->SetAsString(alias);
    TTables->FieldByName(QStringLiteral("TID"))->SetAsInteger(TableRef(props));
    // A table without a link is stored as -1 here.
    TTables->FieldByName(QStringLiteral("LID"))->SetAsInteger(link ? n->LinkID : -1);
    TTables->FieldByName(QStringLiteral("NODE"))->SetAsInteger(n->Node);
    TTables->FieldByName(QStringLiteral("SQL"))->SetAsString(QString());
    // Joining by formula needs something to join to, so the flag is dropped for a root.
    TTables->FieldByName(QStringLiteral("JOIN_MAN"))->SetAsBoolean(joinByFormula && parent);
    TTables->FieldByName(QStringLiteral("JOIN_TYPE"))->SetAsString(joinType);
    TTables->FieldByName(QStringLiteral("JOIN_HINT"))->SetAsString(QString());
    TTables->FieldByName(QStringLiteral("PARENT_ALIAS"))->SetAsString(parentAlias);
    if (link)
        TTables->FieldByName(QStringLiteral("REFERENCE"))->SetAsString(link->RefFields);
    TTables->FieldByName(QStringLiteral("TITLE"))->SetAsString(title);
    TTables->FieldByName(QStringLiteral("DEF_TITLE"))->SetAsString(title);
    TTables->FieldByName(QStringLiteral("BASE"))->SetAsBoolean(false);
    TTables->FieldByName(QStringLiteral("WHERE_ACCEPT_NULLS"))->SetAsBoolean(false);
    TTables->Post();

    // The candidate row carries the title in the current language, cut to 30 characters, and 0 as
    // parent for a root.
    TUnion->AppendRecord({n->Node, alias, (access_ ? access_->GetLangText(title) : title).left(30),
                          parent ? parent->Node : 0});
    addLookups(props, n->Node);
    AddClassifierLevels(n->Node, props->TableName);
    return n->Node;
}

void TfStatQuery::deleteRowsOfNode(TOrvClientDataSet *ds, int node)
{
    ds->CheckBrowseMode();
    // Rows hidden by a filter would be skipped by the loop and stay behind as orphans.
    ds->SetFiltered(false);
    TField *f = ds->FieldByName(QStringLiteral("NODE"));
    ds->First();
    while (!ds->Eof()) {
        // A null NODE reads as 0 through AsInteger, hence the separate null test. Delete already
        // moves to the following row, so Next is called only for rows that are kept; calling it in
        // both cases would skip rows.
        if (!f->IsNull() && f->AsInteger() == node)
            ds->Delete();
        else
            ds->Next();
    }
}

void TfStatQuery::clearFilters()
{
    for (TOrvClientDataSet *ds : {TTables, TLook, TClass, TFields, TSelect, TUnion})
        ds->SetFiltered(false);
}

void TfStatQuery::RemoveTableNode(int number)
{
    TStatTableNode *n = node(number);
    if (!n)
        return;
    // The subtree is collected once up front, and its node objects stay alive until the end,
    // because the loop and the detaching below still read them through plain pointers.
    QList<TStatTableNode *> subtree;
    collectSubtree(n, subtree);
    clearFilters();
    // Children first, the node last.
    for (auto it = subtree.crbegin(); it != subtree.crend(); ++it) {
        TStatTableNode *gone = *it;
        QString alias;
        // The alias must be read before the node's rows are deleted, as the references to this
        // table in other rows are found by it.
        if (TTables->Locate(QStringLiteral("NODE"), gone->Node, TLocateOptions()))
            alias = TTables->FieldByName(QStringLiteral("ALIAS"))->AsString();
        if (!alias.isEmpty()) {
            // Unions are mutual: the partner forgets this table as well.
            for (TTables->First(); !TTables->Eof(); TTables->Next()) {
                TField *u = TTables->FieldByName(QStringLiteral("UNION_ALIAS"));
                if (u->AsString().compare(alias, Qt::CaseInsensitive) == 0 ||
                    TTables->FieldByName(QStringLiteral("NODE"))->AsInteger() == gone->Node) {
                    // Rows without a union partner are left alone, which spares them a needless
                    // edit and post.
                    if (u->IsNull())
                        continue;
                    TTables->Edit();
                    u->Clear();
                    TTables->Post();
                }
            }
            // The comparison covers the whole value regardless of case, so removing alias "ORD"
            // does not touch rows that refer to "ORD_1".
            TSelect->SetFilterOptions(TFilterOptions(foCaseInsensitive | foNoPartialCompare));
            TSelect->SetFilter(FilterEquals(QStringLiteral("COURS_TABLE"), alias));
            TSelect->SetFiltered(true);
            // Clearing COURS_TABLE makes the posted row fall out of the filter. The loop therefore
            // takes the first row again and again until none is left; stepping with Next would
            // pass over rows.
            while (!TSelect->IsEmpty()) {
                TSelect->First();
                TSelect->Edit();
                TSelect->FieldByName(QStringLiteral("COURS_TABLE"))->Clear();
                TSelect->FieldByName(QStringLiteral("COURS_FIELD"))->Clear();
                TSelect->FieldByName(QStringLiteral("CONVERT_CURRENCY"))->SetAsBoolean(false);
                TSelect->Post();
            }
            // The filter is taken off and emptied so that the deletion below, and later users of
            // TSelect, see all rows.
            TSelect->SetFiltered(false);
            TSelect->SetFilter(QString());
        }
        if (Header && !Header->UpdateTable.isEmpty() &&
            Header->UpdateTable.compare(gone->TableName, Qt::CaseInsensitive) == 0) {
            UpdateFieldCount = 0;
            Header->UpdateTable.clear();
        }
        for (TOrvClientDataSet *ds : {TTables, TLook, TClass, TFields, TSelect, TUnion})
            deleteRowsOfNode(ds, gone->Node);
        // Selection and number index must let go of the node before it is freed.
        if (SelectedNode == gone->Node)
            SelectedNode = 0;
        byNumber_.remove(gone->Node);
    }
    (n->Parent ? n->Parent->Children : roots_).removeOne(n);
    // Only the top node needs detaching from its parent or the roots; its descendants hang below
    // it and are freed together with it. Erasing from nodes_ destroys the objects, so n and the
    // subtree pointers are dangling afterwards.
    const QSet<TStatTableNode *> removed(subtree.begin(), subtree.end());
    nodes_.erase(std::remove_if(nodes_.begin(), nodes_.end(),
                                [&](const std::unique_ptr<TStatTableNode> &p) { return removed.contains(p.get()); }),
                 nodes_.end());
    clearFilters();
}

void TfStatQuery::FillTableList()
{
    using namespace statquery_tables_cpp;
    TableList.clear();
    // A headless holder, or one without database access, ends up with an empty list.
    if (Headless || !access_ || !access_->TablePropsList)
        return;
    const auto offered = [&](const TTableProps *t) {
        if (!t || t->IsStatHidden() || sameName(t->TableName, QStringLiteral("DBRROLE")) ||
            access_->IsMappedName(t->TableName))
            return false;
        // A table missing from TableVisibility is offered. An entry hides it when its value is 0
        // or is not a number, as toInt gives 0 for both: "ORDERS=0" hides ORDERS, "ORDERS=1" does
        // not.
        const int at = TableVisibility.IndexOfName(t->TableName);
        if (at >= 0 && TableVisibility.ValueFromIndex(at).trimmed().toInt() == 0)
            return false;
        // The view named in ViewName is not offered as a table of its own.
        return ViewName.isEmpty() || !sameName(t->TableName, ViewName);
    };
    // Without a selected table, or with ShowAllTables, every offered table is listed and carries
    // no link. Otherwise the list holds one entry per usable link of the selected table, so a
    // table can appear several times.
    const TTableProps *selected = SelectedNode != 0 ? NodeTable(SelectedNode) : nullptr;
    if (!selected || ShowAllTables) {
        const TTablePropsList *list = access_->TablePropsList;
        for (int i = 0; i < list->Count(); ++i) {
            TTableProps *t = list->GetItem(i);
            if (offered(t))
                TableList.append({t, nullptr, t->GetLabel()});
        }
    } else {
        const auto kindPasses = [&](const TLinkInfo *l) {
            switch (LinkKindFilter) {
            case 1: return l->Kind == tlkReference;
            case 2: return l->Kind == tlkParent || l->Kind == tlkBase;
            case 3: return l->Kind == tlkJoin;
            default: return true;
            }
        };
        const auto addLinked = [&](TLinkInfo *l, const QString &other, bool isParent) {
            TTableProps *t = access_->FindTableProps(other);
            // The null test for an unknown table sits in offered, so it must run before t is used
            // for the title.
            if (!offered(t) || IsLinkUsed(l) || !kindPasses(l))
                return;
            TableList.append({t, l, access_->GetLangText(linkTitle(t, l, isParent))});
        };
        for (TLinkInfo *l : selected->ParentLinks.Items())
            addLinked(l, l->Parent, true);
        for (TLinkInfo *l : selected->ChildLinks.Items())
            if (!selected->ParentLinks.Contains(l))
                addLinked(l, l->Child, false);
    }
    if (SortTablesByName) {
        std::stable_sort(TableList.begin(), TableList.end(), [](const TStatTableCandidate &a, const TStatTableCandidate &b) {
            return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
        });
        return;
    }
    QList<TStatTableCandidate> ordered;
    for (int i = 0; i < TableOrder.Count(); ++i) {
        // An entry may be a plain name or "name=value"; Names is empty for the plain form, and the
        // whole line is then used.
        const QString name = TableOrder.Names(i).isEmpty() ? TableOrder.Get(i) : TableOrder.Names(i);
        // The index stays put after takeAt, as the next candidate has moved into its place.
        // Several links to one table are thus all taken, in their existing order.
        for (qsizetype j = 0; j < TableList.size();) {
            if (sameName(TableList[j].Props->TableName, name.trimmed()))
                ordered.append(TableList.takeAt(j));
            else
                ++j;
        }
    }
    // Tables not named in TableOrder follow in their previous order: candidates A, B, C with the
    // order C, A become C, A, B.
    TableList = ordered + TableList;
}
