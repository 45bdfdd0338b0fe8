#pragma once
// Data-aware text controls over one field of a data source:
//   TDBEdit     a masked line edit (the field's edit mask);
//   TOrvDBMemo  a memo that loads a blob field's text on demand.
// Both show the field's edit text while they hold the focus and the field
// can be changed, its display text otherwise; the keys that change the text
// put the data set into edit mode, characters the field rejects beep and
// are dropped, Escape takes the field's value back, and leaving the control
// writes the text into the field (on failure the control keeps the focus
// and the error propagates).

#include "orv_lib/common/ui/controls/maskedit.h"
#include "orv_lib/platform/data/datasource.h"

#include <QtWidgets/QPlainTextEdit>

#include <functional>
#include <memory>

class TDBEdit : public TMaskEdit
{
    Q_OBJECT
    Q_PROPERTY(TDataSource *DataSource READ DataSource)
    Q_PROPERTY(QString DataField READ DataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TDBEdit(QWidget *parent = nullptr);
    ~TDBEdit() override;

    TDataSource *DataSource() const { return link_->DataSource(); }
    void SetDataSource(TDataSource *Source);
    QString DataField() const { return link_->FieldName(); }
    void SetDataField(const QString &Name);
    TField *Field() const { return link_->Field(); }
    TFieldDataLink *DataLink() const { return link_.get(); }
    // Kept in the data link.
    bool ReadOnly() const { return link_->ReadOnly; }
    void SetReadOnly(bool Value);

    // Whether the edit may change its field: puts the data set into edit
    // mode and answers whether it is editing.  OnBeforeCanModify runs first.
    virtual bool EditCanModify();
    std::function<void()> OnBeforeCanModify;
    // The text into the field (ValidateEdit first).
    virtual void UpdateData();
    bool CanModify() const;

protected:
    // The text shown for the field: its edit text while the edit holds the
    // focus and may change it, its display text otherwise.
    virtual QString FieldText(TField *Field, bool EditText) const;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void dataChange();
    void editingChange();
    void setFocused(bool Value);
    void setShownText(const QString &Text);

    std::unique_ptr<TFieldDataLink> link_;
    bool focused_ = false;
    bool settingText_ = false;
};

class TOrvDBMemo : public QPlainTextEdit
{
    Q_OBJECT
    Q_PROPERTY(bool AutoDisplay READ AutoDisplay WRITE SetAutoDisplay)
    Q_PROPERTY(TDataSource *DataSource READ DataSource)
    Q_PROPERTY(QString DataField READ DataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TOrvDBMemo(QWidget *parent = nullptr);
    ~TOrvDBMemo() override;

    TDataSource *DataSource() const { return link_->DataSource(); }
    void SetDataSource(TDataSource *Source);
    QString DataField() const { return link_->FieldName(); }
    void SetDataField(const QString &Name);
    TField *Field() const { return link_->Field(); }
    TFieldDataLink *DataLink() const { return link_.get(); }
    bool ReadOnly() const { return link_->ReadOnly; }
    void SetReadOnly(bool Value);
    bool AutoDisplay() const { return autoDisplay_; }
    void SetAutoDisplay(bool Value);
    bool MemoLoaded() const { return memoLoaded_; }
    // The longest text typed (0: no limit).
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int Value);

    // Loads a blob field's text when it is not loaded yet.
    virtual void GetFieldText();
    void DataChange();
    void EditingChange();
    void UpdateData();
    void SetFocused(bool Value);
    // Loads the text (as a double click does).
    void LoadMemo();
    bool CanModify() const;
    std::function<void()> OnBeforeCanModify;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    bool linkEdit();
    void setShownText(const QString &Text);
    void textChange();

    std::unique_ptr<TFieldDataLink> link_;
    bool autoDisplay_ = true;
    bool memoLoaded_ = false;
    bool focused_ = false;
    bool settingText_ = false;
    int maxLength_ = 0;
};
