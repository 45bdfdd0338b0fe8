/*
 * Keeps the description of a report (columns, detail and sort order, groups, totals, styles, page
 * setup) and moves it to and from an ini file. TRptSource builds its columns from a data set, a
 * generator or the file; groups and totals only point at those columns, so they are cleared before
 * columns go and loaded after columns exist. Order changes reach NotifyFieldChanged, which
 * re-sorts the column lists and then tells the registered TRptDataLink objects. Saving mostly
 * leaves out values equal to a default, and loading has to assume that same default for a missing
 * key.
 */
#include "orv_lib/rgen_lib/source/rptsource.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/expr/exprparser.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/rgen_lib/numbering/enuminfo.h"
#include "orv_lib/rgen_lib/source/modelini.h"

#include <QtCore/QCoreApplication>

#include <utility>

namespace rptsource_cpp {

// These texts are the section and key names as they stand in the saved files, odd spelling and
// letter case included. Changing one makes settings saved earlier unreadable. A new key also has
// to be added to the matching pattern in TKnownKeys, which spells the names out again, or loading
// warns about it.
const QString kFieldsInfo = QStringLiteral("Fields Info");
const QString kGroupsInfo = QStringLiteral("Groups info");
const QString kReportInfo = QStringLiteral("Report info");
const QString kItems = QStringLiteral("Items");
const QString kFont = QStringLiteral("Font");
const QString kOtherFont = QStringLiteral("Other font");
const QString kTotalInfo = QStringLiteral("Total info");
const QString kConditionFormats = QStringLiteral("ConditionFormats");
const QString kSubTotalsConditionFormats = QStringLiteral("SubTotalsConditionFormats");
const QString kGrandTotalsConditionFormats = QStringLiteral("GrandTotalsConditionFormats");
const QString kExpression = QStringLiteral("Expression");
const QString kPicture = QStringLiteral("Picture");
const QString kDetailOrder = QStringLiteral("Detail order");
const QString kSortOrder = QStringLiteral("Sort order");
const QString kIsVirtual = QStringLiteral("IsVirtual");
const QString kDisplayValue = QStringLiteral("DisplayValue");
const QString kVerAlignment = QStringLiteral("VerAlignment");
const QString kHorAlignment = QStringLiteral("HorAlignment");
const QString kColor = QStringLiteral("Color");
const QString kWidth = QStringLiteral("Width");
const QString kRightMarginOffset = QStringLiteral("RightMarginOffset");
const QString kTransform = QStringLiteral("Transform");
const QString kAutoST = QStringLiteral("Auto ST");
const QString kSTExpression = QStringLiteral("ST Expression");
const QString kGlbAutoST = QStringLiteral("GLB Auto ST");
const QString kGlbSTExpression = QStringLiteral("GLB ST Expression");
const QString kWrapText = QStringLiteral("WrapText");
const QString kShowNullAsActive = QStringLiteral("ShowNullAsActive");
const QString kShowNullAsText = QStringLiteral("ShowNullAsText");
const QString kItExpression = QStringLiteral("It Expression");
const QString kTitle = QStringLiteral("TITLE");
const QString kText = QStringLiteral("Text");
const QString kEnum = QStringLiteral("Enum");
const QString kEnabled = QStringLiteral("Enabled");
const QString kRtfToTxt = QStringLiteral("RtfToTxt");
const QString kOrderFields = QStringLiteral("Order fields");
const QString kShowValues = QStringLiteral("Show values");
const QString kPageBreak = QStringLiteral("Page break");
const QString kEntireGroup = QStringLiteral("Entire group");
const QString kDescending = QStringLiteral("Descending");
const QString kSortRules = QStringLiteral("Sort rules");
const QString kOtherTitle = QStringLiteral("Other title");
const QString kOtherTitleTotal = QStringLiteral("Other title total");
const QString kSelectNumber = QStringLiteral("Select number");
const QString kSeparateCaption = QStringLiteral("Separate caption");
const QString kStartNewPage = QStringLiteral("Start new page");
const QString kSortRule = QStringLiteral("Sort rule");
const QString kNewLine = QStringLiteral("NewLine");
const QString kNewLineFormat = QStringLiteral("NewLineFormat");
const QString kShowDetail = QStringLiteral("Show detail");
const QString kMaxDetailRowHeight = QStringLiteral("MaxDetailRowHeight");
// Stands in for an apostrophe inside a saved column expression: [A]='x' is written as
// [A]=<!quot!>x<!quot!>, and LoadFromIni turns it back.
const QString kQuot = QStringLiteral("<!quot!>");

// The localized texts of the report texts, with the shipped ones when no
// report text set is current.
QString othersText()
{
    const QString t = GetExprMessage(42);
    return t.isEmpty() ? QStringLiteral("Autres") : t;
}

QString subTotalText()
{
    const QString t = GetExprMessage(43);
    return t.isEmpty() ? QStringLiteral("S/Total") : t;
}

TRptFont arial()
{
    // Just the name is set here; size and style stay as a new TRptFont has them.
    TRptFont f;
    f.Name = QStringLiteral("Arial");
    return f;
}

[[noreturn]] void assertionFailure() { throw EAssertionFailed(QStringLiteral("Assertion failure")); }

// Joins names into the comma text that CommaTextToList takes apart again on loading, so the Items
// lists of columns, groups and totals share one format.
QString commaText(const QStringList &items)
{
    TStringList list;
    list.AddStrings(items);
    return list.CommaText();
}

// True while the application object is being destroyed. RebuildColumns and NotifyFieldChanged then
// do nothing, since listeners and data sets may be going away in no particular order.
bool terminating() { return QCoreApplication::closingDown(); }

void writeFloatIf(TIniFileFake *ini, const QString &s, const QString &key, double value)
{
    // Zero is what the column's LoadFromIni assumes for a missing width or margin offset, so a
    // zero needs no key.
    rgenini::WriteIf(ini, s, key, value != 0, [&] { WriteIniFloat(ini, s, key, value); });
}

// Saving under another section changes the section name only for the time
// of the call.
void saveIn(const TStoredInIniObject &object, TIniFileFake *ini, const QString &section)
{
    // The cast lets the const SaveToIni methods use this call, which sets the section name on the
    // object and puts it back.
    const_cast<TStoredInIniObject &>(object).SaveToIniSection(ini, section);
}

// The keys each kind of section may hold.
struct TKnownKeys {
    QRegularExpression items = rgenini::KeyPattern(QStringLiteral("Items"));
    QRegularExpression column = rgenini::KeyPattern(QStringLiteral(
        "Expression|Picture|Detail order|Sort order|IsVirtual|DisplayValue|VerAlignment|HorAlignment|Color|Width|"
        "RightMarginOffset|Transform|Auto ST|ST Expression|GLB Auto ST|GLB ST Expression|WrapText|"
        "ShowNullAsActive|ShowNullAsText|It Expression|RtfToTxt"));
    QRegularExpression cell = rgenini::KeyPattern(QStringLiteral("Text|Color|VerAlignment|HorAlignment"));
    QRegularExpression font = rgenini::KeyPattern(QStringLiteral("Name|Size|Color|Style"));
    // Conditions are stored as numbered keys, so the digits are part of the pattern: Expression12
    // fits, while Expression without a number belongs to the column and total patterns.
    QRegularExpression conditions =
        rgenini::KeyPattern(QStringLiteral("ConditionCount|Expression\\d+|FontColor\\d+|CellColor\\d+"));
    QRegularExpression numbering = rgenini::KeyPattern(QStringLiteral("Enabled|LevelCount|Item\\d+|HAlign"));
    QRegularExpression group = rgenini::KeyPattern(
        QStringLiteral("Order fields|HorAlignment|Text|Color|Show values|Page break|Entire group|Descending|"
                       "Sort rules|Other title|Other title total|Select number"));
    QRegularExpression totals = rgenini::KeyPattern(
        QStringLiteral("Text|Color|Show values|Separate caption|Start new page|Sort rule|Items"));
    QRegularExpression total =
        rgenini::KeyPattern(QStringLiteral("Expression|NewLine|NewLineFormat|Picture|Color|VerAlignment|HorAlignment"));
    // The page setup and the title style are both stored in the Report info section, so this one
    // pattern has to hold the keys of both, together with the detail settings of the generation
    // info.
    QRegularExpression reportInfo = rgenini::KeyPattern(QStringLiteral(
        "Foot text|Footing style|FooterOnLastPageOnly|Left margin|Right margin|Top margin|Bottom margin|"
        "Footer offset|Page text|Page format type|Printer name|Landscape|NonPageBreak|Export file name|"
        "AskForFileName|Page height|Page width|WaterMarkText|ImageCount|"
        "Img(?:Background|Height|Width|Left|Top|FileName)\\d+|OnlyOnFirstPage\\d+|"
        "Show detail|Text|Color|HorAlignment|MaxDetailRowHeight"));
};

const TKnownKeys &known()
{
    // Built on the first call and shared afterwards, so the patterns are compiled once and not for
    // each column loaded.
    static const TKnownKeys keys;
    return keys;
}

void checkFont(TIniFileFake *ini, const QString &section) { rgenini::WarnUnknownKeys(ini, section, known().font); }

void checkConditions(TIniFileFake *ini, const QString &section)
{
    rgenini::WarnUnknownKeys(ini, section, known().conditions);
}

void writeColor(TIniFileFake *ini, const QString &s, TRptColor color)
{
    // White is the colour the loading methods assume when the key is missing; the two defaults
    // have to change together.
    rgenini::WriteIntIf(ini, s, kColor, color, clRptWhite);
}

} // namespace rptsource_cpp

// ------------------------------------------------------------ TDataFieldInfo

TDataFieldInfo::TDataFieldInfo(TRptSource *source, const QString &name, const QString &expression)
    : source_(source), name_(name), expression_(expression.trimmed())
{
    // A column cannot work without its source: the fonts below, the data set lookups and the
    // notifications all go through it.
    if (!source_)
        rptsource_cpp::assertionFailure();
    // The fonts are copied, so a later change of the source's fonts does not reach columns that
    // already exist. Saving and loading still use the source's current fonts as the base.
    TitleFont = source_->HeaderFont;
    DetailFont = source_->DetailFont;
    // A non-empty expression makes the column virtual. Callers that create a virtual column whose
    // expression may be empty, or is not known yet, set the flag themselves afterwards.
    IsVirtual = !expression_.isEmpty();
}

TDataFieldInfo::~TDataFieldInfo() = default;

// Renames virtual columns only. For the others the name is the link to the data set field, which
// GetDataType and GetFieldName look up by it, so the call is silently ignored.
void TDataFieldInfo::SetName(const QString &name)
{
    if (IsVirtual)
        name_ = name;
}

void TDataFieldInfo::SetExpression(const QString &expression)
{
    if (IsVirtual)
        expression_ = expression;
}

// Sets one of the column's order numbers, where -1 means not in that order, and reports what
// happened. Unless the owning list is loading, the notification makes NotifyFieldChanged put the
// column at its new place and renumber its neighbours, so the number may differ from value
// afterwards.
void TDataFieldInfo::SetOrder(int index, int value)
{
    const int old = orders_[index];
    // Kind 0 is an added column, 1 a removed one and 3 a moved one. With numbers: -1 to 2 gives 0,
    // 2 to -1 gives 1, and 2 to 0 gives 3.
    const int kind = old == -1 ? 0 : value == -1 ? 1 : 3;
    orders_[index] = value;
    // Showing the value and the transform have a meaning only inside a group, so a column leaving
    // its group loses both.
    if (index == GroupOrder && value == -1) {
        DisplayValue = false;
        Transform.clear();
    }
    // During loading the order lists are incomplete; loadColumns rebuilds them once at the end
    // instead of re-sorting for each column.
    if (!(OwnerList && OwnerList->Loading))
        source_->NotifyFieldChanged(this, index, kind);
}

// An explicitly set type wins, then a virtual column counts as ftFloat, and otherwise the data set
// field with the same display name (letter case ignored) decides. The result is 0 when there is no
// data set or no such field, and then both IsNumeric and IsDateTime are false.
int TDataFieldInfo::GetDataType() const
{
    if (DataType != 0)
        return DataType;
    if (IsVirtual)
        return ftFloat;
    TDataSet *ds = source_->DataSet();
    for (int i = 0; ds && i < ds->FieldCount(); ++i) {
        TField *f = ds->Fields()[i];
        if (f->DisplayName().compare(name_, Qt::CaseInsensitive) == 0)
            return f->DataType();
    }
    return 0;
}

// A virtual column without an explicit type is numeric, because GetDataType reports it as ftFloat.
bool TDataFieldInfo::IsNumeric() const
{
    switch (GetDataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD: return true;
    default: return false;
    }
}

bool TDataFieldInfo::IsDateTime() const
{
    const int t = GetDataType();
    return t == ftDate || t == ftTime || t == ftDateTime;
}

// Translates the column's display name into the field name of the data set; a virtual column has
// no field and gives its own name. When nothing matches, the result is a fixed text and not an
// empty one, so callers cannot test for empty.
QString TDataFieldInfo::GetFieldName() const
{
    if (IsVirtual)
        return name_;
    TDataSet *ds = source_->DataSet();
    for (int i = 0; ds && i < ds->FieldCount(); ++i) {
        TField *f = ds->Fields()[i];
        if (f->DisplayName().compare(name_, Qt::CaseInsensitive) == 0)
            return f->FieldName();
    }
    return QStringLiteral("Unknown field name");
}

// Copies the settings but neither the source nor the owning list. The order numbers are written
// directly, without re-sorting or notifying, so a column already in a list needs RebuildOrderLists
// or Resort afterwards.
void TDataFieldInfo::Assign(const TDataFieldInfo &o)
{
    Title = o.Title;
    name_ = o.name_;
    expression_ = o.expression_;
    IsVirtual = o.IsVirtual;
    for (int i = 0; i < 3; ++i)
        orders_[i] = o.orders_[i];
    DisplayValue = o.DisplayValue;
    TitleFont = o.TitleFont;
    DetailFont = o.DetailFont;
    TitleColor = o.TitleColor;
    DetailColor = o.DetailColor;
    DetailVAlign = o.DetailVAlign;
    TitleVAlign = o.TitleVAlign;
    DetailHAlign = o.DetailHAlign;
    TitleHAlign = o.TitleHAlign;
    Width = o.Width;
    DataType = o.DataType;
    AutoST = o.AutoST;
    GlobalAutoST = o.GlobalAutoST;
    STExpression = o.STExpression;
    GlobalSTExpression = o.GlobalSTExpression;
    Picture = o.Picture;
    Transform = o.Transform;
    WrapText = o.WrapText;
    ShowNullAsActive = o.ShowNullAsActive;
    ShowNullAsText = o.ShowNullAsText;
    ItExpression = o.ItExpression;
    RtfToTxt = o.RtfToTxt;
    RightMarginOffset = o.RightMarginOffset;
    ConditionFormats.Assign(o.ConditionFormats);
    SubTotalsConditionFormats.Assign(o.SubTotalsConditionFormats);
    GrandTotalsConditionFormats.Assign(o.GrandTotalsConditionFormats);
    // The column owns its numbering, so a copy gets an object of its own, and a column copied from
    // one without numbering loses what it had.
    if (o.Enum) {
        Enum = std::make_unique<TEnumInfo>();
        Enum->Assign(*o.Enum);
        Enum->FieldName = o.Enum->FieldName;
        Enum->Column = o.Enum->Column;
        // A column with enabled numbering goes by its title, the same rule LoadFromIni applies.
        // The name is set directly because SetName ignores columns that are not virtual.
        if (o.Enum->Enabled)
            name_ = o.Title;
    } else {
        Enum.reset();
    }
}

// Writes the column into section s, with subsections for title, fonts, condition formats and
// numbering. The group order is not written here: each group saves the names of its columns in
// order, and loading derives the number from that.
void TDataFieldInfo::SaveToIni(TIniFileFake *ini, const QString &s) const
{
    using namespace rptsource_cpp;
    using rgenini::Sub;
    saveIn(ConditionFormats, ini, Sub(s, kConditionFormats));
    saveIn(SubTotalsConditionFormats, ini, Sub(s, kSubTotalsConditionFormats));
    saveIn(GrandTotalsConditionFormats, ini, Sub(s, kGrandTotalsConditionFormats));
    QString expression = expression_;
    // Apostrophes are replaced in a local copy, so the expression in memory stays as it is.
    expression.replace(QLatin1Char('\''), kQuot);
    rgenini::WriteRawIf(ini, s, kExpression, expression);
    rgenini::WriteRawIf(ini, s, kPicture, Picture);
    // Zero is a real position, the first one, so the test is for 0 or more; -1 is left out and
    // comes back as the default on loading.
    rgenini::WriteIf(ini, s, kDetailOrder, orders_[0] >= 0, [&] { ini->WriteInteger(s, kDetailOrder, orders_[0]); });
    rgenini::WriteIf(ini, s, kSortOrder, orders_[1] >= 0, [&] { ini->WriteInteger(s, kSortOrder, orders_[1]); });
    rgenini::WriteFlag(ini, s, kIsVirtual, IsVirtual);
    rgenini::WriteFlag(ini, s, kDisplayValue, DisplayValue);
    rgenini::WriteIntIf(ini, s, kVerAlignment, DetailVAlign, 1);
    rgenini::WriteIntIf(ini, s, kHorAlignment, DetailHAlign, 1);
    writeColor(ini, s, DetailColor);
    writeFloatIf(ini, s, kWidth, Width);
    writeFloatIf(ini, s, kRightMarginOffset, RightMarginOffset);
    rgenini::WriteIf(ini, s, kTransform, !Transform.isEmpty(), [&] { ini->WriteString(s, kTransform, Transform); });
    rgenini::WriteFlag(ini, s, kAutoST, AutoST);
    rgenini::WriteRawIf(ini, s, kSTExpression, STExpression);
    rgenini::WriteFlag(ini, s, kGlbAutoST, GlobalAutoST);
    rgenini::WriteRawIf(ini, s, kGlbSTExpression, GlobalSTExpression);
    rgenini::WriteFlag(ini, s, kWrapText, WrapText);
    rgenini::WriteFlag(ini, s, kShowNullAsActive, ShowNullAsActive);
    // The replacement text for nulls matters only while the option is on, so its condition is the
    // option and not whether the text is empty. An empty replacement text is thus still recorded.
    rgenini::WriteIf(ini, s, kShowNullAsText, ShowNullAsActive,
                     [&] { WriteQuotedString(ini, s, kShowNullAsText, ShowNullAsText); });
    rgenini::WriteIf(ini, s, kItExpression, !ItExpression.isEmpty(),
                     [&] { ini->WriteString(s, kItExpression, ItExpression); });
    const QString title = Sub(s, kTitle);
    // A title equal to the name is left out, because loading takes the name when the key is
    // missing.
    rgenini::WriteIf(ini, title, kText, Title != name_, [&] { WriteQuotedString(ini, title, kText, Title); });
    writeColor(ini, title, TitleColor);
    rgenini::WriteIntIf(ini, title, kVerAlignment, TitleVAlign, 1);
    rgenini::WriteIntIf(ini, title, kHorAlignment, TitleHAlign, 1);
    // Title and detail fonts are written against the source's header and detail fonts, and
    // LoadFromIni has to pass the same two as base.
    WriteFontToIni(ini, Sub(title, kFont), TitleFont, source_->HeaderFont);
    WriteFontToIni(ini, Sub(s, kFont), DetailFont, source_->DetailFont);
    // A numbering removed since the last save must not come back.
    if (Enum)
        Enum->SaveToIni(ini, Sub(s, kEnum));
    else if (ini->SectionExists(Sub(s, kEnum)))
        ini->EraseSection(Sub(s, kEnum));
    ini->WriteBool(s, kRtfToTxt, RtfToTxt);
}

// Reads what SaveToIni wrote, with the same default for each missing key. The order numbers go
// straight into the array without touching the order lists, so the caller has to run
// RebuildOrderLists once its columns are read.
void TDataFieldInfo::LoadFromIni(TIniFileFake *ini, const QString &s)
{
    using namespace rptsource_cpp;
    using rgenini::Sub;
    QString expression = rgenini::ReadRaw(ini, s, kExpression);
    expression.replace(kQuot, QStringLiteral("'"));
    expression_ = expression.trimmed();
    ConditionFormats.LoadFromIniSection(ini, Sub(s, kConditionFormats));
    SubTotalsConditionFormats.LoadFromIniSection(ini, Sub(s, kSubTotalsConditionFormats));
    GrandTotalsConditionFormats.LoadFromIniSection(ini, Sub(s, kGrandTotalsConditionFormats));
    IsVirtual = rgenini::ReadBool(ini, s, kIsVirtual, false);
    Picture = rgenini::ReadRaw(ini, s, kPicture);
    orders_[0] = rgenini::ReadInt(ini, s, kDetailOrder, -1);
    orders_[1] = rgenini::ReadInt(ini, s, kSortOrder, -1);
    DisplayValue = rgenini::ReadBool(ini, s, kDisplayValue, false);
    DetailVAlign = rgenini::ReadInt(ini, s, kVerAlignment, 1);
    DetailHAlign = rgenini::ReadInt(ini, s, kHorAlignment, 1);
    DetailColor = rgenini::ReadInt(ini, s, kColor, clRptWhite);
    Width = rgenini::ReadFloat(ini, s, kWidth, 0);
    RightMarginOffset = rgenini::ReadFloat(ini, s, kRightMarginOffset, 0);
    Transform = ini->ReadString(s, kTransform, QString());
    STExpression = rgenini::ReadRaw(ini, s, kSTExpression);
    AutoST = rgenini::ReadBool(ini, s, kAutoST, false);
    GlobalSTExpression = rgenini::ReadRaw(ini, s, kGlbSTExpression);
    GlobalAutoST = rgenini::ReadBool(ini, s, kGlbAutoST, false);
    WrapText = rgenini::ReadBool(ini, s, kWrapText, false);
    ShowNullAsActive = rgenini::ReadBool(ini, s, kShowNullAsActive, false);
    ShowNullAsText = rgenini::ReadRaw(ini, s, kShowNullAsText);
    ItExpression = ini->ReadString(s, kItExpression, QString());
    const QString title = Sub(s, kTitle);
    // The name is the default title, so this has to run before an enabled numbering replaces the
    // name further down.
    Title = rgenini::ReadRaw(ini, title, kText, name_);
    TitleColor = rgenini::ReadInt(ini, title, kColor, clRptWhite);
    TitleVAlign = rgenini::ReadInt(ini, title, kVerAlignment, 1);
    TitleHAlign = rgenini::ReadInt(ini, title, kHorAlignment, 1);
    ReadFontFromIni(ini, Sub(title, kFont), TitleFont, source_->HeaderFont);
    ReadFontFromIni(ini, Sub(s, kFont), DetailFont, source_->DetailFont);
    // Numbering exists after loading only if its section says Enabled; otherwise a numbering the
    // column had before is dropped, so loading twice into one column does not mix old and new
    // settings.
    if (rgenini::ReadBool(ini, Sub(s, kEnum), kEnabled, false)) {
        if (!Enum)
            Enum = std::make_unique<TEnumInfo>();
        Enum->LoadFromIni(ini, Sub(s, kEnum));
        name_ = Title;
    } else {
        Enum.reset();
    }
    RtfToTxt = rgenini::ReadBool(ini, s, kRtfToTxt, false);
    // The checks only warn about keys that no pattern knows, for example misspelled ones; the
    // values read above stay in force.
    rgenini::WarnUnknownKeys(ini, s, known().column);
    for (const QString &sub : {kConditionFormats, kSubTotalsConditionFormats, kGrandTotalsConditionFormats})
        checkConditions(ini, Sub(s, sub));
    rgenini::WarnUnknownKeys(ini, title, known().cell);
    checkFont(ini, Sub(title, kFont));
    checkFont(ini, Sub(s, kFont));
    rgenini::WarnUnknownKeys(ini, Sub(s, kEnum), known().numbering);
}

// ------------------------------------------------------------ order lists

void TDataFieldList::Insert(int index, TDataFieldInfo *f)
{
    // An index outside the list is clamped: -5 inserts at the front, and 9 in a list of three
    // appends. The order numbers of the columns are not changed, so Renumber has to follow where
    // they matter.
    items_.insert(qBound(0, index, int(items_.size())), f);
}

// Inserts in front of the first column whose number is the same or higher. With A at 0 and B at 1,
// adding C with number 1 gives A, C, B, and Renumber then makes B number 2. The column must not be
// in the list already, or it would appear twice.
void TDataFieldList::AddSorted(TDataFieldInfo *f)
{
    const int pos = f->Order(orderIndex_);
    for (int i = 0; i < items_.size(); ++i) {
        if (items_[i]->Order(orderIndex_) >= pos) {
            items_.insert(i, f);
            return;
        }
    }
    items_.append(f);
}

// Makes the numbers match the positions again, closing gaps and ties: 2, 5, 9 become 0, 1, 2. It
// writes the numbers directly instead of through SetOrder, since SetOrder would notify and start
// another re-sort.
void TDataFieldList::Renumber()
{
    for (int i = 0; i < items_.size(); ++i)
        items_[i]->orders_[orderIndex_] = i;
}

TInfoList::TInfoList() = default;

TInfoList::~TInfoList() { Clear(); }

// Takes ownership of the column. Setting OwnerList is what lets NotifyFieldChanged find the lists
// to re-sort; the order lists themselves are not filled here.
void TInfoList::Add(TDataFieldInfo *f)
{
    f->OwnerList = this;
    items_.append(f);
}

// The two order lists hold plain pointers and have to forget the column before it is freed. Groups
// and totals are not looked at, so whoever deletes columns has to remove them from there first.
void TInfoList::Delete(int i)
{
    TDataFieldInfo *f = items_.takeAt(i);
    detail_.Remove(f);
    sort_.Remove(f);
    delete f;
}

void TInfoList::Clear()
{
    // Running from the end keeps the remaining indexes valid while entries disappear.
    for (int i = Count() - 1; i >= 0; --i)
        Delete(i);
}

// Letter case is ignored and the first match wins; null means there is no such column. Loading
// relies on this to connect saved names with existing columns.
TDataFieldInfo *TInfoList::FindByName(const QString &name) const
{
    for (TDataFieldInfo *f : items_)
        if (f->Name().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

void TInfoList::DeleteVirtual()
{
    for (int i = Count() - 1; i >= 0; --i)
        if (items_[i]->IsVirtual)
            Delete(i);
}

// Moves one column to the place its order number asks for. It is taken out first so that it is not
// compared with itself, and a number of -1 leaves it out for good.
void TInfoList::Resort(int orderIndex, TDataFieldInfo *f, bool renumber)
{
    TDataFieldList &list = GetOrderList(orderIndex);
    list.Remove(f);
    if (f->Order(orderIndex) >= 0)
        list.AddSorted(f);
    if (renumber)
        list.Renumber();
}

// Refills both order lists from the numbers in the columns, then makes the numbers consecutive.
// Saved orders 0, 3 and 7, left when columns are missing, become 0, 1 and 2. Among equal numbers
// the column that comes later in the list ends up in front.
void TInfoList::RebuildOrderLists()
{
    detail_.Clear();
    sort_.Clear();
    for (TDataFieldInfo *f : items_) {
        if (f->Order(0) >= 0)
            detail_.AddSorted(f);
        if (f->Order(1) >= 0)
            sort_.AddSorted(f);
    }
    detail_.Renumber();
    sort_.Renumber();
}

// ------------------------------------------------------------ totals

TRptSubTotalInfo::TRptSubTotalInfo(TRptSubTotalList *list, int index, TDataFieldInfo *field)
    : Font(*list->BaseFont), Expression(QStringLiteral("SUM([") + field->Name() + QStringLiteral("])")), Field(field),
      HorAlignment(field->DetailHAlign), OwnerList(list), Picture(field->Picture), Source(list->Source),
      VerAlignment(field->DetailVAlign)
{
    list->items_.insert(qBound(0, index, list->Count()), this);
    if (Source)
        Source->NotifyFieldChanged(Field, TDataFieldInfo::GroupOrder, 0);
}

// Takes the total out of its list, so a plain delete is enough for callers. The sort rule is
// cleared first, as it may point to this total. The column must still be alive, because it is
// passed to the listeners.
TRptSubTotalInfo::~TRptSubTotalInfo()
{
    if (OwnerList->SortRule == this)
        OwnerList->SortRule = nullptr;
    OwnerList->items_.removeAll(this);
    // The list's Source is tested and not the total's own copy, so that the list can silence the
    // notification by clearing its pointer.
    if (OwnerList->Source)
        OwnerList->Source->NotifyFieldChanged(Field, TDataFieldInfo::GroupOrder, 1);
}

// A global total prefers the column's global expression and falls back to the ordinary one; a
// group total uses the ordinary one only. If neither applies, the expression stays, which for a
// new total is the SUM of the column.
void TRptSubTotalInfo::ApplyAutoExpression(bool global)
{
    if (global && !Field->GlobalSTExpression.isEmpty())
        Expression = Field->GlobalSTExpression;
    else if (!Field->STExpression.isEmpty())
        Expression = Field->STExpression;
}

void TRptSubTotalInfo::SaveToIni(TIniFileFake *ini, const QString &s) const
{
    using namespace rptsource_cpp;
    WriteQuotedString(ini, s, kExpression, Expression);
    rgenini::WriteFlag(ini, s, kNewLine, NewLine);
    rgenini::WriteRawIf(ini, s, kNewLineFormat, NewLineFormat);
    rgenini::WriteRawIf(ini, s, kPicture, Picture);
    writeColor(ini, s, Color);
    rgenini::WriteIntIf(ini, s, kVerAlignment, VerAlignment, 1);
    rgenini::WriteIntIf(ini, s, kHorAlignment, HorAlignment, 1);
    WriteFontToIni(ini, rgenini::Sub(s, kFont), Font, *OwnerList->BaseFont);
    saveIn(ConditionFormats, ini, rgenini::Sub(s, kConditionFormats));
}

// Overwrites what the constructor took from the column, so a total loaded from a file no longer
// follows the column's picture or alignment.
void TRptSubTotalInfo::LoadFromIni(TIniFileFake *ini, const QString &s)
{
    using namespace rptsource_cpp;
    Expression = rgenini::ReadRaw(ini, s, kExpression);
    NewLine = rgenini::ReadBool(ini, s, kNewLine, false);
    NewLineFormat = rgenini::ReadRaw(ini, s, kNewLineFormat);
    Picture = rgenini::ReadRaw(ini, s, kPicture);
    Color = rgenini::ReadInt(ini, s, kColor, clRptWhite);
    VerAlignment = rgenini::ReadInt(ini, s, kVerAlignment, 1);
    HorAlignment = rgenini::ReadInt(ini, s, kHorAlignment, 1);
    ReadFontFromIni(ini, rgenini::Sub(s, kFont), Font, *OwnerList->BaseFont);
    ConditionFormats.LoadFromIniSection(ini, rgenini::Sub(s, kConditionFormats));
    rgenini::WarnUnknownKeys(ini, s, known().total);
    checkFont(ini, rgenini::Sub(s, kFont));
    checkConditions(ini, rgenini::Sub(s, kConditionFormats));
}

// BaseFont is kept as a pointer and has to outlive the list; it serves as the base when fonts are
// read and written. Font and OtherFont are copies and do not follow later changes of it.
TRptSubTotalList::TRptSubTotalList(TRptSource *source, const TRptFont *baseFont)
    : BaseFont(baseFont), Source(source)
{
    if (!source || !baseFont)
        rptsource_cpp::assertionFailure();
    Font = *baseFont;
    OtherFont = *baseFont;
}

TRptSubTotalList::~TRptSubTotalList()
{
    // Without a source the destructors of the totals notify nobody, which matters because the
    // source or its listeners may be half destroyed by now.
    Source = nullptr;
    Clear();
}

void TRptSubTotalList::Clear()
{
    // Each destructor removes its own total from the list, and that is what ends the loop. Called
    // outside the destructor, this sends one notification per total.
    while (!items_.isEmpty())
        delete items_.last();
}

// Copies the settings of the list but not its totals or sort rule, since those belong to the other
// list and point to its totals.
void TRptSubTotalList::Assign(const TRptSubTotalList &o)
{
    Font = o.Font;
    OtherFont = o.OtherFont;
    Color = o.Color;
    Text = o.Text;
    SeparateCaption = o.SeparateCaption;
    ShowValues = o.ShowValues;
    StartNewPage = o.StartNewPage;
}

TRptSubTotalInfo *TRptSubTotalList::FindByField(const TDataFieldInfo *field) const
{
    for (TRptSubTotalInfo *t : items_)
        if (t->Field == field)
            return t;
    return nullptr;
}

// Gives the single total of a column in this list, so a column is never totalled twice here. An
// existing one is moved to index, counted after it was taken out: with A, B, C and index 2, A ends
// up last as B, C, A.
TRptSubTotalInfo *TRptSubTotalList::GetOrCreate(int index, TDataFieldInfo *field)
{
    if (TRptSubTotalInfo *t = FindByField(field)) {
        items_.removeAll(t);
        items_.insert(qBound(0, index, Count()), t);
        if (Source)
            Source->NotifyFieldChanged(field, TDataFieldInfo::GroupOrder, 3);
        return t;
    }
    return new TRptSubTotalInfo(this, index, field);
}

void TRptSubTotalList::SaveToIni(TIniFileFake *ini, const QString &s) const
{
    using namespace rptsource_cpp;
    using rgenini::Sub;
    rgenini::WriteRawIf(ini, s, kText, Text);
    writeColor(ini, s, Color);
    rgenini::WriteFlag(ini, s, kShowValues, ShowValues);
    rgenini::WriteFlag(ini, s, kSeparateCaption, SeparateCaption);
    rgenini::WriteFlag(ini, s, kStartNewPage, StartNewPage);
    // The sort rule is a pointer in memory and is saved as the name of its column; loading finds
    // the total again by that name.
    rgenini::WriteIf(ini, s, kSortRule, SortRule != nullptr,
                     [&] { WriteQuotedString(ini, s, kSortRule, SortRule->Field->Name()); });
    WriteFontToIni(ini, Sub(s, kFont), Font, *BaseFont);
    WriteFontToIni(ini, Sub(s, kOtherFont), OtherFont, *BaseFont);
    QStringList names;
    for (const TRptSubTotalInfo *t : items_) {
        t->SaveToIni(ini, Sub(s, t->Field->Name()));
        names << t->Field->Name();
    }
    // The list of names carries the order of the totals and decides which subsections a later load
    // reads.
    rgenini::WriteRawIf(ini, s, kItems, commaText(names));
}

void TRptSubTotalList::LoadFromIni(TIniFileFake *ini, const QString &s)
{
    using namespace rptsource_cpp;
    // Clearing first also resets the sort rule, because the total it points to goes too. It stays
    // null if the saved rule names none of the totals loaded below.
    Clear();
    Text = rgenini::ReadRaw(ini, s, kText);
    Color = rgenini::ReadInt(ini, s, kColor, clRptWhite);
    ShowValues = rgenini::ReadBool(ini, s, kShowValues, false);
    SeparateCaption = rgenini::ReadBool(ini, s, kSeparateCaption, false);
    StartNewPage = rgenini::ReadBool(ini, s, kStartNewPage, false);
    ReadFontFromIni(ini, rgenini::Sub(s, kFont), Font, *BaseFont);
    ReadFontFromIni(ini, rgenini::Sub(s, kOtherFont), OtherFont, *BaseFont);
    rgenini::WarnUnknownKeys(ini, s, known().totals);
    checkFont(ini, rgenini::Sub(s, kFont));
    checkFont(ini, rgenini::Sub(s, kOtherFont));
    const QString sortRule = rgenini::ReadRaw(ini, s, kSortRule);
    for (const QString &name : CommaTextToList(rgenini::ReadRaw(ini, s, kItems))) {
        TDataFieldInfo *field = Source ? Source->Columns().FindByName(name) : nullptr;
        // Names without a column and repeated names are skipped, so a file saved for another data
        // set loads as far as it fits.
        if (!field || FindByField(field))
            continue;
        TRptSubTotalInfo *t = GetOrCreate(Count(), field);
        // The total is already in the list when its settings are read, and these replace the SUM
        // expression and the formats it got from its column.
        t->LoadFromIni(ini, rgenini::Sub(s, name));
        if (!sortRule.isEmpty() && name.compare(sortRule, Qt::CaseInsensitive) == 0)
            SortRule = t;
    }
}

// ------------------------------------------------------------ groups

TRptGroupInfo::TRptGroupInfo(TRptSource *source)
    : Font(source->GroupFont), OtherFont(source->GroupFont), SubTotals(source, &source->SubTotalFont),
      Source(source), OtherTitle(rptsource_cpp::othersText()), OtherTitleTotal(OtherTitle)
{
    SubTotals.Text = rptsource_cpp::subTotalText();
    SubTotals.ShowValues = true;
}

TRptGroupInfo::~TRptGroupInfo() = default;

void TRptGroupInfo::Assign(const TRptGroupInfo &o)
{
    Text = o.Text;
    PageBreak = o.PageBreak;
    EntireGroup = o.EntireGroup;
    Descending = o.Descending;
    ShowValues = o.ShowValues;
    Font = o.Font;
    OtherFont = o.OtherFont;
    Color = o.Color;
    OrderFields.Clear();
    for (int i = 0; i < o.OrderFields.Count(); ++i)
        OrderFields.Insert(i, o.OrderFields.Items(i));
    SubTotals.Assign(o.SubTotals);
    OtherTitle = o.OtherTitle;
    OtherTitleTotal = o.OtherTitleTotal;
    SelectNumber = o.SelectNumber;
    SortRules = o.SortRules;
    HorAlignment = o.HorAlignment;
}

// With names only, the columns A and B give A;B, the form saved to the file. Otherwise each column
// gives field name and transform: A without a transform and B with T give A;;B;T, so that two
// parts belong to each column even if one is empty.
QString TRptGroupInfo::GetOrderFieldsText(bool namesOnly) const
{
    QStringList parts;
    for (int i = 0; i < OrderFields.Count(); ++i) {
        const TDataFieldInfo *f = OrderFields.Items(i);
        parts << (namesOnly ? f->Name() : f->GetFieldName() + QLatin1Char(';') + f->Transform);
    }
    return parts.join(QLatin1Char(';'));
}

QString TRptGroupInfo::GetDisplayFieldsText(bool namesOnly, const QString &separator) const
{
    QString text;
    for (int i = 0; i < OrderFields.Count(); ++i) {
        const TDataFieldInfo *f = OrderFields.Items(i);
        if (!f->DisplayValue)
            continue;
        text += namesOnly ? f->Name() : f->GetFieldName();
        if (i < OrderFields.Count() - 1)
            text += separator;
    }
    return text;
}

void TRptGroupInfo::SaveToIni(TIniFileFake *ini, const QString &s) const
{
    using namespace rptsource_cpp;
    using rgenini::Sub;
    WriteQuotedString(ini, s, kOrderFields, GetOrderFieldsText(true));
    rgenini::WriteIntIf(ini, s, kHorAlignment, HorAlignment, 0);
    rgenini::WriteRawIf(ini, s, kText, Text);
    writeColor(ini, s, Color);
    // Here true is the default on loading, unlike in the totals list, so false is the value that
    // has to be written.
    rgenini::WriteIf(ini, s, kShowValues, !ShowValues, [&] { ini->WriteBool(s, kShowValues, false); });
    rgenini::WriteFlag(ini, s, kPageBreak, PageBreak);
    rgenini::WriteFlag(ini, s, kEntireGroup, EntireGroup);
    rgenini::WriteFlag(ini, s, kDescending, Descending);
    rgenini::WriteRawIf(ini, s, kSortRules, SortRules);
    rgenini::WriteRawIf(ini, s, kOtherTitle, OtherTitle);
    rgenini::WriteRawIf(ini, s, kOtherTitleTotal, OtherTitleTotal);
    rgenini::WriteIf(ini, s, kSelectNumber, SelectNumber > 0,
                     [&] { ini->WriteInteger(s, kSelectNumber, SelectNumber); });
    WriteFontToIni(ini, Sub(s, kFont), Font, Source->GroupFont);
    WriteFontToIni(ini, Sub(s, kOtherFont), OtherFont, Source->GroupFont);
    SubTotals.SaveToIni(ini, Sub(s, kTotalInfo));
}

// Connects the group to existing columns and reads its settings. False means that none of the
// saved names could be used; loadGroups then deletes the group, so a group without columns does
// not survive a load.
bool TRptGroupInfo::LoadFromIni(TIniFileFake *ini, const QString &s)
{
    using namespace rptsource_cpp;
    using rgenini::Sub;
    OrderFields.Clear();
    const QStringList keys = rgenini::ReadRaw(ini, s, kOrderFields).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &name : keys) {
        TDataFieldInfo *f = Source->Columns().FindByName(name);
        // A column belongs to at most one group, and once. The group being loaded is already in
        // the source's list, as loadGroups adds it first, and earlier groups win.
        if (!f || OrderFields.IndexOf(f) >= 0 || Source->Groups().GroupOf(f))
            continue;
        // The number has to be set before AddSorted, which compares it. It equals the count of
        // columns so far, so the new one goes to the end and the saved order is kept.
        f->orders_[TDataFieldInfo::GroupOrder] = OrderFields.Count();
        OrderFields.AddSorted(f);
    }
    if (OrderFields.Count() == 0)
        return false;
    HorAlignment = rgenini::ReadInt(ini, s, kHorAlignment, 0);
    Text = rgenini::ReadRaw(ini, s, kText);
    Color = rgenini::ReadInt(ini, s, kColor, clRptWhite);
    ShowValues = rgenini::ReadBool(ini, s, kShowValues, true);
    PageBreak = rgenini::ReadBool(ini, s, kPageBreak, false);
    EntireGroup = rgenini::ReadBool(ini, s, kEntireGroup, false);
    Descending = rgenini::ReadBool(ini, s, kDescending, false);
    SortRules = rgenini::ReadRaw(ini, s, kSortRules);
    OtherTitle = rgenini::ReadRaw(ini, s, kOtherTitle, othersText());
    OtherTitleTotal = rgenini::ReadRaw(ini, s, kOtherTitleTotal, othersText());
    SelectNumber = rgenini::ReadInt(ini, s, kSelectNumber, 0);
    ReadFontFromIni(ini, Sub(s, kFont), Font, Source->GroupFont);
    ReadFontFromIni(ini, Sub(s, kOtherFont), OtherFont, Source->GroupFont);
    SubTotals.LoadFromIni(ini, Sub(s, kTotalInfo));
    rgenini::WarnUnknownKeys(ini, s, known().group);
    checkFont(ini, Sub(s, kFont));
    checkFont(ini, Sub(s, kOtherFont));
    return true;
}

TRptGroupList::~TRptGroupList() { Clear(); }

TRptGroupInfo *TRptGroupList::Add()
{
    items_.append(new TRptGroupInfo(source_));
    return items_.last();
}

// Removes a group and marks its columns as ungrouped. The columns are only borrowed and must still
// exist here, which is why groups are cleared before columns. The numbers are set directly, so no
// listener is told and the columns keep DisplayValue and Transform.
void TRptGroupList::Delete(int i)
{
    TRptGroupInfo *g = items_.takeAt(i);
    for (int k = 0; k < g->OrderFields.Count(); ++k)
        g->OrderFields.Items(k)->orders_[TDataFieldInfo::GroupOrder] = -1;
    delete g;
}

void TRptGroupList::Clear()
{
    for (int i = Count() - 1; i >= 0; --i)
        Delete(i);
}

TRptGroupInfo *TRptGroupList::GroupOf(const TDataFieldInfo *field) const
{
    for (TRptGroupInfo *g : items_)
        if (g->OrderFields.IndexOf(field) >= 0)
            return g;
    return nullptr;
}

// Cuts the links to a column from the global totals, the totals of the groups and the groups'
// columns. Without this they would keep a dangling pointer once the column is deleted. FindByField
// may give null, which delete accepts.
void TRptGroupList::RemoveField(TDataFieldInfo *field)
{
    delete source_->GenerationInfo().GlobalSubTotals.FindByField(field);
    for (TRptGroupInfo *g : items_) {
        delete g->SubTotals.FindByField(field);
        if (g->OrderFields.IndexOf(field) >= 0) {
            g->OrderFields.Remove(field);
            g->OrderFields.Renumber();
            field->orders_[TDataFieldInfo::GroupOrder] = -1;
        }
    }
}

// Moves a column into group toGroup at index, or out of its group when toGroup is negative or past
// the end. False means OnGroupDelete refused to give up a group that would become empty, and
// everything is as before. Within one group index counts after removal: A, B, C with A to 1 gives
// B, A, C.
bool TRptGroupList::MoveField(TDataFieldInfo *field, int toGroup, int index)
{
    TRptGroupInfo *from = GroupOf(field);
    // The target is fixed as a pointer before a group can disappear, so deleting the old group
    // does not shift toGroup to a different one.
    TRptGroupInfo *target = toGroup >= 0 ? items_.value(toGroup) : nullptr;
    int oldIndex = -1;
    if (from) {
        oldIndex = from->OrderFields.IndexOf(field);
        from->OrderFields.Remove(field);
        // The handler is asked while the old group still exists and before the target changes. On
        // refusal, putting the column back at its old index is enough, since no order number has
        // been changed yet.
        if (from->OrderFields.Count() == 0 && from != target) {
            bool accept = true;
            if (source_->OnGroupDelete)
                source_->OnGroupDelete(from, accept);
            if (!accept) {
                from->OrderFields.Insert(oldIndex, field);
                return false;
            }
        }
    }
    if (target)
        target->OrderFields.Insert(index, field);
    // A group left empty is taken out of the list and freed. It has no columns whose numbers would
    // need resetting, so Delete is not needed.
    if (from && from->OrderFields.Count() == 0 && from != target) {
        items_.removeAll(from);
        delete from;
    } else if (from) {
        from->OrderFields.Renumber();
    }
    if (target) {
        target->OrderFields.Renumber();
        field->orders_[TDataFieldInfo::GroupOrder] = target->OrderFields.IndexOf(field);
    } else {
        // Going through SetOrder clears DisplayValue and Transform and tells the listeners that
        // the column left its group.
        field->SetOrder(TDataFieldInfo::GroupOrder, -1);
    }
    return true;
}

// The target position counts after the group has been taken out: with G0, G1, G2, moving 0 to 2
// gives G1, G2, G0. A bad from is ignored, while to is clamped.
void TRptGroupList::Move(int from, int to)
{
    if (from < 0 || from >= items_.size())
        return;
    TRptGroupInfo *g = items_.takeAt(from);
    items_.insert(qBound(0, to, int(items_.size())), g);
}

// ------------------------------------------------------------ generation

TReportGenerationInfo::TReportGenerationInfo(TRptSource *source)
    : Source(source), GlobalSubTotals(source, &source->GlobalSubTotal), TitleStyle(&source->TitleFont),
      DataFooterStyle(&source->FooterFont), ParamsStyle(&paramsFont_)
{
    GlobalSubTotals.Text = QStringLiteral("TOTAL GENERAL");
    GlobalSubTotals.ShowValues = false;
    TitleStyle.Section = rptsource_cpp::kReportInfo;
    DataFooterStyle.Section = rgenini::Sub(rptsource_cpp::kReportInfo, QStringLiteral("DataFooter"));
    ParamsStyle.Section = rgenini::Sub(rptsource_cpp::kReportInfo, QStringLiteral("ReportParams"));
    for (TCellStyleInfo *style : {&TitleStyle, &DataFooterStyle, &ParamsStyle})
        style->Color = clRptWhite;
    UpdateParamsFont();
    ParamsStyle.Font = paramsFont_;
}

TReportGenerationInfo::~TReportGenerationInfo() = default;

// Derives the parameter font from the title font at size 7, without italic and underline; other
// style bits such as bold stay. It has to run again after TitleFont changes, and it does not touch
// ParamsStyle.Font, which the constructor copied.
void TReportGenerationInfo::UpdateParamsFont()
{
    paramsFont_ = Source->TitleFont;
    paramsFont_.Size = 7;
    paramsFont_.Style &= ~(fsItalic | fsUnderline);
}

void TReportGenerationInfo::SaveToIni(TIniFileFake *ini) const
{
    using namespace rptsource_cpp;
    const QString s = GetSection();
    rgenini::WriteIf(ini, s, kShowDetail, !ShowDetail, [&] { ini->WriteBool(s, kShowDetail, false); });
    TitleStyle.SaveToIni(ini);
    DataFooterStyle.SaveToIni(ini);
    ParamsStyle.SaveToIni(ini);
    GlobalSubTotals.SaveToIni(ini, rgenini::Sub(s, kTotalInfo));
    WriteIniFloat(ini, s, kMaxDetailRowHeight, MaxDetailRowHeight);
}

// The global totals find their columns by name, so the columns have to be loaded before this runs.
void TReportGenerationInfo::LoadFromIni(TIniFileFake *ini)
{
    using namespace rptsource_cpp;
    const QString s = GetSection();
    ShowDetail = rgenini::ReadBool(ini, s, kShowDetail, true);
    TitleStyle.LoadFromIni(ini);
    DataFooterStyle.LoadFromIni(ini);
    ParamsStyle.LoadFromIni(ini);
    GlobalSubTotals.LoadFromIni(ini, rgenini::Sub(s, kTotalInfo));
    MaxDetailRowHeight = rgenini::ReadFloat(ini, s, kMaxDetailRowHeight, 0);
    rgenini::WarnUnknownKeys(ini, s, known().reportInfo);
    for (const TCellStyleInfo *style : {&TitleStyle, &DataFooterStyle, &ParamsStyle}) {
        // The title style shares the Report info section, already checked above with its wider
        // pattern. Checking it against the cell keys too would warn about each page setup key.
        if (style != &TitleStyle)
            rgenini::WarnUnknownKeys(ini, style->GetSection(), known().cell);
        checkFont(ini, rgenini::Sub(style->GetSection(), kFont));
    }
    checkFont(ini, rgenini::Sub(s, QStringLiteral("Footer font")));
}

// ------------------------------------------------------------ data link

TRptDataLink::TRptDataLink(QObject *control, const TRptSourceChangeEvent &onChange)
    : OnChange(onChange), control_(control)
{
    if (!control_)
        throw Exception(QStringLiteral("RptDataLink parameters missing"));
}

TRptDataLink::~TRptDataLink()
{
    if (source_)
        source_->UnregisterLink(this);
}

// Leaves the old source, joins the new one and then calls OnChange with no field and -1 for both
// codes, meaning that everything may have changed. The handler has to cope with a null source,
// which is what it gets when a source is destroyed.
void TRptDataLink::SetSource(TRptSource *source)
{
    if (source_)
        source_->UnregisterLink(this);
    source_ = source;
    if (source_)
        source_->RegisterLink(this);
    if (OnChange)
        OnChange(source_, nullptr, -1, -1);
}

// ------------------------------------------------------------ source

TRptSource::TRptSource(QObject *owner) : TComponent(owner)
{
    for (TRptFont *f : {&DetailFont, &HeaderFont, &GroupFont, &SubTotalFont, &GlobalSubTotal, &TitleFont, &FooterFont})
        *f = rptsource_cpp::arial();
    pageInfo_.SetLeftMargin(1.0);
    pageInfo_.SetRightMargin(1.0);
    pageInfo_.SetTopMargin(1.0);
    pageInfo_.SetBottomMargin(1.0);
    pageInfo_.SetFooterOffset(1.0);
    // A result model without these keys keeps them.
    pageInfo_.SetLengthDefault(1.0);
    pageInfo_.Section = rptsource_cpp::kReportInfo;
}

TRptSource::~TRptSource()
{
    // SetSource calls back into UnregisterLink, so the list is emptied first and the loop runs
    // over the old contents. Once the links are gone, the clean-up below can no longer reach a
    // listener.
    for (TRptDataLink *link : std::exchange(links_, {}))
        link->SetSource(nullptr);
    // Groups and generation info refer to columns and fonts of this object and have to go while
    // those members still exist; Delete even writes to the columns.
    groups_.Clear();
    generationInfo_.reset();
    if (dataSet_)
        dataSet_->RemoveFreeNotification(this);
}

// Created on first use by GetGenerationInfoClass. Code that only wants to clear existing totals
// tests the pointer itself, to avoid creating the object for nothing.
TReportGenerationInfo &TRptSource::GenerationInfo()
{
    if (!generationInfo_)
        generationInfo_ = GetGenerationInfoClass();
    return *generationInfo_;
}

std::unique_ptr<TReportGenerationInfo> TRptSource::GetGenerationInfoClass()
{
    return std::make_unique<TReportGenerationInfo>(this);
}

// The free notification is moved along with the pointer, so that Notification hears when the
// current data set is destroyed. Columns are rebuilt only when they come from the data set;
// columns added through AddField stay.
void TRptSource::SetDataSet(TDataSet *dataSet)
{
    if (dataSet_ == dataSet)
        return;
    if (dataSet_)
        dataSet_->RemoveFreeNotification(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->FreeNotification(this);
    if (internalFields_)
        RebuildColumns();
}

// Switching on replaces the columns by those of the data set, except while the component is
// loading. Switching off keeps the present columns and opens AddField.
void TRptSource::SetInternalFields(bool value)
{
    if (internalFields_ == value)
        return;
    internalFields_ = value;
    if (value && !IsLoading())
        RebuildColumns();
}

void TRptSource::Notification(TComponent *component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation != opRemove || component != dataSet_)
        return;
    // The pointer is cleared before the rebuild, so RebuildColumns does not read fields of a data
    // set that is being destroyed.
    dataSet_ = nullptr;
    RebuildColumns();
}

void TRptSource::Loaded()
{
    TComponent::Loaded();
    TReportGenerationInfo &g = GenerationInfo();
    // Generation info created earlier holds copies of the fonts as they were then, so the fonts
    // set since have to be copied once more.
    g.TitleStyle.Font = TitleFont;
    g.GlobalSubTotals.Font = GlobalSubTotal;
    g.UpdateParamsFont();
}

// Adds a column by hand and returns it, or null while the columns come from the data set, where
// the next rebuild would delete it. The column belongs to the list, so the caller must not delete
// it.
TDataFieldInfo *TRptSource::AddField(const QString &name, const QString &expression, int dataType)
{
    if (internalFields_)
        return nullptr;
    auto *f = new TDataFieldInfo(this, name, expression);
    f->Title = name;
    f->DataType = dataType;
    columns_.Add(f);
    return f;
}

void TRptSource::RebuildColumns()
{
    if (rptsource_cpp::terminating())
        return;
    // Groups and totals point at the columns and have to go first. The destructor of a total even
    // passes its column to the listeners.
    groups_.Clear();
    if (generationInfo_)
        generationInfo_->GlobalSubTotals.Clear();
    columns_.Clear();
    for (int i = 0; dataSet_ && !dataSet_->inDestruction() && i < dataSet_->FieldCount(); ++i) {
        TField *field = dataSet_->Fields()[i];
        if (!field->Visible())
            continue;
        auto *f = new TDataFieldInfo(this, field->DisplayLabel());
        f->Title = field->DisplayLabel();
        columns_.Add(f);
    }
    if (generator_) {
        for (const auto &[name, expression] : generator_->SourceVirtualFields()) {
            auto *f = new TDataFieldInfo(this, name, expression);
            f->Title = name;
            // Set explicitly, as the constructor sees a column with an empty expression as not
            // virtual.
            f->IsVirtual = true;
            columns_.Add(f);
        }
    }
    // No field and -1 for both codes tell the listeners to read everything again.
    NotifyFieldChanged(nullptr, -1, -1);
}

// Re-sorts the column's order list for the detail and sort orders, then informs the links.
// Re-sorting comes before the update count is tested, so the lists stay right during an update and
// only the listeners are held back.
void TRptSource::NotifyFieldChanged(TDataFieldInfo *field, int index, int kind)
{
    if (rptsource_cpp::terminating())
        return;
    if (field && (index == 0 || index == 1) && field->OwnerList)
        field->OwnerList->Resort(index, field, true);
    if (updateCount_ > 0)
        return;
    // The loop runs over a copy, since a handler may register or unregister links. OnChange takes
    // kind before index, the reverse of this method's own parameters.
    for (TRptDataLink *link : QList<TRptDataLink *>(links_))
        if (link->OnChange)
            link->OnChange(this, field, kind, index);
}

void TRptSource::RegisterLink(TRptDataLink *link)
{
    if (!links_.contains(link))
        links_.append(link);
}

void TRptSource::UnregisterLink(TRptDataLink *link) { links_.removeAll(link); }

// ------------------------------------------------------------ the file

void TRptSource::SaveToIni(TIniFileFake *ini)
{
    using namespace rptsource_cpp;
    QStringList names;
    for (int i = 0; i < columns_.Count(); ++i) {
        const TDataFieldInfo *f = columns_.GetItem(i);
        // The section is named after the column, and loadColumns finds it again through the Items
        // list written below, which also keeps the column order.
        f->SaveToIni(ini, rgenini::Sub(kFieldsInfo, f->Name()));
        names << f->Name();
    }
    WriteQuotedString(ini, kFieldsInfo, kItems, commaText(names));
    QStringList groups;
    for (int i = 0; i < groups_.Count(); ++i) {
        // Groups have no name of their own and are numbered by position at each save, Group0,
        // Group1 and so on. Loading follows the Items list, so its order is the group order.
        const QString name = QStringLiteral("Group") + QString::number(i);
        groups_.Items(i)->SaveToIni(ini, rgenini::Sub(kGroupsInfo, name));
        groups << name;
    }
    ini->WriteString(kGroupsInfo, kItems, commaText(groups));
    pageInfo_.SaveToIni(ini);
    GenerationInfo().SaveToIni(ini);
    if (OnAfterSaveSettings)
        OnAfterSaveSettings(ini);
}

void TRptSource::LoadFromIni(TIniFileFake *ini)
{
    BeginUpdate();
    // Runs on an exception too, so a failed load does not leave updates blocked or the Loading
    // flag set. The listeners get one notification for the whole load.
    const auto done = OnScopeExit([this] {
        columns_.Loading = false;
        EndUpdate();
        NotifyFieldChanged(nullptr, -1, -1);
    });
    // The order is fixed: old groups go before their columns may be deleted, columns are loaded
    // before the groups, and the global totals come last because both look columns up by name.
    groups_.Clear();
    loadColumns(ini);
    loadGroups(ini);
    loadPageInfo(ini);
    GenerationInfo().LoadFromIni(ini);
    if (OnAfterLoadSettings)
        OnAfterLoadSettings(ini);
}

void TRptSource::loadColumns(TIniFileFake *ini)
{
    using namespace rptsource_cpp;
    columns_.Loading = true;
    const QStringList names = CommaTextToList(rgenini::ReadRaw(ini, kFieldsInfo, kItems));
    rgenini::WarnUnknownKeys(ini, kFieldsInfo, known().items);
    // Totals may point at virtual columns, which are deleted next.
    if (generationInfo_)
        generationInfo_->GlobalSubTotals.Clear();
    columns_.DeleteVirtual();
    TDataFieldList &detail = columns_.GetOrderList(0);
    // Columns that the file does not name would otherwise keep their old number, and
    // RebuildOrderLists would put them back into the detail.
    for (int i = 0; i < detail.Count(); ++i)
        detail.Items(i)->orders_[0] = -1;
    detail.Clear();
    columns_.GetOrderList(1).Clear();
    for (const QString &name : names) {
        const QString s = rgenini::Sub(kFieldsInfo, name);
        TDataFieldInfo *f = columns_.FindByName(name);
        if (!f) {
            // A saved column that is missing now is created again only if it was virtual. One that
            // came from a data set field has nothing to show without that field and is skipped.
            if (!rgenini::ReadBool(ini, s, kIsVirtual, false))
                continue;
            f = new TDataFieldInfo(this, name);
            f->IsVirtual = true;
            columns_.Add(f);
        }
        f->LoadFromIni(ini, s);
    }
    columns_.Loading = false;
    // LoadFromIni only stored the numbers; this turns them into sorted lists without gaps.
    columns_.RebuildOrderLists();
}

void TRptSource::loadGroups(TIniFileFake *ini)
{
    using namespace rptsource_cpp;
    rgenini::WarnUnknownKeys(ini, kGroupsInfo, known().items);
    for (const QString &name : CommaTextToList(ini->ReadString(kGroupsInfo, kItems, QString()))) {
        TRptGroupInfo *g = groups_.Add();
        // The group is added before it is loaded, so a failed one is the last in the list and can
        // be deleted there.
        if (!g->LoadFromIni(ini, rgenini::Sub(kGroupsInfo, name)))
            groups_.Delete(groups_.Count() - 1);
    }
}

void TRptSource::loadPageInfo(TIniFileFake *ini)
{
    try {
        pageInfo_.LoadFromIni(ini);
    } catch (const EConvertError &e) {
        // A number the page setup cannot read: the values before it are
        // kept, the others stay as they were.
        static const char *const keys[] = {"Left margin", "Right margin", "Top margin", "Bottom margin",
                                           "Footer offset", "Page height", "Page width"};
        const QString s = pageInfo_.GetSection();
        bool named = false;
        for (const char *key : keys)
            named = !rgenini::CheckFloat(ini, s, QString::fromLatin1(key)) || named;
        if (!named)
            rgenini::Warn(ini, s, QStringLiteral("(page setup)"), e.Message());
    }
}

void TRptSource::LoadFromFile(const QString &fileName)
{
    TIniFileFake ini(fileName);
    LoadFromIni(&ini);
}

void TRptSource::SaveToFile(const QString &fileName)
{
    TIniFileFake ini(fileName);
    SaveToIni(&ini);
}
