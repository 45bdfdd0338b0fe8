// Query helpers with name/value parameter pairs, the table cache and the
// record walker.
#include "tools/vx_setup/support/dsutils.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cleanup.h"

namespace dsutils_cpp {

// Runs short SQL statements with parameters taken from a flat list of names and values, loads
// whole tables into caches, and walks data sets to join their values into text. Query helpers
// funnel through CreateLightQuery and FillParamsFromArray, so an access and a parameter list are
// handled alike for reads and for plain execution. The walk goes from ForEachRecord through Step
// to ProcessRecord, between a BeginUpdate and an EndUpdate that put the data set back as it was.
// QueryColumnAsCommaText joins the two halves: it opens a query and hands its rows to the walker.
const char16_t *const BadArray = u"Не верный формат массива параметров";
const char16_t *const FillFailed = u"Ошибка при заполнении параметров из массива:\r\n";

// The kernel's own exceptions carry a Unicode message, which is taken as it is; for others what()
// is read in the local 8-bit encoding.
QString messageOf(const std::exception &e)
{
    if (const auto *ex = dynamic_cast<const Exception *>(&e))
        return ex->Message();
    return QString::fromLocal8Bit(e.what());
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

// The null test comes first, so a null value never reaches the type tests. A name ID with the list
// 7, 9 sets ID1 to 7 and ID2 to 9, counting from 1; an empty list touches no parameter. Null
// elements inside a list are not cleared but passed to SetValue like the others.
void assignPair(const QString &name, const QVariant &value, TParams &params)
{
    if (value.isNull()) {
        params.ParamByName(name)->Clear();
        return;
    }
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        const QVariantList items = value.toList();
        for (qsizetype i = 0; i < items.size(); ++i) {
            TParam *p = params.ParamByName(QStringLiteral("%1%2").arg(name, QString::number(i + 1)));
            p->SetValue(items[i]);
            p->ParamType = ptInputOutput;
        }
        return;
    }
    TParam *p = params.ParamByName(name);
    // A QString of 255 characters still takes the plain branch, and so does a QByteArray of
    // whatever length.
    if (value.typeId() == QMetaType::QString && value.toString().size() >= 256) {
        p->DataType = ftMemo;
        p->SetValue(value.toString());
    } else {
        p->SetValue(value);
    }
    p->ParamType = ptInputOutput;
}

} // namespace dsutils_cpp

// Text that is not a number also gives 0, through toInt, so a caller cannot tell it from a missing
// value. RegisterReleaseTasks relies on 0 meaning that no row was found.
int VariantToIntOrZero(const QVariant &Value)
{
    if (!Value.isValid() || Value.isNull() || (dsutils_cpp::isText(Value) && Value.toString().isEmpty()))
        return 0;
    return Value.toInt();
}

void FillParamsFromArray(const QVariantList &Values, TParams &Params, const TParamNameMap &NameMap)
{
    if (Values.isEmpty())
        return;
    // Whole pairs only, each named by a text.
    if (Values.size() % 2 != 0)
        throw Exception(QString::fromUtf16(dsutils_cpp::BadArray));
    // The whole list is checked before the first assignment, so a malformed one leaves Params
    // untouched. Blank names are refused too; trimming serves only this test, and the name is used
    // later as given.
    for (qsizetype i = 0; i < Values.size(); i += 2)
        if (!dsutils_cpp::isText(Values[i]) || Values[i].toString().trimmed().isEmpty())
            throw Exception(QString::fromUtf16(dsutils_cpp::BadArray));
    for (qsizetype i = 0; i < Values.size(); i += 2) {
        // NameMap runs inside the try, so its failures get the same prefix. Pairs assigned before
        // the failing one keep their new values.
        try {
            QString name = Values[i].toString();
            if (NameMap)
                name = NameMap(name);
            dsutils_cpp::assignPair(name, Values[i + 1], Params);
        } catch (const std::exception &e) {
            throw Exception(QString::fromUtf16(dsutils_cpp::FillFailed) + dsutils_cpp::messageOf(e));
        }
    }
}

// The pointer stored through Params refers to the list inside the query, so it must not be used
// after the query is destroyed. Without an access SetAccess is not called, and the query keeps the
// one it starts with.
std::unique_ptr<TLightQuery> CreateLightQuery(const QString &SQL, TParams **Params, TDBAccess *Access)
{
    auto q = std::make_unique<TLightQuery>();
    if (Access)
        q->SetAccess(Access);
    // Set before the text is assigned, so that the text is already taken with macros off.
    q->MacroCheck = false;
    q->SetSQL(SQL);
    if (Params)
        *Params = &q->Params();
    return q;
}

std::unique_ptr<TLightQuery> OpenQueryWithParams(const QString &SQL, const QVariantList &Params, TDBAccess *Access)
{
    TParams *params = nullptr;
    auto q = CreateLightQuery(SQL, &params, Access);
    if (!Params.isEmpty() || params->Count() > 0)
        FillParamsFromArray(Params, *params);
    q->Open();
    return q;
}

void QueryFieldValueWithParams(const QString &SQL, const QString &FieldName, const QVariantList &Params,
                               QVariant &Value, TDBAccess *Access)
{
    auto q = OpenQueryWithParams(SQL, Params, Access);
    TDataSet *ds = q->GetDataSet();
    // Reset only after the query has opened: if opening throws, the caller's Value keeps its old
    // content.
    Value = QVariant();
    if (!ds || ds->IsEmpty())
        return;
    Value = FieldName.isEmpty() ? ds->Fields().Fields(0)->Value() : ds->FieldByName(FieldName)->Value();
}

void QueryFieldValue(const QString &SQL, const QString &FieldName, TDBAccess *Access, QVariant &Value)
{
    QueryFieldValueWithParams(SQL, FieldName, {}, Value, Access);
}

void QuerySingleValue(const QString &SQL, TDBAccess *Access, QVariant &Value)
{
    QueryFieldValue(SQL, QString(), Access, Value);
}

void QuerySingleValueWithParams(const QString &SQL, const QVariantList &Params, QVariant &Value, TDBAccess *Access)
{
    QueryFieldValueWithParams(SQL, QString(), Params, Value, Access);
}

void ExecSQLWithParams(const QString &SQL, const QVariantList &Params, TDBAccess *Access)
{
    TParams *params = nullptr;
    auto q = CreateLightQuery(SQL, &params, Access);
    if (!Params.isEmpty())
        FillParamsFromArray(Params, *params);
    q->ExecSQL();
}

void ExecSQLText(const QString &SQL, TDBAccess *Access)
{
    ExecSQLWithParams(SQL, {}, Access);
}

// Rows keep the query's order and duplicates stay, since neither Unique nor a filter is passed on.
void QueryColumnAsCommaText(const QString &SQL, const QString &FieldNames, const QVariantList &Params,
                            TDBAccess *Access, QString &Text)
{
    auto q = OpenQueryWithParams(SQL, Params, Access);
    DataSetToCommaText(q->GetDataSet(), FieldNames, false, {}, {}, Text);
}

std::unique_ptr<TDBCache> OpenTableCache(const QString &TableName, TDBAccess *Access)
{
    auto cache = std::make_unique<TDBCache>();
    auto *request = new TDBRequest(cache.get());
    request->SetDBAccess(Access ? Access : TDBAccess::GetDefaultDBAccess());
    cache->SetRequest(request);
    // The cache takes over the request created with new above; nothing here deletes it.
    cache->OwnsRequest = true;
    cache->SetCachedUpdates(true);
    cache->LoadTable(TableName);
    return cache;
}

// ------------------------------------------------------------ record walker

bool TDSRecordOperation::Step()
{
    if (!OnFilter || OnFilter(DataSet))
        ProcessRecord(DataSet);
    // OnStop is asked after processing, and also for records the filter skipped, so the record
    // that ends the walk is still part of the result.
    return !(OnStop && OnStop(DataSet));
}

TCommaTextOperation::TCommaTextOperation(const QString &FieldNames_, QChar Delimiter_, QChar QuoteChar_)
    : Delimiter(Delimiter_), QuoteChar(QuoteChar_)
{
    TStringList names;
    names.SetCommaText(FieldNames_);
    for (int i = 0; i < names.Count(); ++i)
        FieldNames << names[i];
}

// With several fields the quoting happens twice. For values x and y, delimiter comma and a double
// quote, the inner text is "x","y" and the record adds """x"",""y""", to Text. Splitting the
// result once gives records, splitting a record again gives fields.
void TCommaTextOperation::ProcessRecord(TDataSet *ds)
{
    const QString q(QuoteChar);
    auto quoted = [&](const QString &s) { return q + QString(s).replace(q, q + q) + q; };
    QString value;
    if (FieldNames.size() == 1) {
        value = ds->FieldByName(FieldNames[0])->Text();
    } else {
        QStringList parts;
        for (const QString &name : FieldNames)
            parts << quoted(ds->FieldByName(name)->Text());
        value = parts.join(Delimiter);
    }
    Text += quoted(value) + Delimiter;
}

TSingleDataSetUpdate::TSingleDataSetUpdate(TDataSet *DataSet_, bool KeepPosition_)
    : DataSet(DataSet_), KeepPosition(KeepPosition_)
{
}

// Call it once per EndUpdate: a second call would save the already emptied handler and lose the
// real one.
void TSingleDataSetUpdate::BeginUpdate()
{
    DataSet->DisableControls();
    if (KeepPosition) {
        bookmark_ = DataSet->GetBookmark();
        hasBookmark_ = true;
    }
    savedAfterScroll_ = DataSet->AfterScroll;
    DataSet->AfterScroll = nullptr;
}

void TSingleDataSetUpdate::EndUpdate()
{
    // Declared before the jump so that it runs after it: GotoBookmark then moves without firing
    // the handler, and both settings return even if it throws.
    const auto cleanUp = OnScopeExit([&] {
        DataSet->AfterScroll = savedAfterScroll_;
        DataSet->EnableControls();
    });
    if (hasBookmark_) {
        hasBookmark_ = false;
        // When the bookmarked record no longer exists, the cursor stays where the walk left it.
        if (DataSet->BookmarkValid(bookmark_))
            DataSet->GotoBookmark(bookmark_);
    }
}

// The result must go to EndDataSetUpdate; destroying it alone restores nothing.
std::unique_ptr<TSingleDataSetUpdate> BeginDataSetUpdate(TDataSet *DataSet, bool KeepPosition)
{
    auto update = std::make_unique<TSingleDataSetUpdate>(DataSet, KeepPosition);
    update->BeginUpdate();
    return update;
}

void EndDataSetUpdate(std::unique_ptr<TSingleDataSetUpdate> Update)
{
    if (Update)
        Update->EndUpdate();
}

void ForEachRecord(TDataSet *DataSet, TDSRecordOperation &Operation)
{
    Operation.DataSet = DataSet;
    auto update = BeginDataSetUpdate(DataSet, true);
    const auto endUpdate = OnScopeExit([&] { EndDataSetUpdate(std::move(update)); });
    DataSet->First();
    while (!DataSet->Eof()) {
        if (!Operation.Step())
            break;
        DataSet->Next();
    }
}

void DataSetToDelimitedText(TDataSet *DataSet, const QString &FieldNames, QChar Delimiter, QChar QuoteChar,
                            bool Unique, const TDataSetTest &OnStop, const TDataSetTest &OnFilter, QString &Text)
{
    TCommaTextOperation op(FieldNames, Delimiter, QuoteChar);
    op.OnStop = OnStop;
    op.OnFilter = OnFilter;
    ForEachRecord(DataSet, op);
    Text = op.Text;
    // Each record leaves a delimiter behind it, so the last one is cut; with no visited records
    // the text is empty and chop does nothing.
    Text.chop(1);
    if (Unique && !Text.isEmpty()) {
        TStringList list;
        list.SetDelimiter(Delimiter);
        list.SetQuoteChar(QuoteChar);
        // Duplicates are dropped only by a sorted list, so both settings precede the text: b,a,b
        // becomes a,b.
        list.SetDuplicates(dupIgnore);
        list.SetSorted(true);
        list.SetDelimitedText(Text);
        Text = list.DelimitedText();
    }
}

void DataSetToCommaText(TDataSet *DataSet, const QString &FieldNames, bool Unique, const TDataSetTest &OnStop,
                        const TDataSetTest &OnFilter, QString &Text)
{
    // Cleared first, so a null or closed data set does not leave an earlier result in Text.
    Text.clear();
    if (DataSet && DataSet->Active())
        DataSetToDelimitedText(DataSet, FieldNames, QLatin1Char(','), QLatin1Char('"'), Unique, OnStop, OnFilter, Text);
}

std::shared_ptr<IProgressBarIndicator> StartSetupWait(const QString &Caption, int Maximum)
{
    std::shared_ptr<IProgressBarIndicator> wait;
    // The indicator is tried only when no maker is set, not when the maker returns nothing. The
    // result can therefore be null, and callers must test it.
    if (const TDBAccess::TWaitWindowMaker &maker = TdmKernel::WaitWindowMaker())
        wait = maker(Caption);
    else if (IAppIndicatorPtr source = GetAppIndicator())
        source->CreateIndicator(0, nullptr, 0, Caption, wait);
    if (wait) {
        wait->SetText(Caption);
        wait->SetMax(Maximum);
        wait->SetPosition(0);
    }
    return wait;
}
