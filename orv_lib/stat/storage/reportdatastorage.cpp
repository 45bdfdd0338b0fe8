#include "orv_lib/stat/storage/reportdatastorage.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/access/recordfetch.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"

#include <QtCore/QFileInfo>

namespace reportdatastorage_cpp {

// What a definition file looked like when its entry was stored.
struct TFileStamp {
    bool Exists = false;
    QDateTime Modified;
    qint64 Size = 0;
    bool operator==(const TFileStamp &) const = default;
};

TFileStamp stampOf(const QString &fileName)
{
    const QFileInfo info(orvwin::LocalPath(fileName));
    TFileStamp s;
    s.Exists = info.exists();
    if (s.Exists) {
        s.Modified = info.lastModified();
        s.Size = info.size();
    }
    return s;
}

} // namespace reportdatastorage_cpp

struct TStatReportsDataStorage::TEntry {
    QString FileName;
    reportdatastorage_cpp::TFileStamp Stamp;
    std::unique_ptr<TDBRequest> Request = std::make_unique<TDBRequest>();
    std::unique_ptr<TOrvClientDataSet> Filters = std::make_unique<TOrvClientDataSet>();
    std::unique_ptr<TStatReport> Header;
    TStatReportData View;
};

TStatReportsDataStorage::TStatReportsDataStorage() = default;
TStatReportsDataStorage::~TStatReportsDataStorage() = default;

int TStatReportsDataStorage::indexOf(const QString &FileName) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->FileName.compare(FileName, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const TStatReportData *TStatReportsDataStorage::FindData(const QString &FileName)
{
    const int i = indexOf(FileName);
    if (i < 0)
        return nullptr;
    if (!(reportdatastorage_cpp::stampOf(items_[size_t(i)]->FileName) == items_[size_t(i)]->Stamp)) {
        items_.erase(items_.begin() + i);
        return nullptr;
    }
    return &items_[size_t(i)]->View;
}

void TStatReportsDataStorage::StoreData(const TStatReport &Report, const TDBRequest &Request, TClientDataSet *Filters)
{
    const QString fileName = GetFullFileName(Report);
    int i = indexOf(fileName);
    if (i < 0) {
        items_.push_back(std::make_unique<TEntry>());
        items_.back()->FileName = fileName;
        i = int(items_.size()) - 1;
    }
    TEntry &e = *items_[size_t(i)];
    try {
        e.View = TStatReportData();
        e.Stamp = reportdatastorage_cpp::stampOf(fileName);
        e.Filters->Close();
        if (Filters && Filters->Active())
            RecreateClientDataSet(Filters, e.Filters.get());
        e.Request->Assign(Request);
        e.Header = CloneStatReport(Report);
        e.Header->SetFromStorage(true);
        e.View = TStatReportData{e.Request.get(), e.Header.get(), e.Filters->Active() ? e.Filters.get() : nullptr};
    } catch (...) {
        items_.erase(items_.begin() + i);
        throw;
    }
}

void TStatReportsDataStorage::RemoveData(const QString &FileName)
{
    if (const int i = indexOf(FileName); i >= 0)
        items_.erase(items_.begin() + i);
}

void TStatReportsDataStorage::Clear() { items_.clear(); }

TStatReportsDataStorage &GetStatReportsData()
{
    static TStatReportsDataStorage storage;
    return storage;
}

void RecreateClientDataSet(TClientDataSet *Source, TClientDataSet *Target)
{
    Target->Close();
    if (Target->FieldCount() > 0)
        Target->FieldDefs().Clear();
    Target->SetIndexName(QString());
    Target->SetIndexFieldNames(QString());
    Target->IndexDefs().Clear();
    if (!Source) {
        Target->SetLogChanges(false);
        Target->CreateDataSet();
    } else if (Source->FieldDefs().Count() > 0 || Source->FieldCount() > 0) {
        const TBookmark position = Source->Active() ? Source->GetBookmark() : TBookmark();
        CloneDataSet(Source, Target);
        if (!position.isEmpty() && Source->BookmarkValid(position))
            Source->GotoBookmark(position);
    }
    if (!Target->Active())
        return;
    for (const char *name : {"GROUP_ID", "SUB_ID", "SGROUP_ID", "ORDER"})
        if (!Target->FindField(QString::fromLatin1(name)))
            return;
    Target->AddIndex(QStringLiteral("idxGROUP"), QStringLiteral("GROUP_ID;SUB_ID;SGROUP_ID;ORDER"), 0);
    Target->AddIndex(QStringLiteral("idxORD"), QStringLiteral("ORDER"), 0);
    Target->SetIndexName(QStringLiteral("idxGROUP"));
}
