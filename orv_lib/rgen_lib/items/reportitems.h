#pragma once
// The items that describe a tabular report (column headings, printed
// columns, groups with their totals, titles, page footers and calculated
// fields), each carrying the format of its template cells, and the
// collections that hold them.  TRptTemplateLayout writes them into the
// template workbook the band processor reads (reporttemplate.h).

#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/rgen_lib/settings/inifont.h"
#include "orv_lib/rgen_lib/source/condformat.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <vector>

class TReportFileIterator;
class TAccumulator;
class TDataSet;
class TRptExpr;
class TUsedFieldList;
struct TVirtualFieldInfo;
struct TFormatSettings;

// "No background" for a cell definition's colour.
inline constexpr TRptColor clRptNone = 0x1FFFFFFF;
inline constexpr TRptColor clRptSilver = 0xC0C0C0;

enum TBorderType : int { btLeft, btRight, btTop, btBottom };
// A set of TBorderType: bit 1 << type.
using TBorderSet = int;
inline constexpr TBorderSet kAllBorders = 0xF;
inline constexpr TBorderSet BorderBit(TBorderType t) { return 1 << t; }

enum THAlign : int { haLeft, haCenter, haRight };
enum TVAlign : int { vaTop, vaCenter, vaBottom };
enum TTitlePlacement : int { tpFirstPage, tpAllPages };
enum TFooterKind : int { fkText, fkDate, fkTime, fkDateTime, fkPagenum };

class TCustomReportItem;

// The format and content of one template cell.
class TCellDefinition
{
public:
    explicit TCellDefinition(TCustomReportItem *owner = nullptr, TBorderSet border = kAllBorders);
    virtual ~TCellDefinition();

    TBorderSet Border;
    TRptColor Color = clRptNone;
    bool DefaultFont = true;
    TRptFont Font;
    THAlign HAlign = haCenter;
    QString Text;
    TVAlign VAlign = vaCenter;
    bool WrapText = false;

    TCustomReportItem *Owner() const { return owner_; }
    // Border, Color, Font, HAlign, Text, VAlign and WrapText.
    void Assign(const TCellDefinition &source);
    // Into the current cell (or selection) of the iterator: the text, the
    // borders, the horizontal and vertical alignment, the font, the
    // background (unless clRptNone) and the wrap flag.
    void WriteTo(TReportFileIterator &it) const;

private:
    TCustomReportItem *owner_;
};

class TCustomReportItem
{
public:
    TCustomReportItem();
    virtual ~TCustomReportItem();
    TCustomReportItem(const TCustomReportItem &) = delete;
    TCustomReportItem &operator=(const TCustomReportItem &) = delete;

    int ID() const { return id_; }
    int Index() const { return index_; }
    TCellDefinition *CellDefinition() const { return cell_.get(); }
    // Copies the cell definition (descendants copy their own state too).
    virtual void Assign(const TCustomReportItem &source);
    virtual QString ClassName() const = 0;
    // The collection's default: the class name followed by the ID.
    QString DefaultDisplayName() const;
    virtual QString DisplayName() const { return DefaultDisplayName(); }

protected:
    // The cell definition an item of this kind starts with.
    virtual std::unique_ptr<TCellDefinition> CreateCellDefinition();
    // Creates the cell definition; called by the collection after the item
    // is made.
    void initCell() { cell_ = CreateCellDefinition(); }

private:
    template <class> friend class TReportItemList;
    friend class TDetailItems;
    int id_ = 0;
    int index_ = -1;
    std::unique_ptr<TCellDefinition> cell_;
};

// An ordered collection of items, each with an ID unique in it (IDs are
// never reused).
template <class T>
class TReportItemList
{
public:
    virtual ~TReportItemList() = default;
    T *Add()
    {
        auto item = std::make_unique<T>();
        item->initCell();
        item->id_ = nextId_++;
        item->index_ = int(items_.size());
        items_.push_back(std::move(item));
        return items_.back().get();
    }
    int Count() const { return int(items_.size()); }
    T *Item(int index) const { return items_[size_t(index)].get(); }
    T *FindItemID(int id) const
    {
        for (const auto &i : items_)
            if (i->id_ == id)
                return i.get();
        return nullptr;
    }
    void Delete(int index)
    {
        items_.erase(items_.begin() + index);
        reindex();
    }
    void Clear() { items_.clear(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

protected:
    void reindex()
    {
        for (size_t i = 0; i < items_.size(); ++i)
            items_[i]->index_ = int(i);
    }
    std::vector<std::unique_ptr<T>> items_;

private:
    int nextId_ = 0;
};

class THeadItem;
class TRptHeader;

// The children of a heading (or the top headings) and the size of the
// block below their owner.
class THeadItemCollector
{
public:
    explicit THeadItemCollector(THeadItem *owner = nullptr) : owner_(owner) {}
    THeadItem *Owner() const { return owner_; }
    const std::vector<THeadItem *> &Items() const { return items_; }
    int Count() const { return int(items_.size()); }
    void Add(THeadItem *item) { items_.push_back(item); }
    void Clear() { items_.clear(); }
    // The leaf columns below the owner (a heading without children counts 1).
    int LeafCount() const;
    // The heading rows below it: the largest count among the children plus
    // the owner's own line count.
    int RowCount() const;

private:
    THeadItem *owner_;
    std::vector<THeadItem *> items_;
};

class THeadItem : public TCustomReportItem
{
public:
    THeadItem();
    QString ClassName() const override { return QStringLiteral("THeadItem"); }
    QString DisplayName() const override;
    void Assign(const TCustomReportItem &source) override;

    int Master() const { return master_; }
    // Values below -1 become -1 (a top heading).
    void SetMaster(int id) { master_ = id < -1 ? -1 : id; }
    // The heading's lines: its text split at "//" (at least one).
    QStringList Lines() const;
    THeadItemCollector &Children() { return children_; }
    const THeadItemCollector &Children() const { return children_; }

private:
    int master_ = -1;
    THeadItemCollector children_;
};

class TRptHeader : public TReportItemList<THeadItem>
{
public:
    // Gives the heading's children its own Master, then deletes it.
    void DeleteHeading(int index);
    // Arranges the headings as a tree by Master: the top collector and each
    // heading's children, in collection order.  A Master naming no heading
    // (or the heading itself) makes a top heading.
    void Collect();
    THeadItemCollector &Top() { return top_; }
    const THeadItemCollector &Top() const { return top_; }

private:
    THeadItemCollector top_;
};

class TDetailItem : public TCustomReportItem
{
public:
    QString ClassName() const override { return QStringLiteral("TDetailItem"); }
    QString DisplayName() const override;
    // FieldName, Picture, Width, RightMarginOffset, the condition formats and
    // the cell definition.
    void Assign(const TCustomReportItem &source) override;

    QString FieldName;
    QString Picture;
    double Width = 0; // cm; 0 means 2 cm
    double RightMarginOffset = 0;
    TConditionFormatList ConditionFormats;
    double EffectiveWidth() const { return Width == 0 ? 2.0 : Width; }
};

class TDetailItems : public TReportItemList<TDetailItem>
{
public:
    bool WriteCells = true;
    // The field name of the row-numbering column.
    QString NumberedField;
    // Brings item down to index by exchanging it with its lower neighbour
    // one step at a time (through a temporary item); a higher index leaves
    // it where it is.
    void Move(TDetailItem *item, int index);
    // The index of the item of that field name (case-insensitive), or -1.
    int IndexOfField(const QString &fieldName) const;
};

class TTotalDef : public TCustomReportItem
{
public:
    QString ClassName() const override { return QStringLiteral("TTotalDef"); }
    QString DisplayName() const override;
    void Assign(const TCustomReportItem &source) override;
    TCellDefinition *CellDef() const { return CellDefinition(); }
    ~TTotalDef() override;
    TTotalDef();

    // The expression compiled in aggregate mode over the accumulator, bound
    // to dataSet, recording the fields it reads in usedFields (on first
    // use; a changed text or accumulator compiles it again).
    TRptExpr *Compiled(TAccumulator *accumulator, TDataSet *dataSet, TUsedFieldList *usedFields = nullptr);
    // The next Compiled compiles again (a run records its fields anew).
    void ResetCompiled();

    QString Expression;
    QString FieldName;
    bool NewLine = false;
    QString NewLineFormat;
    QString Picture;
    TConditionFormatList ConditionFormats;

private:
    std::unique_ptr<TRptExpr> compiled_;
};

class TTotalDefs : public TReportItemList<TTotalDef>
{
public:
    // Takes the next number of the process-wide totals counter.
    TTotalDefs();
    QString Caption;
    TRptColor Color = clRptSilver;
    TRptFont Font;
    TRptFont OtherFont;
    bool SeparateCaption = false;
    bool ShowValues = true;
    bool StartNewPage = false;
    int Number() const { return number_; }
    // "TOT" followed by the number.
    QString TotalsName() const { return QStringLiteral("TOT") + QString::number(number_); }

private:
    int number_;
};

// A group level of the report (the request layer has a TGroupItem of its own).
class TReportGroupItem : public TCustomReportItem
{
public:
    QString ClassName() const override { return QStringLiteral("TReportGroupItem"); }
    // "G" followed by the ID.
    QString DisplayName() const override { return QStringLiteral("G") + QString::number(ID()); }
    void Assign(const TCustomReportItem &source) override;

    THAlign HAlign = haCenter;
    bool DescendIndex = false;
    bool EntireGroup = false;
    QString OrderFields; // name;transform;name;transform...
    TRptFont OtherFont;
    QString OtherTitle;
    QString OtherTitleTotal;
    bool PageBreak = false;
    int SelectionNumber = 0;
    QString ShowFields; // ";"-separated
    bool ShowValues = true;
    QStringList SortItems;
    TTotalDefs Totals;

    // The key field names of OrderFields, transforms skipped.
    QStringList OrderFieldNames() const;
    // For each name X of ShowFields " [" + display name + "." + X + "]", trimmed.
    QString ValueText() const;
};

class TGroups : public TReportItemList<TReportGroupItem>
{
};

class TTitleItem : public TCustomReportItem
{
public:
    QString ClassName() const override { return QStringLiteral("TTitleItem"); }
    QString DisplayName() const override;
    void Assign(const TCustomReportItem &source) override;
    TTitlePlacement Placement = tpAllPages;

protected:
    std::unique_ptr<TCellDefinition> CreateCellDefinition() override;
};

class TTitleItems : public TReportItemList<TTitleItem>
{
public:
    TRptFont Font;
    // The band of each item of that placement, in order: "RepTITLE." +
    // prefix + "TITLE" + ID.
    QStringList TitleBands(TTitlePlacement placement, const QString &prefix) const;
};

class TFooterItem : public TCustomReportItem
{
public:
    QString ClassName() const override { return QStringLiteral("TFooterItem"); }
    // "DATE", "TIME", "DATETIME", "PAGENUMBER" by kind, else the cell text,
    // else the default.
    QString DisplayName() const override;
    void Assign(const TCustomReportItem &source) override;
    TFooterKind Kind = fkText;
    // The value the item prints at moment now: the date, the time or both
    // in the short formats of fs, or the next page number; the cell text
    // for fkText.
    QString Value(double now, int nextPage, const TFormatSettings &fs) const;

protected:
    std::unique_ptr<TCellDefinition> CreateCellDefinition() override;
};

class TFooterItems : public TReportItemList<TFooterItem>
{
};

class TVirtualFields;

class TVirtualField : public TCustomReportItem
{
public:
    QString ClassName() const override { return QStringLiteral("TVirtualField"); }
    QString DisplayName() const override;
    void Assign(const TCustomReportItem &source) override;

    // The stored display name (DisplayName() falls back to the default).
    const QString &StoredDisplayName() const { return displayName_; }
    void SetDisplayName(const QString &name) { displayName_ = name; }
    QString Picture;
    TConditionFormatList ConditionFormats;
    // Stored with the item, never called: the value is the expression's.
    std::function<void(TObject *sender, QVariant &value)> OnCalcField;

    const QString &Expression() const { return expression_; }
    // Checks the text for self-reference first (Exception with expression
    // message 27 naming the field; EParseException with message 16 for an
    // unclosed quote or bracket); the expression stays unchanged on error.
    void SetExpression(const QString &text);
    // The owning collection (for the check through other fields).
    TVirtualFields *Fields = nullptr;

    // The expression compiled over the accumulator (on first use; a new
    // expression text or accumulator compiles it again), recording the
    // fields it reads in usedFields.
    TRptExpr *Compiled(TAccumulator *accumulator, TUsedFieldList *usedFields = nullptr);
    // The next Compiled compiles again (a run records its fields anew).
    void ResetCompiled();
    ~TVirtualField() override;
    TVirtualField();

private:
    QString displayName_;
    QString expression_;
    std::unique_ptr<TRptExpr> compiled_;
};

class TVirtualFields : public TReportItemList<TVirtualField>
{
public:
    TVirtualField *AddField(const QString &displayName);
    // The field of that display name (case-insensitive), or null.
    TVirtualField *FindByName(const QString &displayName) const;
    // For an expression over accumulator that reads a name it does not
    // know: the field of that display name answers with a getter that
    // evaluates its own expression, that expression's kind and length, and
    // its display name.  False when no field has that name.  The getter
    // holds the compiled expression: it serves until the field's
    // expression or accumulator changes (a run keeps both).
    bool FindVirtualField(const QString &name, TVirtualFieldInfo &info, TAccumulator *accumulator,
                          TUsedFieldList *usedFields = nullptr) const;
};

// The bracketed names of an expression text, quoted parts skipped;
// EParseException with expression message 16 for an unclosed quote or
// bracket.
QStringList BracketedNames(const QString &text);
