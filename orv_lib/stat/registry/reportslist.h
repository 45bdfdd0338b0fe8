#pragma once
// TReportsList: the one process-wide registry of the open report designers
// and batch editors, each with the parameter form and the run form that
// belong to it while its report runs.  The catalogue and the list windows
// ask it whether a report file is open and bring it to the front; it hides
// a designer while its run form is up and shows it again afterwards, frees
// the forms of a report together, and names the localized texts that the
// formula messages use while a report runs.
//
// The registry needs no widgets: it reaches the forms through the small
// interfaces below (the run form, the designer's window, the batch editor)
// and owns the parameter form as a plain object.

#include "orv_lib/expr/exprparser.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>

class QObject;
class TBatchReport;
class TfStatQuery;
class TLC;

// The run form of a report as the registry sees it.  Deleting it frees the
// form.
class IStatRunForm
{
public:
    virtual ~IStatRunForm() = default;
    // The form's localized texts (its LC1).
    virtual TLC *RunTexts() const = 0;
    // Makes the form visible and brings it to the front.
    virtual void ShowRunForm() = 0;
};

// The batch report editor as the registry sees it.  Deleting it frees the
// editor.
class IStatBatchEditor
{
public:
    virtual ~IStatBatchEditor() = default;
    virtual QString BatchFileName() const = 0;
    virtual const TBatchReport *Batch() const = 0;
    // The editor's window shown and brought to the front, or hidden.
    virtual void ShowEditor() = 0;
    virtual void HideEditor() = 0;
    // The editor as an object (what RemoveForm compares).
    virtual QObject *EditorObject() = 0;
};

class TReportsList;

class TCustomOpenReportItem
{
public:
    virtual ~TCustomOpenReportItem() = default;
    virtual void Show() {}

protected:
    friend class TReportsList;
    TReportsList *list_ = nullptr;
};

class TCustomStatReportItem : public TCustomOpenReportItem
{
public:
    // Frees the run form, then the parameter form; each subclass frees its
    // own form in its destructor (FreeForm).
    ~TCustomStatReportItem() override;
    // With a run form: the run form shown and brought to the front; else
    // the item's own form.
    void Show() override;
    virtual QString GetFileName() const = 0;
    virtual bool IsRunOnly() const = 0;
    virtual QObject *GetForm() const = 0;
    virtual void FreeForm() = 0;
    virtual void ForgetForm() = 0;
    virtual bool IsForBatch(const TBatchReport *) const { return false; }
    // The item's own form shown (and raised) or hidden.
    virtual void ShowOwnForm() = 0;
    virtual void HideOwnForm() = 0;

    // Owned.
    QObject *ParamForm = nullptr;
    IStatRunForm *RunForm = nullptr;

protected:
    void freeForms();
};

class TStatReportItem : public TCustomStatReportItem
{
public:
    explicit TStatReportItem(TfStatQuery *Designer) : designer_(Designer) {}
    ~TStatReportItem() override;
    // The full file name of the designer's report.
    QString GetFileName() const override;
    // The designer was opened only to run its report (Headless).
    bool IsRunOnly() const override;
    QObject *GetForm() const override;
    void FreeForm() override;
    void ForgetForm() override { designer_ = nullptr; }
    void ShowOwnForm() override;
    void HideOwnForm() override;
    TfStatQuery *Designer() const { return designer_; }

private:
    TfStatQuery *designer_;
};

class TBatchReportItem : public TCustomStatReportItem
{
public:
    TBatchReportItem(IStatBatchEditor *Editor, bool RunOnly) : editor_(Editor), runOnly_(RunOnly) {}
    ~TBatchReportItem() override;
    QString GetFileName() const override;
    bool IsRunOnly() const override { return runOnly_; }
    QObject *GetForm() const override;
    void FreeForm() override;
    void ForgetForm() override { editor_ = nullptr; }
    bool IsForBatch(const TBatchReport *Batch) const override;
    void ShowOwnForm() override;
    void HideOwnForm() override;
    IStatBatchEditor *Editor() const { return editor_; }

private:
    IStatBatchEditor *editor_;
    bool runOnly_;
};

class TReportsList : public IExprMessageProvider
{
public:
    // Installs itself as the formula messages' provider.
    TReportsList();
    // Takes the provider back and frees every item with its forms.
    ~TReportsList() override;

    TStatReportItem *AddQuery(TfStatQuery *Designer);
    TBatchReportItem *AddBatchEditor(IStatBatchEditor *Editor, bool RunOnly);
    bool IsOpen(const QString &FileName) const { return FindByFileName(FileName) != nullptr; }
    // The first item, in the order added, whose file name equals FileName
    // without regard to case.
    TCustomStatReportItem *FindByFileName(const QString &FileName) const;
    void Activate(const QString &FileName);
    // The item of the designer (or batch) takes the form; without one the
    // form is freed at once.
    void SetParamForm(QObject *ParamForm, TfStatQuery *Designer);
    void SetRunForm(IStatRunForm *RunForm, TfStatQuery *Designer);
    void SetBatchParamForm(QObject *ParamForm, const TBatchReport *Batch);
    void SetBatchRunForm(IStatRunForm *RunForm, const TBatchReport *Batch);
    // The closing run form: its item forgets it (the form frees itself),
    // frees the parameter form, and then either leaves the list with its
    // run-only designer or editor, or shows that form again.  False when
    // no item has the run form.
    bool ReleaseRunForm(IStatRunForm *RunForm);
    // The item of the form forgets it and leaves the list, freeing its run
    // and parameter forms.
    void RemoveForm(QObject *Form);
    // A run form being freed: its item (if any) and the current texts
    // forget it.
    void ForgetRunForm(IStatRunForm *RunForm);

    int Count() const { return int(items_.size()); }
    TCustomStatReportItem *Item(int Index) const { return items_[Index]; }
    TCustomStatReportItem *Current() const { return current_; }
    TCustomStatReportItem *FindByForm(const QObject *Form) const;
    TCustomStatReportItem *FindByRunForm(const IStatRunForm *RunForm) const;

    // The localized texts of the formula messages: the ones made current by
    // SetRunForm, else those of the first item's run form.
    TLC *CurrentTexts() const { return current_texts_; }
    TLC *ProvidedTexts() const;
    QString ExprMessage(int N) override;

private:
    void append(TCustomStatReportItem *Item);
    void take(TCustomStatReportItem *Item);

    QList<TCustomStatReportItem *> items_;
    TCustomStatReportItem *current_ = nullptr;
    TLC *current_texts_ = nullptr;
};

// The registry, made on the first call.
TReportsList *GetReportsList();
// Whether the registry exists (nothing is made).
bool ReportsListExists();
// The end of the registry: frees it with every open form; destroyed
// designers do not reach it meanwhile.  A later GetReportsList makes a new
// one.
void FreeReportsList();
// RemoveForm on the registry, unless the registry is being freed or there
// is none.  Designers and batch editors call it when destroyed.
void RemoveFromReportsList(QObject *Form);
