// The row buffers of a generation run and their output.
#include "orv_lib/rgen_lib/cascade/cascade.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/expr/accumulator.h"
#include "orv_lib/expr/rptexpr.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/rgen_lib/bandproc/reportprocessor.h"
#include "orv_lib/rgen_lib/items/reportitems.h"
#include "orv_lib/rgen_lib/numbering/enuminfo.h"

namespace cascade_cpp {

// Column names for the bookkeeping values kept beside the report's own columns; they serve both in
// the buffers and in the table of group links.
const QString ParentId = QStringLiteral("RPTGEN_PARENTID_ATTR");
const QString ObjId = QStringLiteral("RPTGEN_OBJID_ATTR");
const QString LocalId = QStringLiteral("SYS_LOCAL_ID");
const QString CountRec = QStringLiteral("RPTGEN_COUNTREC_ATTR");
const QString BufferId = QStringLiteral("RPTGEN_BUFFERID_ATTR");
// Names an index, not a column: group buffers build it on the record number, the detail buffer on
// the parent number.
const QString GroupKeyIndex = QStringLiteral("RPTGEN_GROUP_KEY");

bool isDateTime(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime; }
bool isNumber(TFieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftCurrency;
}

// A key's value through its transform: dates and times by the date-time
// formatter, numbers by the float formatter, anything else as its text.
QString transformed(TField *field, const QString &transform)
{
    // A null leaves before any formatting, so an empty date or number gives empty text instead of
    // a formatted zero.
    if (field->IsNull())
        return QString();
    if (isDateTime(field->DataType()))
        return FormatDateTime(transform, field->AsDateTime());
    if (isNumber(field->DataType()))
        return FormatFloat(transform, field->AsFloat());
    return field->AsString();
}

// The buffer column type of an expression's result.
TFieldType exprType(TRptExpr *e)
{
    // Every kind other than string and boolean is stored as a float.
    switch (e->GetKind()) {
    case ekString: return ftString;
    case ekBool: return ftBoolean;
    default: return ftFloat;
    }
}

} // namespace cascade_cpp

// ------------------------------------------------------------ masks

TFieldMask *TMaskedFieldsProcessor::Add(const QString &fieldName, const QString &substituteName,
                                        const QString &transform)
{
    // The list owns the mask through a pointer of its own, so the address returned stays valid
    // when the vector grows.
    items_.push_back(std::make_unique<TFieldMask>(fieldName, substituteName, transform));
    return items_.back().get();
}

TFieldMask *TMaskedFieldsProcessor::FindByField(const QString &fieldName) const
{
    for (const auto &m : items_)
        if (m->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return m.get();
    return nullptr;
}

TFieldMask *TMaskedFieldsProcessor::FindBySubstitute(const QString &substituteName) const
{
    for (const auto &m : items_)
        if (m->SubstituteName.compare(substituteName, Qt::CaseInsensitive) == 0)
            return m.get();
    return nullptr;
}

QString TMaskedFieldsProcessor::MakeSubstituteName(const QString &fieldName, TDataSet *source,
                                                   const QStringList &taken)
{
    // With "Day" as the field and "Day2" already present in the source, the result is "Day3". A
    // null source leaves the taken list as the sole check.
    for (int n = 2;; ++n) {
        const QString name = fieldName + QString::number(n);
        if ((!source || !source->FindField(name)) && !taken.contains(name, Qt::CaseInsensitive))
            return name;
    }
}

// ------------------------------------------------------------ run

TCascadeRun::TCascadeRun(TDataSet *source, TAccumulator *accumulator) : source_(source), accumulator_(accumulator) {}

TCascadeRun::~TCascadeRun() = default;

void TCascadeRun::AddGroupLink(int number, int parent)
{
    // Made with the first group record (a run without groups has none).
    if (!links_) {
        links_ = std::make_unique<TClientDataSet>();
        links_->FieldDefs().Add(cascade_cpp::ObjId, ftInteger);
        links_->FieldDefs().Add(cascade_cpp::ParentId, ftInteger);
        links_->IndexDefs().Add(QStringLiteral("BYOBJ"), cascade_cpp::ObjId, ixPrimary);
        links_->CreateDataSet();
        // Set once the data set exists, so the rows appended during a run are not also recorded in
        // a change log.
        links_->SetLogChanges(false);
        // GroupParent searches with FindKey, which works on the current index, so the index on the
        // record number has to be selected.
        links_->SetIndexName(QStringLiteral("BYOBJ"));
    }
    // The index is primary, so a number may be linked once; NewGroupNumber gives each group record
    // and each "others" line its own.
    links_->AppendRecord({number, parent});
}

void TCascadeRun::Clear()
{
    // The counters start again at 0, so the next read reuses the same numbers; the links must be
    // emptied with them or those numbers would collide in the primary index.
    groupCounter_ = 0;
    detailCounter_ = 0;
    BlankedColumns.clear();
    if (links_) {
        links_->Cancel();
        links_->EmptyDataSet();
    }
}

int TCascadeRun::GroupParent(int number) const
{
    // An outermost group also answers -1, because LoadCascade reads the rows in under parent -1.
    if (!links_ || !links_->FindKey({number}))
        return -1;
    return links_->FieldByName(cascade_cpp::ParentId)->AsInteger();
}

// ------------------------------------------------------------ totals

TTotalIterator::TTotalIterator(TTotalDefs *totals, TCascadeRun *run) : totals_(totals), run_(run)
{
    // Three fixed columns come first and the totals follow in definition order, so total i is
    // always field 3 + i. The picture loop below and ComputeRow both count on that offset.
    TFieldDefs &defs = buffer_.GetFieldDefs();
    defs.Add(cascade_cpp::ParentId, ftInteger);
    defs.Add(cascade_cpp::CountRec, ftInteger);
    defs.Add(cascade_cpp::BufferId, ftInteger);
    for (const auto &t : *totals) {
        TRptExpr *e = t->Compiled(run->Accumulator(), run->Source());
        exprs_.push_back(e);
        const TFieldType type = cascade_cpp::exprType(e);
        // The text width is held between 1 and 255: a reported length of 0 gives a column of 1, a
        // length of 400 gives 255.
        defs.Add(t->DisplayName(), type, type == ftString ? qBound(1, e->GetLength(), 255) : 0);
    }
    buffer_.GetIndexDefs().Add(QStringLiteral("BYPARENT"), cascade_cpp::ParentId, 0);
    buffer_.Open();
    int i = 0;
    for (const auto &t : *totals) {
        // A picture is applied to float columns alone. The second total has i = 1 and is therefore
        // field 4; i moves on for totals without a picture too, to keep step with the columns.
        if (!t->Picture.isEmpty())
            if (TField *f = buffer_.GetDataSet()->Fields()[3 + i]; f->DataType() == ftFloat)
                f->SetDisplayFormat(t->Picture);
        ++i;
    }
}

TTotalIterator::~TTotalIterator() = default;

TClientDataSet *TTotalIterator::Buffer() const { return const_cast<TClientDSContainer &>(buffer_).ClientDataSet(); }

QString TTotalIterator::DataSetName() const { return totals_->TotalsName(); }

void TTotalIterator::Accumulate(int parent)
{
    bool any = false;
    // When no total gathers anything from the rows, the accumulator is left alone and no record is
    // selected for the parent.
    for (TRptExpr *e : exprs_)
        any = any || e->AccFields().Count() > 0;
    if (!any)
        return;
    // The parent's record must be current first, since AccumulateAll adds the row to whichever
    // record is selected.
    run_->Accumulator()->SelectRecord(parent);
    for (TRptExpr *e : exprs_)
        e->AccFields().AccumulateAll();
}

void TTotalIterator::AccumulateFrom(TDataSet *row, int parent)
{
    TAccumulator *acc = run_->Accumulator();
    // LoadCascade has switched accumulating off by the time the "others" rows are counted, so it
    // is turned on for this one row. The scope guard puts back both the state and the source
    // binding, even when an expression raises.
    acc->RebindSources(row);
    acc->SetAccumulating(true);
    const auto restore = OnScopeExit([&] {
        acc->SetAccumulating(false);
        acc->RebindSources(run_->Source());
    });
    Accumulate(parent);
}

void TTotalIterator::ComputeRow(int parent)
{
    // Cancel drops the row left pending by the previous call. The new one is not posted either:
    // the band reads it as the current record, so the buffer does not gather a row for every
    // parent.
    TClientDataSet *b = Buffer();
    b->Cancel();
    b->Append();
    b->FieldByName(cascade_cpp::ParentId)->SetAsInteger(parent);
    TAccumulator *acc = run_->Accumulator();
    bool found = true;
    try {
        acc->SelectRecord(parent);
    } catch (const Exception &) {
        found = false; // a level without rows has no totals record
    }
    // With nothing gathered under the parent the count is 0 and the total columns are left unset,
    // because Evaluate would otherwise read the record selected earlier for another parent.
    b->FieldByName(cascade_cpp::CountRec)->SetAsInteger(found ? acc->CurrentCount() : 0);
    if (!found)
        return;
    for (size_t i = 0; i < exprs_.size(); ++i)
        b->Fields()[int(3 + i)]->SetValue(exprs_[i]->Evaluate());
}

void TTotalIterator::Clear()
{
    TClientDataSet *b = Buffer();
    // ComputeRow leaves its row pending, so that row is cancelled before the buffer is emptied.
    b->Cancel();
    b->EmptyDataSet();
}

// ------------------------------------------------------------ iterators

TCascadIterator::TCascadIterator(TCascadeRun *run, const QString &bandName) : run_(run), bandName_(bandName) {}

TCascadIterator::~TCascadIterator() = default;

TClientDataSet *TCascadIterator::Buffer() const
{
    return const_cast<TClientDSContainer &>(buffer_).ClientDataSet();
}

void TCascadIterator::AddSourceColumn(TDataSourcer *source)
{
    TFieldDefs &defs = buffer_.GetFieldDefs();
    // A source field decides the column's type and size; failing that, the result type of the
    // expression does. A source with neither adds no column.
    if (TField *f = source->SourceField()) {
        TFieldType type = f->DataType();
        int size = f->Size();
        // Group columns become part of index keys, so a memo is kept there as a string of 255
        // while a detail column stays a memo. The cast already succeeds inside the TGroupIterator
        // constructor body, where the object has that type.
        if (type == ftMemo && dynamic_cast<TGroupIterator *>(this)) {
            type = ftString;
            size = 255;
        }
        defs.Add(loader_.DestName(source), type, size, f->Required());
    } else if (TRptExpr *e = source->Expression()) {
        const TFieldType type = cascade_cpp::exprType(e);
        defs.Add(loader_.DestName(source), type, type == ftString ? qBound(1, e->GetLength(), 255) : 0);
    }
}

void TCascadIterator::CreateBuffer()
{
    // Call this last in a derived constructor: the parent column, the other columns and the
    // indexes must be defined before the buffer opens. The field pointers looked up here are then
    // used for every record, sparing a search by name.
    buffer_.GetFieldDefs().Add(cascade_cpp::LocalId, ftInteger);
    buffer_.GetFieldDefs().Add(cascade_cpp::ObjId, ftInteger);
    buffer_.Open();
    TClientDataSet *b = Buffer();
    loader_.Bind(b, 0, 0);
    parentField_ = b->FieldByName(cascade_cpp::ParentId);
    objField_ = b->FieldByName(cascade_cpp::ObjId);
    // Finish selects another index for the output, so the one in force now is remembered for Clear
    // to return to.
    loadIndex_ = b->IndexName();
}

void TCascadIterator::Clear()
{
    TClientDataSet *b = Buffer();
    // A run stopped halfway can leave a record in edit state and a range in force; both are lifted
    // before emptying, so that the rows of all parents go and not just the visible ones.
    b->Cancel();
    b->CancelRange();
    b->EmptyDataSet();
    // Finish left the output index selected; a new load starts from the same order as the first
    // one did.
    b->SetIndexName(loadIndex_);
    currentParent_ = -1;
    skipChain_ = false;
    if (totals_)
        totals_->Clear();
    if (next_)
        next_->Clear();
}

void TCascadIterator::SetRange(int parent)
{
    // Every record of the parent, whatever its keys: the range is closed on
    // the parent alone, so no key value (of any script or sign) falls out.
    currentParent_ = parent;
    // The current index must begin with the parent column, as DEFAULT does for groups and details
    // alike.
    Buffer()->SetRange({parent}, {parent});
}

void TCascadIterator::Finish()
{
    // Aggregate columns can be filled only now: while rows are still being read, the totals under
    // a record are incomplete.
    if (loader_.HasAggregates()) {
        TClientDataSet *b = Buffer();
        const QString saved = b->IndexName();
        // Walking by DEFAULT would be unsafe for the loop's position, since a group's sort
        // expressions are part of that key and posting a new value could move the record ahead of
        // or behind the cursor.
        b->SetIndexName(cascade_cpp::GroupKeyIndex);
        // Records are edited in the order of their numbers, which the
        // aggregate values do not change.
        for (b->First(); !b->Eof(); b->Next()) {
            try {
                // A group reads what was gathered under its own number, a detail row what was
                // gathered under its parent's. Group record 7, for example, reads the totals that
                // the level below collected for parent 7.
                run_->Accumulator()->SelectRecord(AggregateParent());
            } catch (const Exception &) {
                continue; // nothing was gathered under this record
            }
            b->Edit();
            loader_.CopyAggregates();
            b->Post();
        }
        b->SetIndexName(saved);
    }
    // Output walks the default order (loading searched another index).
    Buffer()->SetIndexName(QStringLiteral("DEFAULT"));
    if (next_)
        next_->Finish();
}

// Without an emitter each band counts as missing from the template.
bool TCascadIterator::emit(const QString &band) const { return run_->Emit ? run_->Emit(band) : false; }

bool TCascadIterator::hook(int kind, bool before) const
{
    // The flag starts as true and is handed to the hook by reference, so a run without a hook, or
    // a hook that leaves it alone, lets the band through.
    bool go = true;
    if (run_->BandHook)
        run_->BandHook(Buffer(), kind, go, before);
    return go;
}

bool TCascadIterator::emitWithSubBands(const QString &band)
{
    // When the main band is missing, its sub-bands are not asked for.
    if (!emit(band))
        return false;
    // The names of the numbered sub-bands, made once for the band name.
    if (subBandsOf_ != bandName_) {
        // The cached names go stale when a group adds "OTHERS" to its band name or removes it
        // again, hence the comparison with the name they were made for.
        subBandsOf_ = bandName_;
        subBands_.clear();
        for (int i = 1; i <= 10; ++i)
            subBands_ << bandName_ + QString::number(i);
    }
    // The first missing number ends the series: a template with sub-bands 1 and 3 but no 2 gives
    // just 1. The names come from the record's band, so a row sent as "xxx" is still followed by
    // the plain numbered bands.
    for (const QString &sub : std::as_const(subBands_))
        if (!emit(sub))
            break;
    return true;
}

void TCascadIterator::WriteRecordBand()
{
    // The long text path is taken as soon as the buffer has a text column and a cell lookup is
    // set; whether a cell really shows the column is settled later, column by column.
    std::vector<TField *> textColumns;
    if (run_->FindTextCell)
        for (int i = 0; i < Buffer()->FieldCount(); ++i) {
            TField *f = Buffer()->Fields()[i];
            if (f->DataType() == ftString || f->DataType() == ftMemo)
                textColumns.push_back(f);
        }
    if (!textColumns.empty()) {
        writeLongTextBand(textColumns);
        return;
    }
    // A veto drops this band and the call after it, but Output still goes on to the records below.
    if (!hook(RecordBandKind(), true))
        return;
    emitWithSubBands(bandName_);
    hook(RecordBandKind(), false);
}

void TCascadIterator::writeLongTextBand(const std::vector<TField *> &textColumns)
{
    // The record is put in edit state so that its columns can be overwritten piece by piece while
    // the rows go out, then Cancel brings back the stored values. The full texts are copied first,
    // as the source for the pieces.
    TClientDataSet *b = Buffer();
    QStringList fullTexts;
    for (TField *f : textColumns)
        fullTexts << f->AsString();
    b->Edit();
    const bool go = hook(RecordBandKind(), true);
    if (go)
        writeLongTextRows(textColumns, fullTexts);
    run_->BlankedColumns.clear();
    // A hook or band handler that posts the record or moves the buffer would end the edit and
    // could store a piece in place of the text, so any other state raises.
    if (b->State() != dsEdit)
        throw EAssertionFailed(QStringLiteral("State of data set is changed into AddBand!!!"));
    b->Cancel();
}

void TCascadIterator::writeLongTextRows(const std::vector<TField *> &textColumns, const QStringList &fullTexts)
{
    // A record whose texts fit goes out as the plain band. Otherwise its rows use the band name
    // plus "x" for the first, "xx" for those between and "xxx" for the last: a text of three rows
    // gives x, xx, xxx, and one of two rows gives x, xxx.
    TClientDataSet *b = Buffer();
    TRGenMultipleParallelLongFieldsResolver resolver;
    std::vector<TMultipleParallelLongFieldsResolverItem *> items;
    for (size_t c = 0; c < textColumns.size(); ++c) {
        const QString name = textColumns[c]->FieldName();
        TLongTextCell cell;
        if (!run_->FindTextCell(bandName_, name, cell)) {
            // A null entry keeps the list in step with the columns; a text column that no cell of
            // the band shows gets its full text again on every row.
            items.push_back(nullptr);
            continue;
        }
        const double margin = run_->RightMargins.value(name.toUpper(), 0.0);
        auto item = std::make_unique<TMultipleParallelLongFieldsResolverItem>();
        item->FieldName = name;
        item->ByLines = margin > 0;
        item->Text = fullTexts[qsizetype(c)];
        if (cell.Wrap) {
            // The margin narrows the wrapping width. A cell 100 wide with a margin of 1 gives 37
            // pixels off 133, so the text wraps at 96; a margin of 0 takes nothing away.
            const int pixels = int(margin / 2.541 * 1440 * 0.0665);
            WrapTextToWidth(cell.Font, int(cell.Width * 1.33 - pixels), true, item->Lines, item->Text);
            // Lines starting at 0, 40 and 75 in a text of 90 characters become 40, 75 and 90. The
            // loop must run forward, because each line takes the start of the next one before that
            // is overwritten.
            if (!item->ByLines) // by characters each line records where it ends
                for (qsizetype k = 0; k < item->Lines.size(); ++k)
                    item->Lines[k].Offset = k + 1 < item->Lines.size() ? item->Lines[k + 1].Offset
                                                                        : int(item->Text.size());
        } else if (cell.MergedWrap) {
            // The merged range wraps the text itself, so the whole text is one line.
            item->Lines.append({item->Text, int(item->Text.size())});
        } else {
            // A cell without wrapping gets a single line of at most 255 characters: for a text of
            // 300 it ends at 255, for one of 40 at 40.
            item->Lines.append({item->Text.left(255), int(qMin<qsizetype>(255, item->Text.size()))});
        }
        // The resolver takes the item over; the pointer kept here is valid as long as the local
        // resolver is.
        items.push_back(resolver.AddItem(std::move(item)));
    }
    bool closed = false;
    // One pass writes one row: the resolver sets the next piece of every text, the columns take
    // the pieces, and the band is chosen by whether anything remains.
    for (int pass = 0;; ++pass) {
        resolver.Resolve();
        for (size_t c = 0; c < textColumns.size(); ++c)
            textColumns[c]->SetAsString(items[c] ? items[c]->Chunk : fullTexts[qsizetype(c)]);
        // From the second row on, the other columns are cleared so that their values are not
        // repeated. This includes the parent and record numbers; the Cancel in writeLongTextBand
        // restores them before Output reads the record number for the level below.
        if (pass > 0)
            for (int i = 0; i < b->FieldCount(); ++i) {
                TField *f = b->Fields()[i];
                if (std::find(textColumns.begin(), textColumns.end(), f) != textColumns.end())
                    continue;
                f->Clear();
                const QString name = f->FieldName();
                // Later passes meet the same names again, so each is searched for first and
                // inserted at its sorted place only when absent.
                const auto at = std::lower_bound(run_->BlankedColumns.begin(), run_->BlankedColumns.end(), name);
                if (at == run_->BlankedColumns.end() || *at != name)
                    run_->BlankedColumns.insert(at, name);
            }
        const bool done = resolver.IsDone();
        if (pass == 0 && done) {
            closed = emitWithSubBands(bandName_);
            break;
        }
        if (done) {
            closed = emitWithSubBands(bandName_ + QStringLiteral("xxx"));
            break;
        }
        if (!emit(bandName_ + (pass == 0 ? QStringLiteral("x") : QStringLiteral("xx"))))
            break; // no continuation bands in this template
    }
    if (!closed) {
        // The template cannot continue the record: it goes out whole.
        for (size_t c = 0; c < textColumns.size(); ++c)
            textColumns[c]->SetAsString(fullTexts[qsizetype(c)]);
        emitWithSubBands(bandName_);
    }
    // The record is still in edit state here, so the hook sees the values of the last row written.
    hook(RecordBandKind(), false);
}

void TCascadIterator::WriteTotalsBand(int parent)
{
    // The veto comes before the totals are computed, so a refused band costs no evaluation and
    // causes no page break.
    if (!hook(1, true))
        return;
    totals_->ComputeRow(parent);
    if (totals_->Totals()->StartNewPage)
        emit(QStringLiteral("PAGEBREAK"));
    TEnumInfo *numbering = run_->EnumInfo;
    // A totals row belongs to the record above this level, so the numbering steps back one level
    // while the band is written.
    if (numbering)
        --numbering->CurrentLevel;
    emit(QStringLiteral("RepTOTAL.") + run_->Prefix + totals_->DataSetName());
    if (numbering)
        ++numbering->CurrentLevel;
}

void TCascadIterator::Output()
{
    TClientDataSet *b = Buffer();
    // SetRange must have chosen the parent beforehand; the walk covers the records in that range,
    // and the totals at the end are those of the same parent.
    const int parent = currentParent_;
    b->First();
    BeginLevel();
    while (!b->Eof()) {
        if (EntireGroup)
            emit(QStringLiteral("BEGINBLOCK"));
        // Reset ahead of BeforeRecord, which may set it and may also move the buffer to another
        // record.
        skipChain_ = false;
        BeforeRecord();
        TEnumInfo *numbering = run_->EnumInfo;
        // Counted after BeforeRecord, so an "others" line takes one number like an ordinary
        // record.
        if (numbering)
            numbering->Increment(numbering->CurrentLevel);
        WriteRecordBand();
        if (next_ && !skipChain_) {
            // The level below is narrowed to this record's children and then walked completely
            // before the next record here, which makes the output depth first. Its own totals band
            // is written at the end of that call.
            next_->SetRange(objField_->AsInteger());
            if (numbering)
                ++numbering->CurrentLevel;
            next_->Output();
            if (numbering)
                --numbering->CurrentLevel;
        }
        AfterRecord();
        if (EntireGroup)
            emit(QStringLiteral("ENDBLOCK"));
        // The buffer moves first and the end is tested afterwards, so page breaks fall between
        // records and none follows the last.
        b->Next();
        if (PageBreak && !b->Eof())
            emit(QStringLiteral("PAGEBREAK"));
    }
    // Also written when the range held no records; ComputeRow then gives a count of 0 if nothing
    // was gathered for the parent.
    if (totals_)
        WriteTotalsBand(parent);
    EndLevel();
}

void TCascadIterator::AccumulateOthers(int parent, TTotalIterator *totals)
{
    if (!next_)
        return;
    TClientDataSet *b = next_->Buffer();
    // Each level narrows the one below to its current record and goes down until TDetailIterator's
    // own version counts the row. The parent number is passed on unchanged, so rows from every
    // depth add to the same totals record.
    next_->SetRange(objField_->AsInteger());
    for (b->First(); !b->Eof(); b->Next())
        next_->AccumulateOthers(parent, totals);
}

void TCascadIterator::CollectDataSets(std::vector<std::pair<QString, TDataSet *>> &out) const
{
    if (totals_)
        out.emplace_back(totals_->DataSetName(), totals_->Buffer());
    out.emplace_back(DataSetName(), Buffer());
    if (next_)
        next_->CollectDataSets(out);
}

void TCascadIterator::RegisterDataSets(TReportProcessor *processor) const
{
    std::vector<std::pair<QString, TDataSet *>> sets;
    CollectDataSets(sets);
    for (const auto &[name, ds] : sets)
        processor->AddDataSet(ds, name);
}

TBandEmitter ProcessorEmitter(TReportProcessor *processor)
{
    // The lambda holds the bare pointer, so the processor must outlive the emitter.
    return [processor](const QString &band) { return processor->ProcessBand(band); };
}

// ------------------------------------------------------------ groups

TGroupIterator::TGroupIterator(TCascadeRun *run, TReportGroupItem *group)
    : TCascadIterator(run, QStringLiteral("RepGROUPS.") + run->Prefix + group->DisplayName()), group_(group)
{
    EntireGroup = group->EntireGroup;
    PageBreak = group->PageBreak;
    TDataSet *src = run->Source();
    buffer_.GetFieldDefs().Add(cascade_cpp::ParentId, ftInteger);
    // Two keys are built side by side: this one gives the output order and includes the sort
    // expressions, while lookupColumns_ holds just the parent and the key values that tell one
    // group from another.
    QStringList keyCols{cascade_cpp::ParentId};
    lookupColumns_ << cascade_cpp::ParentId;
    // The group's sort expressions come first in its order: one column each,
    // computed for every group record once the rows are read (an aggregate
    // reads the totals the level below gathered under the record).
    for (qsizetype n = 0; n < group->SortItems.size(); ++n) {
        const QString text = group->SortItems[n].trimmed();
        if (text.isEmpty())
            continue;
        // Until the sourcer holds the expression it belongs to nobody else, so a failure while
        // setting the text or making the sourcer deletes it here.
        auto *expr = new TRptExpr(run->Accumulator());
        TDataSourcer *s = nullptr;
        try {
            expr->SetDataSet(src);
            expr->SetText(text);
            // Numbered by position in the list, so a blank item leaves a gap: the items A, blank,
            // B give the columns 0 and 2.
            s = new TDataSourcer(expr, QStringLiteral("RPTGEN_GROUP_IDX_FIELD_") + QString::number(n), nullptr);
        } catch (...) {
            delete expr;
            throw;
        }
        loader_.Add(s);
        AddSourceColumn(s);
        keyCols << s->Name();
    }
    // The text holds field and transform in turn: "City;;Day;yyyy" gives City without a transform
    // and Day formatted by yyyy. A missing last transform counts as empty.
    const QStringList parts = group->OrderFields.split(u';');
    QStringList taken;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString name = parts[i].trimmed();
        if (name.isEmpty())
            continue;
        const QString transform = i + 1 < parts.size() ? parts[i + 1].trimmed() : QString();
        TField *field = src->FindField(name);
        if (!field)
            DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
        if (!transform.isEmpty()) {
            const QString sub = TMaskedFieldsProcessor::MakeSubstituteName(field->FieldName(), src, taken);
            taken << sub;
            masks_.Add(field->FieldName(), sub, transform);
            buffer_.GetFieldDefs().Add(field->FieldName(), ftString, 15);
            buffer_.GetFieldDefs().Add(sub, field->DataType(), field->DataType() == ftMemo ? 255 : field->Size());
            // Records are ordered by the raw value but told apart by the formatted one. With yyyy,
            // two days of 2020 share one record, which sorts by the day read first. The system
            // record key gets its columns but stays out of both keys, so it does not split groups.
            if (field->FieldName() != QLatin1String(SystemRecordKeyField)) {
                keyCols << sub << field->FieldName();
                lookupColumns_ << field->FieldName();
                // A null source tells AddRecord that this key has to be formatted through a mask.
                lookupSources_ << nullptr;
            }
            continue;
        }
        auto *s = new TDataSourcer(nullptr, field->FieldName(), field);
        loader_.Add(s);
        AddSourceColumn(s);
        if (field->FieldName() != QLatin1String(SystemRecordKeyField)) {
            keyCols << field->FieldName();
            lookupColumns_ << field->FieldName();
            lookupSources_ << s;
        }
    }
    // The indexes may be unique because AddRecord makes one record for each parent and lookup key.
    // Descending applies to the index as a whole; the index on record numbers stays ascending.
    TIndexOptions opts = ixUnique | (group->DescendIndex ? ixDescending : 0);
    buffer_.GetIndexDefs().Add(QStringLiteral("DEFAULT"), keyCols.join(u';'), opts);
    buffer_.GetIndexDefs().Add(QStringLiteral("ID2"), lookupColumns_.join(u';'), opts);
    buffer_.GetIndexDefs().Add(cascade_cpp::GroupKeyIndex, cascade_cpp::ObjId, ixUnique);
    CreateBuffer();
}

QString TGroupIterator::DataSetName() const { return group_->DisplayName(); }

QString TGroupIterator::GetKeyText() const { return group_->OrderFieldNames().join(u','); }

int TGroupIterator::AggregateParent() const { return objField_->AsInteger(); }

void TGroupIterator::AddRecord(int parent)
{
    // Counted for every source row, whether or not it starts a new group record. These totals are
    // those of the enclosing level, hence the parent's number.
    if (totals_)
        totals_->Accumulate(parent);
    TDataSet *src = run_->Source();
    // The parent as two characters, then each key after a separator; the
    // buffer is kept between rows (no allocation for a group already made).
    QString &keyText = keyText_;
    keyText.resize(0);
    // Parent 70000 becomes the characters 0x1170 and 0x0001, and -1 becomes 0xFFFF twice. The
    // width is fixed, so no parent number can run into the key that follows.
    keyText += QChar(char16_t(quint32(parent) & 0xffff));
    keyText += QChar(char16_t(quint32(parent) >> 16));
    int m = 0;
    for (qsizetype i = 0; i < lookupSources_.size(); ++i) {
        keyText += u'\x1f';
        if (TDataSourcer *s = lookupSources_[i]) {
            const QVariant v = s->SourceField()->Value();
            // A null gets a mark of its own, so that it makes a different group from an empty
            // string.
            if (v.isNull())
                keyText += u'\x1e';
            else
                keyText += v.toString();
        } else {
            TFieldMask *mask = masks_.Items(m++);
            keyText += cascade_cpp::transformed(src->FieldByName(mask->FieldName), mask->Transform);
        }
    }
    int number;
    const auto found = made_.find(keyText);
    if (found != made_.end()) {
        number = found->second;
    } else {
        TClientDataSet *b = Buffer();
        // The record is filled from the row that first shows this key; later rows of the same
        // group change nothing in it and just pass its number on.
        number = NewRecordNumber();
        b->Append();
        parentField_->SetAsInteger(parent);
        objField_->SetAsInteger(number);
        loader_.CopyRecord();
        for (int i = 0; i < masks_.Count(); ++i) {
            TFieldMask *mask = masks_.Items(i);
            TField *f = src->FieldByName(mask->FieldName);
            // The field's own name carries the formatted text for display and lookup, the
            // substitute name the raw value for sorting.
            b->FieldByName(mask->FieldName)->SetAsString(cascade_cpp::transformed(f, mask->Transform));
            b->FieldByName(mask->SubstituteName)->SetValue(f->Value());
        }
        b->Post();
        // The characters are copied on purpose: a key sharing its data with keyText_ would make
        // the next row detach and allocate again.
        made_.emplace(QString(keyText.constData(), keyText.size()), number);
        run_->AddGroupLink(number, parent);
    }
    // The number becomes the parent of the level below, so the row ends in the detail buffer under
    // its innermost group.
    if (next_)
        next_->AddRecord(number);
}

void TGroupIterator::Clear()
{
    // A run that stopped inside the "others" line left its band name.
    if (!savedBandName_.isEmpty()) {
        bandName_ = savedBandName_;
        savedBandName_.clear();
    }
    // The numbers start over on the next read, so an old entry would point to a record that has
    // been emptied away and keep its group from being made.
    made_.clear();
    position_ = -1;
    othersNumber_ = 0;
    TCascadIterator::Clear();
}

// The count restarts for each parent, so the limit holds within each enclosing group and not over
// the whole report.
void TGroupIterator::BeginLevel() { position_ = -1; }

void TGroupIterator::BeforeRecord()
{
    // With a selection number of 3, positions 0, 1 and 2 go out as usual and the fourth record, at
    // position 3, starts the "others" line. Zero or less turns the limit off.
    if (group_->SelectionNumber <= 0 || ++position_ != group_->SelectionNumber)
        return;
    // This record and the rest of the level become the "others" line.
    othersNumber_ = run_->NewGroupNumber();
    run_->AddGroupLink(othersNumber_, currentParent_);
    TTotalIterator *totals = next_ ? next_->Totals() : nullptr;
    TClientDataSet *b = Buffer();
    // Runs from the current record to the end of the range, counting the detail rows under each
    // one for the "others" number.
    if (totals)
        for (; !b->Eof(); b->Next())
            AccumulateOthers(othersNumber_, totals);
    // Going to the last record makes the next step in Output end the level, so a level has one
    // such line at most. The band is written with the columns of that last record.
    b->Last();
    savedBandName_ = bandName_;
    bandName_ += QStringLiteral("OTHERS");
    // The chain below would show the children of the last record alone, so it is skipped;
    // AfterRecord writes the totals in its place.
    skipChain_ = true;
}

void TGroupIterator::AfterRecord()
{
    // The saved name doubles as the flag for an "others" line: it is empty for ordinary records.
    if (savedBandName_.isEmpty())
        return;
    bandName_ = savedBandName_;
    savedBandName_.clear();
    if (TTotalIterator *totals = next_ ? next_->Totals() : nullptr; totals && hook(2, true)) {
        // Computed from what BeforeRecord gathered; the band is the usual totals band with
        // "OTHERS" added.
        totals->ComputeRow(othersNumber_);
        emit(QStringLiteral("RepTOTAL.") + run_->Prefix + totals->DataSetName() + QStringLiteral("OTHERS"));
    }
}

// ------------------------------------------------------------ detail rows

TDetailIterator::TDetailIterator(TCascadeRun *run, const QStringList &fields, const QStringList &sortOrder)
    : TCascadIterator(run, QStringLiteral("RepDETAIL.") + run->Prefix + QStringLiteral("DET")),
      sorted_(!sortOrder.isEmpty())
{
    TDataSet *src = run->Source();
    QStringList names = fields;
    // Sort columns move to the front in their own order: fields A, B, C, D sorted by D, B become
    // D, B, A, C. A sort name missing from the fields is added.
    for (qsizetype i = 0; i < sortOrder.size(); ++i) {
        for (qsizetype j = 0; j < names.size(); ++j)
            if (names[j].compare(sortOrder[i], Qt::CaseInsensitive) == 0) {
                names.removeAt(j);
                break;
            }
        names.insert(i, sortOrder[i]);
    }
    buffer_.GetFieldDefs().Add(cascade_cpp::ParentId, ftInteger);
    QStringList sortCols;
    QStringList seen;
    for (const QString &name : names) {
        if (run->CreateSourcer) {
            // Held by a smart pointer so that a skipped duplicate is freed; the loader gets it by
            // release further down.
            std::unique_ptr<TDataSourcer> s(run->CreateSourcer(name));
            const QString column = s->SourceField() ? s->SourceField()->FieldName() : s->Name();
            // The local id is left out here because CreateBuffer adds that column itself, and a
            // second one of the same name would clash.
            if (seen.contains(column, Qt::CaseInsensitive) || column == cascade_cpp::LocalId)
                continue;
            seen << column;
            TDataSourcer *added = s.release();
            loader_.AddNamed(column, added);
            AddSourceColumn(added);
            continue;
        }
        TField *field = src->FindField(name);
        if (!field)
            DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
        if (seen.contains(field->FieldName(), Qt::CaseInsensitive) || field->FieldName() == cascade_cpp::LocalId)
            continue;
        seen << field->FieldName();
        auto *s = new TDataSourcer(nullptr, field->FieldName(), field);
        loader_.Add(s);
        AddSourceColumn(s);
    }
    for (const QString &name : sortOrder) {
        TField *field = src->FieldByName(name);
        if (field->DataType() != ftMemo) {
            sortCols << field->FieldName();
            continue;
        }
        // A memo sorts by its first 255 characters, in a column of its own.
        const QString sortName = TMaskedFieldsProcessor::MakeSubstituteName(field->FieldName(), nullptr, seen);
        seen << sortName;
        // The same source field feeds two columns, the full memo and its short sort copy. The
        // column is defined by hand because AddSourceColumn would make it a memo again.
        auto *s = new TDataSourcer(nullptr, sortName, field);
        loader_.Add(s);
        buffer_.GetFieldDefs().Add(sortName, ftString, 255);
        sortCols << sortName;
    }
    // Without a sort order the parent is the whole key; with one, the sort columns follow it, so
    // the order applies within each parent.
    QString defaultFields = cascade_cpp::ParentId;
    if (sorted_)
        defaultFields += u';' + sortCols.join(u';');
    buffer_.GetIndexDefs().Add(QStringLiteral("DEFAULT"), defaultFields, 0);
    // Many rows share a parent: the index is not unique.
    buffer_.GetIndexDefs().Add(cascade_cpp::GroupKeyIndex, cascade_cpp::ParentId, 0);
    CreateBuffer();
    // Null when the source has no such column; AddRecord then leaves the buffer's local id unset.
    sourceLocalId_ = src->FindField(cascade_cpp::LocalId);
    localId_ = Buffer()->FieldByName(cascade_cpp::LocalId);
}

QString TDetailIterator::GetKeyText() const
{
    QStringList names;
    for (int i = 0; i < Buffer()->FieldCount(); ++i)
        names << Buffer()->Fields()[i]->FieldName();
    return names.join(u',');
}

void TDetailIterator::AccumulateOthers(int parent, TTotalIterator *totals)
{
    // Reads the buffer's current row, so the caller has to place the buffer on each row in turn.
    totals->AccumulateFrom(Buffer(), parent);
}

int TDetailIterator::AggregateParent() const { return parentField_->AsInteger(); }

void TDetailIterator::AddRecord(int parent)
{
    // These are the innermost group's totals, or the report's when there are no groups; each
    // source row adds to them once.
    if (totals_)
        totals_->Accumulate(parent);
    TClientDataSet *b = Buffer();
    b->Append();
    parentField_->SetAsInteger(parent);
    // Detail rows count separately from groups, so a detail and a group may both be number 1; the
    // link table holds groups alone.
    objField_->SetAsInteger(NewRecordNumber());
    if (sourceLocalId_)
        localId_->SetValue(sourceLocalId_->Value());
    loader_.CopyRecord();
    b->Post();
}

// ------------------------------------------------------------ the chain

std::unique_ptr<TCascadIterator> BuildCascade(TCascadeRun *run, const std::vector<TReportGroupItem *> &groups,
                                              const QStringList &detailFields, const QStringList &sortOrder,
                                              TTotalDefs *reportTotals)
{
    if (!run->Source())
        return nullptr;
    // Built from the inside out, each group wrapping what exists so far. With groups Region and
    // City, City's totals go to the detail level, Region's to the City level and the report's to
    // the Region level. The chain keeps pointers to the run, the groups and the totals, which must
    // outlive it.
    std::unique_ptr<TCascadIterator> root = std::make_unique<TDetailIterator>(run, detailFields, sortOrder);
    for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
        if ((*g)->Totals.Count() > 0)
            root->SetTotals(std::make_unique<TTotalIterator>(&(*g)->Totals, run));
        auto group = std::make_unique<TGroupIterator>(run, *g);
        group->SetNext(std::move(root));
        root = std::move(group);
    }
    if (reportTotals && reportTotals->Count() > 0)
        root->SetTotals(std::make_unique<TTotalIterator>(reportTotals, run));
    return root;
}

void LoadCascade(TCascadeRun *run, TCascadIterator *root)
{
    TAccumulator *acc = run->Accumulator();
    if (acc) {
        // The chain has to be built before this, as its constructors compile the expressions whose
        // aggregates the table is prepared for.
        acc->UpdateUsedAggregates();
        acc->BuildTable();
        acc->SetAccumulating(true);
    }
    TDataSet *src = run->Source();
    for (src->First(); !src->Eof(); src->Next()) {
        if (run->RecordHook)
            run->RecordHook();
        // -1 is the parent of all outermost records.
        root->AddRecord(-1);
    }
    if (acc)
        acc->SetAccumulating(false);
    // Finish comes first, because it fills the aggregate columns and selects the DEFAULT index
    // that the range on parent -1 is then set on. After this the chain is ready for Output.
    root->Finish();
    root->SetRange(-1);
}

void ClearCascade(TCascadeRun *run, TCascadIterator *root)
{
    // The accumulator is not touched here; LoadCascade builds its table again at the start of the
    // next read.
    run->Clear();
    if (root)
        root->Clear();
}
