#pragma once
// The data module of a document: a list defined by a statistic query
// definition file rather than in code.  It loads the definition by name
// (the shared documents folder first, then the user's private templates
// folder), builds the document's request and holds the caches a list
// window shows, with extra levels of detail caches for tree-like
// documents.  Lookups use it too, to show a document or a plain table as
// their choice list.  Created through the factory (CreateDataModule).

#include "orv_lib/common/core/classreg.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>

class TClientDataSet;
class TDataSet;
class TDBCache;
class TDBLookupCore;
class TDBRequest;
class TStatReport;

// What the record editors' share answers about a table: whether a record
// editor is registered for it, and the editor class the main form would
// open (nullptr: none, or no main form).
struct TDBDataEditorHooks
{
    std::function<bool(const QString &table)> IsEditorRegistered;
    std::function<TOrvClass(const QString &table)> EditorClassFor;
};
TDBDataEditorHooks &DBDataEditorHooks();
// The settings name of a lookup's document (the list settings fill it);
// by default its document's name, else "VLOOK_DOC_" and its search table.
std::function<QString(const TDBLookupCore *lookup)> &DBDataLookupSettingsName();

class TDBData : public TDataModule
{
    ORV_COMPONENT_CLASS(TDBData, TDataModule)
public:
    explicit TDBData(QObject *owner = nullptr);
    ~TDBData() override;

    // The filter definitions of the document and their in-memory copy.
    TClientDataSet *TFilters, *TMemFilters;

    // The definition file (full path) or, for a lookup, its settings name.
    QString FileName;
    QString LookupTable;
    std::unique_ptr<TStatReport> Report;
    std::unique_ptr<TDBRequest> SavedRequest;
    // A module made only to obtain a request (no cache settings read).
    bool RequestOnly = false;
    bool ApplyListSettings = false;
    bool FromPrivateFolder = false;
    TDBCache *MainCache = nullptr;
    TDBRequest *Request = nullptr;
    TDBRequest *TemplateRequest = nullptr;
    TDBCache *AllCache = nullptr;
    // A chooser is working on the module (a second chooser then works on
    // a duplicate).
    bool InUse = false;

    // Loads once: nothing happens when FileName is set.  A name that could
    // leave the documents folders is refused (CheckDocumentName).
    void LoadDocument(const QString &name) { LoadDocumentFrom(name, nullptr); }
    virtual void LoadDocumentFrom(const QString &name, TDBLookupCore *lookup);
    virtual QString GetFileName() const { return FileName; }
    // The first level cache; nullptr when there is none.
    virtual TDBCache *GetMainCache() const;
    // name; else the definition file name without folder and extension;
    // else the class name.
    virtual QString GetDocumentName(const QString &name = QString()) const;
    // 1 when a record editor is registered for the data set's table.
    virtual int GetTableEditorKind(TDataSet *dataSet) const;
    virtual TOrvClass GetEditorClass(TDataSet *dataSet) const;
    // A new module (owned by the application's owner of this one) for the
    // same document, with copies of its requests, report and filters.
    virtual TDBData *Duplicate();

    // The level caches: every cache the module owns, in creation order.
    QList<TDBCache *> Caches() const;
    TDBCache *GetCache(int index) const { return Caches().value(index); }
    int GetCacheCount() const { return int(Caches().size()); }

    // The template request back from its saved copy, or the copy made.
    void RestoreOrSaveRequest();
    // TMemFilters made again from TFilters.
    void SyncMemFilters();
    // Untitled level caches take their table's plural label, and its item
    // display fields as CodeFields when they have none.
    void SetDefaultTitles();
    // Count levels of copies of the cache and its siblings (the caches of
    // the same master) below it.
    void AddLevels(TDBCache *cache, int count);
    // A new cache of the module with a copy of the source's request and
    // settings.
    TDBCache *CopyCache(TDBCache *source);

protected:
    void FormCreate() override;

private:
    void createWorkObjects();
    void prepareCaches(const QString &name, TDBLookupCore *lookup);
    void loadFromLookup(TDBLookupCore *lookup);
    void loadFromDefinition(const QString &name);
    void takeRowCount();
};

// A data module of a registered TDBData class, built through the factory
// (its phases run; a failure frees it); raises for a class that is not one.
TDBData *CreateDataModuleOfClass(TOrvClass Class, QObject *Owner = nullptr);
// The module's LoadDocumentFrom: with the name, or with the lookup when
// the name is empty.
void LoadDocumentFor(TDBData *module, TDBLookupCore *lookup, const QString &name);
// Fills the request from a document definition (the file name's folder is
// not used; the name is looked up as a document).  A request without an
// access gets the default one; it keeps the access it had.
void LoadRequestFromDocument(TDBRequest *request, const QString &fileName);
// Copies a client data set: its field definitions and its rows (a closed
// source leaves the target closed with the source's definitions).
void CopyClientDataSet(TClientDataSet *source, TClientDataSet *target);
