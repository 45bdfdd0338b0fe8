#pragma once
// The list window as the record editors it opens see it: its window, its
// cache and grid, the steps to the next record, the reload hooks around an
// editor's save and the editors it has open.  The list window (TDBListForm)
// implements it, so that the editors need not know the list's class.

#include "orv_lib/common/core/orvobjects.h"

#include <QtCore/QList>
#include <QtCore/QPointer>

class QWidget;
class TDataSet;
class TDBCache;
class TDBListForm;
class TToolButton;

class IRecordEditorList
{
public:
    virtual ~IRecordEditorList() = default;
    // The list's window (owner, position and enabling of its editors).
    virtual QWidget *ListWindow() = 0;
    // The list itself, for the main form's rights question.
    virtual TDBListForm *ListForm() = 0;
    virtual TDBCache *Cache() const = 0;
    // The data set the list's grid shows (the cache, or a view over it).
    virtual TDataSet *GridDataSet() const = 0;
    virtual void SetGridEnabled(bool Enabled) = 0;
    // The editor class the list opens its records with (Kind 1 view).
    virtual TOrvClass GetRecordEditorClass(int Kind) = 0;
    // The list's View command (its record in a new editor).
    virtual void ViewCommand() = 0;
    // Steps the list to the next (previous) row; true when it moved.
    virtual bool LocateRecord(bool Forward) = 0;
    // The current row read again from the server.
    virtual void RefreshCurrentRecord() = 0;
    // The current row's number kept for the next reload.
    virtual void RememberRowNumber() = 0;
    // A saved record's details changed in the editor.
    virtual void UpdateSavedRecordNode(const QList<TDBCache *> &Details) = 0;
    virtual void BeforeReloadHook() = 0;
    virtual void AfterReloadHook() = 0;
    virtual void UpdateFilterState() = 0;
    virtual void UpdateControls() = 0;
    // The list reads a record again after its editor closed.
    virtual bool ReloadsRecordAfterEditor() const = 0;
    // A chooser a lookup control opened.
    virtual bool IsLookupChooser() const = 0;
    // The editors open over the list (the list is disabled while any is).
    virtual QList<QPointer<QWidget>> &OpenEditorList() = 0;
    // The window button, whose menu the editors share.
    virtual TToolButton *WindowsButton() = 0;
};
