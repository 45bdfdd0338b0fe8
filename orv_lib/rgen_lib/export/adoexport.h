#pragma once
// Export formats: named, user-editable recipes that say which exporter
// writes an open data set to a file, with which connection string or
// stylesheet, which save-dialog filter and default extension and, for dBase
// files, which code page.  Seven built-in formats always come first; the
// others live in ADOExport.ini of the settings folder, shared with the
// Windows clients.  TCustomExporter is the base of every exporter.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <memory>

class TDataSet;
class TField;
class TADOExportList;
class TCustomExporter;
class IExportBatchReport;

// Told about each data set an exporter is done with.
class IExportObserver
{
public:
    virtual ~IExportObserver() = default;
    virtual void DataSetExported(TCustomExporter *exporter, TDataSet *dataSet) = 0;
};

// Exporter type numbers (the rows of the exporter type table).
enum TExporterType : unsigned char {
    etDBase = 0,
    etDBase3 = 1,
    etDBase4 = 2,
    etExcel = 3,
    etSQL = 4,
    etText = 5,
    etXML = 6,
    etClientXML = 7,
    etXSLT = 8,
    etDotNetXSLT = 9,
    etTextDirect = 10,
    etExcelText = 11,
    etXLSX = 12,
    etDBaseOEM = 13,
};
constexpr int ExporterTypeCount = 14;

// dBase code pages: 0 "OEM(866)", 1 "cp1251", 2 "Default".
constexpr int CodePageCount = 3;
QString CodePageName(int index);
// Unknown names give 0.
int CodePageByName(const QString &name);

// The name of a type as the INI stores it ("SQL Exporter" for an index
// without a row).
QString ExporterTypeName(int type);
// Trimmed, compared ignoring case, first matching row; unknown names give 4.
int ExporterTypeByName(const QString &name);

class TExportItem
{
public:
    explicit TExportItem(TADOExportList *owner) : Owner(owner) {}

    QString Caption;
    QString ConnectionString;
    QString Filter;
    QString DefaultExt;
    unsigned char CodePage = 0;
    bool BuiltIn = false;
    TNotifyEvent OnBeforeExport;
    TNotifyEvent OnAfterExport;
    unsigned char ExporterType = etSQL;
    TADOExportList *Owner;
};

struct TExportItemShortInfo
{
    bool Found = false;
    QString Filter;
    QString Ext;
};

// Caption comparison of format lookups: ignoring case and "&" marks.
bool SameExportCaption(const QString &a, const QString &b);

class TADOExportList
{
public:
    TADOExportList();
    TADOExportList(const TADOExportList &) = delete;
    TADOExportList &operator=(const TADOExportList &) = delete;
    virtual ~TADOExportList();

    virtual void AddDefaultFormats();
    // True when the item is not built in.
    virtual bool IsFormatAvailable(const TExportItem *item) const;

    // Frees every item, then adds the built-ins again.
    void Clear();
    TExportItem *AddItem(const QString &caption);
    void Remove(TExportItem *item);
    int GetCount() const { return int(items_.size()); }
    TExportItem *GetItem(int index) const { return items_.at(index).get(); }
    // First item whose caption matches, or nullptr.
    TExportItem *FindByCaption(const QString &caption) const;
    void Assign(const TADOExportList &source);

    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName);
    // Over FileName.
    void LoadFromIni() { LoadFromFile(FileName); }
    void SaveToIni() { SaveToFile(FileName); }

    void SetFileName(const QString &name) { FileName = name; }
    void SetDataSet(TDataSet *dataSet) { DataSet = dataSet; }
    void SetBatchReport(IExportBatchReport *batch) { BatchReport = batch; }

    // "Table1" when the handler is missing or gives an empty name.
    QString GetTableName() const;

    // A menu click on item: OnBeforeExport, the export of the list's data
    // set (when one is set; all fields, no observer), then OnAfterExport,
    // also when the export failed (the failure then passes on).
    void MenuExport(TExportItem *item);
    // Opens the formats editor; then rebuild (set by the window layer)
    // refills the menus that were filled.
    void ShowSettings();
    // Whether menus get the settings entry: ShowSettingsItem and an editor
    // is registered.
    bool SettingsEntryShown() const;

    int DefaultCount = 0;
    TDataSet *DataSet = nullptr;
    QString SectionPrefix = QStringLiteral("ADOExport");
    QString FileName;
    bool ShowSettingsItem = true;
    bool ShowDoneMessage = true;
    std::function<void(QString &name)> OnGetTableName;
    IExportBatchReport *BatchReport = nullptr;

    // Menus of the window layer: the parent menu and handlers of the last
    // FillMenu, the popup and tool button of the last FillToolButtonMenu,
    // the menu entries this list created, and the routine that refills
    // them after the editor closed.
    QPointer<QObject> MenuItem;
    QPointer<QObject> PopupMenu;
    QPointer<QObject> ToolButton;
    TNotifyEvent OnBeforeExport;
    TNotifyEvent OnAfterExport;
    QList<QPointer<QObject>> MenuItems;
    std::function<void(TADOExportList *list)> RebuildMenus;
    // Frees the menu entries created earlier.
    void FreeMenuItems();

private:
    std::vector<std::unique_ptr<TExportItem>> items_;
};

// The connection-string panel of the formats editor for an exporter type.
struct TConnectionStringSettings
{
    std::function<QString(const QString &current)> Builder;
    int BuilderKind = 2; // 0 connection-string builder, 1 file chooser, 2 none
    bool ShowFileMacros = false;
    QString Caption;
};

class TCustomExporter : public TObject
{
public:
    TCustomExporter() = default;
    ~TCustomExporter() override;

    virtual bool ChooseFileName();
    // The remembered export folder, else the folder of the running program.
    virtual QString GetDefaultFolder();
    // Base rule: the connection string holds "%FileName%" or "%FilePath%".
    virtual bool UsesFileName();
    virtual void WriteData() = 0;
    // WriteData, then the report event and the done message.
    virtual void Run();
    static TConnectionStringSettings GetConnectionStringSettings() { return {}; }

    // Stores the arguments, chooses the file (a refusal ends silently) and
    // runs under the hourglass.
    void Execute(TDataSet *dataSet, TExportItem *item, IExportObserver *observer);

    // Walks the data set from the first record with the wait window (stop
    // button, progress), calling routine for each record; returns to the
    // record it started on after a normal end.
    void ForEachRecord(const std::function<void()> &routine);
    bool IsFieldSkipped(const TField *field) const;
    void NotifyObserver(TDataSet *dataSet);

    IExportObserver *Observer = nullptr;
    TExportItem *Item = nullptr;
    bool VisibleOnly = false;
    QString ConnectionString;
    TDataSet *DataSet = nullptr;
    QString FileName;
};

// The process-wide file name an entry-point export uses instead of a save
// dialog; set only for the time of one ExportDataSetToFile.
QString ForcedExportFileName();

// ADOExport.ini of the settings folder.
QString ExportFormatsFileName();

// Exports the item: the exporter of its type, VisibleOnly, Execute.
void ExportItem(TExportItem *item, TDataSet *dataSet, bool visibleOnly, IExportObserver *observer);

// Exports with the format of that caption found in ADOExport.ini of the
// settings folder (an explicit file for ExportWithFormatsFile), writing
// fileName without asking.  An unknown caption raises text 15.
void ExportDataSetToFile(TDataSet *dataSet, const QString &formatCaption, const QString &fileName,
                         IExportObserver *observer, bool visibleOnly);
void ExportWithFormatsFile(const QString &iniFileName, TDataSet *dataSet, const QString &formatCaption,
                           const QString &fileName, IExportObserver *observer, bool visibleOnly);

TExportItemShortInfo GetExportFormatInfo(const QString &formatCaption);
TExportItemShortInfo GetExportFormatInfoFromFile(const QString &iniFileName, const QString &formatCaption);

// A text of the "ado_export" table of the shared constants.
QString AdoExportText(int index);
