#pragma once
// The in-place editors of right values: the rights editor places an
// editor's control into a grid cell.  Each value class finds its editor in
// a registry that walks up the class tree, so that a domain class without
// an editor of its own is edited like its parent.

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/rights/rtvalues.h"

#include <QtCore/QMap>
#include <QtCore/QPointer>

#include <functional>

class QComboBox;
class QDateEdit;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPixmap;
class TDBAccess;
class TLC;
class TRTEdit;

// The class reference of an editor: its name and its virtual constructor.
struct TRTEditClass
{
    QString Name;
    std::function<TRTEdit *(QWidget *owner)> Create;
};

class TRTEdit : public TForm
{
    ORV_COMPONENT_CLASS(TRTEdit, TForm)
public:
    explicit TRTEdit(QWidget *parent = nullptr);

    // Binds the value; a control that changes with the binding hides the
    // old one.
    virtual void SetValue(const IRTValuePtr &value);
    virtual void ValueText(const IRTValuePtr &value, QString &text) = 0;
    // The image that stands for the value; -1 for none.
    virtual int GetValueImageIndex(const IRTValuePtr &value) = 0;
    // Draws image index into bitmap; false when there is none.
    virtual bool GetImage(QPixmap &bitmap, int index) = 0;
    // The control the grid places into the cell.
    virtual QWidget *GetEditControl() = 0;
    // Writes the control's state into the bound value.
    virtual void ApplyEdit() = 0;
    // A menu with one item per choosable value (the item's data is its
    // number); nullptr when the editor offers none.
    virtual QMenu *GetValueMenu(const TRTValueClass *valueClass);
    // A new value for the chosen menu item; nullptr for none.
    virtual IRTValuePtr MakeMenuValue(int index);
    // Advances the value to the next choice; true when done.
    virtual bool CycleValue(const IRTValuePtr &value);

    IRTValuePtr GetBoundValue() const { return value_; }
    // The text of a value as one call.
    QString TextOf(const IRTValuePtr &value);

    // The class reference of editor class T.
    template <class T>
    static const TRTEditClass *ClassRef()
    {
        static const TRTEditClass ref{T::ClassInfo()->Name(), [](QWidget *owner) -> TRTEdit * {
                                          return CreateForm<T>(owner);
                                      }};
        return &ref;
    }
    // "String list does not allow duplicates" for a class registered before.
    static void RegisterEditor(const TRTValueClass *valueClass, const TRTEditClass *editorClass);
    template <class T>
    static void RegisterEditor(const TRTValueClass *valueClass)
    {
        RegisterEditor(valueClass, ClassRef<T>());
    }
    // The editor of the class or of its nearest ancestor; "Value class "%s"
    // has no registered edit" when none has one.
    static const TRTEditClass *FindEditorClass(const TRTValueClass *valueClass);
    static TRTEdit *CreateEditor(const TRTValueClass *valueClass, QWidget *owner);
    // Empties the registry (the end of the rights unit).
    static void FinalizeEditors();

    // The access of the editor's lookups, given by whoever places the editor.
    TDBAccess *Access = nullptr;

protected:
    IRTValuePtr value_;
};

// Boolean and access-level values in a combo box.
class TEnumEdit : public TRTEdit
{
    ORV_COMPONENT_CLASS(TEnumEdit, TRTEdit)
public:
    explicit TEnumEdit(QWidget *parent = nullptr);
    QWidget *Panel;
    QComboBox *ComboBox;
    QMenu *PopupMenu;
    TLC *LC1;

    void SetValue(const IRTValuePtr &value) override;
    void ValueText(const IRTValuePtr &value, QString &text) override;
    int GetValueImageIndex(const IRTValuePtr &value) override;
    bool GetImage(QPixmap &bitmap, int index) override;
    QWidget *GetEditControl() override { return Panel; }
    void ApplyEdit() override;
    QMenu *GetValueMenu(const TRTValueClass *valueClass) override;
    IRTValuePtr MakeMenuValue(int index) override;
    bool CycleValue(const IRTValuePtr &value) override;

    // The texts of every value of the class, in order (false/true or
    // 0..MaxValue).
    QStringList ChoiceTexts(const TRTValueClass *valueClass);

private:
    const TRTValueClass *menuClass_ = nullptr;
    bool filling_ = false;
};

// Numbers in a line edit.
class TRTMaskEdit : public TRTEdit
{
    ORV_COMPONENT_CLASS(TRTMaskEdit, TRTEdit)
public:
    explicit TRTMaskEdit(QWidget *parent = nullptr);
    QWidget *Panel;
    QLineEdit *MaskEdit;

    void SetValue(const IRTValuePtr &value) override;
    void ValueText(const IRTValuePtr &value, QString &text) override;
    int GetValueImageIndex(const IRTValuePtr &) override { return -1; }
    bool GetImage(QPixmap &, int) override { return false; }
    QWidget *GetEditControl() override { return Panel; }
    // ERTError with the entered text for a negative or non-numeric entry
    // (the value keeps its number).
    void ApplyEdit() override;
};

// Dates in a date picker with a check box (unchecked: no date, 0).
class TRTDateEdit : public TRTEdit
{
    ORV_COMPONENT_CLASS(TRTDateEdit, TRTEdit)
public:
    explicit TRTDateEdit(QWidget *parent = nullptr);
    QWidget *Panel;
    QCheckBox *CheckBox;
    QDateEdit *DatePicker;

    void SetValue(const IRTValuePtr &value) override;
    void ValueText(const IRTValuePtr &value, QString &text) override;
    int GetValueImageIndex(const IRTValuePtr &) override { return 0; }
    bool GetImage(QPixmap &bitmap, int index) override;
    QWidget *GetEditControl() override { return Panel; }
    void ApplyEdit() override;

private:
    bool loading_ = false;
};

// What the lookup editor needs of a lookup control; the control itself
// lives in a higher library, which installs the factory at start-up.
class IRTLookupControl
{
public:
    virtual ~IRTLookupControl() = default;
    virtual QWidget *Control() = 0;
    // The chosen row's key; null for none.
    virtual QVariant GetKeyValue() = 0;
    // Sets the key list to the key and resolves it to its row.
    virtual void ResolveKey(qint32 key) = 0;
    // The text of the chosen row's code field.
    virtual QString CodeText() = 0;
    // The user's own choice is in progress.
    virtual bool Choosing() = 0;
    // Fits the control into width (its code width follows).
    virtual void SetWidth(int width) = 0;
    // A condition (SQL over the search table) every search adds.
    virtual void SetExtraCondition(const QString &condition) { (void)condition; }
    // Called when the user chose a row.
    std::function<void()> OnMasterSet;
};
// Makes a lookup control named name, owned by owner, on access, over the
// search table.
using TRTLookupFactory =
    std::function<IRTLookupControl *(QWidget *owner, const QString &name, TDBAccess *access, const QString &table)>;
void SetRTLookupFactory(TRTLookupFactory factory);

// Row ids of a lookup table (TRTDBLookID classes) through a lookup control.
class TRTLookupEdit : public TRTEdit
{
    ORV_COMPONENT_CLASS(TRTLookupEdit, TRTEdit)
public:
    explicit TRTLookupEdit(QWidget *parent = nullptr);
    ~TRTLookupEdit() override;
    QWidget *Panel;

    // The lookup of the right at the value's position on the editor's
    // Access, made on first need; raises when no lookup control can be made
    // or the editor has no access.
    virtual IRTLookupControl *LookupFor(const IRTValuePtr &value);

    void SetValue(const IRTValuePtr &value) override;
    // "Error. Value not found" when the lookup cannot be made.
    void ValueText(const IRTValuePtr &value, QString &text) override;
    int GetValueImageIndex(const IRTValuePtr &) override { return -1; }
    bool GetImage(QPixmap &, int) override { return false; }
    QWidget *GetEditControl() override { return Panel; }
    void ApplyEdit() override;

protected:
    // A resize of the panel fits the lookup to it once the resizing is
    // over (a queued call).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void synchronise(IRTLookupControl *lookup, const IRTValuePtr &value);
    void fitLookup();
    QMap<QString, IRTLookupControl *> lookups_;
    IRTLookupControl *current_ = nullptr;
    bool fitPending_ = false;
};
