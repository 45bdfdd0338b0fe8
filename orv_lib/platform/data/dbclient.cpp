/*
 * Keeps the rows of a data set in memory, in a row store that several cursors can share. The ways
 * of opening meet in InternalOpen, which learns from creating_, pendingStore_ or pendingLoad_
 * where the rows come from; these are set just for the opening and cleared on scope exit, even
 * after an error. An open data set can append rows in bulk, order them by an index, narrow them by
 * a range, search them by key, and save them to a file. applyIndex fills indexFields_, on which
 * ranges and key searches depend, so an index has to be chosen before either is used.
 */
#include "dbclient.h"

#include "orv_lib/platform/rtl/cleanup.h"
#include "rowfeed.h"
#include "rowstore.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>

using orvdata::RecBuf;
using orvdata::RecordPtr;
using orvdata::RowStore;

// Writer and Reader convert the numbers they handle, but the row images go into the file as they
// lie in memory, so the machine itself must be little-endian.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "row images are written in little-endian order");

namespace dbclient_cpp {

const char kMagic[8] = {'O', 'R', 'V', 'D', 'S', 'E', 'T', '\x1a'};
// Written after the last row. LoadFromFile wants exactly these four bytes to be left over, so a
// file that was cut short or has extra bytes is refused.
const char kTrailer[4] = {'E', 'N', 'D', '!'};
// LoadFromFile accepts this number alone, so a change to what SaveToFile writes needs a new one.
constexpr quint32 kFormatVersion = 1;

class Writer
{
public:
    void bytes(const char *p, qsizetype n) { out.append(p, n); }
    void u32(quint32 v)
    {
        quint32 le = qToLittleEndian(v);
        out.append(reinterpret_cast<const char *>(&le), 4);
    }
    // Writes the count of UTF-16 units and then two bytes for each, so a text of 3 units takes 4 +
    // 6 = 10 bytes. Reader::str must mirror this.
    void str(const QString &s)
    {
        u32(quint32(s.size()));
        for (QChar c : s) {
            quint16 le = qToLittleEndian(c.unicode());
            out.append(reinterpret_cast<const char *>(&le), 2);
        }
    }
    QByteArray out;
};

class Reader
{
public:
    Reader(const QByteArray &d, const QString &file) : data(d), fileName(file) {}
    [[noreturn]] void truncated() const
    {
        throw EDBClient(Format(QStringLiteral("Data set file '%s' is truncated or damaged"), fileName));
    }
    // Hands out a pointer into data without copying and steps past the n bytes. The pointer is
    // good only as long as the byte array lives.
    const char *take(qsizetype n)
    {
        if (n < 0 || pos + n > data.size())
            truncated();
        const char *p = data.constData() + pos;
        pos += n;
        return p;
    }
    quint32 u32() { return qFromLittleEndian<quint32>(take(4)); }
    QString str()
    {
        quint32 n = u32();
        // The length is compared with the bytes that remain before the string is allocated, so a
        // damaged count fails here instead of asking for gigabytes.
        if (qsizetype(n) * 2 > data.size() - pos)
            truncated();
        const char *p = take(qsizetype(n) * 2);
        QString s(qsizetype(n), Qt::Uninitialized);
        for (quint32 i = 0; i < n; ++i)
            s[qsizetype(i)] = QChar(qFromLittleEndian<quint16>(p + 2 * i));
        return s;
    }
    // A reference, not a copy: the array given to the constructor must outlive the reader.
    const QByteArray &data;
    QString fileName;
    qsizetype pos = 0;
};

} // namespace dbclient_cpp

TClientDataSet::TClientDataSet(QObject *owner) : TDataSet(owner) {}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::CreateDataSet()
{
    CheckInactive();
    // Without definitions of its own the data set derives them from its fields. Only fkData fields
    // count, since the others have no stored cell.
    if (FieldDefs().Count() == 0)
        for (TField *f : Fields().list())
            if (f->FieldKind() == fkData)
                FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
    if (FieldDefs().Count() == 0)
        DatabaseError(QStringLiteral("Field definitions are missing"), this);
    // Lets InternalOpen go on with neither a store nor a fill, which it otherwise refuses; the
    // data set then opens empty.
    creating_ = true;
    {
        const auto cleanUp = OnScopeExit([&] { creating_ = false; });
        Open();
    }
}

void TClientDataSet::InternalOpen()
{
    if (!creating_ && !pendingStore_ && !pendingLoad_)
        DatabaseError(QStringLiteral("Missing data provider or data packet"), this);
    // A store handed over by a clone or a feed is installed before the base class opens, so that
    // the fields are checked against its layout below.
    if (pendingStore_)
        initStore(pendingStore_);
    TDataSet::InternalOpen();
    // A shared store must have been laid out for the same fields.
    std::vector<orvdata::SlotKind> kinds;
    int n = 0;
    for (TField *f : Fields().list())
        if (f->FieldKind() == fkData)
            ++n;
    // Only the number of cells is compared here: a store of 5 cells is refused for 4 data fields.
    // Callers that need equal types check them in their fill.
    if (int(layout().slots.size()) != n)
        DatabaseError(QStringLiteral("Fields do not match the shared data"), this);
    // The fill runs once the fields and the store exist, and before applyIndex, so that the order
    // and the view are built over the loaded rows.
    if (pendingLoad_)
        pendingLoad_();
    applyIndex(false);
}

void TClientDataSet::InternalOpenWith(const std::function<void()> &fill)
{
    // An empty function is replaced by one that does nothing, because InternalOpen reads an empty
    // pendingLoad_ as having no source of rows.
    pendingLoad_ = fill ? fill : std::function<void()>([] {});
    {
        const auto cleanUp = OnScopeExit([&] { pendingLoad_ = nullptr; });
        // The qualified call bypasses virtual dispatch, so an override of InternalOpen can call
        // this method without ending up in itself again.
        TClientDataSet::InternalOpen();
    }
}

void TClientDataSet::InternalOpenFed(TRowFeed &feed)
{
    if (State() != dsInactive)
        DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"), this);
    // The feed gives up its store here, and InternalOpen picks it up through pendingStore_. The
    // check of the columns waits in the fill, because the fields may not exist until the base
    // class has opened.
    pendingStore_ = feed.TakeStore();
    if (!pendingStore_)
        DatabaseError(QStringLiteral("Missing data provider or data packet"), this);
    // What the fill reads, held by one pointer (kept without an allocation
    // of its own): the fields made must be the feed's columns.
    struct Check {
        TClientDataSet *self;
        TRowFeed &feed;
    } check{this, feed};
    const auto cleanUp = OnScopeExit([&] { pendingStore_.reset(); });
    InternalOpenWith([c = &check]() {
        int n = 0;
        for (TField *f : c->self->Fields().list()) {
            if (f->FieldKind() != fkData)
                continue;
            // The data fields must follow the feed's columns one to one: the third data field
            // needs dataIndex 2 and the type of column 2. The test after the loop catches columns
            // that no field takes.
            if (f->dataIndex() != n || n >= c->feed.ColumnCount() || f->DataType() != c->feed.ColumnType(n))
                DatabaseError(QStringLiteral("Fields do not match the shared data"), c->self);
            ++n;
        }
        if (n != c->feed.ColumnCount())
            DatabaseError(QStringLiteral("Fields do not match the shared data"), c->self);
    });
}

void TClientDataSet::AppendRows(const QList<QVariantList> &rows)
{
    // While opening (InternalOpenWith) the store exists and no cursor is
    // shown yet; otherwise the data set must be open and browsing.
    const bool opening = State() == dsInactive && store();
    if (!opening) {
        CheckActive();
        CheckBrowseMode();
    }
    std::vector<TField *> targets;
    targets.reserve(size_t(FieldDefs().Count()));
    for (int i = 0; i < FieldDefs().Count(); ++i) {
        TField *f = FindField(FieldDefs().Items(i).Name);
        // One entry for each definition, in their order, so that entry i belongs to value i of a
        // row. A definition without a data field keeps its place as nullptr, or later values would
        // shift.
        targets.push_back(f && f->FieldKind() == fkData ? f : nullptr);
    }
    appendRowsBulk(rows, targets);
    // During opening nothing is announced here, because InternalOpen calls applyIndex after the
    // fill and that sends the event.
    if (!opening) {
        afterStoreChange(nullptr, 0);
        DataEvent(deDataSetChange, 0);
    }
}

// Tells whether rows of source can be taken over as plain bytes with the same result as setting
// field by field. It changes nothing but required, which receives the cells that must not be null.
// The callers answer -1 when it fails, so that the rows can be added another way.
bool TClientDataSet::rowImagesFit(TClientDataSet *source, const std::vector<std::pair<TField *, TField *>> &fields,
                                  std::vector<int> &required)
{
    if (!source || source == this || !source->Active() || !Active() || State() != dsBrowse || !CanModify())
        return false;
    // Copying bytes would run none of these handlers, so a single assigned one rules it out.
    if (BeforeInsert || AfterInsert || OnNewRecord || BeforePost || AfterPost || BeforeScroll || AfterScroll
        || OnCalcFields)
        return false;
    // The byte copy does not look for duplicate keys, so a unique or primary index rules it out as
    // well.
    for (int i = 0; i < indexDefs_.Count(); ++i)
        if (indexDefs_.Items(i).Options & (ixUnique | ixPrimary))
            return false;
    const orvdata::RowLayout &l = layout();
    const orvdata::RowLayout &sl = source->layout();
    if (l.slots.size() != sl.slots.size() || l.fixedSize != sl.fixedSize || l.varCount != sl.varCount)
        return false;
    // The bytes are not rearranged, so each cell must have the same kind and lie at the same place
    // on both sides.
    for (size_t i = 0; i < l.slots.size(); ++i)
        if (l.slots[i].kind != sl.slots[i].kind || l.slots[i].fixedOffset != sl.slots[i].fixedOffset
            || l.slots[i].varIndex != sl.slots[i].varIndex)
            return false;
    std::vector<bool> paired(l.slots.size(), false);
    required.clear();
    for (const auto &[s, t] : fields) {
        if (!s || !t || s->DataSet() != source || t->DataSet() != this || s->FieldKind() != fkData
            || t->FieldKind() != fkData)
            return false;
        const int i = t->dataIndex();
        // A pair must join cell i with cell i, and a target may occur once. Swapping two columns
        // of equal type, say 0 with 1, is refused because the copy would not swap them.
        if (i < 0 || i >= int(l.slots.size()) || s->dataIndex() != i || paired[size_t(i)])
            return false;
        if (s->DataType() != t->DataType() || s->Size() != t->Size() || t->ReadOnly() || t->OnChange
            || t->OnValidate)
            return false;
        switch (t->DataType()) {
        case ftString: case ftWideString: case ftFixedChar: case ftSmallint: case ftWord: case ftInteger:
        case ftAutoInc: case ftLargeint: case ftBoolean: case ftFloat: case ftCurrency: case ftBCD: case ftDate:
        case ftTime: case ftDateTime: case ftVarBytes: case ftBlob: case ftGraphic: case ftMemo: case ftFmtMemo:
        case ftWideMemo: break;
        default: return false; // fixed-size bytes are padded one by one
        }
        paired[size_t(i)] = true;
        if (t->Required())
            required.push_back(i);
    }
    // A data field left out of the pairs would still receive the source's cell along with the rest
    // of the row, instead of staying empty.
    for (TField *f : Fields().list())
        if (f->FieldKind() == fkData && (f->dataIndex() < 0 || !paired[size_t(f->dataIndex())]))
            return false;
    return true;
}

int TClientDataSet::AppendRowImages(TClientDataSet *source,
                                    const std::vector<std::pair<TField *, TField *>> &fields)
{
    std::vector<int> required;
    if (!rowImagesFit(source, fields, required))
        return -1;
    const orvdata::RowLayout &sl = source->layout();
    // All rows of the source have to be fetched and its view made current before viewCount can be
    // used as the number to copy.
    source->fetchUntil(INT_MAX);
    source->ensureView();
    const int n = source->viewCount();
    RowStore &st = *store();
    // Rows are built on the side and enter the store only after the last one passed. A null in a
    // required cell discards those already made and returns -1, with no row added.
    std::vector<char *> made;
    made.reserve(size_t(n));
    for (int v = 0; v < n; ++v) {
        const char *row = source->rowAt(v);
        const RecordPtr rec{row, nullptr, &sl};
        for (int i : required)
            if (rec.isNull(i)) {
                for (char *r : made)
                    st.discardRow(r);
                return -1;
            }
        // The header is left out of the copy, since makeRowRaw is given a new id from this store
        // for the new row.
        const uint32_t size = RowStore::rowSize(row, sl) - uint32_t(orvdata::kRowHeader);
        made.push_back(st.makeRowRaw(row + orvdata::kRowHeader, size, st.nextId()));
    }
    st.appendRows(made);
    afterStoreChange(nullptr, 0);
    DataEvent(deDataSetChange, 0);
    return n;
}

// Takes over the source's whole store instead of copying its rows, and returns their number, or -1
// with this data set still on its own store. Afterwards both data sets work on the same rows.
int TClientDataSet::ShareRowImages(TClientDataSet *source,
                                   const std::vector<std::pair<TField *, TField *>> &fields)
{
    std::vector<int> required;
    if (!rowImagesFit(source, fields, required))
        return -1;
    // This data set is new and alone on its store; the source shows every
    // row of its store in their natural order, with no other cursor on it.
    const std::shared_ptr<RowStore> mine = store();
    // A count of 2 is the local pointer and the data set's own; a third holder would be another
    // cursor, which would be left behind on the old store. The same reckoning applies to the
    // source's store.
    if (!mine->rows().empty() || mine->nextId() != 1 || mine.use_count() > 2)
        return -1;
    source->fetchUntil(INT_MAX);
    const std::shared_ptr<RowStore> theirs = source->store();
    if (!theirs || theirs.use_count() > 2 || source->order() || source->Filtered())
        return -1;
    const int n = source->viewCount();
    // If the view shows fewer rows than the store holds, something such as a range hides some, and
    // sharing would bring them to light.
    if (qsizetype(n) != qsizetype(theirs->rows().size()))
        return -1;
    // Ids as a copy would give them: 1, 2, ... in the natural order.
    uint32_t id = 1;
    for (char *row : theirs->rows()) {
        // Ids have to run without a gap: after 1 and 2 the next row must be 3, so a 4 there is
        // refused. id moves on only for rows that are not dead.
        if (RowStore::isDead(row) || RowStore::rowId(row) != id++)
            return -1;
        const RecordPtr rec{row, nullptr, &theirs->layout()};
        for (int i : required)
            if (rec.isNull(i))
                return -1;
    }
    initStore(theirs);
    afterStoreChange(nullptr, 0);
    applyIndex(true);
    return n;
}

void TClientDataSet::AppendFetchedRows(const QList<QVariantList> &rows)
{
    std::vector<TField *> targets;
    targets.reserve(size_t(FieldDefs().Count()));
    for (int i = 0; i < FieldDefs().Count(); ++i) {
        TField *f = FindField(FieldDefs().Items(i).Name);
        targets.push_back(f && f->FieldKind() == fkData ? f : nullptr);
    }
    // The cursor must not appear to move when more rows arrive, so both flags are kept and put
    // back after gotoRow.
    const bool bof = bof_, eof = eof_;
    appendRowsBulk(rows, targets);
    afterStoreChange(cur_, pos_);
    if (cur_)
        gotoRow(cur_);
    bof_ = bof;
    // A cursor that stood past the last row is no longer at the end once rows follow it; with an
    // empty batch it still is.
    eof_ = eof && rows.isEmpty();
    DataEvent(deDataSetChange, 0);
}

void TClientDataSet::InternalClose()
{
    // The index fields and key buffers were made for the fields and layout of this opening, so
    // they go before the base class closes. A kept key could not be read with the next layout.
    indexFields_.clear();
    keyLo_.reset();
    keyHi_.reset();
    keyBuf_.reset();
    keyOnlyField_ = -1;
    TDataSet::InternalClose();
}

void TClientDataSet::EmptyDataSet()
{
    CheckBrowseMode();
    // The store may be shared, so the rows are gone for its other cursors too.
    store()->clearRows();
    afterStoreChange(nullptr, 0);
    DataEvent(deDataSetChange, 0);
}

size_t TClientDataSet::DataSize() const
{
    if (!store())
        return 0;
    // Counts the room reserved for row pointers, not just the part in use: capacity for 1000 rows
    // adds 8000 bytes with 8-byte pointers. Cursors on one store each report the whole of it, so
    // their sizes must not be added up.
    return store()->bytesAllocated() + store()->rows().capacity() * sizeof(char *);
}

// ----------------------------------------------------------------- indexes

void TClientDataSet::AddIndex(const QString &name, const QString &fields, TIndexOptions options,
                              const QString &descFields, const QString &caseInsFields)
{
    if (Active())
        GetFieldList(fields); // unknown fields raise now
    TIndexDef &d = indexDefs_.Add(name, fields, options);
    d.DescFields = descFields;
    d.CaseInsFields = caseInsFields;
}

void TClientDataSet::DeleteIndex(const QString &name)
{
    int i = indexDefs_.IndexOf(name);
    if (i < 0)
        DatabaseErrorFmt(QStringLiteral("Index '%s' not found"), name, this);
    indexDefs_.Delete(i);
    // Deleting the index in use falls back to the natural order of the rows, and also drops a
    // range that rested on it.
    if (AnsiSameText(indexName_, name))
        SetIndexName(QString());
}

void TClientDataSet::SetIndexFieldNames(const QString &names)
{
    QString n = names;
    // Commas are stored as semicolons, so "A,B" and "A;B" are the same choice and the second does
    // not sort again.
    n.replace(QLatin1Char(','), QLatin1Char(';'));
    if (n == indexFieldNames_ && indexName_.isEmpty())
        return;
    if (Active())
        CheckBrowseMode();
    // Field names and an index name exclude each other, so setting one clears the other.
    // CheckBrowseMode comes before this change, so if it raises, the old order stays in force.
    indexFieldNames_ = n;
    indexName_.clear();
    if (Active())
        applyIndex(false);
}

void TClientDataSet::SetIndexName(const QString &name)
{
    if (AnsiSameText(name, indexName_) && indexFieldNames_.isEmpty())
        return;
    if (!name.isEmpty())
        indexDefs_.Find(name); // raises when missing
    if (Active())
        CheckBrowseMode();
    indexName_ = name;
    indexFieldNames_.clear();
    if (Active())
        applyIndex(false);
}

std::vector<orvdata::IndexPart> TClientDataSet::indexParts() const
{
    if (!indexName_.isEmpty())
        return indexParts(*const_cast<TIndexDefs &>(indexDefs_).Find(indexName_));
    // Plain field names are treated as a nameless index without options, which makes each part
    // ascending and case-sensitive.
    TIndexDef plain;
    plain.Fields = indexFieldNames_;
    return indexParts(plain);
}

std::vector<orvdata::IndexPart> TClientDataSet::indexParts(const TIndexDef &d) const
{
    std::vector<orvdata::IndexPart> parts;
    const QStringList desc = QString(d.DescFields).replace(QLatin1Char(','), QLatin1Char(';')).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QStringList cins = QString(d.CaseInsFields).replace(QLatin1Char(','), QLatin1Char(';')).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (TField *f : GetFieldList(d.Fields)) {
        if (f->FieldKind() != fkData || f->IsBlob())
            DatabaseErrorFmt(QStringLiteral("Field '%s' cannot be used in an index"), f->FieldName(),
                             const_cast<TClientDataSet *>(this));
        orvdata::IndexPart p;
        p.field = f->dataIndex();
        auto listed = [&](const QStringList &l) {
            return std::any_of(l.begin(), l.end(), [&](const QString &s) { return AnsiSameText(s.trimmed(), f->FieldName()); });
        };
        // A filled DescFields decides alone, and ixDescending counts only when it is empty. With
        // Fields "A;B" and DescFields "B", A ascends and B descends whatever the option says. Case
        // sensitivity follows the same rule.
        p.descending = desc.isEmpty() ? (d.Options & ixDescending) : listed(desc);
        p.caseInsensitive = cins.isEmpty() ? (d.Options & ixCaseInsensitive) : listed(cins);
        parts.push_back(p);
    }
    return parts;
}

// Compares the edit buffer with the stored rows of each unique or primary index and raises on the
// first duplicate. It does nothing when no record is being edited.
void TClientDataSet::CheckKeyViolation()
{
    if (!editBuf_)
        return;
    const orvdata::RowLayout &l = layout();
    const RecordPtr rec{nullptr, editBuf_.get(), &l};
    // In an edit the record's own stored row may hold the same key and must not count as a
    // duplicate; an insert has no such row.
    const char *self = state_ == dsEdit ? cur_ : nullptr;
    for (int i = 0; i < indexDefs_.Count(); ++i) {
        const TIndexDef &d = indexDefs_.Items(i);
        if (!(d.Options & (ixUnique | ixPrimary)))
            continue;
        std::vector<orvdata::IndexPart> parts = indexParts(d);
        if (parts.empty())
            continue;
        const orvdata::StoreIndex *idx = store()->findIndex(parts, true);
        const int n = int(parts.size());
        // The order is sorted by key, so the equal keys form one run. For keys 3, 5, 5, 8 and a
        // new 5 the search stops at position 1, and the loop below looks at the two fives only.
        auto it = std::lower_bound(idx->order.begin(), idx->order.end(), rec, [&](const char *row, const RecordPtr &k) {
            return idx->compareKeys(RecordPtr{row, nullptr, &l}, k, n) < 0;
        });
        for (; it != idx->order.end() && idx->compareKeys(RecordPtr{*it, nullptr, &l}, rec, n) == 0; ++it) {
            // The order can still list dead rows, and their keys are free to be used again.
            if (*it == self || orvdata::RowStore::isDead(*it))
                continue;
            QStringList key;
            for (TField *f : GetFieldList(d.Fields))
                key << f->FieldName() + QStringLiteral(" = ") + (f->IsNull() ? QStringLiteral("null") : f->AsString());
            DatabaseError(QStringLiteral("Key violation: index '%1' already holds a record with %2")
                              .arg(d.Name, key.join(QStringLiteral(", "))),
                          this);
        }
    }
}

// Puts the chosen index into force: rebuilds indexFields_, sets the order, makes the view and
// announces the change. A null index means natural order, in which ranges and key searches raise
// because indexFields_ is empty.
void TClientDataSet::applyIndex(bool keepRange)
{
    // No index chosen: the rows in their own order, with no fields to read.
    const bool none = indexName_.isEmpty() && indexFieldNames_.isEmpty();
    std::vector<orvdata::IndexPart> parts = none ? std::vector<orvdata::IndexPart>() : indexParts();
    indexFields_.clear();
    if (!none) {
        QString fields = indexName_.isEmpty() ? indexFieldNames_ : indexDefs_.Find(indexName_)->Fields;
        for (TField *f : GetFieldList(fields))
            indexFields_.push_back(f);
    }
    orvdata::StoreIndex *idx = parts.empty() ? nullptr : store()->findIndex(parts, true);
    // Range bounds are keys over the previous index fields, so a change of index drops them.
    // keepRange is for a caller that changes the store but not the index.
    if (!keepRange)
        setRangeBounds(false, nullptr, 0, nullptr, 0);
    setOrder(idx);
    ensureView();
    bof_ = eof_ = viewCount() == 0;
    DataEvent(deDataSetChange, 0);
}

// ------------------------------------------------------------------ ranges

void TClientDataSet::beginKey(bool start)
{
    CheckBrowseMode();
    if (indexFields_.empty())
        DatabaseError(QStringLiteral("No index currently active"), this);
    // Each bound gets a fresh buffer, so values of an earlier range do not linger. In dsSetKey,
    // setKeyBuf_ names the buffer that assignments to the fields go to.
    auto &k = start ? keyLo_ : keyHi_;
    k = std::make_unique<RecBuf>();
    k->init(layout());
    setKeyBuf_ = k.get();
    SetState(dsSetKey);
}

void TClientDataSet::SetRangeStart() { beginKey(true); }
void TClientDataSet::SetRangeEnd() { beginKey(false); }

// Counts the index fields up to the last one that is set, so a null in between still takes part.
// With three index fields, (7, null, 2) gives 3, (7, null, null) gives 1 and an unset key gives 0.
int TClientDataSet::keyCount(const RecBuf &key) const
{
    RecordPtr r{nullptr, &key, &layout()};
    int n = 0;
    for (size_t i = 0; i < indexFields_.size(); ++i)
        if (!r.isNull(indexFields_[i]->dataIndex()))
            n = int(i) + 1;
    return n;
}

void TClientDataSet::ApplyRange()
{
    CheckBrowseMode();
    if (indexFields_.empty())
        DatabaseError(QStringLiteral("No index currently active"), this);
    RecBuf empty;
    empty.init(layout());
    // A bound that was not set is replaced by an all-null key, whose count is 0.
    const RecBuf &lo = keyLo_ ? *keyLo_ : empty;
    const RecBuf &hi = keyHi_ ? *keyHi_ : empty;
    int nlo = keyCount(lo), nhi = keyCount(hi);
    setRangeBounds(true, &lo, nlo, &hi, nhi);
    First();
}

void TClientDataSet::CancelRange()
{
    CheckBrowseMode();
    keyLo_.reset();
    keyHi_.reset();
    // The keys are dropped even when no range was applied, but then the visible rows are the same
    // and no event is sent.
    if (!rangeActive_)
        return;
    setRangeBounds(false, nullptr, 0, nullptr, 0);
    ensureView();
    bof_ = eof_ = viewCount() == 0;
    DataEvent(deDataSetChange, 0);
}

void TClientDataSet::SetRange(const QVariantList &startValues, const QVariantList &endValues)
{
    setRange(startValues.constData(), startValues.size(), endValues.constData(), endValues.size());
}

void TClientDataSet::SetRange(std::initializer_list<QVariant> startValues, std::initializer_list<QVariant> endValues)
{
    setRange(startValues.begin(), qsizetype(startValues.size()), endValues.begin(), qsizetype(endValues.size()));
}

void TClientDataSet::setRange(const QVariant *lo, qsizetype loCount, const QVariant *hi, qsizetype hiCount)
{
    CheckBrowseMode();
    if (indexFields_.empty())
        DatabaseError(QStringLiteral("No index currently active"), this);
    // Fewer values than index fields are allowed. With the index "A;B", one value of 5 on both
    // sides gives counts of 1 and 1, so A is bounded by 5 while B is left free.
    keyLo_ = std::make_unique<RecBuf>();
    keyHi_ = std::make_unique<RecBuf>();
    fillKey(*keyLo_, lo, loCount);
    fillKey(*keyHi_, hi, hiCount);
    ApplyRange();
}

void TClientDataSet::fillKey(RecBuf &key, const QVariant *values, qsizetype count)
{
    if (count > qsizetype(indexFields_.size()))
        DatabaseError(QStringLiteral("Too many key values"), this);
    key.init(layout());
    RecBuf *savedBuf = setKeyBuf_;
    TDataSetState saved = state_;
    // SetValue writes wherever setKeyBuf_ points while the state is dsSetKey. state_ is assigned
    // directly, without SetState, because this borrowing is internal. Both are restored even if a
    // value cannot be converted.
    setKeyBuf_ = &key;
    state_ = dsSetKey;
    {
        const auto cleanUp = OnScopeExit([&] {
            state_ = saved;
            setKeyBuf_ = savedBuf;
        });
        for (qsizetype i = 0; i < count; ++i)
            indexFields_[size_t(i)]->SetValue(values[i]);
    }
}

// Finds the first visible row whose first count index fields are not below the key, and returns
// its position in the view, or the number of rows if there is none. exact tells whether that row
// equals the key. The caller makes sure that an order is set.
qsizetype TClientDataSet::searchKey(const RecBuf &key, int count, bool &exact)
{
    // The view is made again only when the rows changed: the test that
    // ensureView starts with, here without the call.
    if (!store_ || viewVersion_ != store_->version())
        ensureView();
    const orvdata::RowLayout &l = store_->layout();
    RecordPtr k{nullptr, &key, &l};
    auto cmp = [&](const char *row, const RecordPtr &kk) {
        return order()->compareKeys(RecordPtr{row, nullptr, &l}, kk, count) < 0;
    };
    qsizetype p;
    const qsizetype n = useFiltered_ ? qsizetype(filteredRows_.size()) : sliceHi_ - sliceLo_;
    if (useFiltered_) {
        // The filtered rows are kept as a list of their own, which must be in index order for this
        // search to work.
        auto it = std::lower_bound(filteredRows_.begin(), filteredRows_.end(), k, cmp);
        p = it - filteredRows_.begin();
        exact = p < n && order()->compareKeys(RecordPtr{rowAt(int(p)), nullptr, &l}, k, count) == 0;
    } else {
        int settled = -1;
        // The index is searched by its own positions, while callers want positions in the view. If
        // the slice runs from 10 to 20 and the search stops at 13, p is 3.
        p = qsizetype(order()->lowerBoundKey(k, count, size_t(sliceLo_), size_t(sliceHi_), &settled)) - sliceLo_;
        // settled stays -1 if the search did not find out whether the keys are equal, and just
        // then one more comparison is made.
        exact = settled >= 0 ? settled == 1 : p < n && order()->compareKeyAt(size_t(p + sliceLo_), k, count) == 0;
    }
    return p;
}

qsizetype TClientDataSet::searchKeyValues(const QVariant *values, qsizetype count, bool &exact)
{
    CheckBrowseMode();
    if (indexFields_.empty() || !order())
        DatabaseError(QStringLiteral("No index currently active"), this);
    // One key buffer kept for the searches: no allocation per call.
    if (!keyBuf_)
        keyBuf_ = std::make_unique<RecBuf>();
    TField *first = indexFields_[0];
    const orvdata::RowLayout &l = layout();
    if (count == 1 && first->FieldKind() == fkData && l.slots[size_t(first->dataIndex())].varIndex < 0) {
        // One value for a fixed-size cell: only that cell of the key is
        // compared, so it is written straight into the kept buffer.
        const int field = first->dataIndex();
        // The rest of the key stays null, as a full fill leaves it (the key
        // is kept for EditKey): cleared once, then only this cell changes.
        if (keyOnlyField_ != field || keyBuf_->fixed.size() != size_t(l.fixedSize)
            || keyBuf_->var.size() != size_t(l.varCount)) {
            keyBuf_->init(l);
            keyOnlyField_ = field;
        }
        const orvdata::FieldSlot &slot = l.slots[size_t(field)];
        const QVariant &v = values[0];
        if (slot.kind == orvdata::SlotKind::Int32 && v.metaType() == QMetaType::fromType<int>()
            && (first->DataType() == ftInteger || first->DataType() == ftAutoInc)) {
            // The commonest key, an int for a 32-bit integer field: nothing
            // to convert or check.
            const int x = *static_cast<const int *>(v.constData());
            std::memcpy(keyBuf_->fixed.data() + slot.fixedOffset, &x, sizeof x);
            // A set bit marks a null cell, so the bit is cleared now that a value is there. Field
            // 10 has bit 2 of byte 1.
            keyBuf_->fixed[size_t(field >> 3)] &= char(~(1 << (field & 7)));
        } else {
            try {
                writeKeyCell(first, v, *keyBuf_);
            } catch (...) {
                keyBuf_->init(l); // as a failed full fill leaves it
                throw;
            }
        }
    } else {
        // A full fill may set several cells, so the next single-value search must clear the buffer
        // again.
        keyOnlyField_ = -1;
        fillKey(*keyBuf_, values, count);
    }
    return searchKey(*keyBuf_, int(count), exact);
}

bool TClientDataSet::findKey(const QVariant *values, qsizetype count)
{
    bool exact = false;
    const qsizetype p = searchKeyValues(values, count, exact);
    // A failed search leaves the cursor where it was and runs no scroll handlers.
    if (!exact)
        return false;
    DoBeforeScroll();
    pos_ = int(p);
    // rowAt(pos_), in line.
    cur_ = useFiltered_ ? filteredRows_[size_t(p)] : (index_ ? index_->order : store_->rows())[size_t(sliceLo_ + p)];
    bof_ = eof_ = false;
    // Calculated values still belong to the row just left, so they are dropped before the event
    // makes controls read the new one.
    clearCalcCache();
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
    return true;
}

void TClientDataSet::findNearest(const QVariant *values, qsizetype count)
{
    bool exact = false;
    const qsizetype p = searchKeyValues(values, count, exact);
    int n = viewCount();
    if (n == 0)
        return;
    DoBeforeScroll();
    // A key above the last row settles on that row and sets eof_. With keys 10, 20, 30 a search
    // for 25 stops on 30 with eof_ false, and one for 40 stops on 30 with eof_ true.
    pos_ = int(std::min<qsizetype>(p, n - 1));
    cur_ = rowAt(pos_);
    bof_ = false;
    eof_ = p >= n;
    clearCalcCache();
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

// ------------------------------------------------------------------ clones

void TClientDataSet::CloneCursor(TClientDataSet *source, bool reset, bool keepSettings)
{
    if (!source || source == this)
        DatabaseError(QStringLiteral("Invalid clone source"), this);
    source->CheckActive();
    Close();
    FieldDefs().Assign(source->FieldDefs());
    indexDefs_.Assign(source->indexDefs_);
    logChanges_ = source->logChanges_;
    // There are three modes: reset clears the index and the filter, keepSettings leaves this data
    // set's own, and neither copies the source's. If both are given, reset wins.
    bool copySettings = !reset && !keepSettings;
    if (reset) {
        indexFieldNames_.clear();
        indexName_.clear();
        SetFiltered(false);
        SetFilterText(QString());
    } else if (copySettings) {
        indexFieldNames_ = source->indexFieldNames_;
        indexName_ = source->indexName_;
        SetFilterText(source->Filter());
        SetFilterOptions(source->FilterOptions());
        SetFiltered(source->Filtered());
    }
    // Only the store is shared. Index, filter, range and position belong to each cursor.
    pendingStore_ = source->store();
    {
        const auto cleanUp = OnScopeExit([&] {
            creating_ = false;
            pendingStore_.reset();
        });
        creating_ = true;
        Open();
    }
    // The range is copied after Open, because applyIndex clears the bounds while opening. It needs
    // an order, as its bounds are index keys.
    if (copySettings && source->rangeActive_ && source->rangeLo_ && order()) {
        setRangeBounds(true, source->rangeLo_.get(), source->rangeLoCount_, source->rangeHi_.get(), source->rangeHiCount_);
    }
    if (!reset) {
        source->ensureView();
        if (source->cur_)
            gotoRow(source->cur_);
    }
    ensureView();
    bof_ = eof_ = viewCount() == 0;
    DataEvent(deDataSetChange, 0);
}

// -------------------------------------------------------------------- files

void TClientDataSet::SaveToFile(const QString &fileName)
{
    using namespace dbclient_cpp;
    CheckBrowseMode();
    Writer w;
    w.bytes(kMagic, 8);
    w.u32(kFormatVersion);
    // Definitions in the order of the stored cells.
    std::vector<TField *> dataFields;
    for (TField *f : Fields().list())
        if (f->FieldKind() == fkData)
            dataFields.push_back(f);
    // The loader takes the nth definition as cell n of each row image, so the definitions must be
    // written in cell order even if the fields are arranged otherwise.
    std::sort(dataFields.begin(), dataFields.end(), [](TField *a, TField *b) { return a->dataIndex() < b->dataIndex(); });
    w.u32(quint32(dataFields.size()));
    for (TField *f : dataFields) {
        int di = FieldDefs().IndexOf(f->FieldName());
        const TFieldDef *d = di >= 0 ? &FieldDefs().Items(di) : nullptr;
        w.str(f->FieldName());
        w.u32(quint32(f->DataType()));
        // The definition is preferred over the field for size and required; a field without one is
        // described by itself, with precision 0.
        w.u32(quint32(d ? d->Size : f->Size()));
        w.u32((d ? d->Required : f->Required()) ? 1 : 0);
        w.u32(quint32(d ? d->Precision : 0));
    }
    w.u32(logChanges_ ? 1 : 0);
    w.u32(quint32(indexDefs_.Count()));
    for (int i = 0; i < indexDefs_.Count(); ++i) {
        const TIndexDef &d = indexDefs_.Items(i);
        w.str(d.Name);
        w.str(d.Fields);
        w.u32(quint32(d.Options));
        w.str(d.DescFields);
        w.str(d.CaseInsFields);
    }
    w.str(indexFieldNames_);
    w.str(indexName_);
    // The rows come from the store and not from the view, so a filter or a range does not narrow
    // the file, and the index order is not saved as row order.
    const auto &rows = store()->rows();
    const orvdata::RowLayout &l = layout();
    w.u32(quint32(rows.size()));
    for (const char *r : rows) {
        // Row headers stay out of the file; loading numbers the rows anew from 1.
        quint32 size = RowStore::rowSize(r, l) - orvdata::kRowHeader;
        w.u32(size);
        w.bytes(r + orvdata::kRowHeader, qsizetype(size));
    }
    w.bytes(kTrailer, 4);
    // The file is opened only when all bytes are ready, so an error further up leaves an existing
    // file as it was. A short write counts as a failure.
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(w.out) != w.out.size() || !f.flush())
        throw EDBClient(Format(QStringLiteral("Cannot write data set file '%s': %s"), fileName, f.errorString()));
}

void TClientDataSet::LoadFromFile(const QString &fileName)
{
    using namespace dbclient_cpp;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDBClient(Format(QStringLiteral("Cannot open data set file '%s': %s"), fileName, file.errorString()));
    // Row images are later copied straight out of this array, so it must live until Open below has
    // finished.
    const QByteArray data = file.readAll();
    Reader rd(data, fileName);
    if (data.size() < 8 || std::memcmp(data.constData(), kMagic, 8) != 0)
        throw EDBClient(Format(QStringLiteral("'%s' is not a data set file"), fileName));
    rd.take(8);
    quint32 version = rd.u32();
    if (version != kFormatVersion)
        throw EDBClient(Format(QStringLiteral("Data set file '%s' has format version %d, which this program does not read"),
                               fileName, int(version)));
    TFieldDefs defs;
    quint32 nf = rd.u32();
    if (nf == 0 || nf > 4096)
        rd.truncated();
    std::vector<orvdata::SlotKind> kinds;
    for (quint32 i = 0; i < nf; ++i) {
        TFieldDef &d = defs.AddFieldDef();
        d.Name = rd.str();
        quint32 t = rd.u32();
        if (t == ftUnknown || t > ftWideMemo || d.Name.isEmpty())
            rd.truncated();
        d.DataType = TFieldType(t);
        d.Size = int(rd.u32());
        d.Required = rd.u32() != 0;
        d.Precision = int(rd.u32());
    }
    bool logChanges = rd.u32() != 0;
    TIndexDefs idefs;
    quint32 ni = rd.u32();
    if (ni > 4096)
        rd.truncated();
    for (quint32 i = 0; i < ni; ++i) {
        QString name = rd.str();
        QString fields = rd.str();
        TIndexOptions opt = TIndexOptions(rd.u32());
        TIndexDef &d = idefs.Add(name, fields, opt);
        d.DescFields = rd.str();
        d.CaseInsFields = rd.str();
    }
    QString ifn = rd.str();
    QString iname = rd.str();
    quint32 nrows = rd.u32();
    // Validate every row image before anything changes.
    std::vector<std::pair<qsizetype, quint32>> rowsAt;
    // The row count comes from the file, so the reservation is capped. Each row needs at least its
    // 4-byte size, so a file of 400 bytes that claims a million rows reserves 100 entries.
    rowsAt.reserve(std::min<quint32>(nrows, quint32(data.size() / 4)));
    // The layout the rows must have: derived from the definitions as the
    // default fields will be created.
    {
        // The probe also takes the indexes, so that an index on a field
        // the file lacks fails here, while the target is still untouched.
        TClientDataSet probe;
        try {
            for (int i = 0; i < defs.Count(); ++i)
                probe.FieldDefs().Add(defs.Items(i).Name, defs.Items(i).DataType, defs.Items(i).Size);
        } catch (const Exception &e) {
            // Two fields of one name, a size the type does not take...
            throw EDBClient(Format(QStringLiteral("Data set file '%s' is damaged: %s"), fileName, e.Message()));
        }
        // Every field an index names must be in the file, active or not: a
        // definition left on the data set would break its next load.
        auto checkFields = [&](const QString &list) {
            for (const QString &name : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                bool found = false;
                for (int i = 0; i < defs.Count() && !found; ++i)
                    found = defs.Items(i).Name.compare(name.trimmed(), Qt::CaseInsensitive) == 0;
                if (!found)
                    throw EDBClient(Format(QStringLiteral("Data set file '%s' is damaged: an index names the field '%s', "
                                                          "which the file lacks"),
                                           fileName, name.trimmed()));
            }
        };
        for (int i = 0; i < idefs.Count(); ++i) {
            checkFields(idefs.Items(i).Fields);
            checkFields(idefs.Items(i).DescFields);
            checkFields(idefs.Items(i).CaseInsFields);
        }
        checkFields(ifn);
        probe.IndexDefs().Assign(idefs);
        probe.indexFieldNames_ = ifn;
        // An active index without a definition falls back to no index, since looking it up would
        // raise. The same choice is made again for the real data set further down.
        probe.indexName_ = iname.isEmpty() || idefs.IndexOf(iname) >= 0 ? iname : QString();
        try {
            probe.CreateDataSet();
        } catch (const Exception &e) {
            throw EDBClient(Format(QStringLiteral("Data set file '%s' is damaged: %s"), fileName, e.Message()));
        }
        const orvdata::RowLayout &l = probe.layout();
        std::vector<int> dateFields;
        for (int i = 0; i < defs.Count() && i < int(l.slots.size()); ++i) {
            const TFieldType t = defs.Items(i).DataType;
            if ((t == ftDate || t == ftTime || t == ftDateTime) && l.slots[size_t(i)].kind == orvdata::SlotKind::Double)
                dateFields.push_back(i);
        }
        for (quint32 i = 0; i < nrows; ++i) {
            quint32 size = rd.u32();
            qsizetype at = rd.pos;
            const char *p = rd.take(qsizetype(size));
            // An image starts with the fixed cells and a 4-byte length for each variable one, and
            // the variable bytes follow. With fixedSize 12 and two variable cells of 6 and 10
            // bytes, head is 20 and the size must be 36.
            quint32 head = quint32(l.fixedSize + 4 * l.varCount);
            if (size < head)
                rd.truncated();
            // Summed in 64 bits, so that several huge lengths cannot wrap around to the expected
            // size.
            quint64 total = head;
            for (int v = 0; v < l.varCount; ++v) {
                quint32 lf = orvdata::readCell<quint32>(p + l.fixedSize + 4 * v);
                // Wide text has two bytes to a unit, so an odd length cannot be right.
                if ((lf & orvdata::kWideFlag) && (lf & 1))
                    rd.truncated();
                total += lf & orvdata::kLenMask;
            }
            if (total != size)
                rd.truncated();
            // A date out of the calendar (NaN, 1e300) is refused here
            // rather than when it is first shown.
            for (int f : dateFields) {
                // A set bit marks the cell as null, and then its bytes mean nothing and are not
                // tested.
                if ((static_cast<unsigned char>(p[f >> 3]) >> (f & 7)) & 1)
                    continue;
                const double v = orvdata::readCell<double>(p + l.slots[size_t(f)].fixedOffset);
                // Written as a negated range because NaN fails each comparison; testing for values
                // outside the limits would let it through.
                if (!(v > -693594.0 && v < 2958466.0))
                    throw EDBClient(Format(QStringLiteral("Data set file '%s' holds an invalid date in field %s of row %d"),
                                           fileName, defs.Items(f).Name, int(i) + 1));
            }
            rowsAt.emplace_back(at, size);
        }
        if (data.size() - rd.pos != 4 || std::memcmp(data.constData() + rd.pos, kTrailer, 4) != 0)
            rd.truncated();
        // The probe ends with this block, so the cell kinds are noted for comparison with the real
        // layout after opening.
        kinds.clear();
        for (const auto &s : l.slots)
            kinds.push_back(s.kind);
    }
    // Apply.
    Close();
    // The checks above raised, if at all, while the old rows were still in place. From here on the
    // data set is closed and changed, and an error in Open does not bring the old contents back.
    FieldDefs().Assign(defs);
    indexDefs_.Assign(idefs);
    logChanges_ = logChanges;
    indexFieldNames_ = ifn;
    indexName_ = iname.isEmpty() || idefs.IndexOf(iname) >= 0 ? iname : QString();
    // Runs inside Open and refers to local variables, so it must be cleared before this method
    // returns, which the scope guard does.
    pendingLoad_ = [&]() {
        const orvdata::RowLayout &l = layout();
        bool same = int(l.slots.size()) == int(kinds.size());
        // The target may have fields of its own that differ from the file, and the images would
        // then be read with the wrong cells.
        for (size_t i = 0; same && i < kinds.size(); ++i)
            same = l.slots[i].kind == kinds[i];
        if (!same)
            throw EDBClient(Format(QStringLiteral("Data set file '%s' does not match the fields of %s"), fileName, Name()));
        RowStore &st = *store();
        st.rows().reserve(rowsAt.size());
        uint32_t id = 1;
        for (const auto &ra : rowsAt)
            st.rows().push_back(st.makeRowRaw(data.constData() + ra.first, ra.second, id++));
        // The rows went straight into the list, so the store has to be told that it changed.
        st.touch();
    };
    {
        const auto cleanUp = OnScopeExit([&] { pendingLoad_ = nullptr; });
        Open();
    }
}

// --------------------------------------------------- key search by fields

void TClientDataSet::beginSearchKey(bool clear)
{
    CheckBrowseMode();
    if (indexFields_.empty() || !order())
        DatabaseError(QStringLiteral("No index currently active"), this);
    if (!keyBuf_) {
        keyBuf_ = std::make_unique<RecBuf>();
        // A new buffer has no layout yet, so EditKey without an earlier key starts from an empty
        // one, just as SetKey does. Otherwise EditKey goes on from the last key, including one
        // left by a search by values.
        clear = true;
    }
    if (clear)
        keyBuf_->init(layout());
    keyOnlyField_ = -1; // the index fields may take any values now
    setKeyBuf_ = keyBuf_.get();
    SetState(dsSetKey);
}

void TClientDataSet::SetKey() { beginSearchKey(true); }
void TClientDataSet::EditKey() { beginSearchKey(false); }

void TClientDataSet::gotoSearchKey(bool nearest, bool &found)
{
    CheckBrowseMode();
    if (indexFields_.empty() || !order() || !keyBuf_)
        DatabaseError(QStringLiteral("No index currently active"), this);
    bool exact = false;
    // Only the fields up to the last one set are compared, so a key that fills just the first of
    // two index fields finds the first row with that value.
    const qsizetype p = searchKey(*keyBuf_, keyCount(*keyBuf_), exact);
    found = exact;
    const int n = viewCount();
    // A nearest search moves whenever there is a row at all, an exact one only on a match.
    // Otherwise the cursor stays and no handler runs.
    if (nearest ? n == 0 : !exact)
        return;
    DoBeforeScroll();
    pos_ = int(std::min<qsizetype>(p, n - 1));
    cur_ = rowAt(pos_);
    bof_ = false;
    // True only for a nearest search beyond the last row, because an exact match lies inside the
    // view.
    eof_ = p >= n;
    clearCalcCache();
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

bool TClientDataSet::GotoKey()
{
    bool found = false;
    gotoSearchKey(false, found);
    return found;
}

void TClientDataSet::GotoNearest()
{
    bool found = false;
    // found is dropped here; a caller who needs to know whether the key matched uses GotoKey.
    gotoSearchKey(true, found);
}
