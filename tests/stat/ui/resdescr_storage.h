#pragma once
// The resource registry of the description tests and pictures: one report
// resource, code REP.INI, with the id and the code prefix the caller sets.
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/stat/resources/resources.h"
#include "orv_lib/stat/resources/restypes.h"

namespace resdescr_storage {

class Storage : public IResourceStorage
{
public:
    static QString &Prefix()
    {
        static QString p;
        return p;
    }
    static int &ResourceId()
    {
        static int id = 7;
        return id;
    }
    void GetCodePrefix(int, QString &Prefix) override { Prefix = Storage::Prefix(); }
    void ReleaseData(TDataSet *Data) override { delete Data; }
    TDataSet *GetLinks(TResourceInfo *) override { return nullptr; }
    TDataSet *FindByCode(int Type, const QString &Code) override
    {
        auto *d = new TClientDataSet(nullptr);
        d->FieldDefs().Add(QStringLiteral("RESOURCE_ID"), ftInteger);
        d->FieldDefs().Add(QStringLiteral("RESOURCE_CODE"), ftString, 40);
        d->FieldDefs().Add(QStringLiteral("RESOURCE_TYPE"), ftString, 10);
        d->FieldDefs().Add(QStringLiteral("STORED"), ftBoolean);
        d->FieldDefs().Add(QStringLiteral("DELETED_RESOURCE"), ftBoolean);
        d->FieldDefs().Add(QStringLiteral("HERE_DELETED"), ftBoolean);
        d->CreateDataSet();
        if (Code.compare(QLatin1String("REP.INI"), Qt::CaseInsensitive) == 0) {
            d->Append();
            d->FieldByName(QStringLiteral("RESOURCE_ID"))->SetAsInteger(ResourceId());
            d->FieldByName(QStringLiteral("RESOURCE_CODE"))->SetAsString(QStringLiteral("REP.INI"));
            d->FieldByName(QStringLiteral("RESOURCE_TYPE"))->SetAsString(GetResTypeCode(Type));
            d->FieldByName(QStringLiteral("STORED"))->SetAsBoolean(true);
            d->FieldByName(QStringLiteral("DELETED_RESOURCE"))->SetAsBoolean(false);
            d->FieldByName(QStringLiteral("HERE_DELETED"))->SetAsBoolean(false);
            d->Post();
        }
        return d;
    }
    TDataSet *FindByAlias(int, const QString &) override { return nullptr; }
    TDataSet *GetAliases(TResourceInfo *) override { return nullptr; }
    void DeleteLink(const QVariant &, const QVariant &) override {}
    void DeleteResource(const QVariant &) override {}
};

} // namespace resdescr_storage
