#pragma once
// Controls whose value is a multi-language text (one part per language,
// each behind the language's marker).  They show the part of the current
// data language and carry a button that opens the translation editor
// (TLangFieldEditFormORV) over every language of the database; the editor
// reaches them through ILangValueContainer.  The button stays enabled while
// they are read-only, so the other languages can still be read.
//   TorvMultiLangEdit, TorvMultiLangMemo      keep the whole value (Value)
//   TorvMultiLangDBEdit, TorvMultiLangDBMemo  keep it in their field
//   TRunLangEditButton                        a button beside a TDBEdit
// The texts are read and merged through the default database access; with
// none a value counts as plain text.

#include "orv_lib/proto/ui/controls/extedit.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QToolButton>

class TDBAccess;
class TField;

class ILangValueContainer
{
public:
    virtual ~ILangValueContainer() = default;
    // Stores the whole multi-language value.
    virtual void SetLangValue(const QString &Value) = 0;
    // The whole value, the edited current-language part included.
    virtual void GetLangValue(QString &Value) = 0;
    // The caption of the editor's title.
    virtual void GetLangCaption(QString &Caption) = 0;
    // The longest text of one language, -1 for no limit.
    virtual int GetLangMaxLength() = 0;
    virtual bool IsLangReadOnly() = 0;
};

// The access whose languages the controls use (the default one; nullptr
// when there is none).
TDBAccess *MultiLangAccess();
// The languages the database keeps texts in, ascending (1 French, 2
// Russian, 3 Spanish, 4 English); all four unless the program sets them.
QList<int> DatabaseLanguages();
void SetDatabaseLanguages(const QList<int> &Languages);

// The caption of the first label beside Control whose buddy it is, without
// mnemonic marks; a colon that is the caption's first and last one goes.
// Empty when there is none.
QString FindFocusLabelCaption(QWidget *Control);
// The longest text of one language for a field: the field properties'
// length when the field's data set is a cache that describes it, else
// (Size - 20) div 4 for a text field, else -1.
int LangFieldMaxLength(TField *Field);
// The picture of the buttons that open the editor (made once).
QPixmap MultiLangButtonGlyph();

class TorvMultiLangEdit : public TorvExtEdit, public ILangValueContainer
{
    Q_OBJECT
public:
    explicit TorvMultiLangEdit(QWidget *Parent = nullptr);
    // The stored whole value (without what is being typed).
    QString Value() const { return value_; }
    // Stores V and shows its current-language part; OnChange runs once when
    // the shown text or the stored value changes.
    void SetMultiLangValue(const QString &V);
    // The stored value with the current language's part replaced by the
    // shown text.
    QString GetMultiLangValue() const;

    void SetLangValue(const QString &Value) override { SetMultiLangValue(Value); }
    void GetLangValue(QString &Value) override { Value = GetMultiLangValue(); }
    void GetLangCaption(QString &Caption) override { Caption = FindFocusLabelCaption(this); }
    int GetLangMaxLength() override;
    bool IsLangReadOnly() override;

protected:
    void LoadButtonGlyph(TorvExtEditButton *Button) override;
    void ButtonClick() override;

private:
    QString value_;
};

class TorvMultiLangMemo : public TorvExtMemo, public ILangValueContainer
{
    Q_OBJECT
public:
    explicit TorvMultiLangMemo(QWidget *Parent = nullptr);
    QString Value() const { return value_; }
    void SetMultiLangValue(const QString &V);
    QString GetMultiLangValue() const;

    void SetLangValue(const QString &Value) override { SetMultiLangValue(Value); }
    void GetLangValue(QString &Value) override { Value = GetMultiLangValue(); }
    void GetLangCaption(QString &Caption) override { Caption = FindFocusLabelCaption(this); }
    int GetLangMaxLength() override;
    bool IsLangReadOnly() override;

protected:
    void LoadButtonGlyph(TorvExtEditButton *Button) override;
    void ButtonClick() override;

private:
    QString value_;
};

class TorvMultiLangDBEdit : public TorvExtDBEdit, public ILangValueContainer
{
    Q_OBJECT
public:
    explicit TorvMultiLangDBEdit(QWidget *Parent = nullptr);

    void SetLangValue(const QString &Value) override;
    void GetLangValue(QString &Value) override;
    void GetLangCaption(QString &Caption) override;
    int GetLangMaxLength() override { return LangFieldMaxLength(Field()); }
    bool IsLangReadOnly() override;

protected:
    void LoadButtonGlyph(TorvExtEditButton *Button) override;
    void ButtonClick() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

class TorvMultiLangDBMemo : public TorvExtDBMemo, public ILangValueContainer
{
    Q_OBJECT
public:
    explicit TorvMultiLangDBMemo(QWidget *Parent = nullptr);

    void SetLangValue(const QString &Value) override;
    void GetLangValue(QString &Value) override;
    void GetLangCaption(QString &Caption) override;
    int GetLangMaxLength() override { return LangFieldMaxLength(Field()); }
    bool IsLangReadOnly() override;

protected:
    void LoadButtonGlyph(TorvExtEditButton *Button) override;
    void ButtonClick() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// A flat button beside a TDBEdit that opens the editor over the edit's
// field.
class TRunLangEditButton : public QToolButton, public ILangValueContainer
{
    Q_OBJECT
public:
    // Owner must be a TDBEdit (else EDBKernelError "TRunLangEditButton
    // error: must be created with owner TDBEdit."); the button sits in the
    // edit's parent and attaches itself to the edit.
    static TRunLangEditButton *Create(QObject *Owner);
    TDBEdit *Edit() const { return edit_; }
    // Parent := the edit's parent; the edit gives up the button's width + 2
    // pixels at its right; the button (edit height + 2 square) stands 2
    // pixels right of it and 2 pixels higher.
    void Attach(TDBEdit *Edit);
    // The shared picture (a copy made once per process).
    static QPixmap GetGlyph();

    void SetLangValue(const QString &Value) override;
    void GetLangValue(QString &Value) override;
    void GetLangCaption(QString &Caption) override;
    int GetLangMaxLength() override;
    bool IsLangReadOnly() override;

private:
    explicit TRunLangEditButton(TDBEdit *Edit);
    void runEditor();
    TDBEdit *edit_;
};
