/*
 * Implements the items a report is configured with: cells, headings, detail columns, totals,
 * groups, titles, footers and calculated fields. A cell definition writes its text and format
 * through a template iterator, while totals and calculated fields compile their expression on
 * first use and keep the result for later calls. Headings are stored as a flat list with the ID of
 * their master, and Collect must build the tree before LeafCount and RowCount can measure it.
 * Assign copies an item's content but not its ID, so items keep their identity while content moves
 * between them.
 */
#include "orv_lib/rgen_lib/items/reportitems.h"

#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/expr/exprparser.h"
#include "orv_lib/expr/rptexpr.h"
#include "orv_lib/expr/rptgenintf.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/rgen_lib/templates/templateiterator.h"

#include <QtCore/QSet>

#include <algorithm>
#include <atomic>

namespace reportitems_cpp {

// Numbers the totals lists of the process from 1. It is atomic so that lists made on different
// threads still get different numbers.
std::atomic<int> totalsCounter{0};

TIterHAlign toIter(THAlign a) { return a == haLeft ? ihaLeft : a == haRight ? ihaRight : ihaCenter; }
TIterVAlign toIter(TVAlign a) { return a == vaTop ? ivaTop : a == vaBottom ? ivaBottom : ivaCenter; }

// Checks text for a bracketed reference to name, following references to
// other virtual fields of fields (each field once).
void checkRecursion(const QString &text, const QString &name, const TVirtualFields *fields, QSet<QString> &seen)
{
    for (const QString &ref : BracketedNames(text)) {
        // This test comes before the lookup, so a direct self-reference is caught even when there
        // is no field list to follow.
        if (ref.compare(name, Qt::CaseInsensitive) == 0)
            throw Exception(FormatExprMessage(27, {name}));
        if (!fields)
            continue;
        const TVirtualField *other = fields->FindByName(ref);
        // The seen set ends the recursion when other fields refer to each other in a ring that
        // does not contain name. Its keys are upper case because FindByName ignores case too. A
        // reference that matches no virtual field is passed over.
        if (other && !seen.contains(ref.toUpper())) {
            seen.insert(ref.toUpper());
            checkRecursion(other->Expression(), name, fields, seen);
        }
    }
}

} // namespace reportitems_cpp

// Returns the names in the order they occur, duplicates included and untrimmed. Brackets inside a
// quoted literal do not count: '[a]' + [Qty] gives only Qty. An unclosed quote or bracket throws.
QStringList BracketedNames(const QString &text)
{
    QStringList names;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'') {
            int j = i + 1;
            for (;;) {
                if (j >= n)
                    throw EParseException(GetExprMessage(16));
                if (text[j] == u'\'') {
                    // A doubled quote stands for a quote inside the literal, so both characters
                    // are skipped and the literal goes on: 'it''s' is one literal, not two.
                    if (j + 1 < n && text[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j + 1;
        } else if (c == u'[') {
            // The first closing bracket ends the name, so brackets do not nest: [a[b] gives the
            // name a[b.
            const int close = int(text.indexOf(u']', i + 1));
            if (close < 0)
                throw EParseException(GetExprMessage(16));
            names << text.mid(i + 1, close - i - 1);
            i = close + 1;
        } else {
            ++i;
        }
    }
    return names;
}

// ---------------------------------------------------------------------------

TCellDefinition::TCellDefinition(TCustomReportItem *owner, TBorderSet border) : Border(border), owner_(owner) {}
TCellDefinition::~TCellDefinition() = default;

// The owner is left alone, as the definition stays with the item that holds it.
void TCellDefinition::Assign(const TCellDefinition &source)
{
    Border = source.Border;
    Color = source.Color;
    Font = source.Font;
    HAlign = source.HAlign;
    Text = source.Text;
    VAlign = source.VAlign;
    WrapText = source.WrapText;
}

void TCellDefinition::WriteTo(TReportFileIterator &it) const
{
    it.SetText(Text);
    it.SetBorder(ibsLeft, Border & BorderBit(btLeft));
    it.SetBorder(ibsRight, Border & BorderBit(btRight));
    it.SetBorder(ibsTop, Border & BorderBit(btTop));
    it.SetBorder(ibsBottom, Border & BorderBit(btBottom));
    it.SetHAlign(reportitems_cpp::toIter(HAlign));
    it.SetVAlign(reportitems_cpp::toIter(VAlign));
    it.SetFontName(Font.Name);
    it.SetFontSize(Font.Size);
    // The colour is registered with the iterator before it is used as the font colour.
    it.RegisterColor(Font.Color);
    it.SetFontColor(Font.Color);
    it.SetBold(Font.Style & fsBold);
    it.SetItalic(Font.Style & fsItalic);
    it.SetUnderline(Font.Style & fsUnderline);
    it.SetStrikeOut(Font.Style & fsStrikeOut);
    // Without a fill colour of its own the definition leaves the cell's fill untouched.
    if (Color != clRptNone)
        it.SetFillColor(Color);
    it.SetWordWrap(WrapText);
}

// ---------------------------------------------------------------------------

TCustomReportItem::TCustomReportItem() = default;
TCustomReportItem::~TCustomReportItem() = default;

std::unique_ptr<TCellDefinition> TCustomReportItem::CreateCellDefinition()
{
    return std::make_unique<TCellDefinition>(this);
}

void TCustomReportItem::Assign(const TCustomReportItem &source)
{
    // The cell is copied only when both items have one, so an item without a cell gets none here.
    if (cell_ && source.cell_)
        cell_->Assign(*source.cell_);
}

QString TCustomReportItem::DefaultDisplayName() const { return ClassName() + QString::number(id_); }

// ---------------------------------------------------------------------------

int THeadItemCollector::LeafCount() const
{
    // A heading without children spans one column itself. With two children, one of them having
    // three children of its own, the count is 1 + 3 = 4. An empty top level also counts as 1.
    if (items_.empty())
        return 1;
    int n = 0;
    for (const THeadItem *h : items_)
        n += h->Children().LeafCount();
    return n;
}

int THeadItemCollector::RowCount() const
{
    int most = 0;
    for (const THeadItem *h : items_)
        most = std::max(most, h->Children().RowCount());
    // The deepest branch decides, plus the owner's own text lines; the top level has no owner and
    // adds none. A heading "Sales//Net" above a one-line child needs 1 + 2 = 3 rows.
    return most + (owner_ ? int(owner_->Lines().size()) : 0);
}

THeadItem::THeadItem() : children_(this) {}

QString THeadItem::DisplayName() const
{
    const QString &text = CellDefinition()->Text;
    return text.isEmpty() ? DefaultDisplayName() : text;
}

void THeadItem::Assign(const TCustomReportItem &source)
{
    TCustomReportItem::Assign(source);
    // The master is copied as an ID, so it is looked up in whichever header the copy belongs to
    // when that header is collected.
    if (auto *h = dynamic_cast<const THeadItem *>(&source))
        master_ = h->master_;
}

// Splitting an empty text still yields one empty line, so a blank heading takes up a row.
QStringList THeadItem::Lines() const { return CellDefinition()->Text.split(QStringLiteral("//")); }

void TRptHeader::DeleteHeading(int index)
{
    THeadItem *gone = Item(index);
    // The children move up to the deleted heading's master while that heading still exists to be
    // asked. If 3 hangs under 2 and 2 under 1, deleting 2 leaves 3 under 1.
    for (const auto &h : items_)
        if (h.get() != gone && h->Master() == gone->ID())
            h->SetMaster(gone->Master());
    Delete(index);
    // The tree is gathered again by the next Collect.
    top_.Clear();
    // The collectors hold plain pointers to the headings, so the ones to the deleted heading must
    // go.
    for (const auto &h : items_)
        h->Children().Clear();
}

void TRptHeader::Collect()
{
    top_.Clear();
    for (const auto &h : items_)
        h->Children().Clear();
    for (const auto &h : items_) {
        THeadItem *parent = FindItemID(h->Master());
        // A heading whose chain of masters runs back to itself goes to the top.
        THeadItem *p = parent;
        // A sound chain reaches its end within Count() steps. The limit stops the walk when it
        // enters a ring that h hangs below but is not part of, which the comparison with h would
        // never notice.
        for (int steps = 0; p && steps <= Count(); ++steps) {
            if (p == h.get())
                break;
            p = FindItemID(p->Master());
        }
        // A p that is still set means a ring was found, through h or above it. Cutting h loose
        // keeps the tree free of rings, so the recursive counts come to an end.
        if (p)
            parent = nullptr;
        (parent ? parent->Children() : top_).Add(h.get());
    }
}

// ---------------------------------------------------------------------------

QString TDetailItem::DisplayName() const { return FieldName.isEmpty() ? DefaultDisplayName() : FieldName; }

void TDetailItem::Assign(const TCustomReportItem &source)
{
    TCustomReportItem::Assign(source);
    if (auto *d = dynamic_cast<const TDetailItem *>(&source)) {
        FieldName = d->FieldName;
        Picture = d->Picture;
        Width = d->Width;
        RightMarginOffset = d->RightMarginOffset;
        ConditionFormats.Assign(d->ConditionFormats);
    }
}

// Moves content towards the front by swapping neighbours; the item objects and their IDs stay in
// their places. Moving D to index 1 in A B C D gives A B D C, then A D B C. Afterwards the item
// pointer passed in stands for other content. An index at or behind the item's place changes
// nothing.
void TDetailItems::Move(TDetailItem *item, int index)
{
    int at = item ? item->Index() : -1;
    if (at < 0 || index < 0)
        return;
    TDetailItem temp;
    // The temporary needs a cell of its own, since Assign would otherwise skip the cell and the
    // swap would lose the lower item's text and format.
    temp.initCell();
    while (at > index) {
        TDetailItem *lower = Item(at - 1), *upper = Item(at);
        temp.Assign(*lower);
        lower->Assign(*upper);
        upper->Assign(temp);
        --at;
    }
}

int TDetailItems::IndexOfField(const QString &fieldName) const
{
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------

QString TTotalDef::DisplayName() const { return FieldName.isEmpty() ? DefaultDisplayName() : FieldName; }

void TTotalDef::Assign(const TCustomReportItem &source)
{
    TCustomReportItem::Assign(source);
    if (auto *t = dynamic_cast<const TTotalDef *>(&source)) {
        Expression = t->Expression;
        FieldName = t->FieldName;
        NewLine = t->NewLine;
        NewLineFormat = t->NewLineFormat;
        Picture = t->Picture;
        ConditionFormats.Assign(t->ConditionFormats);
    }
}

TTotalDef::TTotalDef() = default;
TTotalDef::~TTotalDef() = default;

// The data set and the used-field list matter only when an expression is compiled; while the
// accumulator and the text stay the same, a later call with others gets the kept expression.
// ResetCompiled forces a new one. The item owns the result, so callers must not keep the pointer
// beyond that.
TRptExpr *TTotalDef::Compiled(TAccumulator *accumulator, TDataSet *dataSet, TUsedFieldList *usedFields)
{
    if (compiled_ && (compiled_->Accumulator() != accumulator || compiled_->Text() != Expression))
        compiled_.reset();
    if (!compiled_) {
        auto expr = std::make_unique<TRptExpr>(accumulator);
        expr->SubtotalOnly = true;
        expr->UsedFields = usedFields;
        expr->SetDataSet(dataSet);
        expr->SetText(Expression);
        // Kept only once the text has been accepted: if SetText throws, nothing is stored and the
        // next call tries again.
        compiled_ = std::move(expr);
    }
    return compiled_.get();
}

void TTotalDef::ResetCompiled() { compiled_.reset(); }

TTotalDefs::TTotalDefs() : number_(++reportitems_cpp::totalsCounter) {}

// ---------------------------------------------------------------------------

void TReportGroupItem::Assign(const TCustomReportItem &source)
{
    TCustomReportItem::Assign(source);
    if (auto *g = dynamic_cast<const TReportGroupItem *>(&source)) {
        HAlign = g->HAlign;
        DescendIndex = g->DescendIndex;
        EntireGroup = g->EntireGroup;
        OrderFields = g->OrderFields;
        OtherFont = g->OtherFont;
        OtherTitle = g->OtherTitle;
        OtherTitleTotal = g->OtherTitleTotal;
        PageBreak = g->PageBreak;
        SelectionNumber = g->SelectionNumber;
        ShowFields = g->ShowFields;
        ShowValues = g->ShowValues;
        SortItems = g->SortItems;
    }
}

QStringList TReportGroupItem::OrderFieldNames() const
{
    const QStringList parts = OrderFields.split(u';');
    QStringList names;
    // OrderFields holds pairs, and the names are at the even positions: "Region;x;City;y" gives
    // Region and City. A pair with a blank name is dropped, so positions in the result need not
    // match the pair numbers.
    for (int i = 0; i < parts.size(); i += 2)
        if (!parts[i].trimmed().isEmpty())
            names << parts[i].trimmed();
    return names;
}

QString TReportGroupItem::ValueText() const
{
    QString text;
    // For a group shown as Region with the fields Code and Name this builds "[Region.Code]
    // [Region.Name]"; the final trim removes the leading space.
    for (const QString &x : SplitNameList(ShowFields))
        text += QStringLiteral(" [") + DisplayName() + u'.' + x + u']';
    return text.trimmed();
}

// ---------------------------------------------------------------------------

std::unique_ptr<TCellDefinition> TTitleItem::CreateCellDefinition()
{
    // The zero border set makes titles start without borders.
    return std::make_unique<TCellDefinition>(this, 0);
}

QString TTitleItem::DisplayName() const
{
    const QString &text = CellDefinition()->Text;
    return text.isEmpty() ? DefaultDisplayName() : text;
}

void TTitleItem::Assign(const TCustomReportItem &source)
{
    TCustomReportItem::Assign(source);
    if (auto *t = dynamic_cast<const TTitleItem *>(&source))
        Placement = t->Placement;
}

QStringList TTitleItems::TitleBands(TTitlePlacement placement, const QString &prefix) const
{
    QStringList bands;
    for (const auto &t : items_)
        if (t->Placement == placement)
            bands << QStringLiteral("RepTITLE.") + prefix + QStringLiteral("TITLE") + QString::number(t->ID());
    return bands;
}

std::unique_ptr<TCellDefinition> TFooterItem::CreateCellDefinition()
{
    return std::make_unique<TCellDefinition>(this, 0);
}

QString TFooterItem::DisplayName() const
{
    switch (Kind) {
    case fkDate:
        return QStringLiteral("DATE");
    case fkTime:
        return QStringLiteral("TIME");
    case fkDateTime:
        return QStringLiteral("DATETIME");
    case fkPagenum:
        return QStringLiteral("PAGENUMBER");
    case fkText:
        break;
    }
    const QString &text = CellDefinition()->Text;
    return text.isEmpty() ? DefaultDisplayName() : text;
}

// Date, time and page kinds ignore the cell's text; only the text kind prints it. The caller
// supplies the moment and the page number, so nothing is read from the clock here.
QString TFooterItem::Value(double now, int nextPage, const TFormatSettings &fs) const
{
    switch (Kind) {
    case fkDate:
        return FormatDateTime(fs.ShortDateFormat, now, fs);
    case fkTime:
        return FormatDateTime(fs.ShortTimeFormat, now, fs);
    case fkDateTime:
        return FormatDateTime(fs.ShortDateFormat + u' ' + fs.ShortTimeFormat, now, fs);
    case fkPagenum:
        return QString::number(nextPage);
    case fkText:
        break;
    }
    return CellDefinition()->Text;
}

void TFooterItem::Assign(const TCustomReportItem &source)
{
    TCustomReportItem::Assign(source);
    if (auto *f = dynamic_cast<const TFooterItem *>(&source))
        Kind = f->Kind;
}

// ---------------------------------------------------------------------------

QString TVirtualField::DisplayName() const { return displayName_.isEmpty() ? DefaultDisplayName() : displayName_; }

void TVirtualField::Assign(const TCustomReportItem &source)
{
    TCustomReportItem::Assign(source);
    if (auto *v = dynamic_cast<const TVirtualField *>(&source)) {
        displayName_ = v->displayName_;
        expression_ = v->expression_;
        Picture = v->Picture;
        ConditionFormats.Assign(v->ConditionFormats);
        OnCalcField = v->OnCalcField;
    }
}

TVirtualField::TVirtualField() = default;
TVirtualField::~TVirtualField() = default;

void TVirtualField::SetExpression(const QString &text)
{
    QSet<QString> seen;
    // The check runs before anything changes, so a rejected text leaves the old expression and its
    // compiled form in place. With A defined as [B]+1, giving B the text [A] throws, because
    // following A leads back to B. It uses the current display name, so the name should be set
    // first.
    reportitems_cpp::checkRecursion(text, DisplayName(), Fields, seen);
    if (text != expression_)
        compiled_.reset();
    expression_ = text;
}

TRptExpr *TVirtualField::Compiled(TAccumulator *accumulator, TUsedFieldList *usedFields)
{
    if (compiled_ && compiled_->Accumulator() != accumulator)
        compiled_.reset();
    if (!compiled_) {
        auto expr = std::make_unique<TRptExpr>(accumulator);
        expr->UsedFields = usedFields;
        // References are resolved against the generator's source data set; without a generator the
        // expression gets no data set.
        if (IRptGenerator *gen = expr->Generator())
            expr->SetDataSet(gen->SourceDataSet());
        expr->SetText(expression_);
        compiled_ = std::move(expr);
    }
    return compiled_.get();
}

void TVirtualField::ResetCompiled() { compiled_.reset(); }

TVirtualField *TVirtualFields::AddField(const QString &displayName)
{
    TVirtualField *f = Add();
    f->SetDisplayName(displayName);
    // The link back to the list lets SetExpression follow references into the other fields.
    f->Fields = this;
    return f;
}

// Looking up a field also compiles it if needed, so errors in its expression can surface here.
// When the name is unknown, info stays unchanged.
bool TVirtualFields::FindVirtualField(const QString &name, TVirtualFieldInfo &info, TAccumulator *accumulator,
                                      TUsedFieldList *usedFields) const
{
    TVirtualField *field = FindByName(name);
    if (!field)
        return false;
    TRptExpr *expr = field->Compiled(accumulator, usedFields);
    // The getter holds a plain pointer to the field's compiled expression, so it must not be
    // called after that expression is reset or the field is gone.
    info.Getter = [expr] { return expr->Evaluate(); };
    info.Kind = int(expr->GetKind());
    info.Length = expr->GetLength();
    info.DisplayName = field->DisplayName();
    return true;
}

// Unnamed fields can be found too, under their default name. With duplicate names the first in the
// list wins.
TVirtualField *TVirtualFields::FindByName(const QString &displayName) const
{
    for (const auto &f : items_)
        if (f->DisplayName().compare(displayName, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}
