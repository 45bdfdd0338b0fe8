/*
 * Opens the target report of a drill-down binding and lets it take the source row's values as
 * constant filters. Bind has to come before Run, which loads the target file, builds the run
 * parameters and calls the opener. The hook handed to the opener attaches those parameters to the
 * opened report, and their OnFillParams leads back to FillParams, which offers the source fields
 * one by one. The source data set and source report are held as plain pointers, so both must
 * outlive the run.
 */
#include "orv_lib/stat/drilldown/drilldownrunner.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"

#include <QtCore/QRegularExpression>

namespace drilldownrunner_cpp {

// A name that is absolute (a leading separator, a drive or a UNC prefix)
// or that climbs out with ".." (a part of dots and blanks only, which
// Windows reads as "..").
bool leavesFolder(const QString &name)
{
    // A colon anywhere rejects the name, so C:x is caught as well as C:\x; a UNC prefix is caught
    // by its first backslash.
    if (name.startsWith(QLatin1Char('\\')) || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char(':')))
        return true;
    // The part between separators needs at least two dots: "sub\.. \x" matches, while "a..b" and a
    // single "." do not.
    static const QRegularExpression climb(QStringLiteral("(^|[\\\\/])[. ]*\\.[. ]*\\.[. ]*($|[\\\\/])"));
    return climb.match(name).hasMatch();
}

// The select expression of a source field; empty when the request has no
// item of that name.
QString selectExpression(TDataSet *source, const QString &fieldName)
{
    auto *cache = dynamic_cast<TDBCache *>(source);
    TSelectItem *item = cache && cache->Request() ? cache->Request()->FindSelectItem(fieldName) : nullptr;
    if (!item)
        return QString();
    // An expression, or an item without an origin, stands as its own text; otherwise origin T and
    // text NAME give T.NAME.
    if (item->IsExpr || item->Origin().isEmpty())
        return item->GetText();
    return item->Origin() + QLatin1Char('.') + item->GetText();
}

// The constant filter's cache: one field named after the filter, of the
// source field's type (made again when the type changed).
TOrvClientDataSet *constantCache(const QString &name, TField *field)
{
    TCustomConstAF *filters = GetConstActiveFilters();
    TOrvClientDataSet *cache = filters->GetCache(name);
    const int at = cache->FieldDefs().IndexOf(name);
    if (at >= 0 && cache->FieldDefs().Items(at).DataType == field->DataType())
        return cache;
    // The cache is replaced as a whole, because adding a second definition would break the rule of
    // one field per cache.
    if (at >= 0) {
        filters->Remove(name);
        cache = filters->GetCache(name);
    }
    const TFieldType type = field->DataType() == ftAutoInc ? ftInteger : field->DataType();
    // Only the text types carry a length; the other types are defined with size 0.
    const bool text = type == ftString || type == ftWideString || type == ftFixedChar;
    cache->FieldDefs().Add(name, type, text ? field->Size() : 0);
    return cache;
}

} // namespace drilldownrunner_cpp

void TDrilldownReportRunner::Bind(const TStatDrilldownFieldParams &Field, TDataSet *Source,
                                  const TStatReport *SourceReport)
{
    field_ = Field;
    source_ = Source;
    sourceReport_ = SourceReport;
}

TDBAccess *TDrilldownReportRunner::GetAccess() const
{
    auto *cache = dynamic_cast<TDBCache *>(source_);
    if (!cache)
        return nullptr;
    // The request's own connection goes before the cache's, which serves only when the request is
    // missing or has none.
    if (cache->Request() && cache->Request()->DBAccess())
        return cache->Request()->DBAccess();
    return cache->Access();
}

QString TDrilldownReportRunner::TargetFileName(const TStatDrilldownFieldParams &Field)
{
    // The check has to precede the joining, since the name is appended to the folder as it stands.
    if (drilldownrunner_cpp::leavesFolder(Field.ReportName))
        throw Exception(
            QStringLiteral("The drill-down target \"%1\" is not a report of the report folder").arg(Field.ReportName));
    return GetStatReportFolder(true, Field.TargetIsBatch ? srkBatch : srkReport) + Field.ReportName;
}

int TDrilldownReportRunner::RequestedResultKind(const TStatDrilldownFieldParams &Field)
{
    // Kind 0, 1 and 2 become -1, 0 and 1. A larger Kind falls back to -1, as 3 would otherwise
    // yield 2, which is no result kind of the opener.
    if (Field.TargetIsBatch || Field.Kind > 2)
        return -1;
    return int(Field.Kind) - 1;
}

bool TDrilldownReportRunner::Run()
{
    TDBAccess *access = GetAccess();
    if (!field_ || field_->ReportName.isEmpty() || !access)
        return false;
    const std::unique_ptr<TStatReport> target = LoadStatReportFile(access, TargetFileName(*field_));
    RunParams = std::make_shared<TDrilldownReportRunParams>(field_->RunParams);
    RunParams->Params.Merge(field_->Params);
    RunParams->OnFillParams = [this](const TActiveFilterAdd &Add, QObject *ParamForm) { FillParams(Add, ParamForm); };
    // The guard clears the member also when the opener raises an error.
    const auto done = OnScopeExit([this] { RunParams.reset(); });
    OpenParams = TOpenReportExtParams();
    // The hook holds a weak pointer, so a copy of it kept after the run does not keep the
    // parameters alive, nor their callback that captures this runner; lock then gives null.
    const std::weak_ptr<const TDrilldownReportRunParams> runParams = RunParams;
    const TStatDrilldownHook beforeRun = [runParams](TStatReport *Opened, const TOpenReportExtParams *) {
        if (Opened)
            Opened->DrilldownRun.Set(runParams.lock());
    };
    // The target stays owned here and is freed when Run returns, so the opener must not keep the
    // pointer.
    opener_(access, target.get(), false, RequestedResultKind(*field_), 3, &OpenParams, beforeRun);
    return true;
}

void TDrilldownReportRunner::FillParams(const TActiveFilterAdd &Add, QObject *)
{
    using namespace drilldownrunner_cpp;
    if (!source_ || !sourceReport_ || !Add)
        return;
    auto *cache = dynamic_cast<TDBCache *>(source_);
    for (int i = 0; i < source_->FieldCount(); ++i) {
        TField *field = source_->Fields()[i];
        if (cache && !cache->UpdateIdField.isEmpty() && field->FieldName() == cache->UpdateIdField)
            continue;
        const QString name = sourceReport_->Name + QLatin1Char('.') + field->FieldName();
        const QString title = sourceReport_->Title + QLatin1Char('.') + field->DisplayLabel();
        // The cache must have its field before the filter is set. Report Orders with field ID uses
        // the name Orders.ID for cache, field and filter alike.
        TOrvClientDataSet *constant = constantCache(name, field);
        SetConstActiveFilter(constant, name, field->Value(), title);
        TActiveFilterOffer offer{constant->FieldByName(name), name, title, QString(),
                                 selectExpression(source_, field->FieldName())};
        // Only the callback's text is wanted here; buffer is discarded. The callback writes into
        // offer by reference, so this has to finish before Add receives the offer.
        if (cache) {
            QString buffer;
            GetActiveFilterDisplayText(
                cache, field->FieldName(), buffer,
                [&offer](void *, TField *, QString &, const QString &Text, const QString &) {
                    offer.ParentTable = Text;
                },
                nullptr, QString(), offer.Expression);
        }
        Add(offer);
    }
}
