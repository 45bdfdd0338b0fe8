// The export of a node's rows to the table or export file its report
// names, once its rows are loaded.
#include "orv_lib/stat/batch/batchreport.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/rgen_lib/export/adoexport.h"
#include "orv_lib/rgen_lib/export/exportpaths.h"
#include "orv_lib/stat/header/reportsection.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/results/resulttables.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

void TBatchReportNode::ReadExportSettings()
{
    if (!header_)
        return;
    TIniFileFake ini(FullFileName());
    // The options as the definition load reads them (a batch item's stored
    // 1 is a report result).
    std::unique_ptr<TStatReport> read = CloneStatReport(*header_);
    ReadStatReportOptions(ini, *read);
    const TStatReportRunOptions &o = read->RunOptions;
    ResultKind = o.ResultKind;
    FileNameQuery = o.FileName;
    ExcelNumbers = o.ExcelNumbers;
    ExportOnlyVisibleFields = o.ExportOnlyVisibleFields;
    ADOExportTypeName = o.ADOExportTypeName;
}

void TBatchReportNode::ExportResult()
{
    if (!IsFileResultKind(ResultKind) || FileNameQuery.trimmed().isEmpty() || !cache_ || !cache_->Active())
        return;
    IBatchParamForm *form = batch_->ParamForm.get();
    if (!form)
        return;
    QString text;
    {
        TLightQuery query;
        query.SetAccess(batch_->DBAccess);
        if (!form->PrepareParamQuery(query, FileNameQuery))
            return;
        if (query.GetFieldCount() > 0 && !query.Eof())
            text = query.GetField(0)->AsString();
        query.Close();
    }
    QString name = text.trimmed().isEmpty() ? QString() : MakeExportFileName(text, false, false);
    if (name.isEmpty())
        return;
    // A child writes the rows of the parent's current row; the rows read
    // for the later parent rows go into the same cache, so its filter is
    // put back afterwards.
    const bool filtered = cache_->Filtered();
    const QString filter = cache_->Filter();
    const auto restore = OnScopeExit([&] {
        if (cache_ && cache_->Active()) {
            cache_->SetFilter(filter);
            cache_->SetFiltered(filtered);
        }
    });
    if (TDBCache *pc = parentCache())
        FilterByParentRow(pc);
    if (ResultKind == 3)
        name = ChangeFileExt(name, QStringLiteral(".dbf"));
    else if (ResultKind == 4)
        name = ChangeFileExt(name, QStringLiteral(".db"));
    else if (const TExportItemShortInfo info = GetExportFormatInfo(ADOExportTypeName); info.Found)
        name = ChangeFileExt(name, info.Ext);
    QDir().mkpath(QFileInfo(name).absolutePath());
    ExportFileName = name;
    if (ResultKind == 6)
        ExportDataSetToFile(cache_.get(), ADOExportTypeName, name, this, ExportOnlyVisibleFields);
    else
        ExportDataSetToDbf(cache_.get(), name, ResultKind == 3 ? 2 : 0, ExportOnlyVisibleFields);
}
