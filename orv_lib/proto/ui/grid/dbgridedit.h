#pragma once
// The grid's in-place editor and what hangs on it: the drop-down pick list
// and lookup list, the memo edit window with its pluggable memo editors, the
// row-height drag indicator of the indicator column, and the routine that
// puts a text into a field the way the grid does.
//
// The editor is the widget the grid's delegate makes for a cell: a line edit
// (masked when the field has an edit mask) with a button painted at its
// right edge for every style but esSimple.  Its drop-down lists are
// top-level pop-up windows; the memo window is a top-level dialog.  All of
// them are children of the editor, so the view sees the focus inside them
// as the editor's and keeps the editor open while they are shown.

#include "orv_lib/common/ui/controls/maskedit.h"
#include "orv_lib/proto/grid/basegridoperator.h"

#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QListWidget>

#include <functional>
#include <memory>

class TCustomPowerDBGrid;
class TColumn;
class TField;
class TDataSet;
class TDataSource;
class TClientDataSet;
class TOrvDBMemo;
class QToolButton;
class TPowerDBGridInplaceEdit;

// The drop-down list of a pick-list cell: a bordered top-level pop-up with
// type-ahead over its items.
class TPopupListbox : public QListWidget
{
    Q_OBJECT
public:
    explicit TPopupListbox(QWidget *owner);

    // What was typed so far and the time (ms, monotonic) of its last
    // character; a pause of more than 2000 ms starts a new text.
    QString SearchText;
    qint64 SearchTickCount = 0;
    static constexpr int SearchPause = 2000;
    static constexpr int MaxSearchText = 32;

    // The height of one item.
    int ItemHeight() const;
    // The height for rows items: rows item heights + 4.
    static int HeightFor(int rows, int itemHeight) { return rows * itemHeight + 4; }
    // Fills the list and sizes it: at most rows items high, at least
    // minWidth wide and as wide as its widest item.
    void SetItems(const QStringList &items, int rows, int minWidth);
    // Told when the list wants to close: on Enter, Escape, Alt+Up/Down, a
    // mouse release over it and when it is hidden from outside.
    std::function<void(bool Accept)> OnCloseUp;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    // Type-ahead of one character.
    void typeAhead(QChar ch);
};

// The drop-down list of a lookup cell: the lookup data set's result field,
// read through a private clone of its rows, so that browsing the list never
// moves the lookup data set's own cursor.
class TPopupDataList : public TPopupListbox
{
    Q_OBJECT
public:
    explicit TPopupDataList(QWidget *owner);
    ~TPopupDataList() override;

    // Reads source's rows (keyField and listField) and selects keyValue.
    void Bind(TDataSet *source, const QString &keyField, const QString &listField, const QVariant &keyValue,
              int rows, int minWidth);
    // Drops the clone and the items.
    void Unbind();
    // The key of the selected item (invalid: none).
    QVariant KeyValue() const;
    void SetKeyValue(const QVariant &value);
    TClientDataSet *Clone() const { return clone_.get(); }

private:
    std::unique_ptr<TClientDataSet> clone_;
    QVariantList keys_;
};

// An editor object of the memo edit window: it makes the editing control on
// the window and binds it to the grid's data source and current field.
class TGridMemoEditor
{
public:
    virtual ~TGridMemoEditor();
    // Makes the control on owner (filling it).
    void Create(QWidget *owner);
    QWidget *Control() const { return control_; }
    virtual QString GetDataField() const = 0;
    virtual void SetDataField(const QString &value) = 0;
    virtual TDataSource *GetDataSource() const = 0;
    virtual void SetDataSource(TDataSource *value) = 0;
    virtual int GetMaxLength() const = 0;
    virtual void SetMaxLength(int value) = 0;
    virtual bool GetReadOnly() const = 0;
    virtual void SetReadOnly(bool value) = 0;
    // Writes the control's pending text into the field.
    virtual void UpdateRecord() = 0;

protected:
    virtual QWidget *CreateControl(QWidget *owner) = 0;

private:
    QWidget *control_ = nullptr;
};

// A class of memo editor objects: its name, how to make one and whether it
// can edit a field.
struct TGridMemoEditorClass {
    QString Name;
    std::function<std::unique_ptr<TGridMemoEditor>()> Make;
    // Unset: every field.
    std::function<bool(TDataSource *Source, const QString &FieldName)> CanEdit;
};

// The default memo editor: a data-aware plain-text memo without a frame.
class TDBGridMemoEditor : public TGridMemoEditor
{
public:
    static const TGridMemoEditorClass &Class();
    TOrvDBMemo *Memo() const;
    QString GetDataField() const override;
    void SetDataField(const QString &value) override;
    TDataSource *GetDataSource() const override;
    void SetDataSource(TDataSource *value) override;
    int GetMaxLength() const override;
    void SetMaxLength(int value) override;
    bool GetReadOnly() const override;
    void SetReadOnly(bool value) override;
    void UpdateRecord() override;

protected:
    QWidget *CreateControl(QWidget *owner) override;
};

// The memo edit window of a cell: a sizable dialog holding one memo editor
// object.  Ctrl+Enter or closing the window writes the text back; Escape
// closes it without writing.
class TDBGridEditControl : public QDialog
{
    Q_OBJECT
public:
    explicit TDBGridEditControl(TPowerDBGridInplaceEdit *owner);
    ~TDBGridEditControl() override;

    TGridMemoEditor *Editor() const { return editor_.get(); }
    const TGridMemoEditorClass *EditorClass() const { return editorClass_; }
    QToolButton *GlossButton() const { return glossButton_; }
    bool InGloss() const { return inGloss_; }
    // Picks the editor class for the grid's current field and binds it.
    void PrepareEditor();
    void SetEditorReadOnly(bool value);
    void SetEditorMaxLength(int value);
    // Closes the window, writing the text back when accept.
    void CloseEditor(bool accept = true);
    void GlossButtonClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    TPowerDBGridInplaceEdit *owner_;
    std::unique_ptr<TGridMemoEditor> editor_;
    const TGridMemoEditorClass *editorClass_ = nullptr;
    QToolButton *glossButton_ = nullptr;
    bool inGloss_ = false;
    bool closing_ = false;
};

// The grid's in-place editor.
class TPowerDBGridInplaceEdit : public TMaskEdit
{
    Q_OBJECT
public:
    TPowerDBGridInplaceEdit(TCustomPowerDBGrid *grid, QWidget *parent);
    ~TPowerDBGridInplaceEdit() override;

    TCustomPowerDBGrid *Grid() const { return grid_; }
    TPowerDBGridEditStyle EditStyle() const { return editStyle_; }
    void SetEditStyle(TPowerDBGridEditStyle style);
    int ButtonWidth() const { return buttonWidth_; }
    QRect ButtonRect() const;
    bool ListVisible() const { return listVisible_; }
    bool MemoVisible() const { return memoVisible_; }
    bool Pressed() const { return pressed_; }
    TPopupListbox *PickList() const { return pickList_; }
    TPopupDataList *DataList() const { return dataList_; }
    TPopupListbox *ActiveList() const { return activeList_; }
    TDBGridEditControl *MemoEdit() const { return memoEdit_; }

    // Chooses the edit style for the grid's current cell, sets the mask and
    // the length limit, and shows text.
    void UpdateContents(const QString &text);
    // The text to write: the empty text of a mask counts as empty.
    QString EditedText() const;

    void DropDown();
    void CloseUp(bool accept);
    void ShowMemoEdit();
    void HideMemoEdit(bool accept = true);
    // Writes text into field (through its OnSetText when it has one); false
    // without a field or when the grid refuses the change.
    bool SetValueText(TField *field, const QString &text);
    // The caret at 0 for the pick-list and lookup-button styles (after a
    // click in the cell).
    void ResetCaret();
    void StepPickList(int delta);
    void SelectPickListPrefix(QChar ch);
    void ClearValue();
    // The button was clicked (or Ctrl+Enter on an ellipsis cell).
    void ButtonClick();
    // A key before the view's own handling of editor keys (the grid's
    // delegate filters the editor's events): true when it was eaten.
    bool HandleKey(QKeyEvent *e);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    TColumn *column() const;
    TField *field() const;
    QStringList pickEntries() const;
    static QString entryName(const QString &entry);
    static QString entryValue(const QString &entry);
    void refreshText();
    void updatePressed(const QPoint &pos);
    void langButtonClick();

    TCustomPowerDBGrid *grid_;
    TPowerDBGridEditStyle editStyle_ = esSimple;
    int buttonWidth_ = 18;
    TPopupListbox *pickList_ = nullptr;
    TPopupDataList *dataList_ = nullptr;
    TPopupListbox *activeList_ = nullptr;
    TDBGridEditControl *memoEdit_ = nullptr;
    bool listVisible_ = false;
    bool memoVisible_ = false;
    bool tracking_ = false;
    bool pressed_ = false;
};

// The row-height drag indicator: a 2-pixel black line across the grid that
// follows the mouse while a row border of the indicator column (or the
// title's) is dragged, snapped to whole text lines.
class TDragObj : public QFrame
{
    Q_OBJECT
public:
    TDragObj(TCustomPowerDBGrid *grid, int y);

    // Mouse y where the drag began, from the top of the row; the top of the
    // row (0 for the title); whether the title row is resized.
    int StartY = 0;
    int RowTop = 0;
    bool IsTitle = false;
    static constexpr int MaxTitleLines = 5;
    static constexpr int MaxRowLines = 10;

    // The whole lines the row gets when the border is at y (1 to the
    // maximum).
    int LinesAt(int y) const;
    // The title height of n lines.
    int TitleHeightFor(int n) const;
    void MoveTo(int y);
    int CurrentLines() const { return LinesAt(y()); }

private:
    int lineWidth() const;
    TCustomPowerDBGrid *grid_;
    QFrame *rowLine_ = nullptr;
};
