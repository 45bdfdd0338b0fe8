#pragma once
// Metadata of the temporary tables of statistic reports: a report describes
// each of its temporary tables with a schema description (TTableStruct);
// the kernel turns it into table properties and keeps them per report name
// on the access, so that requests over these tables find their fields and
// links although the tables are not in METATABLE.

#include "orv_lib/dbkernel/meta/metadata.h"

class TDBAccess;

class TTempTableProps : public TTableProps
{
public:
    // Struct must be a TTableStruct; else EDBKernelError "Impossible to
    // create temp table props: invalid sender class.".  The description's
    // link items receive their detail table and master key fields.
    TTempTableProps(TDBAccess *access, TObject *structure);
    // Frees the parent links, which a temporary table owns.
    ~TTempTableProps() override;

    QString TableVariableSQL;
};

// The temporary tables of one report (owned).
class TTempTablePropsList : public TObject
{
public:
    explicit TTempTablePropsList(TDBAccess *access);
    ~TTempTablePropsList() override;

    TDBAccess *Access;
    TTablePropsList *Tables;

    TTableProps *Find(const QString &name) const { return Tables->FindTable(name); }
    // Props: replaces the table of that name (the access re-points what
    // showed the old description); nullptr: removes and frees it.
    void Put(const QString &name, TTableProps *props);
};

// Report name -> its temporary tables; one per access.
class TReportTempTablePropsStorage : public TObject
{
public:
    explicit TReportTempTablePropsStorage(TDBAccess *access);
    ~TReportTempTablePropsStorage() override;

    TDBAccess *Access;

    TTempTablePropsList *Find(const QString &report) const;
    TTempTablePropsList *FindOrCreate(const QString &report);
    int Count() const { return reports_->Count(); }
    void Clear() { reports_->Clear(); }

private:
    TIdxStringList *reports_;
};
