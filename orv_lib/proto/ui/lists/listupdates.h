#pragma once
// Group update of list rows.  A list whose document query names an update
// table lets the user set one column to one value on the marked rows (or
// the current row): TDBListUpdatesController works out once per list which
// result columns it can write and through which table and key, and
// TGetUpdateFieldValueDialog asks the value with an editor that suits the
// field.
//
// The update request selects, from the base table of the list's request
// (and the tables the list joins to it through links, as LEFT OUTER JOIN),
// the writable columns and the base table's key, for one key given as the
// parameter ID.  A column of the list cache's own table is written in the
// list cache itself; any other column goes through the update cache, which
// writes the table the column comes from (its key is selected as well).

#include "orv_lib/proto/ui/forms/lightform.h"

#include <QtCore/QPoint>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDBAccess;
class TDBCache;
class TDBListForm;
class TDBLookup;
class TDBRequest;
class TField;
class TFieldProps;
class TFromItem;
class TLinkInfo;
class TMaskEdit;
class TorvMultiLangEdit;
class TorvMultiLangMemo;
class TStatReport;

// Sets a field from a value of the group update: null clears it, a Boolean
// goes in as a Boolean, a double into a date or time field as a date-time,
// anything else as text (a blank text into a field other than a text field
// clears it).
void SetUpdateFieldValue(TField *Field, const QVariant &Value);

// ------------------------------------------------------------ value dialog

class TGetUpdateFieldValueDialog : public TOrvLightForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TGetUpdateFieldValueDialog, TOrvLightForm)
public:
    enum TEditorKind { ekLookup, ekPickList, ekCheck, ekMemo, ekLangEdit, ekLangMemo, ekDate, ekEdit };

    // Field: the list cache's field; Props, PickList and Link may be empty;
    // Access: the database of the lookup over the link's reference table.
    TGetUpdateFieldValueDialog(QWidget *Owner, TField *Field, TFieldProps *Props, const QStringList &PickList,
                               const TLinkInfo *Link, TDBAccess *Access, const QString &Caption);

    TEditorKind Kind() const { return kind_; }
    QWidget *Editor() const { return editor_; }
    // The value the editor gives (null when it gives none).
    QVariant Value() const;
    // Shows the dialog modally with its top-left corner at the screen point;
    // true on OK.
    bool Execute(const QPoint &At);

    QPushButton *bOk = nullptr, *bCancel = nullptr;
    TDBLookup *Lookup = nullptr;
    QComboBox *PickBox = nullptr;
    QCheckBox *Check = nullptr;
    QPlainTextEdit *Memo = nullptr;
    TorvMultiLangEdit *LangEdit = nullptr;
    TorvMultiLangMemo *LangMemo = nullptr;
    QLineEdit *Edit = nullptr;
    TMaskEdit *DateEdit = nullptr;
    // The date edit's mask ("" for the other editors).
    QString DateMask;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Delete in the pick list clears the choice.
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void createEditor(TField *Field, TFieldProps *Props, const QStringList &PickList, const TLinkInfo *Link,
                      TDBAccess *Access);
    void layoutButtons();
    void finish(bool Ok);

    TEditorKind kind_ = ekEdit;
    QWidget *editor_ = nullptr;
    int dataType_ = 0;
    bool ok_ = false;
};

// ------------------------------------------------------------ controller

class TDBListUpdatesController : public TComponent
{
    Q_OBJECT
public:
    QString ClassName() const override { return QStringLiteral("TDBListUpdatesController"); }
    // The owner must be a list form (else the silent abort); binds to the
    // list's cache and document query.
    explicit TDBListUpdatesController(QObject *Owner);
    ~TDBListUpdatesController() override;

    // Keeps the list cache, gives the update request the list request's
    // database and builds from the query's update aliases.
    void Bind(TDBCache *ListCache, const TStatReport *Query);
    void Build(const QStringList &Aliases);
    // True when the alias can be written and the list cache has the key.
    bool IsUpdateField(const QString &Alias) const;
    // Writes the field's current value for the current row.
    void UpdateFieldValue(TField *Field);
    // Writes a value into the update table for the list's current row.
    void WriteValue(const QString &FieldName, const QVariant &Value);
    // The group-update command over the current column of the list's grid.
    void Execute();
    // Writes the value to the marked rows (or the current row).
    void Apply(const QVariant &Value);
    // Asks the value of a field in the dialog shown at the screen point.
    static bool AskUpdateFieldValue(TField *Field, TFieldProps *Props, QVariant &Value, const QString &Caption,
                                    const QPoint &At, const QStringList &PickList, const TLinkInfo *Link,
                                    TDBAccess *Access);

    TDBListForm *List() const { return list_; }
    TDBRequest *UpdateRequest() const { return request_; }
    TDBCache *UpdateCache() const { return cache_; }
    TDBCache *ListCache() const { return listCache_; }
    QString KeyField() const { return keyField_; }
    const QStringList &UpdateFields() const { return fields_; }

private:
    bool addTable(TFromItem *Item);
    void addFrom(TFromItem *Item);
    void addKeyPart();
    TFromItem *linkMaster(TFromItem *Item) const;
    void addSelect(const QString &Field, const QString &Origin, const QString &Alias);

    TDBListForm *list_;
    TDBRequest *request_;
    TDBCache *cache_;
    TDBCache *listCache_ = nullptr;
    TFromItem *base_ = nullptr;
    QString keyField_;
    QStringList fields_;
};
