// The request files beside a definition: the request and its sub-requests
// in the component resource-file form, and the filter rows in the client
// data set's own binary form.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/stat/design/statquery.h"

#include <QtCore/QRegularExpression>

namespace statquery_request_cpp {

// The request is written without its connection and gets it back, also
// when the write fails.
void writeDetached(TDBRequest *request, const QString &fileName)
{
    TDBAccess *access = request->DBAccess();
    request->SetDBAccess(nullptr);
    const auto attach = OnScopeExit([&] { request->SetDBAccess(access); });
    request->SaveToFile(orvwin::LocalPath(fileName));
}

// The numbers N of the parameters EMB_DBREQ<N> of the WHERE and SELECT
// items.
QList<int> embeddedNumbers(TDBRequest *request)
{
    // The pattern is anchored at both ends and ignores case: emb_dbreq12 gives 12, while EMB_DBREQ
    // and EMB_DBREQ3X do not match.
    static const QRegularExpression name(QStringLiteral("^EMB_DBREQ(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    QList<int> out;
    const auto scan = [&](const TParams &params) {
        for (int i = 0; i < params.Count(); ++i) {
            const QRegularExpressionMatch m = name.match(params.Items(i)->Name);
            bool ok = false;
            // A digit run too large for an int leaves ok false and is dropped like a name that
            // does not match.
            const int n = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
            // Each number is kept once, in order of first use, because the loader creates one
            // sub-request per entry even when several items share it.
            if (ok && n > 0 && !out.contains(n))
                out << n;
        }
    };
    for (int i = 0; i < request->Where().Count(); ++i)
        scan(request->Where().GetItem(i)->Params);
    for (int i = 0; i < request->Select().Count(); ++i)
        scan(request->Select().GetItem(i)->Params);
    return out;
}

} // namespace statquery_request_cpp

void TfStatQuery::SaveRequestFiles()
{
    using namespace statquery_request_cpp;
    const QString base = GetRequestBaseName();
    writeDetached(Request, base + QStringLiteral(".req"));
    for (int i = 0; i < Request->GetSubRequestCount(); ++i) {
        // The loop index is only a position; the ID is the key of the sub-request and the file
        // suffix, so ID 3 goes to ".r3". Loading looks for that suffix through the parameter
        // EMB_DBREQ3.
        const int id = Request->GetSubRequestID(i);
        writeDetached(Request->GetSubRequest(id), base + QStringLiteral(".r") + QString::number(id));
    }
    // Ends a pending edit first, so that the file is not written in the middle of a row change.
    TFilters->CheckBrowseMode();
    TFilters->SaveToFile(orvwin::LocalPath(base + QStringLiteral(".dat")));
}

// Returns true only when filter rows were loaded too; a null filters argument restores just the
// request and its sub-requests.
bool TfStatQuery::LoadRequestFiles(TDBRequest *request, TClientDataSet *filters)
{
    using namespace statquery_request_cpp;
    const QString base = GetRequestBaseName();
    request->SetDBAccess(nullptr);
    request->ClearSubRequests();
    request->LoadFromFile(orvwin::LocalPath(base + QStringLiteral(".req")));
    if (request->Select().Count() == 0)
        RaiseDBKernelError(LC1->GetConst(18));
    // The main request must be loaded by now, since its parameters alone tell which sub-request
    // files to read; those of the sub-requests are not scanned.
    for (int n : embeddedNumbers(request)) {
        TDBRequest *sub = request->CreateSubRequest(n);
        sub->LoadFromFile(orvwin::LocalPath(base + QStringLiteral(".r") + QString::number(n)));
        sub->SetDBAccess(access_);
    }
    request->SetDBAccess(access_);
    if (!filters)
        return false;
    const QString dat = base + QStringLiteral(".dat");
    filters->Close();
    filters->SetIndexName(QString());
    filters->IndexDefs().Clear();
    filters->SetLogChanges(false);
    filters->LoadFromFile(orvwin::LocalPath(dat));
    // Logging is off on both sides of the load, so the FID changes below go into the rows and not
    // into a change log.
    filters->SetLogChanges(false);
    // The stored indexes are made again as the definition wants them.
    for (const char *index : {"idxGROUP", "idxORD"})
        if (filters->IndexDefs().IndexOf(QString::fromLatin1(index)) >= 0)
            filters->DeleteIndex(QString::fromLatin1(index));
    filters->AddIndex(QStringLiteral("idxGROUP"), QStringLiteral("GROUP_ID;SUB_ID;SGROUP_ID;ORDER"), 0);
    filters->AddIndex(QStringLiteral("idxORD"), QStringLiteral("ORDER"), 0);
    // The walk below runs in this order. FID is not one of the key fields, so posting it does not
    // move a row and the loop visits each row once.
    filters->SetIndexName(QStringLiteral("idxGROUP"));
    TField *fid = filters->FindField(QStringLiteral("FID"));
    TField *table = filters->FindField(QStringLiteral("TABLE_NAME"));
    TField *name = filters->FindField(QStringLiteral("NAME"));
    if (fid && table && name) {
        for (filters->First(); !filters->Eof(); filters->Next()) {
            // Only a positive FID marks a row to be resolved by table and field name.
            if (fid->AsInteger() <= 0)
                continue;
            const TTableProps *t = access_ ? access_->FindTableProps(table->AsString()) : nullptr;
            const TFieldProps *f = t ? t->FindField(name->AsString()) : nullptr;
            if (!f)
                RaiseDBKernelError(Format(QStringLiteral("Invalid binary filter dataset %s.\nProperties for field %s.%s not found."),
                                          dat, table->AsString(), name->AsString()));
            filters->Edit();
            // The number stored in the file is never used as a reference; it is replaced by one to
            // the properties found through the current connection.
            fid->SetAsInteger(FieldRef(f));
            filters->Post();
        }
        filters->First();
    }
    return true;
}
