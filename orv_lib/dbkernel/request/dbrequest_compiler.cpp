// The request compiler: the sections of a request into one SQL Server text,
// with joins written through the metadata links, one statement per root
// table joined by UNION ALL, one ORDER BY, unique parameter names, the
// statement lines of the Variables section, the debug comment, query hints
// and the access's macro expansion.  The FROM clause writer writes the
// table references and join texts.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QMap>

namespace dbrequest_compiler_cpp {

// A client-computed column: a typed null under the descriptor's name.
QString DescriptorColumn(TDBRequest *r, const QString &descriptor)
{
    // The descriptor text is parsed into name, type and size, and the empty first argument of
    // BuildCastExpr leaves the cast without a source column. buildSelect therefore drops the
    // item's own alias and origin and relies on the name written here.
    TCalcExpr expr;
    r->ParseFieldDescriptor(r->LoadingCache, descriptor, expr);
    return r->DBAccess()->BuildCastExpr(QString(), expr.FieldType, expr.Size) + QLatin1Char(' ') + expr.Name;
}

// Whitespace alone counts as empty, so an item whose text is only spaces is skipped like one that
// was never filled in.
bool blank(const QString &s) { return s.trimmed().isEmpty(); }
bool usable(const TRequestItem *i) { return i->Enabled() && !i->Excluded; }

// The access's table list first, then the temporary tables of the report
// named by the request's title.
TTableProps *requiredProps(TDBRequest *r, const QString &table)
{
    // Without an access, props stays null and the call ends in the error below. Callers
    // dereference the result unchecked, so a null must not leave this function.
    TDBAccess *a = r->DBAccess();
    TTableProps *props = a ? a->FindTableProps(table) : nullptr;
    if (!props && a && !r->Title.isEmpty())
        props = a->FindTempTableProps(r->Title, table);
    if (!props)
        RaiseDBKernelError(QStringLiteral("Properties for table '%1' not found.").arg(table));
    return props;
}

// The links whose CHILD (childSide) or PARENT is table: the hook when one
// is installed, else the access's metadata.
QList<TDBRequest::TRequestLink> linksOf(TDBRequest *r, const QString &table, bool childSide)
{
    // An installed hook replaces the metadata completely: its answer is returned even when the
    // list is empty, and no table properties are then required.
    if (TDBRequest::LinksHook())
        return TDBRequest::LinksHook()(r, table, childSide);
    TTableProps *props = requiredProps(r, table);
    QList<TDBRequest::TRequestLink> out;
    // A link in which the table is the child sits in its ParentLinks, one in which it is the
    // parent in its ChildLinks. The raw link pointer goes along as Info, because extensionCheck
    // later needs the link's kind.
    for (TLinkInfo *l : (childSide ? props->ParentLinks : props->ChildLinks).Items())
        out.append({l->Parent, l->Child, l->KeyFields, l->RefFields, l});
    return out;
}

QString keyFieldsOf(TDBRequest *r, const QString &table)
{
    if (TDBRequest::KeyFieldsHook())
        return TDBRequest::KeyFieldsHook()(r, table);
    return requiredProps(r, table)->KeyFields;
}

// Writes table references and joins of one compile.
class TDBRequestFromLinker
{
public:
    // Takes a snapshot of the aliases of the From section, disabled items included, so that
    // TableRef can invent a mask alias that clashes with none of them.
    explicit TDBRequestFromLinker(TDBRequest *request) : request_(request)
    {
        for (int i = 0; i < request->From().Count(); ++i)
            aliases_.append(request->From().GetItem(i)->GetAliasOrTable());
        TDBAccess *a = request->DBAccess();
        // Server type 2 takes the ROWNUM dialect without hints; other types, and a request without
        // an access, are written as SQL Server text.
        mssql_ = !a || a->GetServerType() != 2;
    }

    // Filled by TableRef while the FROM clause is written and emptied by AppendExtraConditions at
    // the end of buildWhere. buildFrom must therefore run before buildWhere for the same
    // statement.
    QStringList ExtraConditions;
    // Holds the mask join of the latest TableRef call only. A caller that needs it must copy it
    // before asking for the next table.
    QString MaskJoin;

    // ForcedInner, set in Run, turns an outer join into a plain one when JoinOptimization is on. A
    // join hint goes directly before the word JOIN: "LEFT OUTER JOIN" with HASH becomes "LEFT
    // OUTER HASH JOIN".
    QString JoinOperator(const TFromItem *item) const
    {
        QString op = item->JoinOperator();
        if (request_->JoinOptimization && item->ForcedInner)
            op = QStringLiteral("JOIN");
        if (mssql_) {
            const QString hint = item->JoinHint.trimmed().toUpper();
            if (hint == QLatin1String("LOOP") || hint == QLatin1String("MERGE") || hint == QLatin1String("HASH")) {
                // T-SQL accepts a join hint only with the join type spelled out, so a bare JOIN is
                // first widened: with LOOP it ends as "INNER LOOP JOIN".
                if (op == QLatin1String("JOIN"))
                    op = QStringLiteral("INNER JOIN");
                int at = op.indexOf(QLatin1String("JOIN"));
                op.insert(at, hint + QLatin1Char(' '));
            }
        }
        return op;
    }

    // Merges the item's own hints with the request-wide NOLOCK, which is not added twice.
    // "ROWLOCK" on a NoLock request gives " WITH(ROWLOCK, NOLOCK) ".
    QString TableHints(const QString &tableName, const QString &hintList) const
    {
        QString hints = hintList.trimmed();
        if (request_->NoLock && !hints.toUpper().contains(QLatin1String("NOLOCK"))) {
            if (!hints.isEmpty())
                hints += QStringLiteral(", ");
            hints += QStringLiteral("NOLOCK");
        }
        // A name with a parenthesis is a function call or subquery and one starting with "@" a
        // table variable; for these, and for the other dialect, hints are dropped.
        if (!mssql_ || hints.isEmpty() || tableName.contains(QLatin1Char('(')) ||
            tableName.startsWith(QLatin1Char('@')))
            return QString();
        return QStringLiteral(" WITH(") + hints + QStringLiteral(") ");
    }

    // Writes "name alias hints" and, when the access maps the name to another table, prepares a
    // join to that mask table on the key fields. The mode tells how the table takes part: 1 when
    // the detail is the referenced table, 0 when the detail is the child, 2 for explicit joins and
    // standalone tables.
    QString TableRef(const TFromItem *item, const QString &joinOp, bool appendMask, int mode)
    {
        MaskJoin.clear();
        const QString name = item->TableName();
        const QString alias = item->GetAliasOrTable();
        TDBAccess *a = request_->DBAccess();
        const QString masked = (item->IgnoreMask || !a) ? name : a->MapName(name);
        QString result = name + QLatin1Char(' ') + alias + TableHints(name, item->TableHint);
        if (!SameDbName(masked, name)) {
            // A masked table needs its key fields; without them it is an error.
            const QString keys = keyFieldsOf(request_, name);
            if (keys.trimmed().isEmpty())
                RaiseDBKernelError(QStringLiteral("Properties for table '%1' not found.").arg(name));
            int n = 1;
            QString maskAlias;
            // Tries alias_1, alias_2 and so on until one is free. For alias T in a request that
            // already has a T_1, the mask becomes T_2.
            do
                maskAlias = alias + QLatin1Char('_') + QString::number(n++);
            while (aliases_.contains(maskAlias, Qt::CaseInsensitive));
            QStringList conds, isNull, notNull;
            for (const QString &k : SplitNameList(keys, TNameSeparators::Comma, TNameEmpties::Keep)) {
                conds << alias + QLatin1Char('.') + k + QStringLiteral(" = ") + maskAlias + QLatin1Char('.') + k;
                isNull << alias + QLatin1Char('.') + k + QStringLiteral(" is NULL");
                notNull << maskAlias + QLatin1Char('.') + k + QStringLiteral(" is not NULL");
            }
            // With an inner mask join, rows that an outer join filled with nulls would vanish,
            // since their null keys match no mask row. In these cases the mask is joined outer
            // too, and the added WHERE condition does the filtering. For alias T with key ID it
            // reads "(T.ID is NULL or T_1.ID is not NULL)": the row was either unmatched before or
            // is present in the mask.
            const bool left = joinOp.contains(QLatin1String("LEFT")), right = joinOp.contains(QLatin1String("RIGHT"));
            QString maskOp = QStringLiteral("JOIN");
            if (((left || right) && mode == 2) || (left && mode == 1) || (right && mode == 0)) {
                maskOp = QStringLiteral("LEFT OUTER JOIN");
                ExtraConditions << QLatin1Char('(') + isNull.join(QStringLiteral(" AND ")) + QStringLiteral(" or ") +
                                       notNull.join(QStringLiteral(" AND ")) + QLatin1Char(')');
            }
            MaskJoin = QStringLiteral("\n ") + maskOp + QLatin1Char(' ') + masked + QLatin1Char(' ') + maskAlias +
                       TableHints(masked, QString()) + QStringLiteral(" ON ") + conds.join(QStringLiteral(" AND "));
        }
        // JoinText passes false and places the mask join itself, after the ON clause. Other
        // callers want it directly behind the table.
        if (appendMask)
            result += MaskJoin;
        return result;
    }

    // Writes one join from a metadata link. The master is written out only for the first join of a
    // statement; later joins start at the operator, because the master's alias has already been
    // introduced, together with its mask.
    QString JoinText(const TFromItem *master, const TFromItem *detail, const TDBRequest::TRequestLink &link,
                     bool firstTable)
    {
        const QString op = JoinOperator(detail);
        const bool reference = !detail->IsChild;
        const int mode = reference ? 1 : 0;
        QString masterRef, masterMask;
        if (firstTable) {
            masterRef = TableRef(master, op, false, mode);
            // The copy is taken here because the TableRef call for the detail clears MaskJoin.
            masterMask = MaskJoin;
        }
        const QString detailRef = TableRef(detail, op, false, mode);
        const QString detailMask = MaskJoin;
        const QStringList keys = link.KeyFields.split(QLatin1Char(','));
        const QStringList refs = link.RefFields.split(QLatin1Char(','));
        // Composite keys are paired by position, so both lists need the same length; the loop
        // below indexes one with the size of the other.
        if (keys.size() != refs.size())
            RaiseDBKernelError(QStringLiteral("Invalid reference for table '%1'(%2) from table %3(%4).")
                                   .arg(link.Child, link.KeyFields, link.Parent, link.RefFields));
        QString text = firstTable ? masterRef + QLatin1Char(' ') + op + QLatin1Char(' ') + detailRef + QStringLiteral(" ON ")
                                  : op + QLatin1Char(' ') + detailRef + QStringLiteral(" ON ");
        QStringList parts;
        // KeyFields belong to the link's parent and RefFields to its child, so the sides swap with
        // the direction. With key ID and reference CUST_ID, an order joined to its customer C
        // gives "O.CUST_ID = C.ID", and a customer joined to its orders gives "C.ID = O.CUST_ID".
        for (int i = 0; i < keys.size(); ++i) {
            const QString m = (reference ? refs[i] : keys[i]).trimmed();
            const QString d = (reference ? keys[i] : refs[i]).trimmed();
            parts << master->GetAliasOrTable() + QLatin1Char('.') + m + QStringLiteral(" = ") +
                         detail->GetAliasOrTable() + QLatin1Char('.') + d;
        }
        text += parts.join(QStringLiteral(" AND "));
        return QLatin1Char(' ') + text + masterMask + detailMask + QLatin1Char(' ');
    }

    void AppendExtraConditions(QString &whereText)
    {
        for (const QString &c : ExtraConditions) {
            if (!whereText.isEmpty())
                whereText += QStringLiteral("\r\n AND ");
            whereText += c;
        }
        // Cleared so that the next statement of the UNION starts without conditions on this one's
        // mask aliases.
        ExtraConditions.clear();
    }

private:
    TDBRequest *request_;
    QStringList aliases_;
    bool mssql_;
};

// Holds the state of one compile. roots_, tableNames_ and effectiveAliases_ are appended to and
// not cleared, so an instance serves a single Run; the text members are rebuilt for each
// statement.
class Compiler
{
public:
    // The name list and the counter are held by reference and must outlive this object. For an
    // embedded sub-request they belong to the parent, which keeps names unique across the combined
    // text.
    Compiler(TDBRequest *r, TStringList &paramNames, const QString &intoTable, bool subMode, int &counter)
        : r_(r), paramNames_(paramNames), into_(intoTable), subMode_(subMode), counter_(counter), linker_(r)
    {
        TDBAccess *a = r->DBAccess();
        mssql_ = !a || a->GetServerType() != 2;
    }

    void Run();

private:
    QList<TFromItem *> fromItems() const
    {
        QList<TFromItem *> l;
        for (int i = 0; i < r_->From().Count(); ++i)
            l << r_->From().GetItem(i);
        return l;
    }
    // True when the table or one of its masters is out of the current branch. A null table gives
    // false, so items tied to no table stay in. The limit of 256 steps ends the walk if the master
    // chain loops.
    static bool excludedWithMasters(const TFromItem *f)
    {
        for (int guard = 0; f && guard < 256; f = f->Master, ++guard)
            if (f->ExcludedInBranch)
                return true;
        return false;
    }
    // Looks at the table's own exclusion only, not at its masters; the top-down walks that use it
    // do not descend below an excluded table.
    bool active(const TFromItem *f) const
    {
        return usable(f) && !blank(f->TableName()) && !f->ExcludedInBranch;
    }
    QString name() const { return r_->Name(); }
    // A negative record count means no limit, while zero is a real limit and yields "TOP 0".
    // rownumText covers the other dialect with the same rule, so at most one of the two gives
    // text.
    QString topText() const
    {
        int n = r_->EffectivePacketRecords();
        return mssql_ && n >= 0 ? QStringLiteral("TOP ") + QString::number(n) : QString();
    }
    QString rownumText() const
    {
        int n = r_->EffectivePacketRecords();
        return !mssql_ && n >= 0 ? QStringLiteral(" ROWNUM <= ") + QString::number(n) : QString();
    }
    // A condition on the optional side of a LEFT OUTER JOIN must stand in the ON clause, since in
    // WHERE it would remove the rows without a match. buildWhere skips what passes this test and
    // outerJoinConds writes it, so both must keep using the same test or a condition is lost or
    // written twice.
    bool isOuterJoinCondition(const TWhereItem *w) const
    {
        return w->UseInJoin && usable(w) && w->FromItem && w->FromItem->Master &&
               SameDbName(w->FromItem->JoinOperator(), QStringLiteral("LEFT OUTER JOIN")) && mssql_ &&
               !w->FromItem->ExcludedInBranch;
    }
    bool linkTree(TFromItem *node, int level);
    void usage();
    void buildSelect();
    void buildWhere();
    void buildFrom();
    void joinChildren(TFromItem *node);
    void joinByLink(TFromItem *node, TFromItem *child);
    void joinExplicit(TFromItem *node, TFromItem *child);
    QString outerJoinConds(const TFromItem *child);
    void findJoinLink(TFromItem *master, TFromItem *detail);
    void buildGroupOrder();
    void writeStatement();
    QString queryHintsText() const;

    TDBRequest *r_;
    TStringList &paramNames_;
    QString into_;
    bool subMode_;
    int &counter_;
    bool mssql_;
    TDBRequestFromLinker linker_;
    // The two lists run in parallel: the same index gives a table and its alias. buildSelect looks
    // up an alias in one and reads the table name from the other.
    QStringList tableNames_, effectiveAliases_;
    QList<TFromItem *> roots_;
    // WHERE groups already written as an OR block in the current statement. It must be cleared
    // before each buildWhere, or later statements would lose those conditions.
    QList<int> doneGroups_;
    // joinConds_ collects the conditions of comma-style joins; writeStatement puts them in front
    // of the WHERE text.
    QString selectText_, fromText_, joinConds_, whereText_, havingText_, groupText_, orderText_;
    bool firstTable_ = true;
    int joinCounter_ = 0;
    // The link chosen for a detail table, filled by findJoinLink while FROM is written and read
    // again by addDataSubSets. Tables joined by an explicit expression have no entry.
    QMap<const TFromItem *, TDBRequest::TRequestLink> links_;
    TFromItem *root_ = nullptr;
    // Union alternatives by depth: the entry at index n holds tables of Level n + 1.
    QList<QList<TFromItem *>> levelLists_;

    void collectAlternatives(TFromItem *node);
    bool hasAlternativeBelow(const TFromItem *node) const;
    // Active in the current branch: usable, named, under the current root
    // and with no excluded table on the way up.
    bool activeInBranch(const TFromItem *f) const;
    void addDataSubSets();
    void extensionCheck(TFromItem *master, TFromItem *detail);
    void expandStars();
};

// Gathers siblings marked with a Union name, level by level. A marked table without a marked
// sibling is no choice and stays an ordinary join. The walk skips excluded tables, so it has to
// finish before Run marks the alternatives as excluded.
void Compiler::collectAlternatives(TFromItem *node)
{
    QList<TFromItem *> children;
    for (TFromItem *f : fromItems())
        if (f->Master == node && active(f))
            children << f;
    int alternatives = 0;
    for (TFromItem *c : children)
        if (!c->Union.isEmpty())
            ++alternatives;
    for (TFromItem *c : children)
        if (!c->Union.isEmpty() && alternatives > 1) {
            // The root has Level 1 and its children Level 2, so two marked children of the root
            // land at index 1 and leave an empty list at index 0.
            while (levelLists_.size() < c->Level)
                levelLists_.append(QList<TFromItem *>());
            levelLists_[c->Level - 1] << c;
        }
    for (TFromItem *c : children)
        collectAlternatives(c);
}

// Tests usable and not active, because the alternatives are marked as excluded while Run asks this
// question.
bool Compiler::hasAlternativeBelow(const TFromItem *node) const
{
    for (TFromItem *f : fromItems())
        if (f->Master == node && f != node && usable(f) && (!f->Union.isEmpty() || hasAlternativeBelow(f)))
            return true;
    return false;
}

bool Compiler::activeInBranch(const TFromItem *f) const
{
    if (!usable(f) || blank(f->TableName()))
        return false;
    const TFromItem *top = f;
    // Climbs to the topmost master and remembers it. The final comparison rejects tables that hang
    // under another root, which belong to a different statement.
    for (int guard = 0; f && guard < 256; f = f->Master, ++guard) {
        if (f->ExcludedInBranch)
            return false;
        top = f;
    }
    return top == root_;
}

void Compiler::addDataSubSets()
{
    TDBAccess *a = r_->DBAccess();
    if (!a || !a->TablePropsList)
        return;
    for (TFromItem *f : fromItems()) {
        // A droppable table may have been left out of the joins, and a filter naming its alias
        // would then refer to a table that is not in FROM. The special code in the first test lets
        // a table opt out of filtering altogether.
        if (SameDbName(f->DataSubSetCode, QStringLiteral("<IGNORE_DEFAUL_DATASUBSET>")) || !activeInBranch(f) ||
            (r_->JoinOptimization && f->Droppable))
            continue;
        const TTableProps *props = a->FindTableProps(f->TableName());
        if (!props)
            continue;
        // An empty or unknown subset code falls back to the table's default subset.
        const TTableDataSubSetInfo *subset = f->DataSubSetCode.isEmpty() ? nullptr : props->FindDataSubSet(f->DataSubSetCode);
        if (!subset)
            subset = props->DefaultDataSubSet;
        QString cond = props->GetDataSubSetFilter(subset, f->GetAliasOrTable());
        if (cond.isEmpty())
            continue;
        // A referenced table joined outer keeps the rows without a reference.
        if (f->Master && links_.contains(f)) {
            const TDBRequest::TRequestLink &l = links_[f];
            // With master O, reference CUST_ID and filter F this gives "(F or O.CUST_ID is null)".
            // Without the second half the WHERE clause would undo the outer join for rows that
            // have no reference. References of several columns keep the plain filter.
            if (SameDbName(l.Parent, f->TableName()) && SameDbName(f->JoinOperator(), QStringLiteral("LEFT OUTER JOIN")) &&
                !l.RefFields.contains(QLatin1Char(',')))
                cond = QStringLiteral("(%1 or %2.%3 is null)").arg(cond, f->Master->GetAliasOrTable(), l.RefFields);
        }
        if (!whereText_.isEmpty())
            whereText_ += QStringLiteral("\r\n AND ");
        whereText_ += cond;
    }
}

// A one-to-one (base) link between the updated table and another: the side
// that holds the reference is an extension of the updated table.
void Compiler::extensionCheck(TFromItem *master, TFromItem *detail)
{
    // Reads Link and IsChild of the detail, so findJoinLink has to run first. Link can be null
    // when a hook supplied the link without its metadata.
    if (!(master->Updates() || detail->Updates()) || !detail->Link || detail->Link->Kind != tlkBase)
        return;
    TFromItem *other = master->Updates() ? detail : master;
    // IsChild is stored on the detail and describes the detail, so it is inverted when the other
    // table is the master.
    const bool childSide = other == detail ? detail->IsChild : !detail->IsChild;
    other->IsExtension = childSide;
    if (childSide)
        r_->HasExtensions = true;
}

// Replaces a lone "*", or an empty select section, by the explicit columns of the From tables when
// there are at least two. This rewrites the request's own Select section, so later compiles see
// the explicit columns.
void Compiler::expandStars()
{
    if (r_->ComponentState() & (csLoading | csDesigning | csDestroying))
        return;
    const TSelectSection &sel = r_->Select();
    if (r_->From().Count() < 2 || sel.Count() > 1 ||
        (sel.Count() == 1 && sel.GetItem(0)->GetText() != QLatin1String("*") && !blank(sel.GetItem(0)->GetText())))
        return;
    TDBAccess *a = r_->DBAccess();
    struct Column
    {
        QString text, origin, alias;
    };
    // The columns are collected completely before the section is cleared, so an error about
    // unknown table properties leaves the Select section as it was.
    QList<Column> columns;
    QStringList used;
    for (TFromItem *f : fromItems()) {
        const TTableProps *props = a && a->TablePropsList ? a->FindTableProps(f->TableName()) : nullptr;
        if (!props)
            RaiseDBKernelError(name() + QStringLiteral(": table properties for table ") + f->TableName() +
                               QStringLiteral(" not found."));
        for (int i = 0; i < props->GetFieldCount(); ++i) {
            const QString field = props->GetField(i)->FieldName;
            QString alias = field;
            // Column names must be unique in the result. The first ID keeps its name, the next
            // becomes ID_1 and a third ID_2, compared without regard to case.
            for (int n = 1; used.contains(alias, Qt::CaseInsensitive); ++n)
                alias = field + QLatin1Char('_') + QString::number(n);
            used << alias;
            columns.append({field, f->GetAliasOrTable(), alias});
        }
    }
    r_->Select().Clear();
    for (const Column &c : columns) {
        TSelectItem *s = r_->Select().Add();
        s->SetText(c.text);
        s->SetOrigin(c.origin);
        s->SetAlias(c.alias);
    }
}

// Attaches the needed children below node, depth first, and returns whether node itself must stay
// in the statement: because something below it is needed, because it is not droppable, or because
// it is filtered. It reads Droppable, so usage must have run before.
bool Compiler::linkTree(TFromItem *node, int level)
{
    node->ChildCount = 0;
    node->Level = level;
    bool any = false;
    for (TFromItem *child : fromItems()) {
        if (!usable(child) || !SameDbName(child->MasterTable(), node->EffectiveAlias) || child == node)
            continue;
        bool needed = linkTree(child, level + 1);
        if (!needed) {
            // usage sees only an item's origin, but an expression can name a table inside its
            // text. For alias Cust the upper-cased, macro-expanded text is searched for "CUST."; a
            // hit keeps the table joined.
            const QString marker = child->Alias().toUpper() + QLatin1Char('.');
            for (int i = 0; i < r_->Select().Count() && !needed; ++i) {
                TSelectItem *s = r_->Select().GetItem(i);
                if (s->IsExpr) {
                    QString text = s->GetText();
                    if (r_->DBAccess())
                        text = r_->DBAccess()->Macros.Expand(text);
                    needed = !child->Alias().isEmpty() && text.toUpper().contains(marker);
                }
            }
        }
        if (needed) {
            child->Master = node;
            ++node->ChildCount;
            any = true;
        } else {
            // A null Master detaches the table, so joinChildren does not reach it and no join is
            // written.
            child->Master = nullptr;
        }
    }
    return any || !node->Droppable || node->Filtered;
}

// Binds select and where items to their tables by alias and marks the tables that nothing uses as
// droppable. Where items are bound even when disabled, but only enabled ones keep a table in.
// Without JoinOptimization no table becomes droppable.
void Compiler::usage()
{
    for (TFromItem *f : fromItems()) {
        f->Droppable = false;
        bool used = false;
        for (int i = 0; i < r_->Select().Count(); ++i) {
            TSelectItem *s = r_->Select().GetItem(i);
            if (!usable(s))
                continue;
            if (SameDbName(s->Origin(), f->EffectiveAlias) || (!s->ExprOrg.isEmpty() && SameDbName(s->ExprOrg, f->EffectiveAlias))) {
                s->FromItem = f;
                used = true;
            }
        }
        for (int i = 0; i < r_->Where().Count(); ++i) {
            TWhereItem *w = r_->Where().GetItem(i);
            if (!f->EffectiveAlias.isEmpty() && SameDbName(w->Origin, f->EffectiveAlias)) {
                w->FromItem = f;
                if (usable(w))
                    used = true;
            }
        }
        if (usable(f) && !used)
            f->Droppable = r_->JoinOptimization;
    }
}

void Compiler::buildSelect()
{
    selectText_.clear();
    if (r_->CountOnly) {
        selectText_ = QStringLiteral("select count(*) CNT");
        return;
    }
    // Counts the columns on the current output line; a line takes at most five before it is
    // broken.
    int c = 0;
    auto newLine = [&]() {
        if (!selectText_.isEmpty() && !selectText_.endsWith(QLatin1Char('\n')))
            selectText_ += QStringLiteral("\n ");
        c = 0;
    };
    const int fromCount = r_->From().Count();
    for (int i = 0; i < r_->Select().Count(); ++i) {
        TSelectItem *s = r_->Select().GetItem(i);
        if (!usable(s) || blank(s->GetText()))
            continue;
        QString text = s->GetText();
        QString alias = s->Alias();
        QString origin = s->Origin();
        const QString upper = text.toUpper();
        if (upper.contains(QLatin1String("CALC(")) || upper.contains(QLatin1String("LOOK("))) {
            text = DescriptorColumn(r_, text);
            alias.clear();
            origin.clear();
            s->SetOrigin(QString());
        } else if (excludedWithMasters(s->FromItem)) {
            if (!selectText_.isEmpty())
                selectText_ += QStringLiteral(", ");
            if (c == 5)
                newLine();
            selectText_ += QStringLiteral(" null ");
            selectText_ += QLatin1Char(' ') + (!alias.isEmpty() && alias != text ? alias : text);
            ++c;
            continue;
        } else {
            if (fromCount > 1) {
                if (blank(origin) && text == QLatin1String("*") && r_->Select().Count() > 1)
                    RaiseDBKernelError(
                        QStringLiteral("Cannot compile %1: select notation \" * \" is invalid without origin for multiple tables.")
                            .arg(name()));
            }
            // Records which table the column comes from. With several tables the origin may be a
            // table name or an alias, and one that matches neither is an error. An empty origin is
            // accepted, as for an expression.
            if (fromCount == 1) {
                s->TableName = tableNames_.value(0);
            } else if (!r_->AllowEmptyFrom) {
                int at = tableNames_.indexOf(origin);
                if (at < 0)
                    for (int k = 0; k < effectiveAliases_.size(); ++k)
                        if (SameDbName(effectiveAliases_[k], origin))
                            at = k;
                if (at >= 0)
                    s->TableName = tableNames_[at];
                else if (!blank(origin))
                    RaiseDBKernelError(QStringLiteral("Cannot compile %1: origin %2 for select item %3 not found.")
                                           .arg(name(), origin, text));
            }
        }
        // The handler may veto a column. It is not asked under Distinct, where leaving out a
        // column would change which rows count as duplicates.
        if (!r_->Distinct && r_->OnSelectColumn) {
            bool accept = true;
            r_->OnSelectColumn(s->Title.isEmpty() ? s->Alias() : s->Title, accept);
            if (!accept)
                continue;
        }
        if (alias.size() > 31) {
            // The prefix ends in the first letter of "field": the message starts with "Field
            // alias" or, with a title, with the report name followed by "field alias".
            QString prefix = r_->Title.isEmpty() ? QStringLiteral("F")
                                                 : QStringLiteral("Report \"%1\", f").arg(r_->Title);
            RaiseDBKernelError(prefix + QStringLiteral("ield alias \"%1\" exceeds 31 chars").arg(alias));
        }
        if (!selectText_.isEmpty())
            selectText_ += QStringLiteral(", ");
        if (c == 5)
            newLine();
        // The call also registers the item's parameters with the request, so it belongs after the
        // checks that can skip the item. The length is measured afterwards because an embedded
        // sub-request can make the text much longer.
        text = r_->SubstituteParams(s->Params, text, true);
        if (selectText_.endsWith(QLatin1Char('\r')))
            c = 0;
        const bool longText = text.size() > 120;
        if (!selectText_.isEmpty() && c > 0 && (s->ConvertCurrency || longText))
            newLine();
        if (!origin.isEmpty())
            selectText_ += origin + QLatin1Char('.');
        else if (fromCount == 1 && text == QLatin1String("*"))
            selectText_ += r_->From().GetItem(0)->TableName() + QLatin1Char('.');
        selectText_ += text;
        if (!alias.isEmpty() && alias != text)
            selectText_ += QLatin1Char(' ') + alias;
        ++c;
        if (longText || s->ConvertCurrency)
            newLine();
    }
    if (selectText_.isEmpty())
        RaiseDBKernelError(QStringLiteral("Cannot compile %1: empty select section.").arg(name()));
    // For an update the select items serve as the assignments after "set"; DISTINCT and TOP have
    // no place in that form.
    if (!r_->UpdateTarget.isEmpty())
        selectText_ = QStringLiteral("update ") + SqlQualifiedName(r_->UpdateTarget) + QStringLiteral(" set ") + selectText_;
    else
        selectText_ = (r_->Distinct ? QStringLiteral("SELECT DISTINCT ") : QStringLiteral("SELECT ")) + topText() +
                      QStringLiteral("\n ") + selectText_;
}

void Compiler::buildWhere()
{
    whereText_.clear();
    havingText_.clear();
    if (r_->EmptyResult) {
        // A condition that is never true keeps the result's columns but returns no rows, and makes
        // the other conditions pointless.
        whereText_ = QStringLiteral("0 = 1");
        return;
    }
    whereText_ = rownumText();
    const int n = r_->Where().Count();
    for (int i = 0; i < n; ++i) {
        TWhereItem *w = r_->Where().GetItem(i);
        // Left out are conditions already written with their group, those on tables outside this
        // branch, and those that outerJoinConds puts into the ON clause.
        if (!usable(w) || blank(w->GetText()) || (w->Group() != 0 && doneGroups_.contains(w->Group())) ||
            excludedWithMasters(w->FromItem) || isOuterJoinCondition(w))
            continue;
        QString &target = w->IsHaving ? havingText_ : whereText_;
        target += target.isEmpty() ? QStringLiteral(" ") : QStringLiteral("\n AND ");
        if (w->Group() <= 0) {
            target += QLatin1Char('(') + r_->SubstituteParams(w->Params, w->GetText(), true) + QLatin1Char(')');
        } else {
            // Conditions with the same positive group number are joined by OR at the place of the
            // first one. With A in group 1, B in group 0 and C in group 1, the result is ((A) OR
            // (C)) AND (B); C is skipped later because group 1 is marked as done.
            QString group = QLatin1Char('(') + r_->SubstituteParams(w->Params, w->GetText(), true) + QLatin1Char(')');
            for (int k = i + 1; k < n; ++k) {
                TWhereItem *o = r_->Where().GetItem(k);
                if (usable(o) && o->Group() == w->Group())
                    group += QStringLiteral("\n      OR (") + r_->SubstituteParams(o->Params, o->GetText(), true) +
                             QLatin1Char(')');
            }
            target += QLatin1Char('(') + group + QLatin1Char(')');
            doneGroups_ << w->Group();
        }
    }
    if (!r_->ShowArchive) {
        const QString filter = r_->GetArchiveFilter();
        if (!filter.isEmpty()) {
            if (!whereText_.isEmpty())
                whereText_ += QStringLiteral(" and\r\n");
            whereText_ += QStringLiteral(" (") + filter + QStringLiteral(") ");
        }
    }
    if (!r_->IgnoreDataSubSets)
        addDataSubSets();
    // Comes last because it takes the mask conditions that buildFrom left in the linker.
    linker_.AppendExtraConditions(whereText_);
}

QString Compiler::outerJoinConds(const TFromItem *child)
{
    QStringList conds;
    for (int i = 0; i < r_->Where().Count(); ++i) {
        TWhereItem *w = r_->Where().GetItem(i);
        if (w->FromItem == child && isOuterJoinCondition(w))
            conds << QLatin1Char('(') + r_->SubstituteParams(w->Params, w->GetText(), true) + QLatin1Char(')');
    }
    // Starts with AND because the caller appends it directly behind an ON condition.
    return conds.isEmpty() ? QString() : QStringLiteral(" AND ") + conds.join(QStringLiteral(" AND "));
}

// Finds the metadata link that joins detail to master. First it looks for a reference held by the
// master, then for one held by the detail; IsChild records the direction and JoinText depends on
// it.
void Compiler::findJoinLink(TFromItem *master, TFromItem *detail)
{
    auto hook = [this](TDBRequest *r, const QString &t, bool childSide) { return linksOf(r, t, childSide); };
    detail->Link = nullptr;
    detail->IsChild = false;
    auto choose = [&](const QList<TDBRequest::TRequestLink> &list, bool matchParent, const QString &alias,
                      TDBRequest::TRequestLink &out) -> bool {
        bool found = false;
        for (const auto &l : list) {
            if (!SameDbName(matchParent ? l.Parent : l.Child, detail->TableName()))
                continue;
            QString wanted = detail->MasterFields();
            if (wanted.isEmpty() && !detail->JoinExpr().isEmpty() &&
                detail->JoinExpr().contains(alias + QLatin1Char('.') + l.RefFields))
                wanted = l.RefFields;
            // MasterFields picks one link where several connect the same two tables. With
            // references BILL_ID and SHIP_ID to one address table, "SHIP_ID" takes the second and
            // passes over the first.
            if (!wanted.isEmpty()) {
                if (SameDbName(l.RefFields, wanted)) {
                    out = l;
                    return true;
                }
                continue;
            }
            // Two candidates without MasterFields are an error, since taking either could silently
            // join on the wrong column.
            if (found)
                RaiseDBKernelError(QStringLiteral("Cannot compile %1: multiple joins %2 with %3 with empty MasterFields property.")
                                       .arg(name(), detail->TableName(), master->TableName()));
            out = l;
            found = true;
        }
        return found;
    };
    TDBRequest::TRequestLink link;
    bool ok = choose(hook(r_, master->TableName(), true), true, master->GetAliasOrTable(), link);
    if (!ok) {
        detail->IsChild = true;
        ok = choose(hook(r_, master->TableName(), false), false, detail->GetAliasOrTable(), link);
    }
    if (!ok)
        ok = choose(hook(r_, detail->TableName(), true), false, detail->GetAliasOrTable(), link);
    if (!ok)
        RaiseDBKernelError(QStringLiteral("Cannot compile %1: link info for tables %2,%3 not found.")
                               .arg(name(), master->TableName(), detail->TableName()));
    detail->Link = link.Info;
    links_[detail] = link;
}

void Compiler::joinByLink(TFromItem *node, TFromItem *child)
{
    findJoinLink(node, child);
    extensionCheck(node, child);
    if (!mssql_)
        return;
    fromText_ += fromText_.isEmpty() ? QStringLiteral("FROM\n") : QStringLiteral("\n");
    fromText_ += linker_.JoinText(node, child, links_[child], firstTable_);
    fromText_ += outerJoinConds(child);
}

// Joins by the condition given in the request. On SQL Server it becomes an ON clause; with the
// operator "WHERE", or in the other dialect, the tables are listed with commas and the condition
// goes to joinConds_.
void Compiler::joinExplicit(TFromItem *node, TFromItem *child)
{
    const QString cond = r_->SubstituteParams(child->Params, QLatin1Char('(') + child->JoinExpr() + QLatin1Char(')'), true);
    if (mssql_ && !SameDbName(child->JoinOperator(), QStringLiteral("WHERE"))) {
        const QString op = linker_.JoinOperator(child);
        fromText_ += fromText_.isEmpty() ? QStringLiteral("FROM\n") : QStringLiteral("\n");
        if (firstTable_)
            fromText_ += linker_.TableRef(node, op, true, 2);
        // A mask join of the child lands before the child's own ON, as in "JOIN T a JOIN M a_1 ON
        // ... ON ...". SQL Server reads this as a nested join: the table is matched with its mask
        // first, then with what stands to the left.
        fromText_ += QLatin1Char(' ') + op + QLatin1Char(' ') + linker_.TableRef(child, op, true, 2) +
                     QStringLiteral(" ON ") + cond;
        fromText_ += outerJoinConds(child);
    } else {
        if (firstTable_)
            fromText_ += QStringLiteral("FROM\n ") + linker_.TableRef(node, QString(), true, 2);
        fromText_ += QStringLiteral(",\n ") + linker_.TableRef(child, QString(), true, 2);
        if (!joinConds_.isEmpty())
            joinConds_ += QStringLiteral("\n AND ");
        joinConds_ += cond;
    }
}

// Writes a child before its own children, so an alias is introduced before a deeper join refers to
// it.
void Compiler::joinChildren(TFromItem *node)
{
    for (TFromItem *child : fromItems()) {
        if (child->Master != node || !active(child))
            continue;
        if (!child->JoinExpr().isEmpty())
            joinExplicit(node, child);
        else
            joinByLink(node, child);
        firstTable_ = false;
        // A tree cannot have more joins than tables. Passing that count means the master links
        // form a loop, and the error stops the recursion.
        if (++joinCounter_ > r_->From().Count())
            RaiseDBKernelError(QStringLiteral("Cannot compile %1: circular links was dedected.").arg(name()));
        joinChildren(child);
    }
}

void Compiler::buildFrom()
{
    fromText_.clear();
    joinConds_.clear();
    if (r_->AutoJoin) {
        joinCounter_ = 0;
        firstTable_ = true;
        for (TFromItem *root : roots_) {
            // Run excludes the other roots beforehand, so one root is written per statement.
            if (root->ExcludedInBranch)
                continue;
            if (root->ChildCount > 0)
                joinChildren(root);
            else
                fromText_ = QStringLiteral("FROM\n ") + linker_.TableRef(root, QString(), true, 2);
        }
    } else {
        // Without AutoJoin the active tables are listed with commas, and the request's own
        // conditions have to connect them.
        for (TFromItem *f : fromItems()) {
            if (!active(f))
                continue;
            fromText_ += fromText_.isEmpty() ? QStringLiteral("FROM") : QStringLiteral(",");
            fromText_ += QStringLiteral("\n") + linker_.TableRef(f, QString(), true, 2);
        }
    }
}

void Compiler::buildGroupOrder()
{
    groupText_.clear();
    int c = 0;
    for (int i = 0; i < r_->Group().Count(); ++i) {
        TGroupItem *g = r_->Group().GetItem(i);
        if (!usable(g) || blank(g->FieldName()))
            continue;
        TSelectItem *s = r_->FindSelectByQualifiedName(g->FieldName());
        // buildSelect writes such a column as null in this branch, and its table is not in FROM,
        // so grouping by it would not compile.
        if (s && excludedWithMasters(s->FromItem))
            continue;
        if (c == 5) {
            groupText_ += QStringLiteral("\n ");
            c = 0;
        }
        groupText_ += groupText_.isEmpty() ? QStringLiteral(" ") : QStringLiteral(",");
        groupText_ += g->FieldName();
        ++c;
    }
    orderText_.clear();
    c = 0;
    for (int i = 0; i < r_->Order().Count(); ++i) {
        TOrderItem *o = r_->Order().GetItem(i);
        if (!usable(o) || o->FieldName().isEmpty())
            continue;
        if (c == 5) {
            orderText_ += QStringLiteral("\n ");
            c = 0;
        }
        orderText_ += orderText_.isEmpty() ? QStringLiteral(" ") : QStringLiteral(",");
        orderText_ += o->FieldName() + o->DescText();
        ++c;
    }
}

void Compiler::writeStatement()
{
    TStringList &out = r_->CompiledSQL();
    const bool first = out.Count() == 0;
    if (!first) {
        out.Add(QString());
        out.Add(QStringLiteral("UNION ALL"));
        out.Add(QString());
    }
    out.Add(selectText_);
    // In a UNION, SQL Server accepts INTO only in the first SELECT; that statement creates the
    // table for the whole result.
    if (!into_.isEmpty() && first)
        out.Add(QStringLiteral("INTO ") + SqlName(into_));
    if (r_->UpdateTarget.isEmpty() || mssql_) {
        out.Add(fromText_);
        if (!joinConds_.isEmpty())
            whereText_ = joinConds_ + QStringLiteral("\n") + (whereText_.isEmpty() ? QString() : QStringLiteral(" AND ") + whereText_);
        if (!whereText_.isEmpty())
            out.Add(QStringLiteral("WHERE\n") + whereText_);
        if (!groupText_.isEmpty()) {
            out.Add(QStringLiteral("GROUP BY\n") + groupText_);
            if (!havingText_.isEmpty())
                out.Add(QStringLiteral("HAVING\n") + havingText_);
        }
    }
}

// Builds the OPTION clause from the recognised hint words and silently ignores others. JoinHint
// "hash" with MaxDop 2 gives "OPTION(HASH JOIN,maxdop 2)"; without a usable hint the result is
// empty and Run adds no line.
QString Compiler::queryHintsText() const
{
    if (!mssql_)
        return QString();
    QStringList parts;
    const QString join = r_->JoinHint.trimmed().toUpper();
    if (join == QLatin1String("LOOP") || join == QLatin1String("MERGE") || join == QLatin1String("HASH"))
        parts << join + QStringLiteral(" JOIN");
    const QString group = r_->GroupHint.trimmed().toUpper();
    if (group == QLatin1String("HASH") || group == QLatin1String("ORDER"))
        parts << group + QStringLiteral(" GROUP");
    const QString uni = r_->UnionHint.trimmed().toUpper();
    if (uni == QLatin1String("HASH") || uni == QLatin1String("MERGE") || uni == QLatin1String("CONCAT"))
        parts << uni + QStringLiteral(" UNION");
    QString text = parts.join(QStringLiteral(", "));
    if (r_->MaxDop > 0)
        text += (text.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral("maxdop %1").arg(r_->MaxDop);
    return text.isEmpty() ? QString() : QStringLiteral("OPTION(") + text + QLatin1Char(')');
}

void Compiler::Run()
{
    r_->HasExtensions = false;
    r_->Params().Clear();
    // The request's own name list marks an independent compile, which starts numbering afresh. A
    // list passed in by a parent already holds the parent's names and must not be cleared.
    if (&paramNames_ == &r_->ParamNames) {
        counter_ = 0;
        paramNames_.Clear();
    }
    // Runs before OnBeforeCompile, so the handler sees the explicit columns and can change them.
    expandStars();
    if (r_->OnBeforeCompile)
        r_->OnBeforeCompile(r_);
    r_->CheckDBAccess(QStringLiteral("%1 cannot compile query: not assigned DBAccess.").arg(name()));
    if (r_->Select().Count() == 0)
        r_->Select().Add()->SetText(QStringLiteral("*"));
    TStringList &out = r_->CompiledSQL();
    if (r_->From().Count() == 0) {
        if (r_->AllowEmptyFrom) {
            out.Clear();
            buildSelect();
            out.Add(selectText_);
            return;
        }
        RaiseDBKernelError(QStringLiteral("Cannot compile %1: empty from section.").arg(name()));
    }
    // Gives a single plain column, or "*", the table's alias as its origin; expressions stay as
    // written.
    if (r_->From().Count() == 1 && r_->Select().Count() == 1 && !r_->Select().GetItem(0)->IsExpr) {
        const TFromItem *f = r_->From().GetItem(0);
        r_->Select().GetItem(0)->SetOrigin(f->GetAliasOrTable());
    }
    out.Clear();
    // These fields live in the request's items and still carry the results of an earlier compile.
    // Tables without a MasterTable become the roots, and each gets its own statement.
    for (TFromItem *f : fromItems()) {
        f->Master = nullptr;
        f->ExcludedInBranch = false;
        f->IsExtension = false;
        if (!usable(f))
            continue;
        f->EffectiveAlias = f->GetAliasOrTable();
        // Aliases are the key by which columns, conditions and masters find their table, so a
        // duplicate, even in different case, would be ambiguous.
        if (effectiveAliases_.contains(f->EffectiveAlias, Qt::CaseInsensitive))
            RaiseDBKernelError(QStringLiteral("%1: duplicate alias name '%2'.").arg(name(), f->EffectiveAlias));
        if (f->MasterTable().isEmpty())
            roots_ << f;
        if (!blank(f->TableName())) {
            tableNames_ << f->TableName();
            effectiveAliases_ << f->EffectiveAlias;
        }
    }
    if (tableNames_.isEmpty())
        RaiseDBKernelError(QStringLiteral("Cannot compile %1: empty from section.").arg(name()));

    for (TFromItem *root : roots_) {
        doneGroups_.clear();
        // The order matters: usage decides what is droppable, linkTree then sets the masters, and
        // the loops below climb those masters.
        usage();
        linkTree(root, 1);
        for (TFromItem *f : fromItems())
            f->ForcedInner = false;
        // A WHERE condition on an outer-joined table removes its unmatched rows anyway, so that
        // join and the ones above it can become inner. Conditions kept in the ON clause do not
        // have this effect, and KeepOuterJoin turns the step off for a table.
        for (TFromItem *f : fromItems()) {
            if (!f->Filtered || f->KeepOuterJoin)
                continue;
            bool ownOuter = false;
            for (int i = 0; i < r_->Where().Count(); ++i)
                ownOuter = ownOuter || (r_->Where().GetItem(i)->UseInJoin && r_->Where().GetItem(i)->FromItem == f);
            if (!ownOuter)
                for (TFromItem *m = f; m; m = m->Master)
                    m->ForcedInner = true;
        }
        for (TFromItem *f : fromItems())
            f->ExcludedInBranch = false;
        // Other roots are marked as excluded, so their columns come out as null and their
        // conditions are left out.
        for (TFromItem *f : roots_)
            f->ExcludedInBranch = true;
        root->ExcludedInBranch = false;
        root_ = root;
        // Alternatives: sibling tables marked with a Union name, one branch
        // each; a table under no chosen branch stays out of the statement.
        levelLists_.clear();
        collectAlternatives(root);
        // Used only to tell whether there is a choice at all; the product is not the number of
        // statements written.
        qsizetype combinations = 1;
        for (const QList<TFromItem *> &level : levelLists_) {
            for (TFromItem *f : level)
                f->ExcludedInBranch = true;
            if (!level.isEmpty())
                combinations *= level.size();
        }
        if (combinations < 2) {
            buildFrom();
            TSelectItem *only = r_->Select().Count() == 1 ? r_->Select().GetItem(0) : nullptr;
            if (only && only->GetText() == QLatin1String("*") && only->Origin().isEmpty()) {
                selectText_ = (r_->Distinct ? QStringLiteral("SELECT DISTINCT ") : QStringLiteral("SELECT ")) +
                              topText() + QStringLiteral(" * ") + QStringLiteral("\n");
                if (r_->From().Count() == 1)
                    only->TableName = tableNames_.value(0);
            } else {
                buildSelect();
            }
            buildGroupOrder();
            doneGroups_.clear();
            buildWhere();
            writeStatement();
        } else {
            bool firstBranch = true;
            for (const QList<TFromItem *> &level : levelLists_)
                for (TFromItem *alt : level) {
                    // Such a table is covered when one of its deeper alternatives is chosen. With
                    // A and B below the root and C and D below A, the statements are those for B,
                    // C and D, and A is joined in the last two.
                    if (hasAlternativeBelow(alt))
                        continue;
                    alt->ExcludedInBranch = false;
                    // The masters of the chosen table have to be in the statement too, although
                    // they may be alternatives themselves. Their flags are saved here and put back
                    // after the texts are built, so the next alternative starts from the same
                    // state.
                    for (TFromItem *m = alt->Master; m; m = m->Master) {
                        m->SavedExclusion = m->ExcludedInBranch;
                        m->ExcludedInBranch = false;
                    }
                    const QString order = orderText_;
                    buildFrom();
                    buildSelect();
                    doneGroups_.clear();
                    buildWhere();
                    buildGroupOrder();
                    // Keeps the order text of this root's first branch, because a UNION has one
                    // ORDER BY and takes its column names from the first statement.
                    if (!firstBranch)
                        orderText_ = order;
                    firstBranch = false;
                    alt->ExcludedInBranch = true;
                    for (TFromItem *m = alt->Master; m; m = m->Master)
                        m->ExcludedInBranch = m->SavedExclusion;
                    writeStatement();
                }
        }
    }
    if (!orderText_.isEmpty() && !r_->CountOnly)
        out.Add(QStringLiteral("ORDER BY\n") + orderText_);
    // A leftover temporary table of the same name would make the INTO fail, so a conditional drop
    // is put in front.
    if (!into_.isEmpty()) {
        QString drop = QStringLiteral("if object_id(%1) is not NULL drop table %2\r\n")
                           .arg(SqlStr(QStringLiteral("tempdb..") + SqlName(into_)), SqlName(into_));
        if (r_->DBAccess())
            drop = r_->DBAccess()->Macros.Expand(drop);
        out.Insert(0, drop);
    }
    // Inserting at the top from last to first leaves the lines in section order, ahead of the
    // drop. Renaming is off, so the parameters keep the names used in the section. A sub-request
    // is embedded in an expression, where such lines cannot stand.
    if (!subMode_)
        for (int i = r_->Variables().Count() - 1; i >= 0; --i) {
            TPrmRequestItem *v = r_->Variables().GetItem(i);
            out.Insert(0, r_->SubstituteParams(v->Params, v->GetText(), false));
        }
    // A request owned by another request gets no comment of its own, since its text ends up inside
    // the owner's.
    if (InsertRequestDebugInfoEnabled() && !qobject_cast<TDBRequest *>(r_->Owner())) {
        QString text;
        if (QObject *owner = r_->Owner()) {
            const auto *ownerObj = dynamic_cast<const TObject *>(owner);
            text = (ownerObj ? ownerObj->ClassName() : QString::fromLatin1(owner->metaObject()->className())) +
                   QLatin1Char('.') + (name().isEmpty() ? QStringLiteral("<no name>") : name());
        } else {
            text = name();
        }
        if (!r_->Title.isEmpty())
            text += QLatin1Char(' ') + SqlStr(r_->Title);
        if (!text.isEmpty()) {
            // A "*/" inside the names or the title would end the comment,
            // a "/*" would open a nested one that the server waits to close.
            text.replace(QStringLiteral("*/"), QStringLiteral("* /"));
            text.replace(QStringLiteral("/*"), QStringLiteral("/ *"));
            out.Insert(0, QStringLiteral("/* ") + text + QStringLiteral(" */"));
        }
    }
    // T-SQL wants OPTION as the last clause, so it is added after ORDER BY.
    if (r_->UseQueryHints) {
        const QString hints = queryHintsText();
        if (!hints.isEmpty())
            out.Add(hints);
    }
    // The handler runs before the macros are expanded, so macros in the lines it changes or adds
    // are expanded as well.
    if (r_->OnAfterCompile)
        r_->OnAfterCompile(r_);
    if (TDBAccess *a = r_->DBAccess())
        for (int i = 0; i < out.Count(); ++i)
            out.Put(i, a->Macros.Expand(out[i]));
}

} // namespace dbrequest_compiler_cpp

// Returns a reference to one function shared by all requests, so callers install a hook by
// assigning to the result. While it is empty, linksOf reads the metadata.
std::function<QList<TDBRequest::TRequestLink>(TDBRequest *, const QString &, bool)> &TDBRequest::LinksHook()
{
    static std::function<QList<TRequestLink>(TDBRequest *, const QString &, bool)> hook;
    return hook;
}

std::function<QString(TDBRequest *, const QString &)> &TDBRequest::KeyFieldsHook()
{
    static std::function<QString(TDBRequest *, const QString &)> hook;
    return hook;
}

// Passes the request's own list and counter; Run recognises the list by its address and resets
// both.
void TDBRequest::Compile() { Compile(ParamNames, QString(), false, ParamCounter); }

void TDBRequest::Compile(TStringList &paramNames, const QString &intoTable, bool subMode, int &counter)
{
    // The previous values are kept because compiles can nest. The scope guard puts them back even
    // when the compile throws, so the pointers do not outlive the list and counter they refer to.
    const bool was = compiling_;
    TStringList *const oldNames = compileParamNames_;
    int *const oldCounter = compileParamCounter_;
    // Parameters are named against the list of this compile: the request's
    // own, or the parent's for an embedded sub-request.
    compileParamNames_ = &paramNames;
    compileParamCounter_ = &counter;
    compiling_ = true;
    auto restore = [&] {
        compiling_ = was;
        compileParamNames_ = oldNames;
        compileParamCounter_ = oldCounter;
    };
    {
        const auto cleanUp = OnScopeExit([&] { restore(); });
        dbrequest_compiler_cpp::Compiler c(this, paramNames, intoTable, subMode, counter);
        c.Run();
    }
}

// Copies the item's parameters into this request and returns the text with their final names.
// Embedded sub-requests are replaced by their SQL, recursively, with names drawn from the same
// list.
QString TDBRequest::SubstituteParams(const TParams &itemParams, const QString &text, bool allowRename)
{
    QString result = text;
    TStringList &names = compileParamNames_ ? *compileParamNames_ : ParamNames;
    int &counter = compileParamCounter_ ? *compileParamCounter_ : ParamCounter;
    for (int i = 0; i < itemParams.Count(); ++i) {
        const TParam *p = itemParams.Items(i);
        const QString pname = p->Name;
        if (pname.startsWith(QLatin1String("EMB_DBREQ"), Qt::CaseInsensitive)) {
            bool ok = false;
            // The prefix is nine characters long and the rest is the sub-request's number:
            // EMB_DBREQ12 asks for 12. A name without a valid number is treated as an ordinary
            // parameter.
            int id = pname.mid(9).toInt(&ok);
            if (ok) {
                TDBRequest *sub = GetSubRequest(id);
                QString subText;
                if (sub->SQL().Count() > 0) {
                    subText = sub->SQL().ToStringList().join(QLatin1Char(' '));
                } else {
                    // Hand-written SQL of the sub-request is used as it stands; otherwise it is
                    // compiled in sub mode with this compile's name list and counter.
                    sub->Compile(names, QString(), true, counter);
                    subText = sub->CompiledSQL().ToStringList().join(QLatin1Char(' '));
                }
                subText.remove(QLatin1Char('\n'));
                // The sub-request's parameters join this request's, named
                // against the same list.
                subText = SubstituteParams(sub->Params(), subText, sub->SQL().Count() > 0);
                // Whole markers only: :EMB_DBREQ1 is no part of :EMB_DBREQ10.
                result = ReplaceSqlParam(result, pname, subText);
                continue;
            }
        }
        if (pname == QLatin1String("SYS_OUT_CURRENCY_COURS") && params_.FindParam(pname))
            continue;
        QString newName = pname;
        bool reused = false;
        const bool known = names.IndexOf(pname) >= 0;
        // A known name with an equal value in this request is shared. With a different value, or
        // when the name came from another request, a number is added: DATE becomes DATE1 if the
        // counter stood at 0, or DATE2 if DATE1 is taken.
        if (allowRename && known) {
            TParam *existing = params_.FindParam(pname);
            if (existing && existing->Value() == p->Value()) {
                reused = true;
            } else {
                do
                    newName = pname + QString::number(++counter);
                while (names.IndexOf(newName) >= 0);
            }
        }
        if (!known)
            names.Add(newName);
        if (!reused) {
            TParam *np = params_.CreateParam(p->DataType, newName, p->ParamType);
            np->Assign(*p);
            // Set again after Assign, so that the new name holds even if the source's name was
            // copied along.
            np->Name = newName;
        }
        if (newName != pname)
            result = ReplaceSqlParam(result, pname, QLatin1Char(':') + newName);
    }
    return result;
}
