#pragma once
// The data grid of lists, record editors and dialogs: TCustomPowerDBGrid, a
// QTableView over one TDataSource, and TPowerDBGrid, the same class with its
// properties published for the form factory.
//
// How the grid sits on Qt's model/view:
// - TPowerDBGridModel (dbgridmodel.h) is a table model over the grid's
//   TGridDataLink.  Its rows are the rows of the data set's current view
//   (index, range, filter); a cell is read through the data link's buffered
//   record (SetActiveRecord), never by moving the cursor, so painting fires
//   no scroll events.  Its columns are the grid's TPowerDBGridColumns: the
//   view keeps no visual order of its own; a title dragged to another place
//   moves the column in the collection (OnColumnMoved) and the model follows.
// - The view's current row and the data set's cursor follow each other both
//   ways: a click moves the record (MoveBy), a scroll of the data set moves
//   the current index.
// - A data set read in packets grows through the model's canFetchMore and
//   fetchMore, which ask the data set for its next packet.
// - Notifications of the data link: a record change repaints that row
//   (dataChanged); a whole-data change (open, filter, sort, reload, a jump)
//   keeps the model when the row count stays, else resets it and keeps the
//   current row; a layout change resets the titles (and the model when the
//   column count changed).  Qt's own sorting stays off: the titles carry the
//   grid's sort marks and the operator sorts.
// - The indicator column is the vertical header (TPowerDBGridIndicator, 11
//   pixels and its line); the title row is the horizontal header
//   (TPowerDBGridTitles).  Both heights come from InternalLayout.
// - The deferred layout is one queued call guarded by a "queued" flag
//   (several requests give one layout; a layout run in between clears the
//   flag); the framework's message 4102 (a form was hidden) asks the
//   operator to save the grid state.
// - ResizeColumns fits the columns to the width on every resize with the
//   grid's own arithmetic; scroll-bar width and frame come from the style.
//   A column's section is its Width plus its grid line.

#include "orv_lib/common/lists/lists.h"
#include "orv_lib/common/ui/controls/tcolor.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/grid/gridlink.h"
#include "orv_lib/proto/grid/basegridoperator.h"
#include "orv_lib/proto/grid/titletree.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QAbstractItemDelegate>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTableView>

#include <functional>
#include <memory>
#include <vector>

class TDataSource;
class TDbEvents;
class TComponentTranslator;
class TDataSet;
class TClientDataSet;
struct TGlossaryControlInfo;
class TPowerDBGridModel;
class TPowerDBGridIndicator;
class TPowerDBGridTitles;
class QPainter;
class QStyleOptionViewItem;
class QAbstractButton;
class QFrame;
class QToolButton;
class QMenu;
class TSharedImageList;
class TPowerDBGridInplaceEdit;
struct TGridMemoEditorClass;

// The grid's options, bit 0 first.
enum TPowerDBGridOption {
    dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
    dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgMultiSelect, dgSearch, dgFilter,
    dgCanChangeOrder, dgAllowAppend, dgAllowDelete, dgAllowShowMemo
};
using TPowerDBGridOptions = quint32;
constexpr TPowerDBGridOptions GridOpt(TPowerDBGridOption o) { return TPowerDBGridOptions(1u) << o; }
template <class... O>
constexpr TPowerDBGridOptions GridOpts(O... o)
{
    return (TPowerDBGridOptions(0) | ... | GridOpt(o));
}

// The options a new grid gets.
constexpr TPowerDBGridOptions PowerDBGridCreateOptions =
    GridOpts(dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgConfirmDelete,
             dgSearch, dgFilter, dgCanChangeOrder, dgAllowAppend, dgAllowDelete);
// The stored default of the property (a form stores Options only when they
// differ from it): without dgTabs, with dgAllowShowMemo.
constexpr TPowerDBGridOptions PowerDBGridDefaultOptions =
    GridOpts(dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgConfirmDelete, dgSearch,
             dgFilter, dgCanChangeOrder, dgAllowAppend, dgAllowDelete, dgAllowShowMemo);

// The base grid's options the grid's options are turned into.
enum TBaseGridOption {
    goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected, goRowSizing,
    goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect, goAlwaysShowEditor, goThumbTracking
};
using TBaseGridOptions = quint32;

enum TResizeType { rtNormal, rtPropResize, rtLastColumn };
enum TGridBorderStyle { bsNone, bsSingle };

// A glossary entry chosen for the current cell: its text and, for lookup
// columns, its key text.
struct TGlossChoice {
    QString Text;
    QString KeyText;
};

class TCustomPowerDBGrid;
using TPowerDBGridNotify = std::function<void(TCustomPowerDBGrid *Sender)>;
using TPowerDBGridClickEvent = std::function<void(TColumn *Column)>;
using TPowerDBGridMovedEvent = std::function<void(TCustomPowerDBGrid *Sender, int FromIndex, int ToIndex)>;
using TPowerDBGridColumnChanging = std::function<void(TCustomPowerDBGrid *Sender, int ACol, bool &Allow)>;
// Row marks: asked before a key is marked (Selected) or unmarked; told after.
using TPowerDBGridSetMarker = std::function<void(TCustomPowerDBGrid *Sender, bool Selected, bool &AllowChange)>;
using TPowerDBGridMarkerToggled = std::function<void(TCustomPowerDBGrid *Sender, bool Selected)>;
// A key goes to OnKeyDown first; a Key set to 0 stops the grid's handling.
using TPowerDBGridKeyDown = std::function<void(TCustomPowerDBGrid *Sender, int &Key, Qt::KeyboardModifiers Shift)>;
// The sort marks the user chose (comma text of field names) and the
// direction flag; NewText comes back as the grid's new sort marks.
using TPowerDBGridSortChange =
    std::function<void(TCustomPowerDBGrid *Sender, const QString &Text, QString &NewText, quint8 Direction)>;
using TPowerDBGridSortState = std::function<void(TCustomPowerDBGrid *Sender, QString &Text, quint8 &Direction)>;

// The state of a cell being drawn.
enum TGridDrawStateItem { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = int;
// Cell drawing events get the painter the grid draws with.
using TPowerDBGridGetCellParams = std::function<void(TCustomPowerDBGrid *Sender, const QString &FieldID,
                                                     TColor &FontColor, TColor &BackColor, QString &Text,
                                                     bool Highlight)>;
using TPowerDBGridDrawViewButton = std::function<void(TColumn *Column, QAbstractButton *Button, bool &HideButton)>;
using TPowerDBGridGetImageIndex = std::function<void(TCustomPowerDBGrid *Sender, const QString &FieldID, int &Index)>;
using TPowerDBGridDrawTitle =
    std::function<void(TCustomPowerDBGrid *Sender, int ACol, QPainter *Canvas, QRect &ARect)>;
using TPowerDBGridDrawDataCell = std::function<void(TCustomPowerDBGrid *Sender, QPainter *Canvas, const QRect &Rect,
                                                    TField *Field, TGridDrawState State)>;
using TPowerDBGridDrawColumnCell = std::function<void(TCustomPowerDBGrid *Sender, QPainter *Canvas, const QRect &Rect,
                                                      int DataCol, TColumn *Column, TGridDrawState State)>;

// Protected-data categories that mask every protected field: what a grid
// takes when the run-time parameters cannot say which categories the user
// may not see.
constexpr quint32 AllProtectedCategories = 0xFFFFFFFFu;
// The grid's row-level category field and the prefixes of its colour fields.
inline const QString ProtectedCategoryFieldName = QStringLiteral("_PROTECTED_DATA_CATEGORY");
inline const QString RowColorFieldPrefix = QStringLiteral("CLR_ROW_");
inline const QString CellColorFieldPrefix = QStringLiteral("CLR_CELL_");

class TCustomPowerDBGrid : public QTableView, public TColumnGrid, public TGridLinkClient
{
    Q_OBJECT
public:
    explicit TCustomPowerDBGrid(QWidget *parent = nullptr);
    ~TCustomPowerDBGrid() override;

    // ------------------------------------------------------ properties
    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *value);
    TDataSet *DataSet() const;
    TGridDataLink *DataLink() const { return dataLink_.get(); }
    TPowerDBGridColumns *Columns() const { return columns_.get(); }
    void SetColumns(const TPowerDBGridColumns &value);
    TBookmarkList *SelectedRows() const { return bookmarks_.get(); }
    TPowerDBGridModel *GridModel() const { return model_; }

    TPowerDBGridOptions Options() const { return options_; }
    virtual void SetOptions(TPowerDBGridOptions value);
    bool HasOption(TPowerDBGridOption o) const { return options_ & GridOpt(o); }
    // The base grid's options the grid options gave.
    TBaseGridOptions BaseOptions() const { return baseOptions_; }

    int LinesInRow() const { return linesInRow_; }
    void SetLinesInRow(int value);
    int LinesInHeader() const { return linesInHeader_; }
    void SetLinesInHeader(int value);
    int TitleHeight() const { return titleHeight_; }
    void SetTitleHeight(int value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    TResizeType ResizeType() const { return resizeType_; }
    void SetResizeType(TResizeType value);
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    TColor FixedColor() const { return fixedColor_; }
    void SetFixedColor(TColor value);
    TGridBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TGridBorderStyle value);
    bool DefaultDrawing = true;
    bool AllowResizeRow() const { return allowResizeRow_; }
    void SetAllowResizeRow(bool value);
    TColor BackGroundColor = clWindow;
    bool DrawBackGround = false;
    TColor MarkedRowColor = 0x00FBEEEAu;
    // The grid's title font; follows the grid font while ParentFont is on.
    QFont TitleFont() const { return titleFont_; }
    void SetTitleFont(const QFont &value);
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool value);
    // The grid keeps the font its window gave it: stored list settings do
    // not change it and the settings dialog offers no font.
    bool KeepOwnFont = false;
    QFont HighlightFont() const { return highlightFont_; }
    void SetHighlightFont(const QFont &value);
    bool FieldDisplayWidthFollowsColumn = true;
    bool AcquireFocusOnClick = true;
    bool ShowSearchWaitWindow = true;
    bool FilterDialogGridColumnsOnly = false;
    int SearchColumnPreference = 1;
    int GroupColumn = -1;

    // The grid's height of a data row and of the title row (from the layout).
    int DefaultRowHeight() const { return defaultRowHeight_; }
    int TitleRowHeight() const { return titleRowHeight_; }
    // Title rows (0 or 1) and indicator columns (0 or 1).
    int TitleOffset() const { return titleOffset_; }
    int IndicatorOffset() const { return indicatorOffset_; }
    // Grid columns: the columns and the indicator.
    int ColCount() const { return columns_->Count() + indicatorOffset_; }
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int value) { fixedCols_ = value; }
    // The first Count data columns are shown by a view laid over the grid's
    // left edge (the frozen columns, gridoperator/fixedcols.h; 0: none).
    // Scrolling sideways then moves only the columns after them, the first
    // of which starts right of the frozen part, so none slides beneath it.
    int FrozenColumns() const { return frozenColumns_; }
    void SetFrozenColumns(int Count);
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    // The protected-data categories read by the last SetDataSource: the
    // value of PROTECTED_DATA_CATEGORY, or every category when no run-time
    // parameters are installed or they cannot be read (the grid fails
    // closed).
    quint32 ProtectedCategories() const { return protectedCategories_; }
    // Pictures of image columns (not owned; dropped when freed).
    TSharedImageList *Images() const;
    void SetImages(TSharedImageList *value);
    // While on, OnGetCellParams gets the current-row flag as its Highlight
    // argument (list forms switch it on).
    bool CellParamsCurrentRow = false;
    // Field names whose titles carry a sort mark, and the direction the
    // marks show (1: image 3, 0: image 5).
    QStringList SortMarkedFields() const { return sortMarkedFields_; }
    void SetSortMarkedFields(const QStringList &value);
    quint8 SortDirection() const { return sortDirection_; }
    void SetSortDirection(quint8 value);

    // ------------------------------------------------------ operator
    TBaseGridOperator *GridOperator() const;
    // Done by the operator itself: it takes the grid's column-width event.
    void SetGridOperator(TBaseGridOperator *op);

    // ------------------------------------------------------ columns and fields
    virtual void DefineFieldMap();
    int GetSelectedColumnIndex() const;
    TColumn *GetSelectedColumn() const;
    TField *GetSelectedField() const;
    void SelectColumnIndex(int index);
    void SelectField(TField *field);
    TColumn *FindColumnByFieldID(const QString &name) const;
    TColumn *EnsureMarkerColumn(const QString &keyFieldName);
    TDataSet *GetGridCache() const;

    // ------------------------------------------------------ row marks
    // The key texts of the marked rows (the marker column's field), in the
    // order of marking.
    const QStringList &MarkedKeys() const { return markedKeys_; }
    bool IsKeyMarked(const QString &key) const;
    // Marks or unmarks one key without events; true when the marks changed.
    bool SetKeyMarked(const QString &key, bool marked);
    // Empties the marks without events.
    void ClearMarks();
    // Toggles a key's mark, asking OnSetMarker and telling OnMarkerToggled;
    // false for an empty key, "0", a number that is a group or total row of
    // the operator, or a refusal.
    bool ToggleMark(const QString &Key);
    bool ToggleMarkByNumber(qint64 Key) { return ToggleMark(QString::number(Key)); }
    bool IsMarked(const QString &Key) const { return IsKeyMarked(Key); }
    bool IsMarkedNumber(qint64 Key) const { return IsKeyMarked(QString::number(Key)); }
    int GetMarkCount() const { return int(markedKeys_.size()); }
    // A copy of the marked keys; the caller owns it.
    TQStringList *GetMarkedKeys() const;
    // The grid's own list (valid until the next call): the marked keys, or
    // with AddCurrent and no mark the current row's key.
    TQStringList *GetMarkedOrCurrentKeys(bool AddCurrent);
    // Marks every row of the data set (group and total rows excepted).
    void MarkAll();
    // Unmarks every marked row OnSetMarker lets go; the keys kept are those
    // of rows still in the data.
    void RefreshMarks();
    // Marks again the rows whose keys are in List (none: the current marks),
    // in data order, without events.
    void ApplyMarks(const QStringList *List = nullptr);
    // The marks after the cache opened again (AfterOpen of its event hook).
    virtual void ApplyMarksAfterOpen();
    // The field the keys are read from: the first marker column's field.
    TField *GetMarkerKeyField() const;

    // ------------------------------------------------------ layout
    void LayoutChanged() override;
    void BeginLayout() override;
    void EndLayout() override;
    void BeginUpdate();
    void EndUpdate();
    void CancelLayout();
    void DeferLayout();
    virtual void SetColumnAttributes();
    // Whether the editor may stop in a column (not read-only, a data field
    // that can be written; a lookup field by its key field).
    bool ColumnTabStop(int index) const;
    // The title column of the last mouse press on the titles.
    int ClickedTitleColumn() const { return clickedTitleColumn_; }
    void ResizeColumns();
    void BeginPaintLock() { ++paintLock_; }
    void EndPaintLock() { paintLock_ = std::max(0, paintLock_ - 1); }
    int PaintLock() const { return paintLock_; }
    int UpdateLock() const { return updateLock_; }
    int LayoutLock() const { return layoutLock_; }
    bool LayoutQueued() const { return layoutQueued_; }
    // The grid's repaint (nothing while the paint lock is held).
    void Invalidate();
    void UpdateNow();
    // The width of the frame on each side and of the vertical scroll bar.
    int BorderWidth() const;
    int ScrollBarWidth() const;
    // Loading from a form: no layout until Loaded.
    void BeginLoading() { loading_ = true; }
    void Loaded();

    // ------------------------------------------------------ records
    bool CanInsertRecord() const;
    void InsertRecord();
    bool CanAppendRecord() const;
    void AppendRecord();
    // With Confirm the user is asked first ("Delete record?" or, with 2 or
    // more selected rows, "Delete all selected records?").
    bool CanDeleteRecords(bool Confirm);
    void DeleteRecords(bool Confirm);

    // ------------------------------------------------------ editing
    // Whether the current cell may open its editor.
    virtual bool CanEditShow() const;
    // Puts the link into edit mode when the current cell may be changed;
    // whether it is editing.
    virtual bool CanEditModify();
    // Whether a typed character may go into the current cell.
    bool CanEditAcceptKey(QChar Key) const;
    // The text the editor starts with for the current cell.
    QString GetEditText();
    // The editor's text changed.
    void SetEditText(const QString &Text);
    // Writes the last edit text into the current field (the link calls it).
    void UpdateData() override;
    // Opens the editor on the current cell when it may show.
    bool ShowEditor();
    void HideEditor();
    bool EditorShown() const;
    // Writes the editor's pending text to the field.
    void PostPendingEdit();
    // Makes a column current (clamped to the data columns), with the
    // column exit and enter events.
    void MoveCol(int DataCol);
    // Takes the focus when AcquireFocusOnClick is on; whether the grid (or
    // its editor) has it.
    bool AcquireFocus();
    // Makes the cell current (grid column and row counted with the fixed
    // ones) and clicks or double-clicks it.
    void SelectCellRecord(int GridCol, int GridRow);
    void ClickCell(int GridCol, int GridRow, bool MoveFirst);
    void DblClickCell(int GridCol, int GridRow);
    // The rectangle of a data cell in the viewport.
    QRect DataCellRect(int dataCol, int dataRow) const;

    // ------------------------------------------------------ glossary, lookups
    // Info starts empty; for an editable current cell over a cache the
    // cache fills it for the field.
    void GetGlossaryInfo(TGlossaryControlInfo &Info) const;
    // Writes a glossary choice into the current field: a lookup column takes
    // the key text (adjusted by the operator), else the text replaces the
    // value (option bit 0) or is added after one space.  "No selected field"
    // without a current field.
    void InsertGlossText(const TGlossChoice &Choice, int Options);
    // Puts a dropped or chosen text into a field: the data set enters edit
    // state, the field is cleared; a date-time field takes a number text
    // as a number and any other text through its text rules, a memo the
    // text itself, a numeric field the text with "." and "," read as the
    // decimal separator.  Conversion errors of the field pass on.
    static void SetFieldFromText(TField *Field, const QString &Text);
    // The editor's button (or Ctrl+Enter) on an ellipsis cell:
    // OnEditButtonClick when set, else the memo edit window.
    virtual void EditButtonClick();
    // The open in-place editor (none while no editor is shown).
    TPowerDBGridInplaceEdit *InplaceEditor() const;
    // Whether the cache describes the field as a multi-language text.
    bool IsMultiLangFieldID(const QString &FieldID) const;
    // The memo editor class the memo edit window prefers (not owned; the
    // default editor when unset or when it cannot edit the field).
    const TGridMemoEditorClass *PreferredMemoEditor = nullptr;
    // The data set a lookup field's drop-down list browses: for a lookup
    // field the grid's cache lists, a filtered clone of the lookup cache
    // (one per field name, owned by the lookup cache) whose scrolling moves
    // the lookup cache to the same key; otherwise the field's lookup data
    // set.
    TDataSet *GetLookupListDataSet(TField *Field);

    // ------------------------------------------------------ sort marks
    // Takes the sort marks from OnSortState (the operator loaded a layout).
    void LoadSortMarks();

    // ------------------------------------------------------ scrolling
    void Scroll(int distance) override;
    // The number of data rows the view shows at a time.
    int VisibleDataRowCount() const;

    // ------------------------------------------------------ drawing
    // Paints one data cell (the item delegate calls it).
    virtual void PaintCell(QPainter *painter, const QStyleOptionViewItem &option, int dataRow, int col);
    // Paints the title of column col in rect (the title row calls it).
    virtual void PaintTitle(QPainter *painter, const QRect &rect, int col) const;
    // Paints the indicator cell of a data row.
    virtual void PaintIndicator(QPainter *painter, const QRect &rect, int dataRow) const;
    // The display text of a cell of a data row, read from the buffered
    // record, with protected data masked: every text a user may see or a
    // search or group caption reads goes through here.
    QString CellText(int dataRow, int col) const;
    // The text of a column's cell in the current record of the link, as
    // painting shows it: memo text, format string, protected mask.
    QString ColumnDisplayText(TColumn *column) const;
    // Writes the cell text (the override of OnGetCellParams when one was
    // given for the cell being drawn) with the column's alignment, inset 2.
    void DefaultDrawColumnCell(QPainter *painter, const QRect &rect, int dataCol, TColumn *column,
                               TGridDrawState state);
    // The text OnGetCellParams (or the operator) gave the cell being drawn;
    // false when the cell shows its own text.
    bool CellTextOverride(QString &text) const
    {
        text = cellTextOverride_;
        return hasCellTextOverride_;
    }
    // Whether a data cell is drawn highlighted: a selected record of
    // dgMultiSelect, else a selected cell shown while the grid has the focus
    // or dgAlwaysShowSelection.
    virtual bool HighlightCell(int dataCol, int dataRow, TGridDrawState state);
    // Row types of the data rows as last drawn (grt_Normal beyond them).
    void SetRowTypeAt(int dataRow, TGridRowType type);
    TGridRowType GetRowTypeAt(int dataRow) const;
    // Draws the selected cell again (after a click toggled its value).
    void RedrawSelectedCell();
    void InvalidateIndicator();
    // The left of grid column n (n counted after the fixed columns) from
    // the first data column: the sum of width + 1 of the columns before it.
    int GetColumnLeft(int n) const;

    // ------------------------------------------------------ protected data
    // Whether a field's text is masked: the field's categories (from the
    // grid's cache) share a bit with ProtectedCategories and, when the cache
    // has the field _PROTECTED_DATA_CATEGORY, with the current row's value
    // of it.  The field list is read from the cache on first use.
    bool IsProtectedFieldName(const QString &fieldName) const;
    bool IsFieldProtected(TField *field) const;
    // "*" for every character of text.
    static QString MaskProtectedText(const QString &text);

    // ------------------------------------------------------ title tree
    // Lines "FieldID=Caption|Caption|...": builds the multi-level titles.
    void SetTitleTree(const QStringList &lines);
    void SetUseTitleTree(bool on);
    bool UseTitleTree() const { return useTitleTree_; }
    bool IsTitleTreeActive() const;
    TTitleNodes *TitleTree() const { return titleTree_.get(); }
    // The captions of the column's node and its ancestors joined by "|"
    // while the tree is active, else its title caption.
    QString GetColumnTitlePath(TColumn *column) const;
    // The cumulative line counts of the title levels, deepest first.
    QList<int> HeaderLevelLines() const { return headerLevelLines_; }
    int RequestedHeaderLines() const { return requestedHeaderLines_; }

    // ------------------------------------------------------ view button
    // The 18x18 panel with the 16x16 view button, shown in the current cell
    // of a button column.
    QFrame *ViewButtonPanel() const { return viewPanel_; }
    QToolButton *ViewButton() const { return viewButton_; }

    // ------------------------------------------------------ events
    TPowerDBGridClickEvent OnCellClick, OnTitleClick;
    TPowerDBGridNotify OnColEnter, OnColExit, OnColWidthChange, OnRebuildColumns;
    TPowerDBGridMovedEvent OnColumnMoved;
    TPowerDBGridColumnChanging OnColumnChanging;
    TPowerDBGridGetCellParams OnGetCellParams;
    TPowerDBGridDrawViewButton OnDrawViewButton;
    TPowerDBGridNotify OnViewButtonClick;
    // Hooks a host may set: the field-properties hook may replace the
    // description found for a column's lookup pick list; the columns-ready
    // hook runs after the pick lists are set up.
    std::function<void(TColumn *Column, TFieldProps *&Props)> FieldPropsHook;
    TPowerDBGridNotify ColumnsReadyHook;
    TPowerDBGridGetImageIndex OnGetImageIndex;
    TPowerDBGridDrawTitle OnDrawTitle;
    TPowerDBGridDrawDataCell OnDrawDataCell;
    TPowerDBGridDrawColumnCell OnDrawColumnCell;
    TPowerDBGridSetMarker OnSetMarker, OnBeforeSelectAll;
    TPowerDBGridMarkerToggled OnMarkerToggled;
    TPowerDBGridKeyDown OnKeyDown;
    TPowerDBGridNotify OnDblClick, OnEditButtonClick;
    // The glossary button of the memo edit window (Control: the window).
    std::function<void(TCustomPowerDBGrid *Sender, QWidget *Control)> OnGlossButtonClick;
    // Set by the grid operator.
    TPowerDBGridSortChange OnSortChange;
    TPowerDBGridSortState OnSortState;
    // Hooks a host may set: before a mouse press on the grid, after the user
    // sized a column, before a check box is toggled, and for a failed write
    // of an edited text (Handled keeps the exception from passing on).
    std::function<void(TCustomPowerDBGrid *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y)>
        BeforeMouseDownHook;
    TPowerDBGridNotify ColumnSizedHook;
    std::function<void(TField *Field, bool &Allow)> CheckBoxToggleHook;
    std::function<void(TField *Field, const QString &EditMask, QString &Text)> EditMaskHook;
    std::function<void(const std::exception &E, TField *Field, const QString &Text, bool &Handled)> EditErrorHandler;

    // ------------------------------------------------------ TColumnGrid
    QString GridName() const override { return objectName(); }
    TGridFont GridFont() const override;
    TGridFont GridTitleFont() const override;
    TColor GridColor() const override { return color_; }
    TColor GridFixedColor() const override { return fixedColor_; }
    bool GridReadOnly() const override { return readOnly_; }
    int DefaultColWidth() const override { return 64; }
    bool ShowTitles() const override { return HasOption(dgTitles); }
    TDataSet *GridDataSet() const override;
    bool GridLoading() const override { return loading_; }
    bool LinkActive() const override;
    bool InLayoutUpdate() const override { return layoutLock_ > 0; }
    void ColumnChanged(TColumn *column) override;
    void SetMarkerColumn(TColumn *column) override { markerColumn_ = column; }
    TColumn *MarkerColumn() const override { return markerColumn_; }
    void RebuiltColumns() override;
    bool IsKeyMarkedInGrid(const QString &key) const override { return IsKeyMarked(key); }
    void ToggleKeyMark(const QString &key) override { SetKeyMarked(key, !IsKeyMarked(key)); }
    void ToggleColumnCell(TColumn *column) override;
    bool GridFocused() const override { return hasFocus(); }
    void NotifyControlState() override;
    TDBCache *GridLookupCache() const override;
    void GridFieldProps(TColumn *column, TFieldProps *&props) override;
    void GridColumnsReady() override;
    TField *GridMappedField(int index) const override { return dataLink_->GetFields(index); }

    // ------------------------------------------------------ TGridLinkClient
    void LinkActive(bool active) override;
    void DataChanged() override;
    void EditingChanged() override;
    void RecordChanged(TField *field) override;
    bool FocusField(TField *field) override;
    void InvalidateRow() override;
    void InvalidateAll() override;

    // FitGridWidthToColumns and FitGridHeightToRows of the grid unit.
    static void FitGridWidthToColumns(TCustomPowerDBGrid *grid, int extra);
    static void FitGridHeightToRows(TCustomPowerDBGrid *grid, int rows);
    static TColumn *FindGridColumnByFieldName(const TCustomPowerDBGrid *grid, const QString &name);

    // ------------------------------------------------------ search and filter
    // The searches: repeat (F3), dialog (F7), filter dialog (F4), clearing
    // the grid's own filter (F8) and the incremental search a printable key
    // starts.
    virtual void RepeatSearch();
    virtual void SearchDialog();
    virtual void FilterDialog();
    virtual void ClearExtraFilter();
    virtual void StartIncrementalSearch(QChar Key);
    enum TSearchFlag { sfIgnoreCase = 1, sfSubString = 2, sfFromStart = 4, sfWhole = 8 };
    QString SearchText() const { return searchText_; }
    void SetSearchText(const QString &value) { searchText_ = value; }
    int SearchFlags() const { return searchFlags_; }
    void SetSearchFlags(int value) { searchFlags_ = value; }
    void SetShowSearchWait(bool on) { ShowSearchWaitWindow = on; }
    void SetSearchColumnPreference(int index) { SearchColumnPreference = index; }
    void SetFilterColumnsOnly(bool on) { FilterDialogGridColumnsOnly = on; }
    // The column a search runs in (the current column or the search
    // column, by SearchColumnPreference); none when no search may run.
    TColumn *SearchTargetColumn() const;
    // The search in the search column, with or without the dialog.
    void SearchInColumn(bool WithDialog);
    // A walk (or Locate) from the current record for the search text;
    // back at the starting record when nothing was found.
    bool FindValue(const QString &FieldName, bool FromDialog);
    // A title double click: the search column moves to dataCol (or is
    // cleared when it was that column).
    void ToggleSearchColumn(int dataCol);
    // The filter builder over the data set's fields.
    void ShowFilterDialog();
    // The grid's own conditions in the data set's Filter text, kept apart
    // from the conditions others put there (the outside part): the Filter
    // text is "outside AND own" (a part holding OR in parentheses).
    void SetExtraFilter(const QString &Text);
    void AddExtraFilter(const QString &Text);
    QString ExtraFilter() const { return ownFilter_; }
    QString OutsideFilter();
    bool HasDistinctValues() const { return bool(OnGetDistinctValues); }
    void GetDistinctValues(QStringList &Values, const QString &FieldName);
    // Row text of the filter builder to the data set's Filter text
    // (ToDataSet) or back: OnConvertFilter, else a copy.
    void ConvertFilterValue(bool ToDataSet, QString &InternalValue, QString &ExternalValue);
    // The open incremental-search pop-up.
    QWidget *IncrementalSearchPopup() const { return search2_; }
    std::function<void(TCustomPowerDBGrid *Sender, TColumn *Column, bool Search)> OnChangeSearchState;
    std::function<void(TCustomPowerDBGrid *Sender, QString &FilterValue, bool &FilteredValue)> OnSetFilter;
    std::function<void(TCustomPowerDBGrid *Sender, bool ToDataSet, QString &InternalValue, QString &ExternalValue)>
        OnConvertFilter;
    std::function<void(TCustomPowerDBGrid *Sender, QStringList &Values, const QString &FieldName)>
        OnGetDistinctValues;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void paintEvent(QPaintEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    virtual void InternalLayout();
    // The whole-data change, row count and current row (UpdateRowCount,
    // UpdateActive of the base grid).
    void UpdateRowCount();
    void UpdateActive();

private:
    // What painting takes once per paint: each column's font and colours,
    // the cursor's row and the selection colours.
    struct PaintColumn {
        QFont font;
        int ascent = 0;
        QColor back, fore;
        Qt::Alignment align;
    };
    struct PaintState {
        std::vector<PaintColumn> columns;
        int cursorRow = -1;
        int currentColumn = -1;
        bool showSelection = false;
        QColor line;
        // The row colour field (first CLR_ROW_ field) and whether the data
        // set's controls are disabled.
        QString rowColorField;
        bool controlsDisabled = false;
        bool focusRect = false;
        bool valid = false;
    };
    void preparePaint(PaintState &ps) const;
    PaintState paintState_;

    friend class TPowerDBGridModel;
    friend class TPowerDBGridTitles;
    // Input: keys, clicks, marks and sort marks.
    void tabMove(bool forward);
    void moveRows(int distance);
    void selectionStep(int direction, bool shift);
    void spaceKey();
    void ctrlF8();
    void titleClicked(int dataCol, int pressedCol, Qt::KeyboardModifiers shift);
    void cellClick(int dataCol, Qt::MouseButton button, const QPoint &pos, Qt::KeyboardModifiers shift);
    void toggleCheckBox(TColumn *column);
    bool columnPopup(int dataCol, const QPoint &pos);
    void indicatorResized(int logical, int oldSize, int newSize);
    // Runs walk over every record of the data set with controls disabled
    // and AfterScroll detached (restored after).
    template <class F>
    void walkRecords(F &&walk);
    bool markAllowed(bool selected);
    // The current cell's field may be written (CanEditModify without the
    // edit state).
    bool cellModifiable() const;
    bool rowIsGroupOrTotal();
    bool acquireLayoutLock();
    void deferredLayoutMessage();
    void applyBaseOptions();
    void applySectionWidths();
    void userResizedSection(int logical, int oldSize, int newSize);
    void userMovedSection(int logical, int oldVisual, int newVisual);
    void dataSourceGone();
    void moveCursorToRow(int row);
    int cursorRow() const;
    // The view position whose record grid row Row shows (-1: the current
    // record, the new one while inserting), for setDisplayPosition.
    int recordOfRow(int row) const;
    void setCurrentRowIndex(int row);
    void translateFontsFollow();
    void buildProtectedFields() const;
    void orderColumnsByTitleTree();
    void computeTitleTreeLines();
    TTitleNodes::TLineMeasure titleLineMeasure() const;
    void paintTitleNode(QPainter *painter, TTitleNode *node, const QRect &section, int col) const;
    void paintSortMark(QPainter *painter, const QRect &rect, int inset) const;
    void paintGroupHeaderCell(QPainter *painter, const QRect &cell, int col, QColor fore, QColor back,
                              const QString &text);
    void paintTotalCell(QPainter *painter, const QRect &cell, const QColor &fore, const QColor &back,
                        const QString &text);
    void paintImage(QPainter *painter, const QRect &cell, const QImage &image, TAlignment align, int inset) const;
    void updateViewButton();
    void queueViewButtonUpdate();

    std::unique_ptr<TGridDataLink> dataLink_;
    std::unique_ptr<TPowerDBGridColumns> columns_;
    std::unique_ptr<TBookmarkList> bookmarks_;
    std::unique_ptr<TDbEvents> hook_;
    TPowerDBGridModel *model_ = nullptr;
    TPowerDBGridIndicator *indicator_ = nullptr;
    TPowerDBGridTitles *titles_ = nullptr;
    QPointer<TDataSource> dataSource_;
    QMetaObject::Connection sourceGone_;
    TBaseGridOperator *operator_ = nullptr;
    QPointer<QObject> operatorObject_;
    TColumn *markerColumn_ = nullptr;
    QStringList markedKeys_;
    TQStringList markedOrCurrent_;
    // The drop-down list data sets of lookup fields, by field name.
    QHash<QString, QPointer<TClientDataSet>> lookupLists_;
    // Input state: the editor's last text, the multi-select anchor, the
    // data column of the last press on a cell, the mouse-down flag, the
    // marker click flag (set while a click toggles a mark).
    QString lastEditText_;
    TBookmark anchor_;
    bool anchorSet_ = false;
    int pressCol_ = -1;
    bool mouseDown_ = false;
    bool markerClick_ = false;
    bool closingEditor_ = false;
    // The same keys for the look-up of every painted row.
    QSet<QString> markedSet_;

    TPowerDBGridOptions options_ = 0;
    TBaseGridOptions baseOptions_ = 0;
    int linesInRow_ = 1;
    int linesInHeader_ = 1;
    int requestedHeaderLines_ = 1;
    int titleHeight_ = 0;
    bool readOnly_ = false;
    TResizeType resizeType_ = rtNormal;
    TColor color_ = clWindow;
    TColor fixedColor_ = clBtnFace;
    TGridBorderStyle borderStyle_ = bsSingle;
    bool allowResizeRow_ = false;
    QFont titleFont_;
    QFont highlightFont_;
    bool parentFont_ = true;
    bool settingTitleFont_ = false;

    int defaultRowHeight_ = 0;
    int titleRowHeight_ = 0;
    int titleOffset_ = 1;
    int indicatorOffset_ = 1;
    int fixedCols_ = 1;
    int frozenColumns_ = 0;
    // Frozen columns: the width they cover, the scroll range over the
    // columns after them and the title offset of the scroll position.
    int frozenWidth() const;
    bool scrollsPastFrozen() const;
    void setFrozenRange();
    void setFrozenOffset();
    int paintLock_ = 0;
    int updateLock_ = 0;
    int layoutLock_ = 0;
    bool layoutQueued_ = false;
    bool loading_ = false;
    bool resizing_ = false;
    bool syncingCursor_ = false;
    bool applyingWidths_ = false;
    bool inMoveColumn_ = false;
    bool destroying_ = false;
    int clickedTitleColumn_ = -1;
    int selectedColumn_ = 0;
    quint32 protectedCategories_ = AllProtectedCategories;

    // Protected fields of the cache: upper-cased name to category bits.
    mutable QHash<QString, quint32> protectedFields_;
    mutable bool protectedFieldsBuilt_ = false;
    mutable bool hasRowCategoryField_ = false;
    QPointer<QObject> images_;
    TSharedImageList *imageList_ = nullptr;
    QStringList sortMarkedFields_;
    quint8 sortDirection_ = 1;
    std::unique_ptr<TTitleNodes> titleTree_;
    bool useTitleTree_ = false;
    QList<int> headerLevelLines_;
    std::vector<TGridRowType> rowTypes_;
    // The override text of the cell being drawn (OnGetCellParams).
    QString cellTextOverride_;
    bool hasCellTextOverride_ = false;
    // Search and the grid's own filter part.
    QString searchText_;
    int searchFlags_ = sfIgnoreCase;
    QString ownFilter_, outsideFilter_, composedFilter_;
    QPointer<QWidget> search2_;
    void applyOwnFilter(const QString &own, bool filtered);
    QString composeFilter(const QString &own) const;
    bool incrementalLocate(TColumn *column, const QString &text);
    QString searchDisplayText(TColumn *column, TField *field) const;
    QFrame *viewPanel_ = nullptr;
    QToolButton *viewButton_ = nullptr;
    int viewButtonRow_ = -1;
    bool viewButtonQueued_ = false;
};

// The grid with its properties published for the form factory.
class TPowerDBGrid : public TCustomPowerDBGrid
{
    Q_OBJECT
    Q_MOC_INCLUDE("orv_lib/platform/data/datasource.h")
    Q_PROPERTY(TDataSource *DataSource READ DataSource)
    Q_PROPERTY(int LinesInRow READ LinesInRow WRITE SetLinesInRow)
    Q_PROPERTY(int LinesInHeader READ LinesInHeader WRITE SetLinesInHeader)
    Q_PROPERTY(int TitleHeight READ TitleHeight WRITE SetTitleHeight)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int ResizeType READ resizeTypeValue WRITE setResizeTypeValue)
    Q_PROPERTY(int Options READ optionsValue WRITE setOptionsValue)
    Q_PROPERTY(bool AllowResizeRow READ AllowResizeRow WRITE SetAllowResizeRow)
    Q_PROPERTY(bool DefaultDrawing MEMBER DefaultDrawing)
    Q_PROPERTY(bool DrawBackGround MEMBER DrawBackGround)
    Q_PROPERTY(int Color READ colorValue WRITE setColorValue)
    Q_PROPERTY(int FixedColor READ fixedColorValue WRITE setFixedColorValue)
public:
    explicit TPowerDBGrid(QWidget *parent = nullptr) : TCustomPowerDBGrid(parent) {}

private:
    int resizeTypeValue() const { return int(ResizeType()); }
    void setResizeTypeValue(int v) { SetResizeType(TResizeType(v)); }
    int optionsValue() const { return int(Options()); }
    void setOptionsValue(int v) { SetOptions(TPowerDBGridOptions(v)); }
    int colorValue() const { return int(Color()); }
    void setColorValue(int v) { SetColor(TColor(v)); }
    int fixedColorValue() const { return int(FixedColor()); }
    void setFixedColorValue(int v) { SetFixedColor(TColor(v)); }
};

// The text height of "Wg" in a font (the unit of the grid's row heights).
int GridTextHeight(const QFont &font);

// The grid unit's start-up: the translation hook of the grids (column
// titles keyed by field name, fonts of the language, the hint).  Once per
// process; a second call does nothing.
void InitPowerDBGridWindows();
// Registers the grid's key navigation handler (which way Up, Down and the
// keypad Enter move the focus out of a grid); once per process.
void RegisterPowerDBGridKeyHandler();
// The translation of one grid (the hook's work; false for other objects).
bool TranslatePowerDBGrid(TComponentTranslator *translator);
