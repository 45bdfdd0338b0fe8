#pragma once
// The description of one generated tabular report over a data set: its
// columns (printed ones in order, sort order, group keys), groups with
// their subtotals, grand totals, page setup and report-level settings; and
// the result model file (INI, by convention ".rpt") that keeps it.

#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/settings/inifont.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"
#include "orv_lib/rgen_lib/settings/storedini.h"
#include "orv_lib/rgen_lib/source/cellstyle.h"
#include "orv_lib/rgen_lib/source/condformat.h"

#include <QtCore/QList>
#include <QtCore/QPair>

#include <functional>
#include <memory>

class TDataSet;
class TEnumInfo;
class TField;
class TInfoList;
class TRptGroupInfo;
class TRptSource;
class TRptSubTotalList;
struct TExtendedParam;

// The white of "no colour"; colour keys at this value are not written.
inline constexpr TRptColor clRptWhite = 0xFFFFFF;

// One column.
class TDataFieldInfo : public TObject
{
public:
    // A column named name; a non-empty expression (trimmed) makes it a
    // calculated column.  Without a source: EAssertionFailed.
    TDataFieldInfo(TRptSource *source, const QString &name, const QString &expression = QString());
    ~TDataFieldInfo() override;

    enum { DetailOrder = 0, SortOrder = 1, GroupOrder = 2 };

    TRptSource *Source() const { return source_; }
    QString Title;
    const QString &Name() const { return name_; }
    const QString &Expression() const { return expression_; }
    // Both change only a calculated column.
    void SetName(const QString &name);
    void SetExpression(const QString &expression);
    bool IsVirtual = false;
    int Order(int index) const { return orders_[index]; }
    // Notifies the source (change kind 0 set, 1 cleared, 3 moved) unless
    // its list is loading; clearing the group position also clears
    // DisplayValue and Transform.
    void SetOrder(int index, int value);
    bool DisplayValue = false;
    TInfoList *OwnerList = nullptr;
    TRptFont TitleFont, DetailFont;
    TRptColor TitleColor = clRptWhite, DetailColor = clRptWhite;
    int DetailVAlign = 1, TitleVAlign = 1, DetailHAlign = 1, TitleHAlign = 1;
    double Width = 0;
    int DataType = 0;
    bool AutoST = false, GlobalAutoST = false;
    QString STExpression, GlobalSTExpression;
    QString Picture, Transform;
    bool WrapText = false;
    bool ShowNullAsActive = false;
    QString ShowNullAsText;
    QString ItExpression;
    TObject *ValueIterator = nullptr; // attached during configuration
    std::unique_ptr<TEnumInfo> Enum;
    bool RtfToTxt = false;
    TConditionFormatList ConditionFormats, SubTotalsConditionFormats, GrandTotalsConditionFormats;
    double RightMarginOffset = 0;

    // DataType when set; 6 (float) for a calculated column; the type of the
    // data set field whose display name is Name; else 0.
    int GetDataType() const;
    bool IsNumeric() const;
    bool IsDateTime() const;
    // Name for a calculated column, else the field name of the data set
    // field whose display name is Name, else "Unknown field name".
    QString GetFieldName() const;
    void Assign(const TDataFieldInfo &other);

    void SaveToIni(TIniFileFake *ini, const QString &section) const;
    void LoadFromIni(TIniFileFake *ini, const QString &section);

private:
    friend class TDataFieldList;
    friend class TInfoList;
    friend class TRptGroupInfo;
    friend class TRptGroupList;
    friend class TRptSource;
    TRptSource *source_;
    QString name_;
    QString expression_;
    int orders_[3] = {-1, -1, -1};
};

// Columns kept in the order of one of their positions (not owned).
class TDataFieldList : public TObject
{
public:
    explicit TDataFieldList(int orderIndex) : orderIndex_(orderIndex) {}
    int OrderIndex() const { return orderIndex_; }
    int Count() const { return int(items_.size()); }
    TDataFieldInfo *Items(int i) const { return items_.value(i); }
    int IndexOf(const TDataFieldInfo *f) const { return int(items_.indexOf(const_cast<TDataFieldInfo *>(f))); }
    void Insert(int index, TDataFieldInfo *f);
    void Remove(TDataFieldInfo *f) { items_.removeAll(f); }
    void Clear() { items_.clear(); }
    // Before the first entry whose position is at least the column's, or
    // at the end.
    void AddSorted(TDataFieldInfo *f);
    // Positions 0, 1, 2 ... in list order.
    void Renumber();

private:
    int orderIndex_;
    QList<TDataFieldInfo *> items_;
};

// The columns of a source (owned) with the detail-order and sort-order
// lists.
class TInfoList : public TObject
{
public:
    TInfoList();
    ~TInfoList() override;
    TInfoList(const TInfoList &) = delete;
    TInfoList &operator=(const TInfoList &) = delete;

    int Count() const { return int(items_.size()); }
    TDataFieldInfo *GetItem(int i) const { return items_.value(i); }
    TDataFieldList &GetOrderList(int i) { return i == 0 ? detail_ : sort_; }
    void Add(TDataFieldInfo *f);
    void Delete(int i);
    void Clear();
    // Name compared ignoring letter case; the first match.
    TDataFieldInfo *FindByName(const QString &name) const;
    int IndexOf(const TDataFieldInfo *f) const { return int(items_.indexOf(const_cast<TDataFieldInfo *>(f))); }
    void DeleteVirtual();
    void Resort(int orderIndex, TDataFieldInfo *f, bool renumber);
    void RebuildOrderLists();
    bool Loading = false;

private:
    QList<TDataFieldInfo *> items_;
    TDataFieldList detail_{0};
    TDataFieldList sort_{1};
};

class TRptSubTotalInfo : public TObject
{
public:
    // Inserted into list at index (at the end past it); the source hears of
    // it (field, 2, kind 0).
    TRptSubTotalInfo(TRptSubTotalList *list, int index, TDataFieldInfo *field);
    ~TRptSubTotalInfo() override;

    TRptColor Color = clRptWhite;
    TRptFont Font;
    QString Expression;
    TDataFieldInfo *Field;
    int HorAlignment;
    TRptSubTotalList *OwnerList;
    bool NewLine = false;
    QString NewLineFormat;
    QString Picture;
    TRptSource *Source;
    int VerAlignment;
    TConditionFormatList ConditionFormats;

    // The column's STExpression (global: its GlobalSTExpression, else its
    // STExpression) when not empty.
    void ApplyAutoExpression(bool global);
    void SaveToIni(TIniFileFake *ini, const QString &section) const;
    void LoadFromIni(TIniFileFake *ini, const QString &section);
};

class TRptSubTotalList : public TObject
{
public:
    // baseFont: the source's font the list's fonts start from (not owned).
    TRptSubTotalList(TRptSource *source, const TRptFont *baseFont);
    ~TRptSubTotalList() override;
    TRptSubTotalList(const TRptSubTotalList &) = delete;
    TRptSubTotalList &operator=(const TRptSubTotalList &) = delete;

    QString Text;
    TRptColor Color = clRptWhite;
    const TRptFont *BaseFont;
    TRptSubTotalInfo *SortRule = nullptr;
    TRptFont Font, OtherFont;
    bool SeparateCaption = false, ShowValues = false;
    TRptSource *Source;
    bool StartNewPage = false;

    int Count() const { return int(items_.size()); }
    TRptSubTotalInfo *Items(int i) const { return items_.value(i); }
    int IndexOf(const TRptSubTotalInfo *t) const { return int(items_.indexOf(const_cast<TRptSubTotalInfo *>(t))); }
    void Clear();
    // Fonts, colour, text and the three flags (not the totals).
    void Assign(const TRptSubTotalList &other);
    TRptSubTotalInfo *FindByField(const TDataFieldInfo *field) const;
    // The column's total moved to index (kind 3), or a new one there.
    TRptSubTotalInfo *GetOrCreate(int index, TDataFieldInfo *field);
    void SaveToIni(TIniFileFake *ini, const QString &section) const;
    void LoadFromIni(TIniFileFake *ini, const QString &section);

private:
    friend class TRptSubTotalInfo;
    QList<TRptSubTotalInfo *> items_;
};

class TRptGroupInfo : public TObject
{
public:
    explicit TRptGroupInfo(TRptSource *source);
    ~TRptGroupInfo() override;

    QString Text;
    bool PageBreak = false, EntireGroup = false, Descending = false, ShowValues = false;
    TRptFont Font, OtherFont;
    TRptColor Color = clRptWhite;
    TDataFieldList OrderFields{TDataFieldInfo::GroupOrder};
    TRptSubTotalList SubTotals;
    TRptSource *Source;
    QString OtherTitle, OtherTitleTotal;
    int SelectNumber = 0;
    QString SortRules;
    int HorAlignment = 0;

    void Assign(const TRptGroupInfo &other);
    // Names joined by ";", or each key's field name, ";" and its transform.
    QString GetOrderFieldsText(bool namesOnly) const;
    // The names (or field names) of the keys whose value is shown, each
    // followed by separator unless it is the last key.
    QString GetDisplayFieldsText(bool namesOnly, const QString &separator) const;
    void SaveToIni(TIniFileFake *ini, const QString &section) const;
    // False when no key field of the section names a column.
    bool LoadFromIni(TIniFileFake *ini, const QString &section);
};

class TRptGroupList : public TObject
{
public:
    explicit TRptGroupList(TRptSource *source) : source_(source) {}
    ~TRptGroupList() override;
    TRptGroupList(const TRptGroupList &) = delete;
    TRptGroupList &operator=(const TRptGroupList &) = delete;

    int Count() const { return int(items_.size()); }
    TRptGroupInfo *Items(int i) const { return items_.value(i); }
    int IndexOf(const TRptGroupInfo *g) const { return int(items_.indexOf(const_cast<TRptGroupInfo *>(g))); }
    TRptGroupInfo *Add();
    void Delete(int i);
    void Clear();
    // The group holding the column as a key, or none.
    TRptGroupInfo *GroupOf(const TDataFieldInfo *field) const;
    // Drops the column's totals and its place among every group's keys.
    void RemoveField(TDataFieldInfo *field);
    // Moves the column from its group into group toGroup at index; a group
    // left without keys is deleted, unless OnGroupDelete refuses: then
    // nothing changes.  False when refused.
    bool MoveField(TDataFieldInfo *field, int toGroup, int index);
    // Takes the group at from out and puts it back at index to (counted
    // in the list without it).
    void Move(int from, int to);

private:
    TRptSource *source_;
    QList<TRptGroupInfo *> items_;
};

class TReportGenerationInfo : public TStoredInIniObject
{
    // The parameters style's base font (made before the styles).
    TRptFont paramsFont_;

public:
    explicit TReportGenerationInfo(TRptSource *source);
    ~TReportGenerationInfo() override;

    TRptSource *Source;
    bool ShowDetail = true;
    TRptSubTotalList GlobalSubTotals;
    double MaxDetailRowHeight = 0;
    TCellStyleInfo TitleStyle;      // "Report info"
    TCellStyleInfo DataFooterStyle; // "Report info\DataFooter"
    TCellStyleInfo ParamsStyle;     // "Report info\ReportParams"

    QString ReportTitle() const { return TitleStyle.Text; }
    // The parameters style's base font: named like the title font, size 7,
    // without italic and underline.
    void UpdateParamsFont();

    QString GetDefaultSection() const override { return QStringLiteral("Report info"); }
    void SaveToIni(TIniFileFake *ini) const override;
    void LoadFromIni(TIniFileFake *ini) override;
};

// What a source asks of the generator it configures: its virtual
// (calculated) fields as display name and expression.
class IRptSourceGenerator
{
public:
    virtual ~IRptSourceGenerator() = default;
    virtual QList<QPair<QString, QString>> SourceVirtualFields() const = 0;
};

// A source's change: (source, column or none, change kind 0 added, 1
// removed, 3 moved, -1 everything; order index or -1).
using TRptSourceChangeEvent = std::function<void(TRptSource *source, TDataFieldInfo *field, int kind, int index)>;

// Connects a layout list box to a source.
class TRptDataLink : public TObject
{
public:
    // Without an owner control: Exception "RptDataLink parameters missing".
    explicit TRptDataLink(QObject *control, const TRptSourceChangeEvent &onChange = {});
    ~TRptDataLink() override;
    QObject *Control() const { return control_; }
    TRptSource *Source() const { return source_; }
    // Leaves the old source, joins the new one and hears (source, none,
    // -1, -1).
    void SetSource(TRptSource *source);
    TRptSourceChangeEvent OnChange;

private:
    QObject *control_;
    TRptSource *source_ = nullptr;
};

class TRptSource : public TComponent
{
    Q_OBJECT
public:
    explicit TRptSource(QObject *owner = nullptr);
    ~TRptSource() override;

    TDataSet *DataSet() const { return dataSet_; }
    // With InternalFields on, the columns are rebuilt from the data set.
    void SetDataSet(TDataSet *dataSet);
    IRptSourceGenerator *Generator() const { return generator_; }
    void SetGenerator(IRptSourceGenerator *generator) { generator_ = generator; }
    bool InternalFields() const { return internalFields_; }
    void SetInternalFields(bool value);

    TRptFont DetailFont, HeaderFont, GroupFont, SubTotalFont, GlobalSubTotal, TitleFont, FooterFont;
    QStringList NumericPictures, DateTimePictures;
    std::function<void(TRptGroupInfo *group, bool &accept)> OnGroupDelete;
    std::function<void(TIniFileFake *file)> OnAfterLoadSettings, OnAfterSaveSettings;

    TInfoList &Columns() { return columns_; }
    TRptGroupList &Groups() { return groups_; }
    TReportPageInfo &PageInfo() { return pageInfo_; }
    TReportGenerationInfo &GenerationInfo();

    // Only with InternalFields off (none otherwise): a new column.
    TDataFieldInfo *AddField(const QString &name, const QString &expression, int dataType);
    void RebuildColumns();
    void NotifyFieldChanged(TDataFieldInfo *field, int index, int kind);
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate() { updateCount_ = updateCount_ > 0 ? updateCount_ - 1 : 0; }
    int UpdateCount() const { return updateCount_; }

    // The result model.  Loading never writes to the file; a value that is
    // not a number gives the default and a warning in the log.
    virtual void LoadFromIni(TIniFileFake *ini);
    virtual void SaveToIni(TIniFileFake *ini);
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName);

    void Loaded() override;

    // Configures the generator (a TRptGen) from the description and runs
    // it; the footer codes of the page setup are cleared afterwards, also
    // on failure (rptconfigure.cpp).
    void Generate(const QString &reportName, TReportAction action, const TExtendedParam &params);
    // Rewrites the generator's report items from the columns, groups and
    // totals; params receives the page-break switch and the row numbering.
    // Nothing without a generator.
    void ConfigureGenerator(const QString &reportName, TExtendedParam &params);
    // Whether configuring reads the data set's rows (a printed column over
    // iterated values, a rich text column turned into plain text): the
    // report items made then hold for those rows only.
    bool ConfigurationReadsRows() const;
    // The text of a null value of field: the ShowNullAsText of the first
    // column that matches it and has ShowNullAsActive.
    bool NullFieldText(TDataSet *dataSet, TField *field, QString &text) const;

    void RegisterLink(TRptDataLink *link);
    void UnregisterLink(TRptDataLink *link);

protected:
    // The generation settings of this kind of source.
    virtual std::unique_ptr<TReportGenerationInfo> GetGenerationInfoClass();
    void Notification(TComponent *component, TOperation operation) override;

private:
    void loadColumns(TIniFileFake *ini);
    void loadGroups(TIniFileFake *ini);
    void loadPageInfo(TIniFileFake *ini);

    QList<TRptDataLink *> links_;
    TInfoList columns_;
    TRptGroupList groups_{this};
    int updateCount_ = 0;
    TReportPageInfo pageInfo_;
    std::unique_ptr<TReportGenerationInfo> generationInfo_;
    TDataSet *dataSet_ = nullptr;
    IRptSourceGenerator *generator_ = nullptr;
    bool internalFields_ = true;
};
