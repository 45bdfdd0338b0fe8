#pragma once
// The result models of a statistic report: spreadsheet models (".rpt"
// files of the report source, each with the section "Model info") in the
// report's local model folder and, for a shared report, its own model
// folder; FastReport models (".fr3" layouts) from the report's FastReport
// files.  One model of a list is the default and is applied to the source.
// The order file (the report's base name and ".ord" in the local model
// folder) holds "L_" or "G_" and the upper-cased file name, one line per
// model, as Windows-1251 text with CR LF.

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>

class TIniFileFake;
class TRptSource;
class TStatReport;
class TStrings;
class TModelList;

class TModelInfo
{
public:
    // Added at the end of list (none: in no list).
    explicit TModelInfo(TModelList *List);
    // Taken out of its list; a default model leaves its list without one.
    virtual ~TModelInfo();
    TModelInfo(const TModelInfo &) = delete;
    TModelInfo &operator=(const TModelInfo &) = delete;

    std::unique_ptr<TIniFileFake> ModelIni;
    QString FileName;
    QString Title;
    QString AFCode;
    bool Global = false;
    TModelList *List() const { return list_; }

    // The local or own model folder by Global, and FileName; empty in no list.
    virtual QString GetFullFileName() const;
    // The list's source reads itself from ModelIni.
    virtual void ApplyToSource();
    virtual void SetTitle(const QString &Value);
    virtual void ApplyToSourceIfAny();
    // Writes the source into the model file, keeping the previous file as
    // "TEMP$$$.INI" of the local model folder until the new one is whole;
    // a failed write puts the previous file back and raises an error naming
    // the model file.
    virtual void Save();
    // Opens the file and reads Title ("Name" of "Model info", else "Text"
    // of "Report info") and AFCode.  A file that cannot be read raises the
    // INI engine's error.
    virtual void Open();

    // The name with " * / : < > ? | replaced by "_", then Open.
    void SetFileName(const QString &Value);
    void SetAFCode(const QString &Value);
    bool IsDefault() const;
    void SetDefault(bool Value);
    // FileName, "_" and 1 for a global model, 0 for a local one.
    QString GetKey() const;

private:
    friend class TModelList;
    TModelList *list_;
};

// One FastReport layout of a report.
class TFastReportFileInfo
{
public:
    QString Title;
    QString FileName; // without folder
    bool Disabled = false;
    // The trimmed title, else the file name without extension.
    QString GetTitle() const;
    void SetTitle(const QString &Value);
};

// The FastReport layouts of a report, in the order of the folder listing.
// The FastReport files manager registers it; none: no layouts.
using TFastReportFilesSource = std::function<QList<TFastReportFileInfo>(const TStatReport &Report)>;
void SetFastReportFilesSource(const TFastReportFilesSource &Source);
QList<TFastReportFileInfo> GetFastReportFiles(const TStatReport &Report);
// The report's own model folder, its file name without extension and a
// backslash.
QString GetReportFastReportFolder(const TStatReport &Report);

class TModelList
{
public:
    // Keeps source and report (neither owned); CreateModelList loads it.
    TModelList(TRptSource *Source, TStatReport *Report);
    virtual ~TModelList();
    TModelList(const TModelList &) = delete;
    TModelList &operator=(const TModelList &) = delete;

    TRptSource *Source;
    TModelInfo *Default = nullptr;

    virtual TModelInfo *NewItem();
    // "L_" and the upper-cased name of every model file of the local model
    // folder, then, when the own folder differs, "G_" and those of the own.
    virtual void CollectModelFiles(TStrings &List);
    virtual bool IsEditable() const { return true; }
    virtual void Reload();

    int Count() const { return int(items_.size()); }
    TModelInfo *GetModel(int Index) const { return items_.value(Index); }
    int IndexOf(const TModelInfo *Model) const { return int(items_.indexOf(const_cast<TModelInfo *>(Model))); }
    void Clear();

    // "Error at TModelList: not assigned report." without one.
    TStatReport &GetReport() const;
    QString GetModelFolder() const;
    QString GetLocalModelFolder() const;
    // The report's name with " * / : < > ? | replaced by "_".
    QString GetBaseName() const;
    QString GetOrderFileName() const;
    // A model of the first free name (neither on disk nor in the INI
    // cache), not written until Save.
    TModelInfo *AddNewModel(bool Global);
    void SetDefaultModel(TModelInfo *Model);
    // The run form's lists: one empty line per model.
    void SetDisplayList(TStrings *List);
    void SetDisplayList2(TStrings *List);
    void BeginModelUpdate() { ++lock_; }
    void EndModelUpdate();

protected:
    void BeginUpdate() { ++updating_; }
    void EndUpdate();
    void Changed();
    TStatReport *report_;

private:
    friend class TModelInfo;
    QList<TModelInfo *> items_;
    TStrings *display_ = nullptr;
    TStrings *display2_ = nullptr;
    int lock_ = 0;
    int updating_ = 0;
};

class TFastReportModelInfo : public TModelInfo
{
public:
    using TModelInfo::TModelInfo;
    QString GetFullFileName() const override;
    // Title, and the file name without extension as AFCode.
    void SetTitle(const QString &Value) override;
    void ApplyToSource() override {}
    void ApplyToSourceIfAny() override {}
    void Save() override {}
    void Open() override {}
};

class TFastReportModelList : public TModelList
{
public:
    using TModelList::TModelList;
    TModelInfo *NewItem() override;
    void CollectModelFiles(TStrings &List) override;
    bool IsEditable() const override { return false; }
    void Reload() override;
};

// The model list of the report's kind (FastReport when UseFastReport),
// loaded.
std::unique_ptr<TModelList> CreateModelList(TRptSource *Source, TStatReport *Report);
