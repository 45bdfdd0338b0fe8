#pragma once
// The row buffers of a generation run: the source rows are read once into
// a chain of buffers (one per group level, one for the detail rows) linked
// by parent record numbers, with the totals of each level; the chain is
// then walked depth first and the bands of every group, detail row and
// totals row are asked for in report order.

#include "orv_lib/rgen_lib/data/datacharger.h"
#include "orv_lib/rgen_lib/data/dscontainer.h"
#include "orv_lib/rgen_lib/longtext/longfields.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtGui/QFont>

#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

class TAccumulator;
class TClientDataSet;
class TEnumInfo;
class TReportProcessor;
class TDataSet;
class TReportGroupItem;
class TRptExpr;
class TTotalDefs;

// Asks for a band by name; true when the template has it and it was emitted.
using TBandEmitter = std::function<bool(const QString &band)>;
// Called before (and, unless vetoed, after) a band of the data set: kind 0
// a detail row, 6 a group row, 1 a totals row (before only), 2 an others
// totals row (before only); clearing emit vetoes the band.
using TCascadeBandHook = std::function<void(TDataSet *dataSet, int kind, bool &emit, bool before)>;

// A group key shown through a transform: the formatted value is kept under
// the field's name, the raw value under the substitute name.
class TFieldMask : public TObject
{
public:
    TFieldMask(const QString &fieldName, const QString &substituteName, const QString &transform)
        : FieldName(fieldName), SubstituteName(substituteName), Transform(transform)
    {
    }
    QString FieldName;
    QString SubstituteName;
    QString Transform;
};

class TMaskedFieldsProcessor : public TObject
{
public:
    TFieldMask *Add(const QString &fieldName, const QString &substituteName, const QString &transform);
    int Count() const { return int(items_.size()); }
    TFieldMask *Items(int i) const { return items_[size_t(i)].get(); }
    // Look-ups ignore letter case; null when none.
    TFieldMask *FindByField(const QString &fieldName) const;
    TFieldMask *FindBySubstitute(const QString &substituteName) const;
    // fieldName followed by the first number from 2 on that names no field
    // of source (nor a name already taken).
    static QString MakeSubstituteName(const QString &fieldName, TDataSet *source,
                                      const QStringList &taken = QStringList());

private:
    std::vector<std::unique_ptr<TFieldMask>> items_;
};

// The long texts of a generated record spread over band rows.
class TRGenMultipleParallelLongFieldsResolver : public TMultipleParallelLongFieldsResolver
{
};

// The template cell that shows a text column in a band: its width in
// points (of its merged range, when it is in one), its font, whether it
// wraps its text, and whether its band line holds a merged wrapping range.
struct TLongTextCell {
    double Width = 0;
    QFont Font;
    bool Wrap = false;
    bool MergedWrap = false;
};
// The first cell of the band, line by line and cell by cell, whose text
// refers to the field ("." followed by the name, upper-cased); false when
// none does.
using TLongTextCellLookup = std::function<bool(const QString &band, const QString &field, TLongTextCell &cell)>;

// What every level of a run shares: the source rows, the accumulator of the
// totals, the record counters and the links of group records to their
// parents, and where the bands go.
class TCascadeRun : public TObject
{
public:
    TCascadeRun(TDataSet *source, TAccumulator *accumulator);
    ~TCascadeRun() override;

    TDataSet *Source() const { return source_; }
    TAccumulator *Accumulator() const { return accumulator_; }
    QString Prefix;
    TBandEmitter Emit;
    TCascadeBandHook BandHook;
    // Without it every record is one band row.
    TLongTextCellLookup FindTextCell;
    // The right margin offset (cm) of the detail column of each field name
    // (upper-cased); a text with one is split by whole lines.
    QHash<QString, double> RightMargins;
    // The columns blanked in the continuation rows of the record being
    // written (sorted, each once).
    QStringList BlankedColumns;
    // Makes the data source of a detail column by name (a source field or a
    // calculated field), raising for a name that is neither; without it
    // every detail column is a source field.
    std::function<TDataSourcer *(const QString &name)> CreateSourcer;
    // Called for every source record before it is read into the chain.
    std::function<void()> RecordHook;
    // The row numbering (not owned): one count per record at the current
    // level, one level deeper for the records below it.
    TEnumInfo *EnumInfo = nullptr;
    int NewGroupNumber() { return ++groupCounter_; }
    int NewDetailNumber() { return ++detailCounter_; }
    void AddGroupLink(int number, int parent);
    // The parent of a group record, -1 when unknown.
    int GroupParent(int number) const;
    // The counters and the group links back to their start, for another
    // read of the source.
    void Clear();

private:
    TDataSet *source_;
    TAccumulator *accumulator_;
    int groupCounter_ = 0;
    int detailCounter_ = 0;
    std::unique_ptr<TClientDataSet> links_;
};

// The totals of one level: one pending row per parent, computed from the
// accumulator when its band is written.
class TTotalIterator : public TObject
{
public:
    // Compiles every total over the run's accumulator and source.
    TTotalIterator(TTotalDefs *totals, TCascadeRun *run);
    ~TTotalIterator() override;

    TTotalDefs *Totals() const { return totals_; }
    TClientDataSet *Buffer() const;
    QString DataSetName() const;
    // The current source row counts for parent.
    void Accumulate(int parent);
    // The same for the current row of another data set carrying the
    // source's columns (the accumulator reads that data set meanwhile).
    void AccumulateFrom(TDataSet *row, int parent);
    // The pending row is replaced by the totals of parent (not posted).
    void ComputeRow(int parent);
    // No rows, for another read of the source.
    void Clear();

private:
    TTotalDefs *totals_;
    TCascadeRun *run_;
    std::vector<TRptExpr *> exprs_;
    TClientDSContainer buffer_;
};

class TCascadIterator : public TObject
{
public:
    TCascadIterator(TCascadeRun *run, const QString &bandName);
    ~TCascadIterator() override;

    TClientDataSet *Buffer() const;
    QString BandName() const { return bandName_; }
    TCascadIterator *Next() const { return next_.get(); }
    void SetNext(std::unique_ptr<TCascadIterator> next) { next_ = std::move(next); }
    TTotalIterator *Totals() const { return totals_.get(); }
    void SetTotals(std::unique_ptr<TTotalIterator> totals) { totals_ = std::move(totals); }
    TDataCharger &Loader() { return loader_; }
    TMaskedFieldsProcessor &Masks() { return masks_; }
    bool EntireGroup = false;
    bool PageBreak = false;

    // The name the processor knows the buffer by.
    virtual QString DataSetName() const = 0;
    virtual QString GetKeyText() const = 0;
    // The records of parent, in index order.
    virtual void SetRange(int parent);
    virtual void AddRecord(int parent) = 0;
    virtual void Finish();
    virtual void Output();
    // The detail rows below the current record of this level (and below
    // that record only) count for parent in totals.
    virtual void AccumulateOthers(int parent, TTotalIterator *totals);
    // Every buffer of this level and below, by its data set name.
    void CollectDataSets(std::vector<std::pair<QString, TDataSet *>> &out) const;
    // The same buffers registered with the processor under those names.
    void RegisterDataSets(TReportProcessor *processor) const;
    // This level and those below emptied for another read of the same
    // source: their columns, indexes and column sources are kept.
    virtual void Clear();

protected:
    virtual void BeforeRecord() {}
    virtual void AfterRecord() {}
    virtual void BeginLevel() {}
    virtual void EndLevel() {}
    virtual int NewRecordNumber() = 0;
    // The parent under which a record's aggregate columns are read.
    virtual int AggregateParent() const = 0;
    // Adds the column of a source (a masked key adds two).
    void AddSourceColumn(TDataSourcer *source);
    // Creates the buffer from the columns given so far.
    void CreateBuffer();
    void WriteRecordBand();
    // Emits band followed by the numbered sub-bands of the record's band;
    // false when the template has no such band.
    bool emitWithSubBands(const QString &band);
    void writeLongTextBand(const std::vector<TField *> &textColumns);
    void writeLongTextRows(const std::vector<TField *> &textColumns, const QStringList &fullTexts);
    void WriteTotalsBand(int parent);
    bool emit(const QString &band) const;
    // The band hook; true unless it vetoed the band.
    bool hook(int kind, bool before) const;
    // The hook kind of a record's band.
    virtual int RecordBandKind() const = 0;

    TCascadeRun *run_;
    QString bandName_;
    TMaskedFieldsProcessor masks_;
    TDataCharger loader_;
    TClientDSContainer buffer_;
    std::unique_ptr<TCascadIterator> next_;
    std::unique_ptr<TTotalIterator> totals_;
    TField *parentField_ = nullptr;
    TField *objField_ = nullptr;
    int currentParent_ = -1;
    // The chain below is not followed for the current record.
    bool skipChain_ = false;
    // The buffer's order while the rows are read.
    QString loadIndex_;

private:
    QString subBandsOf_;
    QStringList subBands_;
};

class TGroupIterator : public TCascadIterator
{
public:
    TGroupIterator(TCascadeRun *run, TReportGroupItem *group);

    TReportGroupItem *Group() const { return group_; }
    QString DataSetName() const override;
    QString GetKeyText() const override;
    void AddRecord(int parent) override;
    void Clear() override;

protected:
    int NewRecordNumber() override { return run_->NewGroupNumber(); }
    int AggregateParent() const override;
    int RecordBandKind() const override { return 6; }
    // Top groups: past the group's selection number the rest of the level
    // makes one "others" line with its own totals.
    void BeginLevel() override;
    void BeforeRecord() override;
    void AfterRecord() override;

private:
    TReportGroupItem *group_;
    int position_ = -1;
    int othersNumber_ = 0;
    QString savedBandName_;
    // The key columns searched for an existing record (formatted ones for
    // masked keys) and the sources of their values.
    QStringList lookupColumns_;
    QList<TDataSourcer *> lookupSources_;
    // The records already made, by the text of their lookup key: the same
    // answer as a search of the lookup index, without one per source row.
    struct TKeyHash {
        size_t operator()(const QString &s) const noexcept
        {
            return std::hash<std::u16string_view>{}(std::u16string_view(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size())));
        }
    };
    std::unordered_map<QString, int, TKeyHash> made_;
    QString keyText_;
};

class TDetailIterator : public TCascadIterator
{
public:
    // fields: the detail columns; sortOrder: the sort columns (first, in
    // that order); both are source field names.
    TDetailIterator(TCascadeRun *run, const QStringList &fields, const QStringList &sortOrder);

    bool Sorted() const { return sorted_; }
    QString DataSetName() const override { return QStringLiteral("DET"); }
    QString GetKeyText() const override;
    void AddRecord(int parent) override;
    void AccumulateOthers(int parent, TTotalIterator *totals) override;

protected:
    int NewRecordNumber() override { return run_->NewDetailNumber(); }
    int AggregateParent() const override;
    int RecordBandKind() const override { return 0; }

private:
    bool sorted_;
    TField *sourceLocalId_ = nullptr;
    TField *localId_ = nullptr;
};

// Builds the chain of a run: the groups from the outermost, then the
// detail rows; the iterator below a group holds that group's totals and
// the outermost the report totals.  Null without a source.
// A name that is no field of the source raises EDatabaseError.
std::unique_ptr<TCascadIterator> BuildCascade(TCascadeRun *run, const std::vector<TReportGroupItem *> &groups,
                                              const QStringList &detailFields, const QStringList &sortOrder,
                                              TTotalDefs *reportTotals);

// The processor asks for the bands.
TBandEmitter ProcessorEmitter(TReportProcessor *processor);

// Reads the whole source once into the chain (from its first record) and
// finishes it; the accumulator is prepared and left reading.
void LoadCascade(TCascadeRun *run, TCascadIterator *root);
// The run and its chain emptied, ready for LoadCascade over the same source
// again.
void ClearCascade(TCascadeRun *run, TCascadIterator *root);
