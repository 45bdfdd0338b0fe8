#pragma once
// The data-set family's types and fields: the field types, states and
// events, field and index definitions, parameters, the typed fields and the
// field list.  Data sets are in dataset.h, data sources and links in
// datasource.h.

#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

ORV_DECLARE_EXCEPTION(EDatabaseError, Exception);
ORV_DECLARE_EXCEPTION(EDBClient, EDatabaseError);

namespace orvdata {
enum class SlotKind : uint8_t;
class RowStore;
struct StoreIndex;
struct RecBuf;
struct RecordPtr;
struct RowLayout;
class FilterExpr;
} // namespace orvdata

enum TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
    ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo,
    ftFixedChar, ftWideString, ftLargeint, ftWideMemo
};
enum TFieldKind { fkData, fkCalculated, fkLookup };
enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter };
enum TDataEvent {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord,
    deUpdateState, deCheckBrowseMode, deFocusControl, deDisabledStateChange
};
enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = int;
enum TFilterOption { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = int;
enum TIndexOption { ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8 };
using TIndexOptions = int;
enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A bookmark names a record of a data set; empty = none.
using TBookmark = QByteArray;

class TDataSet;
class TField;
class TDataSource;
class TDataLink;

using TDataSetNotifyEvent = std::function<void(TDataSet *DataSet)>;
using TFilterRecordEvent = std::function<void(TDataSet *DataSet, bool &Accept)>;
using TFieldNotifyEvent = std::function<void(TField *Sender)>;
using TFieldGetTextEvent = std::function<void(TField *Sender, QString &Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField *Sender, const QString &Text)>;
using TDataChangeEvent = std::function<void(TObject *Sender, TField *Field)>;

bool IsBlobType(TFieldType t);
bool IsTextType(TFieldType t);
QString FieldTypeName(TFieldType t);
// "Field '%s' not found" and friends, raised as EDatabaseError.
[[noreturn]] void DatabaseError(const QString &message, TComponent *component = nullptr);
[[noreturn]] void DatabaseErrorFmt(const QString &fmt, const QString &arg, TComponent *component = nullptr);

// ------------------------------------------------------------ definitions

class TFieldDef
{
public:
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
    // The digits of a decimal column in all and after the point, when its
    // source reports them (a BCD definition also keeps the latter in Size).
    int Precision = 0;
    int Scale = 0;
};

class TFieldDefs
{
public:
    void Add(const QString &name, TFieldType type, int size = 0, bool required = false);
    TFieldDef &AddFieldDef();
    int Count() const { return int(items_.size()); }
    TFieldDef &Items(int i) { return items_[size_t(i)]; }
    const TFieldDef &Items(int i) const { return items_[size_t(i)]; }
    int IndexOf(const QString &name) const;
    TFieldDef *Find(const QString &name); // EDatabaseError "Field '%s' not found"
    void Clear() { items_.clear(); }
    void Assign(const TFieldDefs &other) { items_ = other.items_; }
    bool Updated = false;

private:
    std::vector<TFieldDef> items_;
};

class TIndexDef
{
public:
    QString Name;
    QString Fields;        // semicolon list
    TIndexOptions Options = 0;
    QString DescFields;    // fields sorted descending when not all are
    QString CaseInsFields; // fields compared ignoring case when not all are
};

class TIndexDefs
{
public:
    TIndexDef &Add(const QString &name, const QString &fields, TIndexOptions options);
    int Count() const { return int(items_.size()); }
    TIndexDef &Items(int i) { return items_[size_t(i)]; }
    const TIndexDef &Items(int i) const { return items_[size_t(i)]; }
    int IndexOf(const QString &name) const;
    TIndexDef *Find(const QString &name); // EDatabaseError "Index '%s' not found"
    TIndexDef *FindIndexForFields(const QString &fields);
    void Clear() { items_.clear(); }
    void Delete(int i) { items_.erase(items_.begin() + i); }
    void Assign(const TIndexDefs &other) { items_ = other.items_; }
    void Update() {}

private:
    std::vector<TIndexDef> items_;
};

// ---------------------------------------------------------------- params

class TParam
{
public:
    QString Name;
    TFieldType DataType = ftUnknown;
    TParamType ParamType = ptUnknown;
    int Size = 0;
    int Precision = 0;
    int NumericScale = 0;

    QVariant Value() const { return value_; }
    void SetValue(const QVariant &v);
    bool IsNull() const { return value_.isNull(); }
    bool Bound() const { return bound_; }
    void Clear();
    QString AsString() const;
    void SetAsString(const QString &v);
    int AsInteger() const;
    void SetAsInteger(int v);
    double AsFloat() const;
    void SetAsFloat(double v);
    bool AsBoolean() const;
    void SetAsBoolean(bool v);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime v);
    void SetAsDate(TDateTime v);
    void Assign(const TParam &other);
    void AssignField(TField *field);

private:
    QVariant value_;
    bool bound_ = false;
};

class TParams
{
public:
    TParams() = default;
    TParams(const TParams &other) { Assign(other); }
    TParams &operator=(const TParams &other)
    {
        Assign(other);
        return *this;
    }
    TParam *CreateParam(TFieldType type, const QString &name, TParamType paramType);
    TParam *AddParam(const QString &name) { return CreateParam(ftUnknown, name, ptInput); }
    int Count() const { return int(items_.size()); }
    TParam *Items(int i) const { return items_[size_t(i)].get(); }
    TParam *FindParam(const QString &name) const;
    // As FindParam(name), for a name likely that of the parameter at hint
    // (a list searched in its own order).
    TParam *FindParam(const QString &name, int hint) const;
    TParam *ParamByName(const QString &name) const; // EDatabaseError "Parameter '%s' not found"
    void Clear()
    {
        items_.clear();
        dropIndex();
    }
    void Delete(int i)
    {
        items_.erase(items_.begin() + i);
        dropIndex();
    }
    bool IsEmpty() const { return items_.empty(); }
    // A copy of other's parameters; the parameter objects already in the
    // list are reused (a list copied over one of its length allocates
    // nothing).
    void Assign(const TParams &other);
    // Exchanges the two lists' parameters.
    void Swap(TParams &other)
    {
        items_.swap(other.items_);
        dropIndex();
        other.dropIndex();
    }
    // Values of same-named parameters of other.
    void AssignValues(const TParams &other);

private:
    std::vector<std::unique_ptr<TParam>> items_;
    // A long list's first position of each name (upper case), made on the
    // first search: a position found is checked against the name (a
    // parameter's name may have been changed since), a name not found is
    // looked for along the list.
    mutable QHash<QString, int> index_;
    // Along with the index, each parameter's name when its key was made and
    // that key.
    mutable std::vector<std::pair<QString, QString>> keyed_;
    TParam *indexedParam(const QString &key, const QString &name) const;
    void dropIndex() const
    {
        index_.clear();
        keyed_.clear();
    }
};

// ---------------------------------------------------------------- fields

class TField : public TComponent
{
    Q_OBJECT
public:
    TField(TFieldType type, int size = 0);
    ~TField() override;

    TDataSet *DataSet() const { return dataSet_; }
    // Adds the field to a closed data set (or removes it with nullptr).
    void SetDataSet(TDataSet *ds);

    QString FieldName() const { return fieldName_; }
    void SetFieldName(const QString &name);
    TFieldType DataType() const { return dataType_; }
    TFieldKind FieldKind() const { return fieldKind_; }
    void SetFieldKind(TFieldKind k) { fieldKind_ = k; }
    int Size() const { return size_; }
    void SetSize(int s) { size_ = s; }
    int Index() const;
    // 1-based number among the data fields; 0 for calculated and lookup.
    int FieldNo() const { return fieldNo_; }
    bool IsBlob() const { return IsBlobType(dataType_); }
    bool Calculated() const { return fieldKind_ == fkCalculated; }
    bool Lookup() const { return fieldKind_ == fkLookup; }

    QString DisplayLabel() const { return displayLabel_.isEmpty() ? fieldName_ : displayLabel_; }
    // Where the field's value comes from, as the data module declares it
    // ("HIDDEN": never offered to the user as a list column).
    QString Origin() const { return origin_; }
    void SetOrigin(const QString &s) { origin_ = s; }
    bool IsHiddenOrigin() const { return origin_.compare(QLatin1String("HIDDEN"), Qt::CaseInsensitive) == 0; }
    void SetDisplayLabel(const QString &s);
    QString DisplayName() const { return DisplayLabel(); }
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    int DisplayWidth() const;
    void SetDisplayWidth(int w) { displayWidth_ = w; }
    QString DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const QString &f);
    QString EditFormat() const { return editFormat_; }
    void SetEditFormat(const QString &f) { editFormat_ = f; }
    QString EditMask() const { return editMask_; }
    void SetEditMask(const QString &m) { editMask_ = m; }
    // Whether c may be typed into the field's editor: every character, but
    // digits and signs for numbers (and the decimal separator and the
    // exponent for floating and decimal numbers).
    virtual bool IsValidChar(QChar c) const;
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a) { alignment_ = a; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool b) { readOnly_ = b; }
    bool Required() const { return required_; }
    void SetRequired(bool b) { required_ = b; }
    bool CanModify() const;

    // Lookup fields: the value of LookupResultField of the record of
    // LookupDataSet whose LookupKeyFields equal this data set's KeyFields.
    TDataSet *LookupDataSet() const { return lookupDataSet_; }
    void SetLookupDataSet(TDataSet *ds) { lookupDataSet_ = ds; }
    QString LookupKeyFields, LookupResultField, KeyFields;

    // Values.
    bool IsNull() const;
    void Clear();
    virtual QVariant Value() const;
    virtual void SetValue(const QVariant &v);
    QVariant AsVariant() const { return Value(); }
    void SetAsVariant(const QVariant &v) { SetValue(v); }
    virtual QString AsString() const;
    virtual void SetAsString(const QString &s);
    virtual int AsInteger() const;
    virtual void SetAsInteger(int v);
    virtual qint64 AsLargeInt() const;
    virtual void SetAsLargeInt(qint64 v);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double v);
    double AsCurrency() const { return AsFloat(); }
    void SetAsCurrency(double v) { SetAsFloat(v); }
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool v);
    virtual TDateTime AsDateTime() const;
    virtual void SetAsDateTime(TDateTime v);
    virtual QByteArray AsBytes() const;
    virtual void SetAsBytes(const QByteArray &b);

    // Text for editing and display, through OnGetText/OnSetText.
    QString Text() const;
    void SetText(const QString &s);
    QString DisplayText() const;
    void FocusControl();

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    // Engine side.
    int dataIndex() const { return dataIndex_; }
    void setDataIndex(int i, int fieldNo)
    {
        dataIndex_ = i;
        fieldNo_ = fieldNo;
    }
    int calcIndex() const { return calcIndex_; }
    void setCalcIndex(int i) { calcIndex_ = i; }
    bool defaultField() const { return defaultField_; }
    void setDefaultField(bool b) { defaultField_ = b; }
    // Forgets the data set of a field it has taken out of its list already.
    void dropDataSet() { dataSet_ = nullptr; }

protected:
    // Text of the value; display true for DisplayText.
    virtual QString GetText(bool display) const;
    virtual void SetTextValue(const QString &s);
    [[noreturn]] void ConversionError(const QString &typeName) const;
    [[noreturn]] void InvalidValue(const QString &text, const QString &typeName) const;

    void CheckWritable() const;
    // Raw access for the typed descendants.
    bool readNull() const;
    QVariant readRaw() const;
    void writeRaw(const QVariant &v);

private:
    TDataSet *dataSet_ = nullptr;
    QString fieldName_;
    TFieldType dataType_;
    TFieldKind fieldKind_ = fkData;
    int size_ = 0;
    QString displayLabel_;
    QString origin_;
    bool visible_ = true;
    int displayWidth_ = 0;
    QString displayFormat_;
    QString editFormat_;
    QString editMask_;
    TAlignment alignment_ = taLeftJustify;
    bool readOnly_ = false;
    bool required_ = false;
    TDataSet *lookupDataSet_ = nullptr;
    int dataIndex_ = -1;
    int fieldNo_ = 0;
    int calcIndex_ = -1;
    bool defaultField_ = false;
};

class TStringField : public TField
{
    Q_OBJECT
public:
    explicit TStringField(int size = 20, TFieldType type = ftString) : TField(type, size) {}
};
class TWideStringField : public TStringField
{
    Q_OBJECT
public:
    explicit TWideStringField(int size = 20) : TStringField(size, ftWideString) {}
};
class TNumericField : public TField
{
    Q_OBJECT
public:
    explicit TNumericField(TFieldType type) : TField(type) { SetAlignment(taRightJustify); }
    bool IsValidChar(QChar c) const override;

protected:
    QString GetText(bool display) const override;
};
class TIntegerField : public TNumericField
{
    Q_OBJECT
public:
    explicit TIntegerField(TFieldType type = ftInteger) : TNumericField(type) {}
};
class TSmallintField : public TIntegerField
{
    Q_OBJECT
public:
    TSmallintField() : TIntegerField(ftSmallint) {}
};
class TWordField : public TIntegerField
{
    Q_OBJECT
public:
    TWordField() : TIntegerField(ftWord) {}
};
class TAutoIncField : public TIntegerField
{
    Q_OBJECT
public:
    TAutoIncField() : TIntegerField(ftAutoInc) {}
};
class TLargeintField : public TNumericField
{
    Q_OBJECT
public:
    TLargeintField() : TNumericField(ftLargeint) {}
};
class TFloatField : public TNumericField
{
    Q_OBJECT
public:
    explicit TFloatField(TFieldType type = ftFloat) : TNumericField(type) {}
    bool Currency = false;
    bool IsValidChar(QChar c) const override;

protected:
    QString GetText(bool display) const override;
};
class TCurrencyField : public TFloatField
{
    Q_OBJECT
public:
    TCurrencyField() : TFloatField(ftCurrency) { Currency = true; }
};
class TBCDField : public TFloatField
{
    Q_OBJECT
public:
    TBCDField() : TFloatField(ftBCD) { Currency = true; }
};
class TBooleanField : public TField
{
    Q_OBJECT
public:
    TBooleanField() : TField(ftBoolean) {}
    // "True;False" style pair of texts.
    QString DisplayValues() const { return displayValues_; }
    void SetDisplayValues(const QString &v) { displayValues_ = v; }

protected:
    QString GetText(bool display) const override;
    void SetTextValue(const QString &s) override;

private:
    QString displayValues_;
};
class TDateTimeField : public TField
{
    Q_OBJECT
public:
    explicit TDateTimeField(TFieldType type = ftDateTime) : TField(type) {}

protected:
    QString GetText(bool display) const override;
    void SetTextValue(const QString &s) override;
};
class TDateField : public TDateTimeField
{
    Q_OBJECT
public:
    TDateField() : TDateTimeField(ftDate) {}
};
class TTimeField : public TDateTimeField
{
    Q_OBJECT
public:
    TTimeField() : TDateTimeField(ftTime) {}
};
class TBinaryField : public TField
{
    Q_OBJECT
public:
    explicit TBinaryField(TFieldType type, int size = 16) : TField(type, size) {}
};
class TBytesField : public TBinaryField
{
    Q_OBJECT
public:
    explicit TBytesField(int size = 16) : TBinaryField(ftBytes, size) {}
};
class TVarBytesField : public TBinaryField
{
    Q_OBJECT
public:
    explicit TVarBytesField(int size = 16) : TBinaryField(ftVarBytes, size) {}
};
class TBlobField : public TField
{
    Q_OBJECT
public:
    explicit TBlobField(TFieldType type = ftBlob) : TField(type) {}
    int BlobSize() const { return int(AsBytes().size()); }
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName) const;

protected:
    QString GetText(bool display) const override;
};
class TMemoField : public TBlobField
{
    Q_OBJECT
public:
    explicit TMemoField(TFieldType type = ftMemo) : TBlobField(type) {}

protected:
    QString GetText(bool display) const override;
};
class TWideMemoField : public TMemoField
{
    Q_OBJECT
public:
    TWideMemoField() : TMemoField(ftWideMemo) {}
};
class TGraphicField : public TBlobField
{
    Q_OBJECT
public:
    TGraphicField() : TBlobField(ftGraphic) {}
};

// Creates the field class that serves a type.
TField *CreateFieldForType(TFieldType type, int size);

class TFields
{
public:
    int Count() const { return int(list_.size()); }
    TField *operator[](int i) const { return list_[size_t(i)]; }
    TField *Fields(int i) const { return list_[size_t(i)]; }
    TField *FindField(const QString &name) const;
    int IndexOf(const TField *f) const;
    const std::vector<TField *> &list() const { return list_; }
    std::vector<TField *> &list() { return list_; }

private:
    std::vector<TField *> list_;
};
