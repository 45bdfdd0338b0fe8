#pragma once
// What document lists ask of the statistic query designer and of the
// stored data of report files.  The statistic report library registers
// both when it is built into a program; without a designer a document
// whose data is not stored cannot be loaded.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class TClientDataSet;
class TDBAccess;
class TDBRequest;

// One option of a drill-down run: a name ("SHOW_MODAL" asks the opened
// document to show modally) with its string list.
struct TDrilldownOption {
    QString Name;
    QStringList Values;
};

// The run parameters of a drill-down: the option list and the values the
// drilled field had in the row (name=value lines).
struct TDrilldownReportRunParams {
    QList<TDrilldownOption> Options;
    QStringList Values;
    bool HasOption(const QString &Name) const;
    // Replaces an option of the same name (names ignore case).
    void SetOption(const QString &Name, const QStringList &Values);
};

// A drill-down of a document column: the report (or document) it opens
// and its run parameters.
struct TStatDrilldown {
    QString FieldName;
    QString ReportName;
    TDrilldownReportRunParams RunParams;
};

// A report header: the part of it that lists read.
class TStatReport
{
public:
    virtual ~TStatReport() = default;
    // 0 the request reads with its lock hint, 1 without locks (NoLock).
    int LockMode = 0;
    QString Title;
    // Group update of list rows: the table written (its UPDATE_TABLE
    // setting), its updatable fields ("NAME=Title" lines) and the result
    // aliases of the fields marked for update.
    QString UpdateTable;
    QStringList UpdateFields;
    QStringList UpdateAliases;
    // The catalogue's part: the report's name and file, its kind (0 report,
    // 1 batch, 2 batch item), the access level it is opened with and its
    // run flags.
    QString Name;
    QString FileName;
    int Kind = 0;
    int AccessLevel = 3;
    int RunFlags = 0;
    // The document's edit masks and value lists (name=mask, name=values
    // lines) and the drill-downs of its columns.
    QStringList EditMasks;
    QStringList ValueLookups;
    QList<TStatDrilldown> Drilldowns;
    // The drill-down of a field (names ignore case); nullptr when none.
    const TStatDrilldown *FindDrilldown(const QString &FieldName) const;
    virtual std::unique_ptr<TStatReport> Clone() const { return std::make_unique<TStatReport>(*this); }
};

// The query designer, used hidden to turn a definition file into a
// request.  The validations show their own error and answer false.
class IStatQueryDesigner
{
public:
    virtual ~IStatQueryDesigner() = default;
    virtual void SetDBAccess(TDBAccess *access) = 0;
    virtual void ClearDefinition() = 0;
    virtual void LoadDefinition(const QString &fileName) = 0;
    virtual bool ValidateTables() = 0;
    virtual bool ValidateFields() = 0;
    // Fills the request with the definition's query and filters with its
    // filter rows.
    virtual void BuildRequest(TDBRequest *request, TClientDataSet *filters, bool flag) = 0;
    virtual const TStatReport *Report() const = 0;
    virtual TClientDataSet *Filters() = 0;
};

// The stored data of one report file.
struct TStatReportData
{
    TDBRequest *Request = nullptr;
    const TStatReport *Report = nullptr;
    TClientDataSet *Filters = nullptr;
};

class IStatReportsDataStorage
{
public:
    virtual ~IStatReportsDataStorage() = default;
    // nullptr when nothing is stored for the file.
    virtual const TStatReportData *FindData(const QString &fileName) = 0;
};

// Registers the maker of the designer (an empty one unregisters); the
// designer is made on first use and kept for the process.
using TStatQueryDesignerMaker = std::function<std::unique_ptr<IStatQueryDesigner>()>;
void RegisterStatQueryDesigner(const TStatQueryDesignerMaker &maker);
// The process's designer; nullptr when none is registered.
IStatQueryDesigner *GetStatQueryDesigner();

// Not owned; nullptr unregisters.
void RegisterStatReportsDataStorage(IStatReportsDataStorage *storage);
IStatReportsDataStorage *GetStatReportsDataStorage();
