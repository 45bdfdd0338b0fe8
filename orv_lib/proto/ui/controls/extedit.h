#pragma once
// Edits with a built-in push button at their right edge (a lookup, a
// duration chooser, the multi-language editor): one block made of the edit
// and the button.
//   TorvExtEdit    a line edit           TorvExtMemo    a memo
//   TorvExtDBEdit  a data-aware, masked line edit (TDBEdit)
//   TorvExtDBMemo  a data-aware memo (TOrvDBMemo)
//
// Geometry: Width is the whole block's (FullWidth: edit, gap and button).
// With the button shown the edit is FullWidth - the button's width -
// ButtonLeftSpace wide and the button starts ButtonLeftSpace pixels right of
// it; with the button hidden the edit takes the whole width.  The button's
// top is the edit's top - ButtonBottomSpace; it is as high as a line edit,
// 22 pixels beside a memo.  ButtonLeftSpace and ButtonBottomSpace take
// effect at the next layout (a move, a resize, a width change).
// Line edits with AutoSize take the height their font asks for.
//
// The button is enabled exactly when the edit is enabled and not read-only,
// unless SetButtonWhenReadOnly keeps it enabled while read-only (until the
// next change of the enabled state).  A click asks OnBeforeButtonClick
// first (which may take it), then runs ButtonClick.

#include "orv_lib/proto/ui/controls/dbedit.h"

#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

#include <functional>

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;

// The button holder: one flat button over its whole area, enabled with the
// holder.
class TorvExtEditButton : public QWidget
{
    Q_OBJECT
public:
    explicit TorvExtEditButton(QWidget *Owner);
    QToolButton *SpeedButton() const { return button_; }
    QIcon Glyph() const;
    void SetGlyph(const QIcon &Glyph);
    int NumGlyphs = 1;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *button_;
};

// The holder of the data-aware edits.
class TorvExtDBEditButton : public TorvExtEditButton
{
    Q_OBJECT
public:
    using TorvExtEditButton::TorvExtEditButton;
};

// The design the four edits share.
class TorvExtControl : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool AutoSelect READ AutoSelect WRITE SetAutoSelect)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)
    Q_PROPERTY(int ButtonLeftSpace READ ButtonLeftSpace WRITE SetButtonLeftSpace)
    Q_PROPERTY(int ButtonBottomSpace READ ButtonBottomSpace WRITE SetButtonBottomSpace)
public:
    ~TorvExtControl() override;

    // The edit part (a QLineEdit or a QPlainTextEdit).
    QWidget *Editor() const { return editor_; }
    TorvExtEditButton *Button() const { return button_; }

    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool Value) { autoSelect_ = Value; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool Value);
    int Left() const { return x(); }
    void SetLeft(int Value);
    // The edit's top.
    int Top() const;
    void SetTop(int Value);
    // The edit's width, plus the gap and the button's width when it is shown.
    int Width() const;
    void SetWidth(int Value);
    int FullWidth() const { return fullWidth_; }
    // The edit's height.
    int Height() const;
    void SetHeight(int Value);
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int Value);
    int ButtonLeftSpace() const { return buttonLeftSpace_; }
    void SetButtonLeftSpace(int Value) { buttonLeftSpace_ = Value; }
    int ButtonBottomSpace() const { return buttonBottomSpace_; }
    void SetButtonBottomSpace(int Value) { buttonBottomSpace_ = Value; }

    // Frees any button and makes a new one (the glyph loaded, shown and laid
    // out).
    void CreateButton();
    void FreeButton();
    void LayoutButton();
    bool IsButtonShown() const;
    void SetButtonVisible(bool Value);
    bool ButtonWhenReadOnly() const { return buttonWhenReadOnly_; }
    void SetButtonWhenReadOnly(bool Value);
    void DoButtonClick();

    // The text of the edit part.
    virtual QString Text() const = 0;
    virtual void SetText(const QString &Value) = 0;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Runs when the text changes (typed or set).
    std::function<void(QWidget *Sender)> OnChange;
    std::function<void(QWidget *Sender)> OnBeforeChange;
    std::function<void(QWidget *Sender, bool &Done)> OnBeforeButtonClick;

protected:
    TorvExtControl(QWidget *Parent, bool Memo);
    // Sets the edit part and its button (the constructors of the classes
    // call it once); the glyph is loaded and the button shown when the
    // block is first polished.
    void SetEditor(QWidget *Editor, TorvExtEditButton *Button);
    // Hooks, in this order: the picture of the button, showing it, what a
    // click does.
    virtual void LoadButtonGlyph(TorvExtEditButton *Button);
    virtual void UpdateButton();
    virtual void ButtonClick() {}
    virtual TorvExtEditButton *NewButton();
    virtual bool EditorReadOnly() const = 0;
    virtual void SetEditorReadOnly(bool Value) = 0;
    bool IsMemo() const { return memo_; }
    void TextChanged();

    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void adoptGeometry();
    int editorTop() const;
    int editorHeight() const;
    void applyButtonEnabled(bool KeepWhenReadOnly);

    QWidget *editor_ = nullptr;
    TorvExtEditButton *button_ = nullptr;
    bool memo_;
    bool autoSelect_ = true;
    bool autoSize_ = true;
    bool buttonShown_ = false;
    bool buttonWhenReadOnly_ = false;
    bool inLayout_ = false;
    bool glyphLoaded_ = false;
    int fullWidth_ = 121;
    int height_;
    int buttonWidth_ = 22;
    int buttonLeftSpace_ = 1;
    int buttonBottomSpace_ = 0;
};

class TorvExtEdit : public TorvExtControl
{
    Q_OBJECT
public:
    explicit TorvExtEdit(QWidget *Parent = nullptr);
    QLineEdit *Edit() const { return edit_; }
    QString Text() const override;
    void SetText(const QString &Value) override;
    int MaxLength() const;
    void SetMaxLength(int Value);

protected:
    TorvExtEdit(QWidget *Parent, QLineEdit *Edit);
    bool EditorReadOnly() const override;
    void SetEditorReadOnly(bool Value) override;

private:
    QLineEdit *edit_;
};

class TorvExtMemo : public TorvExtControl
{
    Q_OBJECT
public:
    explicit TorvExtMemo(QWidget *Parent = nullptr);
    QPlainTextEdit *Memo() const { return memo_; }
    QString Text() const override;
    void SetText(const QString &Value) override;
    // The longest text (0: no limit).
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int Value);

protected:
    bool EditorReadOnly() const override;
    void SetEditorReadOnly(bool Value) override;

private:
    void limitText();
    QPlainTextEdit *memo_;
    int maxLength_ = 0;
};

class TorvExtDBEdit : public TorvExtControl
{
    Q_OBJECT
    Q_MOC_INCLUDE("orv_lib/platform/data/datasource.h")
    Q_PROPERTY(TDataSource *DataSource READ DataSource)
    Q_PROPERTY(QString DataField READ DataField)
public:
    explicit TorvExtDBEdit(QWidget *Parent = nullptr);
    TDBEdit *Edit() const { return edit_; }
    TDataSource *DataSource() const { return edit_->DataSource(); }
    void SetDataSource(TDataSource *Source) { edit_->SetDataSource(Source); }
    QString DataField() const { return edit_->DataField(); }
    void SetDataField(const QString &Name) { edit_->SetDataField(Name); }
    TField *Field() const { return edit_->Field(); }
    QString Text() const override;
    void SetText(const QString &Value) override;
    int MaxLength() const;
    void SetMaxLength(int Value);
    // ButtonClick when the button exists (the grid's in-place editor).
    void ClickButton();
    // Pops Menu up at the block's top edge, where the button starts (the
    // block's right end when the button is hidden).
    void PopupMenuAtButton(QMenu *Menu);

protected:
    // With the edit part given (a TDBEdit of a derived kind).
    TorvExtDBEdit(QWidget *Parent, TDBEdit *Edit);
    TorvExtEditButton *NewButton() override;
    bool EditorReadOnly() const override;
    void SetEditorReadOnly(bool Value) override;

private:
    TDBEdit *edit_;
};

class TorvExtDBMemo : public TorvExtControl
{
    Q_OBJECT
    Q_MOC_INCLUDE("orv_lib/platform/data/datasource.h")
    Q_PROPERTY(TDataSource *DataSource READ DataSource)
    Q_PROPERTY(QString DataField READ DataField)
public:
    explicit TorvExtDBMemo(QWidget *Parent = nullptr);
    TOrvDBMemo *Memo() const { return memo_; }
    TDataSource *DataSource() const { return memo_->DataSource(); }
    void SetDataSource(TDataSource *Source) { memo_->SetDataSource(Source); }
    QString DataField() const { return memo_->DataField(); }
    void SetDataField(const QString &Name) { memo_->SetDataField(Name); }
    TField *Field() const { return memo_->Field(); }
    QString Text() const override;
    void SetText(const QString &Value) override;
    int MaxLength() const { return memo_->MaxLength(); }
    void SetMaxLength(int Value) { memo_->SetMaxLength(Value); }

protected:
    TorvExtEditButton *NewButton() override;
    bool EditorReadOnly() const override;
    void SetEditorReadOnly(bool Value) override;

private:
    TOrvDBMemo *memo_;
};
