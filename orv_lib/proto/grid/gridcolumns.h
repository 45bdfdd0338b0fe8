#pragma once
// The grid's column model: a column holds its own value for a property
// ("assigned") or follows a default taken from the grid or the bound field,
// and only assigned values that differ from the default are streamed.

#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/compstream.h"
#include "orv_lib/proto/grid/gridcolor.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>

#include <functional>
#include <memory>

enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };
enum TColumnExtra { ceNormal, ceMarker, ceCheckBox, ceImage, ceButton, ceLang };
enum TImeMode { imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata, imChinese,
                imSHanguel, imHanguel };

// The assigned-values bits, lowest first.
enum TColumnValue {
    cvColor, cvWidth, cvFont, cvAlignment, cvReadOnly, cvTitleColor, cvTitleCaption, cvTitleAlignment, cvTitleFont,
    cvImeMode, cvImeName, cvResizable, cvSearchEnabled, cvExtraType, cvFormatString, cvFieldID
};

// A font as the grid keeps it: the face and its colour.
struct TGridFont
{
    QFont Font;
    TColor Color = clWindowText;
    int Charset = 1; // DEFAULT_CHARSET
    bool operator==(const TGridFont &o) const { return Font == o.Font && Color == o.Color && Charset == o.Charset; }
    bool operator!=(const TGridFont &o) const { return !(*this == o); }
};

class TColumn;
class TDBCache;
class TFieldProps;

// What the columns need of the grid that shows them.
class TColumnGrid
{
public:
    virtual ~TColumnGrid() = default;
    virtual QString GridName() const = 0;
    virtual TGridFont GridFont() const = 0;
    virtual TGridFont GridTitleFont() const = 0;
    virtual TColor GridColor() const = 0;
    virtual TColor GridFixedColor() const = 0;
    virtual bool GridReadOnly() const = 0;
    virtual int DefaultColWidth() const = 0;
    virtual bool ShowTitles() const = 0;
    virtual TDataSet *GridDataSet() const = 0;
    // Reading or designing: a missing field is then no error.
    virtual bool GridLoading() const { return false; }
    // The data link is active (pass-through columns write into fields).
    virtual bool LinkActive() const { return GridDataSet() && GridDataSet()->Active(); }
    // Inside the grid's own layout update.
    virtual bool InLayoutUpdate() const { return false; }
    virtual void BeginLayout() {}
    virtual void EndLayout() {}
    virtual void ColumnChanged(TColumn *) {}
    virtual void LayoutChanged() {}
    virtual void SetMarkerColumn(TColumn *) {}
    virtual TColumn *MarkerColumn() const { return nullptr; }
    virtual void SetColumnFileName(const QString &) {}
    virtual void RebuiltColumns() {}
    // The grid's row marks: key texts of the marker column's field.
    virtual bool IsKeyMarkedInGrid(const QString &key) const { (void)key; return false; }
    virtual void ToggleKeyMark(const QString &key) { (void)key; }
    // Toggles (or clicks) the cell of column in the current row.
    virtual void ToggleColumnCell(TColumn *column) { (void)column; }
    // The grid has the focus; it tells its form that the focused control's
    // state changed.
    virtual bool GridFocused() const { return false; }
    virtual void NotifyControlState() {}
    // The cache whose field descriptions give the lookup pick lists (the
    // operator's cache, else the data set when it is a cache); none: no
    // lookup columns.
    virtual TDBCache *GridLookupCache() const { return nullptr; }
    // The grid's field-properties hook may replace what was found for a
    // column (nullptr included).
    virtual void GridFieldProps(TColumn *column, TFieldProps *&props) { (void)column; (void)props; }
    // After the lookup pick lists are set up.
    virtual void GridColumnsReady() {}
    // The field of the data link's field map entry index (nullptr when none).
    virtual TField *GridMappedField(int index) const { (void)index; return nullptr; }
};

class TPowerDBGridColumns;

class TColumnTitle : public TObject
{
public:
    explicit TColumnTitle(TColumn *column);
    ~TColumnTitle() override = default;

    TColumn *Column() const { return column_; }
    virtual void Assign(const TColumnTitle &source);

    TAlignment Alignment() const;
    void SetAlignment(TAlignment value);
    QString Caption() const;
    virtual void SetCaption(const QString &value);
    TColor Color() const;
    void SetColor(TColor value);
    TGridFont Font() const;
    void SetFont(const TGridFont &value);

    TAlignment DefaultAlignment() const { return taLeftJustify; }
    TColor DefaultColor() const;
    TGridFont DefaultFont() const;
    QString DefaultCaption() const;
    virtual void RestoreDefaults();

protected:
    TColumn *column_;
    QString caption_;
    TGridFont font_;
    TColor color_ = clBtnFace;
    TAlignment alignment_ = taLeftJustify;
    friend class TColumn;
};

class TColumn : public TObject
{
public:
    explicit TColumn(TPowerDBGridColumns *collection = nullptr);
    ~TColumn() override;
    TColumn(const TColumn &) = delete;
    TColumn &operator=(const TColumn &) = delete;

    TPowerDBGridColumns *Collection() const { return collection_; }
    TColumnGrid *Grid() const;
    int Index() const;
    virtual void SetIndex(int value);
    virtual void Assign(const TColumn &source);
    QString DisplayName() const;

    quint16 AssignedValues() const { return assigned_; }
    bool IsAssigned(TColumnValue v) const { return assigned_ & (1u << v); }

    TField *Field() const;
    virtual void SetField(TField *value);
    QString FieldName() const { return fieldName_; }
    void SetFieldName(const QString &value);
    // The same with the data set's field of that name already looked up
    // (nullptr: none).
    void SetFieldName(const QString &value, TField *found);

    TAlignment Alignment() const;
    virtual void SetAlignment(TAlignment value);
    TColor Color() const;
    void SetColor(TColor value);
    TGridFont Font() const;
    void SetFont(const TGridFont &value);
    TImeMode ImeMode() const;
    virtual void SetImeMode(TImeMode value);
    QString ImeName() const;
    virtual void SetImeName(const QString &value);
    bool ReadOnly() const;
    virtual void SetReadOnly(bool value);
    int Width() const;
    virtual void SetWidth(int value);
    bool Resizable() const;
    virtual void SetResizable(bool value);
    bool SearchEnabled() const;
    virtual void SetSearchEnabled(bool value);
    TColumnExtra ExtraType() const;
    virtual void SetExtraType(TColumnExtra value);
    QString FormatString() const;
    virtual void SetFormatString(const QString &value);
    QString FieldID() const;
    void SetFieldID(const QString &value);

    // Made by CreateTitle on first use.
    TColumnTitle *Title() const;
    QStringList PickList() const { return pickList_; }
    void SetPickList(const QStringList &value);
    // A key=text pick list from a field description's lookup keys.
    void SetupLookupPickList(const TFieldProps *props);
    int DropDownRows() const { return dropDownRows_; }
    void SetDropDownRows(int value) { dropDownRows_ = value; }
    TColumnButtonStyle ButtonStyle() const { return buttonStyle_; }
    void SetButtonStyle(TColumnButtonStyle value);
    // A marker column: whether the grid's marks hold the field's display
    // text of the current row; other kinds: false.
    bool GetMarkState() const;
    // A marker column: marks or unmarks the current row's key.
    void SetMarkState(bool value);
    // Marker, check-box and image columns: the grid toggles (clicks) this
    // column's cell in the current row.
    void ToggleCell();
    // The column's pop-up menu (not owned; forgotten when it is freed),
    // shown by a right click on its cells.
    QObject *PopupMenu() const { return popupMenu_.data(); }
    void SetPopupMenu(QObject *value) { popupMenu_ = value; }
    bool PickListEx = false;
    // This column is the grid's find-as-you-type column (not streamed).
    bool SearchActive = false;

    TAlignment DefaultAlignment() const;
    TColor DefaultColor() const;
    TGridFont DefaultFont() const;
    TImeMode DefaultImeMode() const;
    QString DefaultImeName() const;
    bool DefaultReadOnly() const;
    int DefaultWidth() const;
    // Whether value is DefaultWidth(); the title is measured only when the
    // field's text width does not already decide it.
    bool IsDefaultWidth(int value) const;
    virtual void RestoreDefaults();

    // Signals a change to the collection (all items: a font change).
    void Changed(bool allItems);
    void SetAssigned(TColumnValue v, bool on);

protected:
    virtual std::unique_ptr<TColumnTitle> CreateTitle();

    TPowerDBGridColumns *collection_;
    mutable TField *field_ = nullptr;
    QString fieldName_;
    TColor color_ = clWindow;
    int width_ = 64;
    mutable std::unique_ptr<TColumnTitle> title_;
    TGridFont font_;
    TImeMode imeMode_ = imDontCare;
    QString imeName_;
    QStringList pickList_;
    int dropDownRows_ = 7;
    TColumnButtonStyle buttonStyle_ = cbsAuto;
    TAlignment alignment_ = taLeftJustify;
    bool readOnly_ = false;
    quint16 assigned_ = 0;
    bool resizable_ = true;
    bool searchEnabled_ = true;
    TColumnExtra extraType_ = ceNormal;
    QString fieldID_;
    QString formatString_;
    QPointer<QObject> popupMenu_;

    friend class TPowerDBGridColumns;
};

// The title of a pass-through column: a caption goes to the field's label
// while the grid's link is active.
class TPassthroughColumnTitle : public TColumnTitle
{
public:
    using TColumnTitle::TColumnTitle;
    void SetCaption(const QString &value) override;
};

// A column of the default set the grid builds from the fields while no
// columns are defined: alignment, read-only and width go to the field.
class TPassthroughColumn : public TColumn
{
public:
    explicit TPassthroughColumn(TPowerDBGridColumns *collection = nullptr);
    void SetAlignment(TAlignment value) override;
    void SetField(TField *value) override;
    void SetReadOnly(bool value) override;
    void SetWidth(int value) override;
    void SetIndex(int value) override;

protected:
    std::unique_ptr<TColumnTitle> CreateTitle() override;
};

enum TColumnsState { csDefault, csCustomized };

class TPowerDBGridColumns : public TObject
{
public:
    using TColumnFactory = std::function<TColumn *(TPowerDBGridColumns *)>;
    // factory null: TColumn.
    explicit TPowerDBGridColumns(TColumnGrid *grid, TColumnFactory factory = nullptr);
    ~TPowerDBGridColumns() override;
    TPowerDBGridColumns(const TPowerDBGridColumns &) = delete;
    TPowerDBGridColumns &operator=(const TPowerDBGridColumns &) = delete;

    TColumnGrid *Grid() const { return grid_; }
    int Count() const { return int(items_.size()); }
    TColumn *Items(int index) const { return items_.at(index); }
    TColumn *operator[](int index) const { return items_.at(index); }
    TColumn *Add();
    void Clear();
    void Delete(int index);
    int IndexOf(const TColumn *column) const { return int(items_.indexOf(const_cast<TColumn *>(column))); }
    void Move(int from, int to);
    void Assign(const TPowerDBGridColumns &source);

    TColumnsState State() const;
    TColumn *SearchColumn() const;
    // Case ignored; nullptr when none.
    TColumn *FindColumnByFieldID(const QString &fieldID) const;

    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    bool Loading = false;

    // The binary component stream of a column wrapper ("TColumnsWrapper").
    void SaveToStream(QByteArray &bytes) const;
    void SaveToFile(const QString &fileName) const;
    // A damaged or foreign stream raises EReadError naming source and
    // leaves the columns as they were.
    void LoadFromStream(const QByteArray &bytes, const QString &source = QStringLiteral("stream"));
    void LoadFromFile(const QString &fileName);
    using TColumnsLoader = std::function<void(TPowerDBGridColumns *, TDataSet *, const QString &)>;
    void LoadWithLoader(const QString &fileName, TDataSet *dataSet, const TColumnsLoader &loader);

    // Rebuilds from the visible fields, keeping widths and order by FieldID.
    void RebuildColumns();
    // key=text pick lists of columns whose field has lookup keys, from the
    // field descriptions of the grid's cache.
    void SetupLookupColumns();
    // The description of a column's field: its bound field's name, else its
    // FieldName, in the cache, else in the metadata of the cache's table;
    // then the grid's field-properties hook.
    TFieldProps *FindColumnFieldProps(TColumn *column, TDBCache *cache) const;

    void Update(TColumn *item);

private:
    void changed(TColumn *item);
    TColumnGrid *grid_;
    TColumnFactory factory_;
    QList<TColumn *> items_;
    int updateCount_ = 0;
    friend class TColumn;
};

// Registers the stream classes TColumnsWrapper, TColumn and TColumnTitle.
void RegisterGridColumnStreamClasses();
