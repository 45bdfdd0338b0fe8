#pragma once
// The record editors by table name, and the one way every part of the
// program opens a record: OpenRecordEditor resolves the editor class (the
// one-shot override, the main form's answer, the registry), creates the
// editor standalone or under its calling list, asks the main form for the
// view and edit rights, binds the editor's request to the record's key and
// shows the window.  Modules that own editors register them at start-up
// (RegisterTableEditor); nothing registers itself.

#include "orv_lib/common/core/orvobjects.h"
#include "orv_lib/proto/ui/panels/hosthooks.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <vector>
#include <memory>

class QWidget;
class TDataSet;
class TDBCache;
class TDBEditForm;
class TDBLookup;
class IRecordEditorList;

class TTableRegItem : public TObject
{
public:
    TTableRegItem(TOrvClass EditorClass, const QString &TableName)
        : EditorClass(EditorClass), TableName(TableName)
    {
    }
    TOrvClass EditorClass;
    QString TableName;
};

class TTableRegItems : public TObject
{
public:
    // Adds a registration; a table already registered raises an exception
    // naming it and keeps the first class.
    TTableRegItem *Register(const QString &TableName, TOrvClass EditorClass);
    // Takes back the table's registration when EditorClass holds it.
    void Unregister(const QString &TableName, TOrvClass EditorClass);
    // The class registered for the table (case-insensitive); nullptr for an
    // empty or unknown name.
    TOrvClass FindClass(const QString &TableName) const;
    int Count() const { return int(items_.size()); }

private:
    std::vector<std::unique_ptr<TTableRegItem>> items_;
};

TTableRegItems *GetTableEditorRegistry();
// Registers EditorClass (a TDBEditForm descendant registered with the form
// factory) as the editor of TableName.
void RegisterTableEditor(TOrvClass EditorClass, const QString &TableName);
bool IsTableEditorRegistered(const QString &TableName);
// The class the next FindTableEditorClass returns, once (nullptr clears).
void SetPendingEditorClass(TOrvClass EditorClass);
// What the main form answers about records: TRecordEditorMainHooks
// (hosthooks.h).

// The request provider: a table's request the next editor copies (nullptr:
// none).  With KeepRequestProvider off it is cleared after every opening.
using TEditRequestProvider = std::function<class TDBRequest *(const QString &TableName)>;
TEditRequestProvider &EditRequestProvider();
bool &KeepRequestProvider();

// The override, else the main form's class, else the registry's; raises
// "Cannot open record: editor for table '%s' was not registered." when
// none gives one.
TOrvClass FindTableEditorClass(const QString &TableName, QObject *Context = nullptr);

// Opens record Id of TableName: above 0 in edit, 0 new, below 0 the record
// -Id in view.  Returns the editor, or nullptr when a modally shown editor
// was freed before its modal loop returned.
TDBEditForm *OpenRecordEditor(const QString &TableName, int Id, bool ReadOnly = false,
                              IRecordEditorList *CallerList = nullptr, TDataSet *NavigationSource = nullptr,
                              bool NoShow = false, QObject *Context = nullptr, bool HideListMenu = false,
                              const std::function<void(TDBEditForm *)> &OnCreated = {});

// Opens (in view, read-only without the edit right) the record a lookup
// points to; nothing for an empty value.
void OpenLookupRecord(TDBLookup *Lookup);

// Whether an editor can show the list's row in the list's cache: every
// data control bound to the editor's DS names a field the cache has.
bool CanShareListCache(TDBEditForm *Editor, TDBCache *ListCache);

void CenterFormOnOwner(QWidget *CallerList, QWidget *Form);

// Watches one object and forgets it when it is destroyed.
class TSMComponent : public QObject
{
public:
    explicit TSMComponent(QObject *Watched) : Watched(Watched) {}
    QPointer<QObject> Watched;
};

// Shows Form modally; Form is nullptr afterwards when it was freed
// meanwhile.
void ShowModalGuarded(QWidget *&Form);

// The registry answers the document data modules' questions about editors,
// and the lookups of the statistic report parameter forms get the registry
// question and the opening of their record (start-up).
void InstallEditorRegistry();
