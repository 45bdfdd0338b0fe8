// Applying the filter rows to the report's request: the request rebuilt
// from the definition with its parameters bound, the manual filter, the
// description, the initialisation procedure and the parameter queries.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/trace/baselog.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/params/filterrows.h"
#include "orv_lib/stat/params/rowcolumns.h"

namespace applyfilters_cpp {

using stat_rowcolumns::str;
using stat_rowcolumns::flag;

// Walks text outside quoted texts ('...', "...", [...]) and comments (--
// to the line's end, /* ... */), calling visit for every other character;
// false when a quoted text or a comment is not closed.
template <class F> bool walkCode(const QString &text, F &&visit)
{
    const qsizetype n = text.size();
    // The visitor can end the walk early by returning false, and the caller gets the same false as
    // for an unclosed quote. An empty text is walked successfully.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            qsizetype j = i + 1;
            for (;; ++j) {
                if (j >= n)
                    return false;
                // In 'it''s' the two middle quotes are passed as a pair and the text closes at the
                // last one. Afterwards i stands on the closing character, so the loop's own step
                // moves past it.
                if (text.at(j) == close) {
                    // A doubled closing character stands for itself.
                    if (j + 1 < n && text.at(j + 1) == close) {
                        ++j;
                        continue;
                    }
                    break;
                }
            }
            i = j;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            while (i < n && text.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 1;
        } else if (!visit(c)) {
            return false;
        }
    }
    return true;
}

// One condition: parentheses balanced and no ";" outside quoted texts and
// comments.
bool isOneCondition(const QString &text)
{
    // The depth is tested at every character, not just at the end: "a = 1) or (b = 2" holds one
    // parenthesis of each kind, yet falls to -1 at the first and is refused. Without that test it
    // would pair with parentheses standing around it in the request.
    int depth = 0;
    const bool closed = walkCode(text, [&](QChar c) {
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        return depth >= 0 && c != QLatin1Char(';');
    });
    return closed && depth == 0;
}

// The text begins with the word "select" after blanks and comments.
bool beginsWithSelect(const QString &text)
{
    // Blanks and comments may alternate, so both are skipped in turns until neither is found at i.
    qsizetype i = 0;
    const qsizetype n = text.size();
    for (;;) {
        while (i < n && text.at(i).isSpace())
            ++i;
        if (text.mid(i, 2) == QLatin1String("--")) {
            while (i < n && text.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (text.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 2;
        } else {
            break;
        }
    }
    if (text.mid(i, 6).compare(QLatin1String("select"), Qt::CaseInsensitive) != 0)
        return false;
    // The word must end here: "select*" and a bare "select" pass, while "selected" and "select_x"
    // do not. A query beginning with "with" is no select for this test either.
    const QChar after = i + 6 < n ? text.at(i + 6) : QChar(QLatin1Char(' '));
    return !after.isLetterOrNumber() && after != QLatin1Char('_');
}

// The batches of a script split at lines reading "GO" (any case, blanks
// around), the blank ones left out.
QStringList scriptBatches(const QString &script)
{
    QStringList batches;
    QStringList current;
    // Shared by the separator lines and the script's end. It drops a batch of blanks, so two GO
    // lines in a row give nothing to execute.
    auto close = [&] {
        const QString batch = current.join(QLatin1Char('\n'));
        if (!batch.trimmed().isEmpty())
            batches << batch;
        current.clear();
    };
    for (QString line : script.split(QLatin1Char('\n'))) {
        // Scripts with CR LF line ends give batches joined by plain line feeds.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0)
            close();
        else
            current << line;
    }
    // The text after the last GO, or a whole script without one, becomes a batch only here.
    close();
    return batches;
}

} // namespace applyfilters_cpp

// Gives a reference to one maker shared by all filter rows of the process, so a caller can assign
// it. It is empty until then, and RunInitProcedure shows no window in that case.
TStatWaitWindowMaker &TStatFilterRows::WaitWindowMaker()
{
    static TStatWaitWindowMaker maker;
    return maker;
}

// Rebuilds the target in a fixed order: definition copied, its parameters bound, the user's order
// put back, row conditions added, then the manual filter. OnRequestPrepared sees the request with
// all of these in it, and the initialisation procedure runs last. Exceptions from the steps are
// not caught, so a failed apply can leave the target partly rebuilt.
void TStatFilterRows::ApplyFilters(TDBRequest *target, bool keepOpen)
{
    if (!NoLookupRefresh)
        RefreshLookupParams();
    DescriptionTitles.clear();
    DescriptionRests.clear();
    DescriptionLines.clear();
    // A value still being edited is posted first, so that the conditions are built from what the
    // user sees.
    if (values_ && (values_->State() == dsEdit || values_->State() == dsInsert))
        values_->Post();
    if (!keepOpen && CloseResult)
        CloseResult();
    // The order the user chose for the result survives every apply.
    struct TOrder {
        QString Text;
        bool Desc, Enabled;
    };
    // Copied out by value, because the items are lost when the definition is assigned over the
    // target and the order is cleared.
    QList<TOrder> order;
    for (int i = 0; i < target->Order().Count(); ++i) {
        const TOrderItem *o = target->Order().GetItem(i);
        order.append({o->GetText(), o->Desc, o->Enabled()});
    }
    if (Definition)
        target->Assign(*Definition);
    // Binding comes before the rows add their conditions. Those items arrive with their values
    // set, and binding would exclude one whose parameter name no source knows.
    BindRequestParams(target);
    target->Order().Clear();
    for (const TOrder &o : order) {
        TOrderItem *item = target->Order().Add();
        item->SetText(o.Text);
        item->Desc = o.Desc;
        item->SetEnabled(o.Enabled);
    }
    BuildFilterConditions(target);
    ApplyManualFilter(target);
    if (OnRequestPrepared)
        OnRequestPrepared(target);
    target->FilterDescription = GetFilterDescriptionLines();
    RunInitProcedure(target);
}

// Gives values to the parameters the definition's own items hold, going down into embedded
// requests. An item whose parameter finds no source gets NULL where that is allowed and is
// otherwise excluded from the request.
void TStatFilterRows::BindRequestParams(TDBRequest *request)
{
    // One item: its text (a FROM item's join expression), its parameters
    // and whether it may take NULL for a parameter without value.
    auto bindItem = [&](TRequestItem *item, TParams &params, bool nullable, bool isWhere,
                        const std::function<QString()> &text, const std::function<void(const QString &)> &setText) {
        // Reset on each pass, since an item excluded for a missing value must come back once the
        // value is given.
        item->Excluded = false;
        // The names are copied before the loop because setText replaces the text the parameters
        // belong to. Each one is then looked up afresh and passed over when it is gone.
        QStringList names;
        for (int i = params.Count() - 1; i >= 0; --i)
            names << params.Items(i)->Name;
        for (const QString &name : names) {
            // A name that carries the number of an embedded request is no value: that request is
            // bound in its turn.
            if (const int sub = ParseEmbeddedRequestID(name); sub > 0) {
                if (TDBRequest *embedded = request->GetSubRequest(sub))
                    BindRequestParams(embedded);
                continue;
            }
            QString t = text();
            // Tried before ResolveParam, as a lookup may hold several keys and one parameter can
            // carry just one value. The keys are written into the text instead.
            if (ReplaceSelectionParam(t, name, item)) {
                setText(t);
                continue;
            }
            TParam *p = params.FindParam(name);
            // The second argument tells an empty row's fate. Outside WHERE it gives a typed NULL
            // and the item stays; in WHERE it counts as unresolved, so the condition drops out and
            // the report is not narrowed by it.
            if (!p || ResolveParam(*p, !isWhere))
                continue;
            if (nullable)
                p->SetValue(QVariant());
            else
                item->Excluded = true;
        }
    };
    for (int i = 0; i < request->From().Count(); ++i) {
        TFromItem *f = request->From().GetItem(i);
        bindItem(f, f->Params, true, false, [f] { return f->JoinExpr(); },
                 [f](const QString &t) { f->SetJoinExpr(t); });
    }
    // Generic over the section type, so that one body serves all four. Only SELECT takes NULL
    // throughout; in the others an item must ask for it through AcceptNullParams.
    auto bindSection = [&](auto &section, bool nullable, bool isWhere) {
        for (int i = 0; i < section.Count(); ++i) {
            TPrmRequestItem *item = section.GetItem(i);
            bindItem(item, item->Params, nullable || item->AcceptNullParams, isWhere, [item] { return item->GetText(); },
                     [item](const QString &t) { item->SetText(t); });
        }
    };
    bindSection(request->Where(), false, true);
    bindSection(request->Select(), true, false);
    bindSection(request->Group(), false, false);
    bindSection(request->Variables(), false, false);
}

// Adds the user's own condition to WHERE and returns whether it did. A malformed text raises
// EStatFilterError before any item is added, leaving the target's WHERE as it was.
bool TStatFilterRows::ApplyManualFilter(TDBRequest *target)
{
    using namespace applyfilters_cpp;
    // The names of the filters last loaded are forgotten whatever happens.
    const auto forget = OnScopeExit([this] {
        LastManualFilter.clear();
        LastComposedFilter.clear();
    });
    const bool offered = header_ && header_->RunOptions.CustomWhere;
    if (!offered || ManualFilter.trimmed().isEmpty())
        return false;
    if (!isOneCondition(ManualFilter))
        throw EStatFilterError(
            QStringLiteral("The manual filter \"%1\" is not one condition: its parentheses must pair and it may hold "
                           "no \";\" outside quoted texts and comments.")
                .arg(ManualFilter.trimmed()));
    TWhereItem *w = target->Where().Add();
    w->SetText(ManualFilter);
    QStringList names;
    for (int i = w->Params.Count() - 1; i >= 0; --i)
        names << w->Params.Items(i)->Name;
    for (const QString &name : names) {
        QString text = w->GetText();
        if (ReplaceSelectionParam(text, name, w)) {
            w->SetText(text);
            continue;
        }
        // The result is not used: unlike in BindRequestParams, a parameter nobody resolves does
        // not exclude the condition.
        if (TParam *p = w->Params.FindParam(name))
            ResolveParam(*p, false);
    }
    return true;
}

// Each line gets "; " in front and the first two characters are cut at the end: "A 1" and "B 2"
// become "; A 1; B 2", then "A 1; B 2". No lines give an empty text.
QString TStatFilterRows::GetFilterDescriptionLines() const
{
    QString out;
    for (const QString &line : DescriptionLines)
        out += QStringLiteral("; ") + line;
    return out.mid(2);
}

// Tells the controls about every lookup row that holds keys. The walk leaves filters_ behind its
// last row, so code after it must position the rows again.
void TStatFilterRows::RefreshLookupParams()
{
    using namespace applyfilters_cpp;
    if (!filters_ || !Controls)
        return;
    for (filters_->First(); !filters_->Eof(); filters_->Next()) {
        if (str(filters_, "IN_TYPE") != QLatin1String("L"))
            continue;
        const int id = filters_->FieldByName(QStringLiteral("FILTER_ID"))->AsInteger();
        if (const TStatFilterRowState *st = State(id); st && !st->LookupKeys.isEmpty())
            Controls->LookupKeysChanged(id);
    }
}

// Runs the report's script before its result is read. Nothing happens for a blank script, for one
// with temporary tables, or when neither the report nor the user asks for the run.
void TStatFilterRows::RunInitProcedure(TDBRequest *target)
{
    using namespace applyfilters_cpp;
    if (!header_ || !access_)
        return;
    const TInitProcInfo &proc = header_->InitProc;
    if (proc.ResolvedScript.trimmed().isEmpty() || !(proc.AutoRun || RunInit) || proc.HasTempTables)
        return;
    // The wait window stays up until the procedure ends, however it ends.
    std::shared_ptr<IProgressBarIndicator> wait = WaitWindowMaker() ? WaitWindowMaker()(QString()) : nullptr;
    if (proc.UseProcTempTableResult)
        target->ExecIntoTempTable(
            access_->Macros.Expand(QStringLiteral("%") + TDBAccess::TempStatResultMacroName() + QStringLiteral("()")));
    TLightQuery query;
    query.SetAccess(access_);
    // One query object serves the batches in order, and fillQuery closes it before each. An
    // exception in one batch keeps the later ones from running.
    for (const QString &batch : scriptBatches(proc.ResolvedScript)) {
        fillQuery(query, access_->Macros.Expand(batch), nullptr);
        query.ExecSQL();
    }
}

// Loads a text into the query and fills its parameters, each from the first source that has it: a
// field of result with the same name, the keys of a selection, then the filter rows. result may be
// null.
void TStatFilterRows::fillQuery(TLightQuery &query, const QString &sqlText, TDataSet *result)
{
    query.Close();
    query.SetSQL(sqlText);
    // Key lists are written into this copy while the query keeps its own text, so the parameter
    // list being walked does not change under the loop.
    QString sql = query.GetSQLText();
    for (int i = query.GetParamCount() - 1; i >= 0; --i) {
        TParam *p = query.Params().Items(i);
        if (TField *f = result ? result->FindField(p->Name) : nullptr)
            p->AssignField(f);
        else if (!ReplaceSelectionParam(sql, p->Name, nullptr))
            ResolveParam(*p, true);
    }
    // The text again, its "@" variables upper-cased; the parameters left
    // keep their values.
    const TParams values = query.Params();
    // Setting the text again builds a new parameter list, which is why the values were copied
    // before and are matched by name here. Parameters replaced by key lists have no counterpart in
    // the new text.
    query.SetSQL(UpperCaseSqlVariables(sql));
    for (int i = 0; i < query.GetParamCount(); ++i)
        for (int k = 0; k < values.Count(); ++k)
            if (values.Items(k)->Name.compare(query.Params().Items(i)->Name, Qt::CaseInsensitive) == 0)
                query.Params().Items(i)->Assign(*values.Items(k));
}

// On true the query is left open for the caller. A text that is empty or does not begin with
// select gives false quietly, a failing one gives false with a line in the log.
bool TStatFilterRows::PrepareParamQuery(TLightQuery &query, const QString &text, TDataSet *result)
{
    using namespace applyfilters_cpp;
    if (text.isEmpty() || !access_)
        return false;
    bool inTransaction = false;
    try {
        const QString expanded = access_->Macros.Expand(text);
        if (!beginsWithSelect(expanded))
            return false;
        fillQuery(query, expanded, result);
        // Whatever the text does besides reading is undone.
        access_->StartTransaction();
        // Set only after the start succeeded and cleared before the rollback below, so the handler
        // neither rolls back a transaction that never began nor repeats a rollback that failed.
        inTransaction = true;
        query.Open();
        inTransaction = false;
        access_->Rollback();
        return true;
    } catch (const std::exception &e) {
        if (inTransaction) {
            // A second failure here is swallowed, so that the first one still reaches the log.
            try {
                access_->Rollback();
            } catch (const std::exception &) {
            }
        }
        const Exception *own = dynamic_cast<const Exception *>(&e);
        GetBaseLog().WriteText(QStringLiteral("Parameter query failed: ") +
                               (own ? own->Message() : QString::fromLocal8Bit(e.what())));
        return false;
    }
}

// Writes the keys of a lookup row, or of the current selection, into text in place of the
// parameter. Returns false and leaves text untouched when neither has keys.
bool TStatFilterRows::ReplaceSelectionParam(QString &text, const QString &param, TRequestItem *item)
{
    using namespace applyfilters_cpp;
    QString keys;
    bool found = false;
    if (filters_) {
        // Callers may be in the middle of their own walk over filters_, so their row is restored
        // on every way out.
        const int recNo = filters_->RecNo();
        const auto keep = OnScopeExit([&] {
            if (recNo > 0)
                filters_->SetRecNo(recNo);
        });
        for (filters_->First(); !filters_->Eof() && !found; filters_->Next()) {
            const QString type = str(filters_, "TYPE");
            const bool lookupParam =
                type == QLatin1String("P")
                    ? str(filters_, "FTYPE") == QLatin1String("R") &&
                          str(filters_, "ALIAS").compare(param, Qt::CaseInsensitive) == 0
                    : type == QLatin1String("L") && !flag(filters_, "HIDDEN") &&
                          str(filters_, "PRM_NAME").compare(param, Qt::CaseInsensitive) == 0;
            if (!lookupParam)
                continue;
            const TStatFilterRowState *st = State(str(filters_, "FILTER_ID").toInt());
            // A matching row without keys does not end the search; a later row of the same name
            // may still have them.
            if (st && !st->LookupKeys.isEmpty()) {
                keys = IntegerKeyList(st->LookupKeys, param);
                found = true;
            }
        }
    }
    const QString marker = QStringLiteral(".$CURRENT_SELECTION$");
    // Asked only when no row gave keys. For "Orders.$CURRENT_SELECTION$" the callback gets
    // "Orders", the part before the marker.
    if (!found && param.contains(marker, Qt::CaseInsensitive) && CurrentSelection) {
        QString selected;
        if (CurrentSelection(param.left(param.indexOf(marker, 0, Qt::CaseInsensitive)), selected) &&
            !selected.trimmed().isEmpty()) {
            TStringList split;
            SplitToList(selected, &split);
            // The keys become SQL text rather than bound values, so each must pass as a whole
            // number; anything else raises an error naming the parameter.
            keys = IntegerKeyList(split.ToStringList(), param);
            found = true;
        }
    }
    if (!found)
        return false;
    auto *select = dynamic_cast<TSelectItem *>(item);
    // Several keys in a select item become one quoted text: unquoted, 1,2 would read as two
    // columns. A single key stays a number.
    if (select && !select->LookupTable.isEmpty() && keys.contains(QLatin1Char(',')))
        keys = QuotedStr(keys);
    text = ReplaceSqlParam(text, param, keys);
    return true;
}
