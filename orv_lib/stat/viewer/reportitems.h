#pragma once
// The settings a report viewer keeps in the two LinkVTS.ini files: its
// report items (each bound by name to a template processor of the report
// server, with the spreadsheet templates it offers and their page
// settings), its groups for group printing and the viewer's own choices.
//
// Sections: I is the viewer's key; S the item's CustomSectionPrefix, else
// I + "_" + the item's DisplayName; S_n template n; G = I +
// "_Group_Printing_" + group index; G_Item_m its step m.  The shared file
// holds what every computer shares (GroupCount, DefaultVTS, TemplateCount,
// DefaultLandscape, the user templates' MenuCaption/AFileName, the groups
// and their steps); the user file holds ShowPreview, HideReportFilter,
// DefaultmMenuPath, IsVisible and every page setup.  Booleans are 0 or 1.

#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

class TIniFileFake;
class TReportItem;
class TReportItems;
class TReportProcessor;
class TReportViewerSettings;

// Template 0 of an item: the item's own workbook.
class TDefaultReportTemplate : public TObject
{
public:
    explicit TDefaultReportTemplate(TReportItem *Owner) : Owner(Owner) {}
    TReportItem *Owner;
    mutable TReportPageInfo PageInfo;
    QString FileName;
    QString MenuCaption;
    bool DefaultLandscape = false;
    bool Visible = true;

    virtual bool IsUserTemplate() const { return false; }
    virtual void Assign(const TDefaultReportTemplate &Source);
    virtual void LoadFromIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section);
    virtual void SaveToIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section) const;
};

// A template's DefaultLandscape in Section: the stored number when the key
// holds one; else, when its workbook (the server's TemplateDir joined with
// its FileName) exists, the workbook's own print orientation; else false.
bool ReadDefaultLandscape(TIniFileFake *Shared, const QString &Section, const TDefaultReportTemplate &Template);

// A template the user added (caption and workbook stored in the shared file).
class TReportTemplate : public TDefaultReportTemplate
{
public:
    using TDefaultReportTemplate::TDefaultReportTemplate;
    bool IsUserTemplate() const override { return true; }
    void LoadFromIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section) override;
    void SaveToIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section) const override;
};


// TReportRunNotify: viewer, report name, copies, action (in and out).
using TReportRunNotify = std::function<void(QObject *Viewer, const QString &Ident, int Copies, TReportAction &Action)>;
// TReportMenuShowNotify: item, report name, allow (in and out).
using TReportMenuShowNotify = std::function<void(TReportItem *Item, const QString &Ident, bool &Allow)>;

class TReportItem : public TObject
{
public:
    explicit TReportItem(TReportItems *Collection);
    ~TReportItem() override;

    TReportItems *Collection() const { return collection_; }
    QString CustomSectionPrefix;
    // The item's name; empty reads as "TReportItem".
    QString DisplayName() const;
    void SetDisplayName(const QString &Value) { displayName_ = Value; }
    bool HasDisplayName() const { return !displayName_.isEmpty(); }
    QString ReportName() const { return reportName_; }
    // Binds the processor of that name.
    void SetReportName(const QString &Value);
    QString VTSFileName() const { return vtsFileName_; }
    // Keeps only the file name part.
    void SetVTSFileName(const QString &Value);
    bool Visible = true;
    int Tag = 0;
    TReportRunNotify OnReportRun;
    TReportMenuShowNotify OnMenuPopup;

    // The server's processor of ReportName (none when it has none).
    TReportProcessor *Processor() const { return processor_; }
    // Looks the processor up again on the owner's server.
    void BindProcessor();
    int MenuIndex = -1;
    bool PopupAllowed = true;
    QString DesignTemplate;

    int TemplateCount() const { return int(templates_.size()); }
    TDefaultReportTemplate *Template(int Index) const { return templates_.at(size_t(Index)).get(); }
    TReportTemplate *AddTemplate();
    void ClearTemplates();
    // Removes and frees template Index (nothing when out of range).
    void RemoveTemplate(int Index);
    // Ignoring case; none when no template has the name.
    TDefaultReportTemplate *FindTemplateByFile(const QString &FileName) const;
    int VisibleTemplateCount() const;
    // Else template 0.
    TDefaultReportTemplate *FirstVisibleTemplate() const;
    // Copies processor, names, menu index, templates and VTSFileName.
    void Assign(const TReportItem &Source);

    // S of the table above, for the viewer key Ident.
    QString SectionName(const QString &Ident) const;
    void LoadFromIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Ident);
    void SaveToIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Ident) const;

private:
    TReportItems *collection_;
    QString displayName_;
    QString reportName_;
    QString vtsFileName_;
    TReportProcessor *processor_ = nullptr;
    std::vector<std::unique_ptr<TDefaultReportTemplate>> templates_;
};

class TReportItems
{
public:
    explicit TReportItems(TReportViewerSettings *Owner) : owner_(Owner) {}
    TReportViewerSettings *Owner() const { return owner_; }
    TReportItem *Add();
    TReportItem *GetItem(int Index) const { return items_.at(size_t(Index)).get(); }
    int Count() const { return int(items_.size()); }
    void Clear() { items_.clear(); }
    // The first item whose menu index is Index, else none.
    TReportItem *FindByMenuIndex(int Index) const;
    // Ignoring case.
    TReportItem *FindByDisplayName(const QString &Name) const;

private:
    TReportViewerSettings *owner_;
    std::vector<std::unique_ptr<TReportItem>> items_;
};

class TPrintGroup;

// One step of a group print: a template of a viewer item.
class TPrintGroupItem : public TObject
{
public:
    explicit TPrintGroupItem(TPrintGroup *Owner) : Owner(Owner) {}
    TPrintGroup *Owner;
    QString ReportItemName;
    bool NeedPrint = false;
    int Copies = 1;
    bool NeedSave = false;
    mutable TReportPageInfo PageInfo;
    QString TemplateFileName;
    bool NeedOpen = false;
    QString ExportFileName;

    // 0 template step, 1 statistic report, 2 batch report.
    virtual int ItemType() const { return 0; }
    virtual bool UsesTemplate() const { return true; }
    virtual bool IsBatch() const { return false; }
    virtual bool SameAs(const TPrintGroupItem &Other) const;
    virtual void Assign(const TPrintGroupItem &Source);
    virtual void LoadFromIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section);
    virtual void SaveToIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section) const;
    // A new step of the stored type (any other value: a template step).
    static std::unique_ptr<TPrintGroupItem> Create(int ItemType, TPrintGroup *Owner);
};

// A linked statistic report as a step.
class TStatPrintGroupItem : public TPrintGroupItem
{
public:
    using TPrintGroupItem::TPrintGroupItem;
    bool SaveRun = false;
    // The link entry: caption, flag and file name separated by ";".
    QString ReportDescription;

    int ItemType() const override { return 1; }
    bool UsesTemplate() const override { return false; }
    bool SameAs(const TPrintGroupItem &Other) const override;
    void Assign(const TPrintGroupItem &Source) override;
    void LoadFromIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section) override;
    void SaveToIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section) const override;
};

class TBatchPrintGroupItem : public TStatPrintGroupItem
{
public:
    using TStatPrintGroupItem::TStatPrintGroupItem;
    int ItemType() const override { return 2; }
    bool IsBatch() const override { return true; }
};

class TPrintGroup : public TObject
{
public:
    QString GroupName;
    int Count() const { return int(items_.size()); }
    TPrintGroupItem *Item(int Index) const { return items_.at(size_t(Index)).get(); }
    TPrintGroupItem *Add(int ItemType = 0);
    void Remove(int Index) { items_.erase(items_.begin() + Index); }
    void Clear() { items_.clear(); }
    void Assign(const TPrintGroup &Source);
    void LoadFromIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section);
    void SaveToIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section) const;

private:
    std::vector<std::unique_ptr<TPrintGroupItem>> items_;
};

// The viewer's stored choices, its items and its groups.
class TReportViewerSettings
{
public:
    TReportViewerSettings() : Items(this) {}
    TReportServer *Server = nullptr;
    TReportItems Items;
    std::vector<std::unique_ptr<TPrintGroup>> Groups;
    TReportAction ReportAction = taPreview;
    bool HideReportFilter = true;
    QString DefaultMenuPath;
    // Whether an item's settings are loaded and saved (none: all).
    std::function<bool(TReportItem *Item)> ItemSettingsAllowed;

    static QString GroupSection(const QString &Ident, int Index);
    static QString GroupItemSection(const QString &GroupSection, int Index);
    TPrintGroup *AddGroup();
    void Load(TIniFileFake *Shared, TIniFileFake *User, const QString &Ident);
    void Save(TIniFileFake *Shared, TIniFileFake *User, const QString &Ident) const;
};
