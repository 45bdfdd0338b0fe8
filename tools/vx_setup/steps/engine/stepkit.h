#pragma once
// The step kit: the small routines that step sources share, each written
// once.  A step source includes it through steps.h.  The kit only grows: a
// routine whose behaviour must differ for later steps gets a new function
// beside it, so that an older step keeps doing what it did.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <memory>

class TDBCache;
class TDBRequest;
class TdmMedicine;
class TLightQuery;
class TDBAccess;
class TTableProps;
class TObject;

// ---- statements through the setup form's request

// One batch through the request at once, its text emptied after: Text as
// the request's lines (split at its line breaks), or Lines one by one.
void RunThroughRequest(TDBRequest *Request, const QString &Text);
void RunThroughRequest(TDBRequest *Request, const QStringList &Lines);
// The same through the step module's request RIns.
void RunThroughRIns(TdmMedicine &dm, const QString &Text);
void RunThroughRIns(TdmMedicine &dm, const QStringList &Lines);

// A batch on a light query of the step access, macros left alone: no
// transaction of its own, no test of the server.
void RunOnLightQuery(TdmMedicine &dm, const QString &Sql);

// ---- custom lines of fields

// A choice list: "LookupKeys=" Keys and "LookupValues=" Values (the quoted
// captions as the stored line holds them).
QStringList LookupLines(const char *Keys, const char *Values);

// ---- SQL Server

// Whether the step access is on SQL Server (server type 1).
bool OnMssql(TdmMedicine &dm);
// The test of a stored procedure of dbo and its removal, as one text:
//   if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[<name>]') and
//   OBJECTPROPERTY(id, N'IsProcedure') = 1)
//     drop procedure [dbo].[<name>]
QString DropProcedureText(const QString &Name);
// The texts as one transaction on SQL Server (nothing on another server),
// then the metadata cache of the step access is forgotten.
void RunProcedures(TdmMedicine &dm, const QStringList &Texts);

// ---- reading rows

// The rows of a query on the step access, fetched at once; column names
// upper-cased.
struct TStepRows
{
    QStringList Names;
    QList<QVariantList> Values;

    int Count() const { return int(Values.size()); }
    bool IsEmpty() const { return Values.isEmpty(); }
    // The value of the column of that name (any letter case) in a row; an
    // invalid value for a name the query has not.
    QVariant Value(int Row, const QString &Name) const;
};
// The query sent as written (no parameters, no macros).
TStepRows OpenRows(TdmMedicine &dm, const QString &Sql);
// An open query on the access, parameters and macros left alone.
std::unique_ptr<TLightQuery> OpenQuery(TDBAccess *Access, const QString &Sql);
// The lines of a text as a string list takes them (a closing line break
// makes no empty line).
QStringList TextLines(const QString &Text);

// ---- cached data sets

// A cached data set on the form's request DBR that writes each posted row
// at once.
std::unique_ptr<TDBCache> NewCache(TdmMedicine &dm);
// Every row of a table keyed by <table>_ID (keys 0 to 2147483647) in such
// a data set, in the order the server gives.
std::unique_ptr<TDBCache> LoadAll(TdmMedicine &dm, const QString &Table, const QString &Fields);

// ---- views of the act table

// A view of the French and Spanish act table CPMAIN, made by a version of
// its own that no module records: Number, the step access, After as its
// after-handler, Request (its ViewName the view's) bound to both while it
// runs.  Without CPMAIN in the reloaded metadata nothing is made and the
// log gets "<view> not created: the database has no table CPMAIN.".
void RunActViewVersion(TdmMedicine &dm, TDBRequest *Request, int Number,
                       void (TdmMedicine::*After)(TObject *, bool &));

// ---- the tables of the metadata

// The tables of their own in the reloaded metadata of the step access, in
// its order: neither views nor tables on a base table.
QList<const TTableProps *> OwnTables(TdmMedicine &dm);

// ---- the rights profiles

class TRTProfile;

// How many profiles a rewrite of every profile changed.
struct TProfilesRewritten
{
    int Users = 0, Roles = 0;
};
// Every user's and every role's rights profile on the schema "RT_ROLE",
// changed by Change and stored back into its DATA: first the users, each
// loaded over its role's stored text (User true), then the roles (User
// false), all in one transaction of the step access, rolled back on any
// failure to load or store.  The domain rights are registered first.  A
// user whose role row is missing is passed over with "Роль [<id>]
// пользователя не найдена", shown (no box in a silent run) and logged.
// The metadata cache is invalidated after.
TProfilesRewritten RewriteEveryRightsProfile(TdmMedicine &dm,
                                             const std::function<void(TRTProfile &Profile, bool User)> &Change);
// The level of one right changed so in every profile: Raise gives the
// new level from the stored one and the highest of the right's
// enumeration (TRTValueClass::MaxValue).  A profile that does not know
// the right (its null value) and a user's value not of the user's own
// are left as they are.
TProfilesRewritten RaiseRightInEveryProfile(TdmMedicine &dm, const QString &Right,
                                            const std::function<int(int Level, int Highest)> &Raise);

// ---- functions and the bar-code register

// The test of a function of dbo of any kind (scalar, inline or
// table-valued) and its removal, as one text:
//   if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[<name>]') and
//   xtype in (N'FN', N'IF', N'TF'))
//     drop function [dbo].[<name>]
QString DropFunctionText(const QString &Name);
// The test of a trigger of dbo and its removal, as one text:
//   if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[<name>]') and
//   OBJECTPROPERTY(id, N'IsTrigger') = 1)
//     drop trigger [dbo].[<name>]
QString DropTriggerText(const QString &Name);
// The grant of a routine of dbo to public: "GRANT EXECUTE ON [dbo].[<name>] TO [public]".
QString GrantToPublicText(const QString &Name);
// The row of Table in BC_REGISTER_TABLES under Code when no row's
// TABLE_CODE is like Code, on a light query: its key from up_Get_ID, bar
// code and code types 0, the remark, system 1 and the default action.
void RegisterBarCodeTable(TdmMedicine &dm, const QString &Code, const QString &Table, const QString &Remark,
                          int DefaultAction = 1);
// Table changed in key ranges (RunBatchedUpdate on its key Table_ID) by
// the text of an SQL resource, under the progress suffix given.
void RunBatchedResource(TdmMedicine &dm, const char *Table, const char *Resource, const char *Suffix = "");
// A procedure's text from its SQL resource run on SQL Server (nothing on
// another server), the metadata cache forgotten in every case.
void RunMssqlProcedureResource(TdmMedicine &dm, const char *Resource);

// ---- the action trace

// Actions ({code, name}) appended to KRN_SYS_ACTION through a cached data
// set on the form's request DBR, the metadata loaded first; an action
// whose code is there already (a run stopped after posting it) is passed
// over: the codes are unique.  A posted row takes its key from the key
// pool and a trace switch that is off.
void AppendSysActions(TdmMedicine &dm, std::initializer_list<std::pair<const char *, const char *>> Actions);

// ---- the web planning

// The statement components that drop every web-planning object and create
// the first Last of the set: "lqWebPlanDrop", "lqWebPlanCreate1" to
// "lqWebPlanCreate<Last>".
QStringList WebPlanCreateComponents(int Last);
// The web-planning objects rebuilt by the module dmWebPlan bound to the
// step access: Names are its statement components, run in that order, or
// its routines (RecreateWebPlanProcedures1 ...), each standing for the
// components it runs.  On SQL Server they run in one transaction of the
// step access, rolled back and raised again on an error (an unknown name
// raises before anything runs); on another server nothing runs.  After the
// commit, and on any server, the metadata cache is invalidated.
void RebuildWebPlan(TdmMedicine &dm, const QStringList &Names);
