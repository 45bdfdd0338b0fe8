// A report data description turned into the report items of its generator,
// and the run of the generator from it.
#include "orv_lib/rgen_lib/source/rptconfigure.h"

#include "orv_lib/expr/rptexpr.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtf/rtfclasses.h"
#include "orv_lib/rgen_lib/data/titletree.h"
#include "orv_lib/rgen_lib/generator/rptgen.h"
#include "orv_lib/rgen_lib/numbering/enuminfo.h"
#include "orv_lib/rgen_lib/source/rptsource.h"

#include <algorithm>
#include <map>

// ------------------------------------------------------------ value iterators

TValIterator::TValIterator(TDataSet *dataSet, TAccumulator *accumulator)
    : dataSet_(dataSet), accumulator_(accumulator), expr_(std::make_unique<TRptExpr>(accumulator))
{
    expr_->SetDataSet(dataSet);
}

// Only the expression text is carried over. The copy gets its own expression over the same data
// set and accumulator, and its value list starts empty.
TValIterator::TValIterator(const TValIterator &other) : TValIterator(other.dataSet_, other.accumulator_)
{
    expr_->SetText(other.expr_->Text());
}

TValIterator::~TValIterator() = default;

void TValIterator::SetText(const QString &text)
{
    expr_->SetText(text);
    expr_->GetKind(); // compiles now: a faulty expression fails here
}

QString TValIterator::Text() const { return expr_->Text(); }

// Decides whether a value is put between quotes when it replaces a $ in an expression (see
// TConfig::expand).
bool TValIterator::IsText() { return expr_->GetKind() == ekString; }

void TValIterator::AddValue(const QString &value)
{
    // Keeps the list sorted and free of duplicates without regard to case: after "Oslo", a later
    // "OSLO" is dropped and the first spelling stays. The search and the equality test must
    // compare the same way. A value's index in this list becomes the number in the names of its
    // columns, so the order matters.
    const auto less = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    const auto at = std::lower_bound(values_.begin(), values_.end(), value, less);
    if (at != values_.end() && at->compare(value, Qt::CaseInsensitive) == 0)
        return;
    values_.insert(at, value);
}

TSimpleQuery::TSimpleQuery(TDataSet *dataSet) : dataSet_(dataSet), prototype_(dataSet) {}

TSimpleQuery::~TSimpleQuery() = default;

// Compiles the text in the prototype first, so a faulty expression raises before anything is
// added. Columns with the same expression, letter case aside, get the same iterator;
// ConfigureGenerator compares these pointers to find columns that belong in one block. The
// pointers stay valid while the list grows, since each iterator is allocated on its own.
TValIterator *TSimpleQuery::Add(const QString &text)
{
    prototype_.SetText(text);
    for (const auto &i : items_)
        if (i->Text().compare(prototype_.Text(), Qt::CaseInsensitive) == 0)
            return i.get();
    items_.push_back(std::make_unique<TValIterator>(prototype_));
    return items_.back().get();
}

void TSimpleQuery::Fill()
{
    if (items_.empty() || !dataSet_)
        return;
    // One pass over the rows serves all iterators, so they must be registered before Fill is
    // called. The data set is left at its end.
    for (dataSet_->First(); !dataSet_->Eof(); dataSet_->Next())
        for (const auto &i : items_) {
            const QVariant v = i->Expr().Evaluate();
            // Null and empty results give no value, and therefore no column.
            if (v.isNull() || !v.isValid())
                continue;
            const QString text = v.toString();
            if (!text.isEmpty())
                i->AddValue(text);
        }
}

QString RptExpandForValue(const QString &text, const QString &value, bool quoteValue, int j,
                          const QStringList &iteratedNames, const QString &column)
{
    // Builds the text in one scan, and inserted values are not scanned again. With value Oslo,
    // quoteValue set, j = 2 and Qty among the iterated names, "IIF([Town]=$,[Qty],0)" becomes
    // "IIF([Town]='Oslo',[Qty_2],0)".
    QString out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        if (c == u'$') {
            out += quoteValue ? QLatin1Char('\'') + value + QLatin1Char('\'') : value;
            ++i;
        } else if (c == u'\'' && text.indexOf(u'\'', i + 1) > 0) {
            // A quoted literal is copied whole, so a $ or a bracket inside it stays as written. A
            // quote that is never closed falls through to the last branch and counts as an
            // ordinary character; the same goes for an open bracket.
            const qsizetype close = text.indexOf(u'\'', i + 1);
            out += text.mid(i, close - i + 1);
            i = close + 1;
        } else if (c == u'[' && text.indexOf(u']', i + 1) > 0) {
            const qsizetype close = text.indexOf(u']', i + 1);
            const QString name = text.mid(i + 1, close - i - 1);
            if (iteratedNames.contains(name, Qt::CaseInsensitive))
                out += QLatin1Char('[') + name + QLatin1Char('_') + QString::number(j) + QLatin1Char(']');
            else
                out += text.mid(i, close - i + 1);
            i = close + 1;
        } else {
            out += c;
            ++i;
        }
        // Tested after each piece, so a runaway expansion stops at most one piece beyond the
        // limit.
        if (out.size() > kRptExpansionLimit)
            throw Exception(QStringLiteral("The expression of column %1 expanded for the value %2 is longer than %3 "
                                           "characters")
                                .arg(column, value, QString::number(kRptExpansionLimit)));
    }
    return out;
}

// ------------------------------------------------------------ configuration

namespace rptconfigure_cpp {

// Copies the formula text and colours but not the compiled formula, so the copies have to be
// compiled on their own. The target is emptied first, so the two lists must not be the same
// object.
void copyConditions(const TConditionFormatList &from, TConditionFormatList &to)
{
    to.Clear();
    for (int i = 0; i < from.Count(); ++i) {
        const TConditionFormat *s = from.GetItem(i);
        TConditionFormat *d = to.Add();
        d->Expression = s->Expression;
        d->FontColor = s->FontColor;
        d->CellColor = s->CellColor;
    }
}

// Alignment codes: 0 or less is left, 1 is centre, 2 or more is right. vAlign reads its codes the
// same way from top to bottom.
THAlign hAlign(int a) { return a <= 0 ? haLeft : a == 1 ? haCenter : haRight; }
TVAlign vAlign(int a) { return a <= 0 ? vaTop : a == 1 ? vaCenter : vaBottom; }

void setFont(TCellDefinition &cell, const TRptFont &font)
{
    cell.Font = font;
    cell.DefaultFont = false;
}

// A node of the title tree stands for a heading of the generator.
class THeadRef : public TObject
{
public:
    // Points at the heading without owning it, so the tree and its references can go while the
    // heading stays with the generator.
    explicit THeadRef(THeadItem *item) : Item(item) {}
    THeadItem *Item;
};

// The headings built from the columns' "A|B" titles: the tree and the
// generator's head items it stands for.
class THeaderTree
{
public:
    explicit THeaderTree(TRptHeader &heads) : heads_(heads) {}
    ~THeaderTree()
    {
        // Emptied node by node, as the configuration always did.
        while (tree_.Nodes().Count() > 0)
            tree_.Nodes().GetItem(0)->Delete();
    }
    // Enters the path of title into the tree (new headings take the
    // column's title format) and answers the leaf position of its deepest
    // node.
    int Enter(const QString &title, const TDataFieldInfo &column)
    {
        // Walks down one level per part of the title, reusing a heading that is already there.
        // Entering "Sales|Jan", "Total" and "Sales|Feb" in turn answers 0, 1 and 1: the third path
        // reuses Sales, and only the leaf Jan comes before Feb.
        rpttree::TTreeNode *parent = nullptr;
        for (const QString &level : title.split(u'|')) {
            rpttree::TTreeNode *found = nullptr;
            const int count = parent ? parent->ChildCount() : tree_.Nodes().RootCount();
            for (int i = 0; i < count && !found; ++i) {
                rpttree::TTreeNode *n = parent ? parent->GetChild(i) : tree_.Nodes().Root(i);
                // Only siblings are compared, so "Plan|Jan" and "Actual|Jan" get separate Jan
                // headings. A heading that is reused keeps the format of the column that created
                // it.
                if (item(n)->CellDefinition()->Text.compare(level, Qt::CaseInsensitive) == 0)
                    found = n;
            }
            if (!found) {
                THeadItem *h = heads_.Add();
                TCellDefinition &cell = *h->CellDefinition();
                setFont(cell, column.TitleFont);
                cell.Color = column.TitleColor;
                cell.Text = level;
                cell.HAlign = hAlign(column.TitleHAlign);
                if (parent)
                    h->SetMaster(item(parent)->ID());
                refs_.push_back(std::make_unique<THeadRef>(h));
                found = tree_.Nodes().AddChild(parent, refs_.back().get());
            }
            parent = found;
        }
        int leaves = 0;
        for (int i = 0; i < tree_.Nodes().RootCount(); ++i)
            if (countBefore(tree_.Nodes().Root(i), parent, leaves))
                break;
        return leaves;
    }

private:
    static THeadItem *item(const rpttree::TTreeNode *n) { return static_cast<THeadRef *>(n->Data)->Item; }
    // Counts the leaves before target in depth-first order; true once met.
    static bool countBefore(const rpttree::TTreeNode *n, const rpttree::TTreeNode *target, int &leaves)
    {
        // Tested before the leaf check, so the target itself is not counted.
        if (n == target)
            return true;
        if (!n->HasChildren()) {
            ++leaves;
            return false;
        }
        for (int i = 0; i < n->ChildCount(); ++i)
            if (countBefore(n->GetChild(i), target, leaves))
                return true;
        return false;
    }

    TRptHeader &heads_;
    rpttree::TTree tree_;
    // Owns the objects the nodes' Data points at. Members are destroyed in reverse order, these
    // before the tree, which is why the destructor body empties the tree first.
    std::vector<std::unique_ptr<THeadRef>> refs_;
};

// The columns that get automatic totals, by field name.
using TAutoList = QList<QPair<QString, TDataFieldInfo *>>;

void removeByName(TAutoList &list, const QString &name)
{
    list.removeIf([&name](const QPair<QString, TDataFieldInfo *> &e) {
        return e.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// What one configuration works with.
struct TConfig {
    TRptSource *Source;
    TRptGen *Gen;
    // The field names of the printed iterated columns (their brackets
    // expand to the value's column).
    QStringList IteratedNames;

    TValIterator *iteratorOf(const TDataFieldInfo *c) const { return static_cast<TValIterator *>(c->ValueIterator); }
    // Both parts are needed. ConfigureGenerator attaches an iterator only to virtual columns that
    // are printed, so any other column with an iteration expression is handled as a plain one.
    bool iterated(const TDataFieldInfo *c) const { return !c->ItExpression.isEmpty() && iteratorOf(c); }

    QString expand(const QString &text, const TDataFieldInfo *c, int j) const
    {
        TValIterator *it = iteratorOf(c);
        return RptExpandForValue(text, it->Values().at(j), it->IsText(), j, IteratedNames, c->Name());
    }
    void expandConditions(const TConditionFormatList &from, TConditionFormatList &to, const TDataFieldInfo *c,
                          int j) const
    {
        // The formulas are expanded in the copy, so the source keeps its $ and can be expanded
        // again for the next value.
        copyConditions(from, to);
        for (int i = 0; i < to.Count(); ++i)
            to.GetItem(i)->Expression = expand(to.GetItem(i)->Expression, c, j);
    }

    // A total of s for each printed column (one per value of an iterated
    // one); its column leaves the automatic candidates.
    void subTotals(const TRptSubTotalList &list, TTotalDefs &totals, TAutoList &candidates) const
    {
        // The caption, font and colour are set even when the list is empty. autoTotals reads the
        // font colour and cell colour from totals, so this method has to run before it.
        totals.Caption = list.Text;
        totals.SeparateCaption = list.SeparateCaption;
        totals.ShowValues = list.ShowValues;
        totals.Font = list.Font;
        totals.Color = list.Color;
        totals.StartNewPage = list.StartNewPage;
        for (int i = 0; i < list.Count(); ++i) {
            const TRptSubTotalInfo *s = list.Items(i);
            const TDataFieldInfo *c = s->Field;
            // A negative detail order means the column is not printed. Such an entry gets no
            // total.
            if (!c || c->Order(TDataFieldInfo::DetailOrder) < 0)
                continue;
            const QString field = c->GetFieldName();
            auto define = [&](const QString &name, const QString &expression) {
                TTotalDef *t = totals.Add();
                t->NewLine = s->NewLine;
                t->NewLineFormat = s->NewLineFormat;
                t->FieldName = name;
                t->Expression = expression;
                t->Picture = s->Picture;
                TCellDefinition &cell = *t->CellDef();
                setFont(cell, s->Font);
                cell.Color = s->Color;
                cell.HAlign = hAlign(s->HorAlignment);
                cell.VAlign = vAlign(s->VerAlignment);
                cell.WrapText = c->WrapText;
                return t;
            };
            if (iterated(c)) {
                for (int j = 0; j < iteratorOf(c)->Values().size(); ++j) {
                    // A field F with three values gets totals for F_0, F_1 and F_2, the same names
                    // ConfigureGenerator gives to the detail items of these values.
                    TTotalDef *t = define(field + QLatin1Char('_') + QString::number(j), expand(s->Expression, c, j));
                    expandConditions(s->ConditionFormats, t->ConditionFormats, c, j);
                }
            } else {
                copyConditions(s->ConditionFormats, define(field, s->Expression)->ConditionFormats);
            }
            // Candidates carry the field name without a number, so one removal covers all value
            // columns of the field. It keeps autoTotals from adding a second total beside the
            // explicit one.
            removeByName(candidates, field);
        }
    }

    // The automatic totals of the candidates: the global ones for the
    // report and the outer groups, the plain ones for the innermost group.
    void autoTotals(const TAutoList &candidates, TTotalDefs &totals, bool global, bool lastGroup,
                    bool detailLook) const
    {
        for (const auto &candidate : candidates) {
            // Plain names, not a structured binding: the lambda below
            // captures c (C++20 allows that, clang 14 does not).
            const QString &field = candidate.first;
            TDataFieldInfo *const c = candidate.second;
            QString expression;
            // With two groups, the outer one takes GlobalSTExpression from columns with
            // GlobalAutoST, and the inner one takes STExpression from columns with AutoST. A
            // column with AutoST alone thus gets no automatic total in the outer group or in the
            // report totals.
            if ((global || !lastGroup) && c->GlobalAutoST)
                expression = c->GlobalSTExpression;
            else if (lastGroup && c->AutoST)
                expression = c->STExpression;
            else
                continue;
            // A column named Qty without an expression of its own gets SUM([Qty]). For an iterated
            // column this default is expanded per value like a written expression.
            if (expression.isEmpty())
                expression = QStringLiteral("SUM([") + c->Name() + QStringLiteral("])");
            auto define = [&](const QString &name, const QString &text) {
                TTotalDef *t = totals.Add();
                t->FieldName = name;
                t->Expression = text;
                t->Picture = c->Picture;
                TCellDefinition &cell = *t->CellDef();
                TRptFont font = global ? Source->GlobalSubTotal : Source->SubTotalFont;
                cell.Color = totals.Color;
                font.Color = totals.Font.Color;
                // Replaces both the font and the colour chosen above. It is asked for when the
                // detail rows are hidden, for the totals of the innermost group.
                if (detailLook) {
                    font = c->DetailFont;
                    cell.Color = c->DetailColor;
                }
                setFont(cell, font);
                cell.HAlign = hAlign(c->DetailHAlign);
                cell.VAlign = vAlign(c->DetailVAlign);
                cell.WrapText = c->WrapText;
                return t;
            };
            // Depends on global alone: an outer group may use the global expression, but its
            // conditions still come from the subtotal list.
            const TConditionFormatList &conditions =
                global ? c->GrandTotalsConditionFormats : c->SubTotalsConditionFormats;
            if (iterated(c)) {
                for (int j = 0; j < iteratorOf(c)->Values().size(); ++j)
                    expandConditions(conditions, define(field + QLatin1Char('_') + QString::number(j),
                                                        expand(expression, c, j))
                                                     ->ConditionFormats,
                                     c, j);
            } else {
                copyConditions(conditions, define(field, expression)->ConditionFormats);
            }
        }
    }
};

void detailCell(TCellDefinition &cell, const TDataFieldInfo &c)
{
    setFont(cell, c.DetailFont);
    cell.VAlign = vAlign(c.DetailVAlign);
    cell.Color = c.DetailColor;
    cell.HAlign = hAlign(c.DetailHAlign);
    cell.WrapText = c.WrapText;
}

// The memo values of column c turned from rich text into plain text (a
// value that is no rich text, or that does not parse, stays as it is).
void rtfToText(TDataSet *ds, const TDataFieldInfo &c)
{
    TField *field = ds->FindField(c.GetFieldName());
    if (!field)
        return;
    // Changes the rows of the data set itself, so whatever reads the column afterwards sees plain
    // text. The data set is left at its end.
    for (ds->First(); !ds->Eof(); ds->Next()) {
        const QString value = field->AsString();
        if (!IsRtfText(value))
            continue;
        QString plain;
        try {
            plain = RtfToPlainText(value);
        } catch (const Exception &) {
            // The row has not been put into edit mode yet, so skipping it here leaves nothing to
            // cancel.
            continue;
        }
        ds->Edit();
        field->SetAsString(plain);
        ds->Post();
    }
}

} // namespace rptconfigure_cpp

// The footer codes of the page setup last configured, printed as the footer
// of the run's sheets; a generation clears them when it ends.
QString &F1FooterCodes()
{
    // One string shared by the whole program, not one per source: the latest configuration
    // replaces the codes of the one before.
    static QString codes;
    return codes;
}

void TRptSource::ConfigureGenerator(const QString &reportName, TExtendedParam &params)
{
    namespace rc = rptconfigure_cpp;
    (void)reportName;
    // With a generator of another class nothing is configured and params stays as passed in;
    // Generate makes the same test and stops.
    auto *gen = dynamic_cast<TRptGen *>(generator_);
    if (!gen)
        return;
    TReportGenerationInfo &settings = GenerationInfo();
    TDataSet *ds = dataSet_;

    // 1. Nothing of an earlier configuration stays.
    gen->DetailItems().Clear();
    gen->GroupItems().Clear();
    gen->VirtualFields().Clear();
    gen->HeadItems().Clear();
    gen->Totals().Clear();
    gen->FooterItems().Clear();
    gen->TitleItems().Clear();
    gen->SetSourceDataSet(ds);

    // 2. The detail band, with the highest row when there is one.
    gen->SetDetailBandName(settings.MaxDetailRowHeight > 0
                               ? QStringLiteral("DET!") + QString::number(settings.MaxDetailRowHeight, 'g', 15)
                               : QStringLiteral("DET"));

    // This list follows the detail order and drives both the memo conversion and the columns. The
    // conversion comes before the iteration expressions are evaluated, so an expression over a
    // memo column yields plain text.
    TDataFieldList &detail = columns_.GetOrderList(TDataFieldInfo::DetailOrder);
    // 3. Rich text memo columns into plain text.
    if (ds)
        for (int i = 0; i < detail.Count(); ++i)
            if (detail.Items(i)->RtfToTxt && detail.Items(i)->DataType == 16)
                rc::rtfToText(ds, *detail.Items(i));

    // 4. Calculated fields and the values of the iteration expressions.
    TSimpleQuery query(ds);
    // The columns hold the iterators only while they live.
    struct TDetach {
        // Declared after query, so it is destroyed before it, also when an exception leaves the
        // function. The columns' raw pointers are therefore cleared before the iterators they
        // point at are freed.
        TInfoList &columns;
        ~TDetach()
        {
            for (int i = 0; i < columns.Count(); ++i)
                columns.GetItem(i)->ValueIterator = nullptr;
        }
    } detach{columns_};
    rc::TConfig cfg{this, gen, {}};
    for (int i = 0; i < columns_.Count(); ++i) {
        TDataFieldInfo *c = columns_.GetItem(i);
        c->ValueIterator = nullptr;
        if (!c->IsVirtual)
            continue;
        // A calculated column without iteration becomes a virtual field even when it is not
        // printed. An iterated one gets its fields in step 5, one per value, and only when it is
        // printed.
        if (c->ItExpression.isEmpty()) {
            TVirtualField *v = gen->VirtualFields().AddField(c->Name());
            v->SetExpression(c->Expression());
            v->Picture = c->Picture;
        } else if (c->Order(TDataFieldInfo::DetailOrder) >= 0) {
            c->ValueIterator = query.Add(c->ItExpression);
            // This list must be complete before the first call of expand, because an expression
            // may name an iterated column that comes later.
            cfg.IteratedNames << c->GetFieldName();
        }
    }
    query.Fill();

    // 5. The printed columns and their headings.
    rc::TAutoList autoList;
    // Collects printed columns that have neither iteration nor automatic totals. Step 7 uses them
    // when the detail rows are hidden.
    TDataFieldList plain(TDataFieldInfo::GroupOrder);
    {
        rc::THeaderTree tree(gen->HeadItems());
        auto place = [&](TDetailItem *item, const QString &title, const TDataFieldInfo &c) {
            // The item was just added at the end. Moving it to its leaf position brings columns
            // under a common heading together, even when they are apart in the detail order.
            gen->DetailItems().Move(item, tree.Enter(title, c));
        };
        for (int i = 0; i < detail.Count(); ++i) {
            TDataFieldInfo *c = detail.Items(i);
            if (!cfg.iterated(c)) {
                TDetailItem *d = gen->DetailItems().Add();
                d->RightMarginOffset = c->RightMarginOffset;
                d->Width = c->Width;
                rc::detailCell(*d->CellDefinition(), *c);
                d->FieldName = c->GetFieldName();
                d->Picture = c->Picture;
                rc::copyConditions(c->ConditionFormats, d->ConditionFormats);
                place(d, c->Title, *c);
                if (c->AutoST || c->GlobalAutoST)
                    autoList.append({c->GetFieldName(), c});
                else
                    plain.AddSorted(c);
                continue;
            }
            // A block of the following columns over the same values.
            QList<TDataFieldInfo *> block{c};
            // Two columns Qty and Sum over the values Bergen and Oslo give the order Qty_0, Sum_0,
            // Qty_1, Sum_1. Advancing i here keeps the outer loop from handling the members of the
            // block again. Without values the block prints nothing.
            while (i + 1 < detail.Count() && detail.Items(i + 1)->ValueIterator == c->ValueIterator &&
                   cfg.iterated(detail.Items(i + 1)))
                block << detail.Items(++i);
            // Entered once per column, not once per value; the totals methods do the multiplying.
            for (TDataFieldInfo *b : block)
                if (b->AutoST || b->GlobalAutoST)
                    autoList.append({b->GetFieldName(), b});
            const QStringList &values = cfg.iteratorOf(c)->Values();
            for (int j = 0; j < values.size(); ++j)
                for (TDataFieldInfo *b : block) {
                    const QString suffix = QLatin1Char('_') + QString::number(j);
                    TVirtualField *v = gen->VirtualFields().AddField(b->Name() + suffix);
                    v->SetExpression(cfg.expand(b->Expression(), b, j));
                    v->Picture = b->Picture;
                    cfg.expandConditions(b->ConditionFormats, v->ConditionFormats, b, j);
                    TDetailItem *d = gen->DetailItems().Add();
                    d->FieldName = b->GetFieldName() + suffix;
                    d->Width = b->Width;
                    d->RightMarginOffset = b->RightMarginOffset;
                    rc::detailCell(*d->CellDefinition(), *b);
                    rc::copyConditions(b->ConditionFormats, d->ConditionFormats);
                    QString title = b->Title;
                    // The first $ takes the bare value, without quotes, before the title is split
                    // into levels: "Sales|$" turns into "Sales|Oslo", so the values become leaves
                    // under one Sales heading.
                    const qsizetype dollar = title.indexOf(u'$');
                    if (dollar >= 0)
                        title.replace(dollar, 1, values.at(j));
                    place(d, title, *b);
                }
        }
    } // 6. The tree goes, its headings stay.

    // 7. Groups, outermost first.
    const bool showDetail = settings.ShowDetail;
    // Grows from group to group. A column that an outer group is ordered by gets no automatic
    // total in that group or in the ones inside it.
    QList<const TDataFieldInfo *> outerKeys;
    for (int n = 0; n < groups_.Count(); ++n) {
        TRptGroupInfo *g = groups_.Items(n);
        const bool last = n == groups_.Count() - 1;
        QList<TDataFieldInfo *> added;
        if (!showDetail) {
            // Runs backwards because Remove shortens the list. A column totalled in this group is
            // gone from plain for the inner groups too.
            for (int i = plain.Count() - 1; i >= 0; --i)
                if (g->SubTotals.FindByField(plain.Items(i)))
                    plain.Remove(plain.Items(i));
            // Without detail rows, the plain columns that are left join the order fields of the
            // innermost group for the time its item is built.
            if (last) {
                for (int i = plain.Count() - 1; i >= 0; --i) {
                    TDataFieldInfo *c = plain.Items(i);
                    plain.Remove(c);
                    if (g->OrderFields.IndexOf(c) >= 0)
                        continue;
                    // With order fields at 0 and 1, the first added column gets 2 and the next 3,
                    // since each one added raises the maximum. Without order fields the start is
                    // -1, so the first gets 0. The order is set before AddSorted, so the column
                    // has its place when it is inserted.
                    int highest = -1;
                    for (int k = 0; k < g->OrderFields.Count(); ++k)
                        highest = std::max(highest, g->OrderFields.Items(k)->Order(TDataFieldInfo::GroupOrder));
                    c->orders_[TDataFieldInfo::GroupOrder] = highest + 1;
                    g->OrderFields.AddSorted(c);
                    added << c;
                }
            }
        }
        TReportGroupItem *item = gen->GroupItems().Add();
        // Both field texts are taken here, while the temporary columns are still among the order
        // fields.
        item->OrderFields = g->GetOrderFieldsText(false);
        item->ShowFields = g->GetDisplayFieldsText(false, QStringLiteral(";"));
        item->ShowValues = g->ShowValues;
        item->PageBreak = g->PageBreak;
        item->EntireGroup = g->EntireGroup;
        item->DescendIndex = g->Descending;
        item->OtherTitle = g->OtherTitle;
        item->OtherTitleTotal = g->OtherTitleTotal;
        item->SelectionNumber = g->SelectNumber;
        item->HAlign = rc::hAlign(g->HorAlignment);
        // The group's own rules win over the sort rule of its subtotals, and empty parts are
        // dropped: "A;;B" gives A and B. With neither, SortItems keeps its initial value.
        if (!g->SortRules.isEmpty())
            item->SortItems = g->SortRules.split(u';', Qt::SkipEmptyParts);
        else if (g->SubTotals.SortRule)
            item->SortItems = QStringList{g->SubTotals.SortRule->Expression};
        TCellDefinition &cell = *item->CellDefinition();
        rc::setFont(cell, g->Font);
        cell.Color = g->Color;
        cell.Text = g->Text;

        for (int k = 0; k < g->OrderFields.Count(); ++k)
            outerKeys << g->OrderFields.Items(k);
        // Built afresh from autoList for each group, because subTotals removes entries. An
        // explicit total in one group therefore does not suppress the automatic one in another.
        rc::TAutoList candidates;
        for (const auto &e : autoList)
            if (!outerKeys.contains(e.second))
                candidates << e;
        cfg.subTotals(g->SubTotals, item->Totals, candidates);
        cfg.autoTotals(candidates, item->Totals, false, last, last && !showDetail);
        item->OtherFont = g->OtherFont;
        item->Totals.OtherFont = g->SubTotals.OtherFont;
        // Undoes the temporary membership, so the group's list of order fields does not keep the
        // added columns after its item is built.
        for (TDataFieldInfo *c : added) {
            g->OrderFields.Remove(c);
            outerKeys.removeAll(c);
        }
    }

    // 8. Report totals.
    {
        // A copy again, but without the outerKeys filter: a column used for grouping can still get
        // an automatic report total.
        rc::TAutoList candidates = autoList;
        cfg.subTotals(settings.GlobalSubTotals, gen->Totals(), candidates);
        cfg.autoTotals(candidates, gen->Totals(), true, false, false);
    }

    // 9. Sort order and detail rows.
    TDataFieldList &sort = columns_.GetOrderList(TDataFieldInfo::SortOrder);
    QStringList sortNames;
    for (int i = 0; i < sort.Count(); ++i)
        sortNames << sort.Items(i)->GetFieldName();
    gen->SortOrder = sortNames.join(QLatin1Char(';'));
    gen->SetShowDetail(showDetail);

    // 10. The printed footer of the workbook window.
    F1FooterCodes() = pageInfo_.BuildFooterCodes();

    // 11. The data footer.
    TCellDefinition &footer = gen->DataFooter();
    rc::setFont(footer, settings.DataFooterStyle.Font);
    footer.Text = settings.DataFooterStyle.Text;
    footer.Color = settings.DataFooterStyle.Color;
    footer.HAlign = rc::hAlign(settings.DataFooterStyle.HorAlignment);

    // 12. Titles, the parameters style and the page setup.
    const TCellStyleInfo &title = settings.TitleStyle;
    if (!settings.ReportTitle().isEmpty()) {
        TTitleItem *t = gen->TitleItems().Add();
        t->Placement = tpAllPages;
        TRptFont font = title.Font;
        // Works on a copy of the title font, so the settings stay as they are. Only italic and
        // underline are cleared; other style bits, such as bold, remain.
        font.Style &= ~(fsItalic | fsUnderline);
        font.Size = 6;
        font.Color = clRptWhite;
        rc::setFont(*t->CellDefinition(), font);
        t->CellDefinition()->Color = title.Color;
        t->CellDefinition()->Text = settings.ReportTitle();
    }
    {
        // Added even when the title is empty. There is one title item without a title and two with
        // one, the small white line coming first.
        TTitleItem *t = gen->TitleItems().Add();
        t->Placement = tpAllPages;
        TCellDefinition &cell = *t->CellDefinition();
        cell.Text = settings.ReportTitle();
        cell.HAlign = rc::hAlign(title.HorAlignment);
        rc::setFont(cell, title.Font);
        cell.Color = title.Color;
    }
    TCellDefinition &params_ = gen->ParamsStyle();
    params_.HAlign = rc::hAlign(settings.ParamsStyle.HorAlignment);
    rc::setFont(params_, settings.ParamsStyle.Font);
    params_.Color = settings.ParamsStyle.Color;
    params_.Text = settings.ParamsStyle.Text;
    gen->PageSetup().Assign(pageInfo_);

    // 13. The page-break switch and the row numbering.
    params.NonPageBreak = pageInfo_.NonPageBreak();
    // Set to null first, so that params carries no numbering from the caller when no column
    // qualifies.
    params.EnumInfo = nullptr;
    for (int i = 0; i < columns_.Count(); ++i) {
        TDataFieldInfo *c = columns_.GetItem(i);
        if (!c->Enum || !c->Enum->Enabled || c->Order(TDataFieldInfo::DetailOrder) < 0)
            continue;
        c->Enum->Reset();
        c->Enum->Column = c->Order(TDataFieldInfo::DetailOrder);
        c->Enum->FieldName = c->Title;
        // A borrowed pointer: the column keeps ownership, so it must outlive the use of params.
        // The first printed column with enabled numbering wins, and later ones are passed over.
        params.EnumInfo = c->Enum.get();
        break;
    }
}

// Repeats the conditions under which ConfigureGenerator fills iterators or converts memo columns,
// without touching the data set. A change to either condition there has to be made here as well.
bool TRptSource::ConfigurationReadsRows() const
{
    for (int i = 0; i < columns_.Count(); ++i) {
        const TDataFieldInfo *c = columns_.GetItem(i);
        if (c->Order(TDataFieldInfo::DetailOrder) < 0)
            continue;
        if ((c->IsVirtual && !c->ItExpression.isEmpty()) || (c->RtfToTxt && c->DataType == 16))
            return true;
    }
    return false;
}

bool TRptSource::NullFieldText(TDataSet *dataSet, TField *field, QString &text) const
{
    (void)dataSet;
    // False leaves text untouched, here and when no column matches.
    if (!field || !field->IsNull())
        return false;
    const QString name = field->DisplayLabel();
    for (int i = 0; i < columns_.Count(); ++i) {
        const TDataFieldInfo *c = columns_.GetItem(i);
        if (!c->ShowNullAsActive)
            continue;
        const QString fieldName = c->GetFieldName();
        bool match;
        if (c->ItExpression.isEmpty()) {
            match = fieldName.compare(name, Qt::CaseInsensitive) == 0;
        } else {
            const qsizetype n = fieldName.size();
            bool ok = false;
            int j = 0;
            // For the field Qty, the label "Qty_12" has an underscore at position 3 and gives j =
            // 12, a match. "Qty_" is too short, "Qty_x" is no number and "Qty_-1" is ruled out
            // below.
            if (name.size() > n + 1 && name.left(n).compare(fieldName, Qt::CaseInsensitive) == 0 &&
                name.at(n) == u'_')
                j = name.mid(n + 1).toInt(&ok);
            match = ok && j != -1;
        }
        if (match) {
            text = c->ShowNullAsText;
            return true;
        }
    }
    return false;
}

void TRptSource::Generate(const QString &reportName, TReportAction action, const TExtendedParam &params)
{
    // Being a local object, it clears the codes on each way out: the early return, the normal end
    // and an exception from the configuration or the run.
    struct TClearFooter {
        ~TClearFooter() { F1FooterCodes().clear(); }
    } clearFooter;
    auto *gen = dynamic_cast<TRptGen *>(generator_);
    if (gen)
        gen->BeginRun();
    // params is const and the configuration writes its page-break switch and numbering, so the run
    // works on a copy.
    TExtendedParam run = params;
    ConfigureGenerator(reportName, run);
    if (!gen)
        return;
    // The lambda captures this source, so it may be called only while the source exists.
    gen->FieldTextHook = [this](TDataSet *ds, TField *field, QString &text) { return NullFieldText(ds, field, text); };
    gen->Execute(reportName, action, run);
}
