// The user's edits of select rows (the checks of a post), moving select
// rows, the aggregate choices of a row and the classifier levels of a
// table.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/stat/design/statquery.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <utility>

namespace statquery_selectrows_cpp {

QString text(TDataSet *ds, const char *name) { return ds->FieldByName(QString::fromLatin1(name))->AsString(); }
bool flag(TDataSet *ds, const char *name) { return ds->FieldByName(QString::fromLatin1(name))->AsBoolean(); }
bool same(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool isDateType(TDataType t) { return t == dtDateTime || t == dtDate || t == dtTime; }

// "P" and "P" followed by an integer name the request's own parameters.
bool reservedParameterName(const QString &alias)
{
    static const QRegularExpression reserved(QStringLiteral("^P[0-9]*$"));
    return reserved.match(alias.trimmed().toUpper()).hasMatch();
}

// The LC text of the type caption of a metadata type (0: none).
int typeText(TDataType t)
{
    switch (t) {
    case dtInteger: case dtAutoinc: return 34;
    case dtString: case dtLangString: return 37;
    case dtDateTime: case dtDate: return 36;
    case dtMoney: return 63;
    case dtNumeric: case dtCours: case dtTaux: return 35;
    case dtMemo: case dtLangMemo: return 38;
    case dtBoolean: return 39;
    case dtFmtMemo: return 72;
    default: return 0;
    }
}

// The same for the type letter of an expression or a parameter.
int typeLetterText(const QString &letter)
{
    static const QHash<QString, int> texts = {
        {QStringLiteral("C"), 63}, {QStringLiteral("D"), 36}, {QStringLiteral("F"), 72}, {QStringLiteral("I"), 34},
        {QStringLiteral("L"), 39}, {QStringLiteral("M"), 65}, {QStringLiteral("N"), 35}, {QStringLiteral("R"), 52},
        {QStringLiteral("S"), 37}, {QStringLiteral("T"), 64}};
    return texts.value(letter.toUpper(), 0);
}

// The grounds of the row kinds and the fonts of the select grid.
constexpr TColor expressionBack = 13166792, parameterBack = 15263944, fieldHighlight = 15777968;
constexpr TColor kindFont = 3158064, greyFont = 8421504;

} // namespace statquery_selectrows_cpp

void TfStatQuery::installSelectRowEvents()
{
    using namespace statquery_selectrows_cpp;
    // The UPDATE and GROUP marks before an edit or a delete keep the update
    // and grouping counters; the generator's own changes count nothing.
    TSelect->BeforeEdit = [this](TDataSet *) {
        selectMarks_ = {!Updating, flag(TSelect, "UPDATE"), flag(TSelect, "GROUP")};
    };
    TSelect->BeforeInsert = [this](TDataSet *) { selectMarks_ = {}; };
    TSelect->BeforePost = [this](TDataSet *) { checkSelectRow(); };
    TSelect->AfterPost = [this](TDataSet *) {
        selectEdit_ = false;
        const TRememberedMarks was = std::exchange(selectMarks_, {});
        if (!was.Valid || Updating)
            return;
        const bool update = flag(TSelect, "UPDATE"), group = flag(TSelect, "GROUP");
        if (was.Update != update)
            CountUpdateField(update);
        if (was.Group != group)
            GroupCounter = std::max(0, GroupCounter + (group ? 1 : -1));
    };
    TSelect->AfterCancel = [this](TDataSet *) {
        selectEdit_ = false;
        selectMarks_ = {};
    };
    TSelect->BeforeDelete = [this](TDataSet *) {
        selectMarks_ = {!Updating, flag(TSelect, "UPDATE"), flag(TSelect, "GROUP")};
    };
    TSelect->AfterDelete = [this](TDataSet *) {
        const TRememberedMarks was = std::exchange(selectMarks_, {});
        if (!was.Valid || Updating)
            return;
        if (was.Update)
            CountUpdateField(false);
        if (was.Group)
            GroupCounter = std::max(0, GroupCounter - 1);
    };

    TLook->BeforeEdit = [this](TDataSet *) { lookMarks_ = {!Updating, flag(TLook, "UPDATE"), false}; };
    TLook->BeforeInsert = [this](TDataSet *) { lookMarks_ = {}; };
    TLook->BeforePost = [this](TDataSet *) { checkLookRow(); };
    TLook->AfterPost = [this](TDataSet *) {
        lookEdit_ = false;
        const TRememberedMarks was = std::exchange(lookMarks_, {});
        if (was.Valid && !Updating && was.Update != flag(TLook, "UPDATE"))
            CountUpdateField(flag(TLook, "UPDATE"));
    };
    TLook->AfterCancel = [this](TDataSet *) {
        lookEdit_ = false;
        lookMarks_ = {};
    };
    TLook->BeforeDelete = [this](TDataSet *) { lookMarks_ = {!Updating, flag(TLook, "UPDATE"), false}; };
    TLook->AfterDelete = [this](TDataSet *) {
        const TRememberedMarks was = std::exchange(lookMarks_, {});
        if (was.Valid && !Updating && was.Update)
            CountUpdateField(false);
    };
    TClass->BeforePost = [this](TDataSet *) { checkClassRow(); };
}

void TfStatQuery::BeginSelectRowEdit()
{
    if (TSelect->IsEmpty())
        return;
    if (TSelect->State() == dsBrowse)
        TSelect->Edit();
    selectEdit_ = true;
}

TfStatQuery *TfStatQuery::mainDesigner()
{
    TfStatQuery *main = this;
    while (main->ParentQuery)
        main = main->ParentQuery;
    return main;
}

void TfStatQuery::checkSelectRow()
{
    using namespace statquery_selectrows_cpp;
    if (Updating)
        return;
    // Every post: the type caption and, for a table field, the title.
    if (text(TSelect, "TYPE").isEmpty())
        TSelect->FieldByName(QStringLiteral("TYPE"))->SetAsString(storedTypeCaption());
    if (text(TSelect, "KIND") == QLatin1String("F") && text(TSelect, "TITLE").isEmpty())
        if (const TFieldProps *props = FindFieldRef(TSelect->FieldByName(QStringLiteral("FID"))->AsInteger()))
            TSelect->FieldByName(QStringLiteral("TITLE"))->SetAsString(props->GetLabel());
    if (!selectEdit_)
        return;
    TSelect->FieldByName(QStringLiteral("ALIAS"))->SetAsString(text(TSelect, "ALIAS").trimmed());
    const QString kind = text(TSelect, "KIND");
    const QString alias = text(TSelect, "ALIAS");
    const bool filtered = flag(TSelect, "FILTER");
    const bool noType = text(TSelect, "FTYPE").isEmpty();
    if (kind == QLatin1String("E")) {
        if (alias.isEmpty())
            RaiseDBKernelUserAbort(LC1->GetConst(5));
        TSelect->FieldByName(QStringLiteral("TABLE_TITLE"))->SetAsString(LC1->GetConst(16));
        TSelect->FieldByName(QStringLiteral("NAME"))->SetAsString(LC1->GetConst(16));
        if (filtered && noType)
            RaiseDBKernelUserAbort(LC1->GetConst(45));
    } else if (kind == QLatin1String("P")) {
        if (alias.isEmpty())
            RaiseDBKernelUserAbort(LC1->GetConst(9));
        if (noType)
            RaiseDBKernelUserAbort(LC1->GetConst(10));
        if (reservedParameterName(alias))
            RaiseDBKernelUserAbort(LC1->GetConst(40));
    }
    if (same(alias, QStringLiteral("SYS_OUT_CURRENCY_COURS")))
        RaiseDBKernelUserAbort(LC1->FormatConst(56, alias));
    if (filtered && text(TSelect, "FILTER_KIND").isEmpty()) {
        const TFieldProps *props =
            kind.isEmpty() || kind == QLatin1String("F") ? FindFieldRef(TSelect->FieldByName(QStringLiteral("FID"))->AsInteger()) : nullptr;
        TSelect->FieldByName(QStringLiteral("FILTER_KIND"))
            ->SetAsString(props && isDateType(props->DataType) ? QStringLiteral("I") : QStringLiteral("V"));
    }
    if (flag(TSelect, "GLOBAL") && text(TSelect, "PRM_NAME").trimmed().isEmpty())
        RaiseDBKernelUserAbort(LC1->GetConst(20));
    if ((filtered || kind == QLatin1String("P")) && TSelect->FieldByName(QStringLiteral("FILTER_ID"))->AsInteger() == 0) {
        // Filter identifiers come from the main designer so that all rows
        // of one report stay distinct.
        // FilterID is the next identifier to hand out (1 in a new report).
        TfStatQuery *main = mainDesigner();
        main->FilterID = std::max(main->FilterID, 1);
        TSelect->FieldByName(QStringLiteral("FILTER_ID"))->SetAsInteger(main->FilterID++);
    }
    // Aliases (or, without one, names) and titles stay unique; checked
    // before the post so that nothing is stored under a name two rows share.
    const int id = TSelect->FieldByName(QStringLiteral("ID"))->AsInteger();
    const QString name = alias.isEmpty() ? text(TSelect, "NAME") : alias;
    const QString title = text(TSelect, "TITLE");
    auto *other = new TOrvClientDataSet(nullptr);
    const std::unique_ptr<TOrvClientDataSet> clone(other);
    other->CloneCursor(TSelect, true, false);
    other->SetFiltered(false);
    for (other->First(); !other->Eof(); other->Next()) {
        if (other->FieldByName(QStringLiteral("ID"))->AsInteger() == id)
            continue;
        const QString otherAlias = text(other, "ALIAS");
        if (same(otherAlias.isEmpty() ? text(other, "NAME") : otherAlias, name)) {
            if (Window)
                Window->ShowPage(TStatDesignerPage::Fields);
            RaiseDBKernelUserAbort(alias.isEmpty() ? LC1->FormatConst(4, name) : LC1->FormatConst(3, name));
        }
        if (!title.isEmpty() && text(other, "TITLE") == title) {
            if (Window)
                Window->ShowPage(TStatDesignerPage::Fields);
            RaiseDBKernelUserAbort(LC1->FormatConst(29, access_ ? access_->GetLangText(title) : title));
        }
    }
    // All updatable fields belong to one table: the first one names it.
    if (flag(TSelect, "UPDATE") && Header) {
        const QString table = text(TSelect, "TABLE_NAME");
        if (Header->UpdateTable.isEmpty())
            Header->UpdateTable = table;
        else if (!same(table, Header->UpdateTable) && !CanUpdateField()) {
            TSelect->FieldByName(QStringLiteral("UPDATE"))->SetAsBoolean(false);
            RaiseDBKernelUserAbort(LC1->GetConst(46));
        }
    }
}

bool TfStatQuery::MoveSelectRow(bool down)
{
    TSelect->CheckBrowseMode();
    if (TSelect->IsEmpty())
        return false;
    const int id = TSelect->FieldByName(QStringLiteral("ID"))->AsInteger();
    // The rows in ORDER order (rows of equal ORDER in their order of entry).
    struct TRow {
        int Id;
        int Order;
        int Entry;
    };
    QList<TRow> rows;
    TSelect->DisableControls();
    const auto enable = OnScopeExit([this] { TSelect->EnableControls(); });
    for (TSelect->First(); !TSelect->Eof(); TSelect->Next())
        rows.append({TSelect->FieldByName(QStringLiteral("ID"))->AsInteger(),
                     TSelect->FieldByName(QStringLiteral("ORDER"))->AsInteger(), int(rows.size())});
    std::stable_sort(rows.begin(), rows.end(), [](const TRow &a, const TRow &b) { return a.Order < b.Order; });
    const auto at = std::find_if(rows.begin(), rows.end(), [id](const TRow &r) { return r.Id == id; });
    const qsizetype i = at - rows.begin();
    const qsizetype j = down ? i + 1 : i - 1;
    const bool moved = at != rows.end() && j >= 0 && j < rows.size();
    if (moved)
        rows.swapItemsAt(i, j);
    const bool wasUpdating = Updating;
    Updating = true;
    const auto restore = OnScopeExit([this, wasUpdating] { Updating = wasUpdating; });
    for (qsizetype n = 0; n < rows.size(); ++n)
        if (TSelect->Locate(QStringLiteral("ID"), rows[n].Id, TLocateOptions()) &&
            TSelect->FieldByName(QStringLiteral("ORDER"))->AsInteger() != int(n)) {
            TSelect->Edit();
            TSelect->FieldByName(QStringLiteral("ORDER"))->SetAsInteger(int(n));
            TSelect->Post();
        }
    TSelect->Locate(QStringLiteral("ID"), id, TLocateOptions());
    return moved;
}

QList<int> TfStatQuery::AggregateChoices()
{
    using namespace statquery_selectrows_cpp;
    QList<int> all;
    for (int op = 0; op <= 10; ++op)
        all << op;
    if (TSelect->IsEmpty())
        return all;
    const QString kind = text(TSelect, "KIND");
    if (kind == QLatin1String("P"))
        return all;
    if (kind == QLatin1String("E")) {
        const QString type = text(TSelect, "FTYPE").toUpper();
        if (type.isEmpty())
            return {};
        if (QStringLiteral("CIMN").contains(type))
            return all;
        if (QStringLiteral("DST").contains(type))
            return {0, 1, 3, 5, 6};
        return all;
    }
    const TFieldProps *props = FindFieldRef(TSelect->FieldByName(QStringLiteral("FID"))->AsInteger());
    if (props) {
        switch (props->DataType) {
        case dtString:
        case dtLangString:
        case dtDate:
        case dtDateTime:
        case dtMemo:
        case dtLangMemo:
            return {0, 3, 5, 6};
        default:
            break;
        }
    }
    all.removeOne(1);
    return all;
}

void TfStatQuery::AddClassifierLevels(int node, const QString &tableName)
{
    if (!HasClassifierTables())
        return;
    TLightQuery query;
    query.SetAccess(access_);
    query.SetSQL(QStringLiteral("select * from CLASS where TABLE_NAME = :TABLE_NAME"));
    query.ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(tableName);
    query.Open();
    TClass->CheckBrowseMode();
    for (; !query.Eof(); query.Next()) {
        // Each level name ends with ";"; text after the last one is no name.
        QStringList names = query.FieldByName(QStringLiteral("LEVEL_NAMES"))->AsString().split(QLatin1Char(';'));
        names.removeLast();
        for (int level = 1; level <= names.size(); ++level) {
            TClass->Append();
            for (int i = 0; i < query.GetFieldCount(); ++i) {
                TField *source = query.GetDataSet()->Fields().Fields(i);
                if (TField *target = TClass->FindField(source->FieldName()))
                    target->SetValue(source->Value());
            }
            TClass->FieldByName(QStringLiteral("TITLE"))->SetAsString(names[level - 1]);
            TClass->FieldByName(QStringLiteral("LEVEL"))->SetAsInteger(level);
            if (TClass->FieldByName(QStringLiteral("LEVELS"))->AsInteger() <= 0)
                TClass->FieldByName(QStringLiteral("LEVELS"))->SetAsInteger(int(names.size()));
            TClass->FieldByName(QStringLiteral("NODE"))->SetAsInteger(node);
            TClass->FieldByName(QStringLiteral("ACTIVE"))->SetAsBoolean(false);
            TClass->FieldByName(QStringLiteral("SHOW"))->SetAsBoolean(false);
            TClass->Post();
        }
    }
}

QString TfStatQuery::storedTypeCaption()
{
    using namespace statquery_selectrows_cpp;
    int number = 0;
    if (const QString kind = text(TSelect, "KIND"); kind == QLatin1String("E") || kind == QLatin1String("P")) {
        number = typeLetterText(text(TSelect, "FTYPE"));
    } else if (const TFieldProps *props = FindFieldRef(TSelect->FieldByName(QStringLiteral("FID"))->AsInteger())) {
        number = typeText(props->DataType);
    }
    return number ? LC1->GetConst(number) : QString();
}

QString TfStatQuery::TypeCaption()
{
    using namespace statquery_selectrows_cpp;
    if (TSelect->IsEmpty())
        return {};
    QString caption = text(TSelect, "TYPE");
    if (caption.isEmpty())
        caption = storedTypeCaption();
    if (flag(TSelect, "CONVERT_CURRENCY"))
        caption += QStringLiteral(" ($)");
    return caption;
}

bool TfStatQuery::CanUpdateField()
{
    using namespace statquery_selectrows_cpp;
    if (TSelect->IsEmpty())
        return false;
    if (GetStatRights() && access_ && !access_->IsAdministrator()) {
        const IRTValuePtr right = FindUserRight(QStringLiteral("dskOptModifFldEnabled"));
        if (!right || right->IsNull() || !right->AsBoolean())
            return false;
    }
    if (IsSubquery)
        return false;
    const QString kind = text(TSelect, "KIND");
    if (!kind.isEmpty() && kind != QLatin1String("F"))
        return false;
    const TFieldProps *props = FindFieldRef(TSelect->FieldByName(QStringLiteral("FID"))->AsInteger());
    if (!props || props->DataType == dtAutoinc || props->DataType == dtBlob || props->DataType == dtGraphic ||
        IsKernelAuditField(props->FieldName))
        return false;
    const QString updateTable = Header ? Header->UpdateTable : QString();
    if (updateTable.isEmpty() || same(text(TSelect, "TABLE_NAME"), updateTable))
        return true;
    // A node joined to the update table by a base link: the parent, or a
    // child, holds the rest of the same record.
    const TStatTableNode *n = FindNode(TSelect->FieldByName(QStringLiteral("NODE"))->AsInteger());
    if (!n)
        return false;
    const auto baseJoin = [&](const TStatTableNode *child, const TStatTableNode *other) {
        const TLinkInfo *link = FindLinkRef(child->LinkID);
        if (!link || link->Kind != tlkBase || !same(other->TableName, updateTable))
            return false;
        for (const QString &ref : SplitNameList(link->RefFields, TNameSeparators::Comma))
            if (same(ref, props->FieldName))
                return false;
        return true;
    };
    if (n->Parent && baseJoin(n, n->Parent))
        return true;
    return std::any_of(n->Children.begin(), n->Children.end(),
                       [&](const TStatTableNode *c) { return baseJoin(c, c); });
}

bool TfStatQuery::CanGroupField(bool ForAggregate)
{
    using namespace statquery_selectrows_cpp;
    if (TSelect->IsEmpty())
        return false;
    const QString kind = text(TSelect, "KIND");
    if (kind == QLatin1String("P"))
        return false;
    if (kind == QLatin1String("E")) {
        const QString type = text(TSelect, "FTYPE").toUpper();
        if (type.isEmpty())
            return ForAggregate;
        return type != QLatin1String("L") && type != QLatin1String("F");
    }
    const TFieldProps *props = FindFieldRef(TSelect->FieldByName(QStringLiteral("FID"))->AsInteger());
    if (!props)
        return false;
    switch (props->DataType) {
    case dtBlob:
    case dtGraphic:
        return false;
    case dtMemo:
    case dtLangMemo:
        return flag(TSelect, "CONVERT");
    case dtBoolean:
        return access_ && access_->UseBooleanChar;
    default:
        return true;
    }
}

void TfStatQuery::RecountGroups()
{
    using namespace statquery_selectrows_cpp;
    TSelect->CheckBrowseMode();
    auto *other = new TOrvClientDataSet(nullptr);
    const std::unique_ptr<TOrvClientDataSet> clone(other);
    other->CloneCursor(TSelect, true, false);
    other->SetFiltered(false);
    GroupCounter = 0;
    for (other->First(); !other->Eof(); other->Next())
        if (flag(other, "GROUP"))
            ++GroupCounter;
}

QString TfStatQuery::AggregateText()
{
    using namespace statquery_selectrows_cpp;
    if (TSelect->IsEmpty() || !QueryGroups() || text(TSelect, "KIND") == QLatin1String("P"))
        return {};
    if (flag(TSelect, "GROUP"))
        return LC1->GetConst(61);
    return LCAggrOp->GetConst(TSelect->FieldByName(QStringLiteral("AGGR_OP"))->AsInteger());
}

bool TfStatQuery::AggregateEditable()
{
    using namespace statquery_selectrows_cpp;
    return QueryGroups() && !TSelect->IsEmpty() && !flag(TSelect, "GROUP") && CanGroupField(true);
}

int TfStatQuery::SelectRowImage(const QString &column)
{
    using namespace statquery_selectrows_cpp;
    if (TSelect->IsEmpty())
        return -1;
    if (column == QLatin1String("FILTER"))
        return flag(TSelect, "FILTER") ? 0 : text(TSelect, "KIND") == QLatin1String("P") ? 1 : -1;
    if (column == QLatin1String("GROUP")) {
        if (flag(TSelect, "GROUP"))
            return 4;
        return QueryGroups() && TSelect->FieldByName(QStringLiteral("AGGR_OP"))->AsInteger() != 0 ? 2 : -1;
    }
    if (column == QLatin1String("UPDATE"))
        return flag(TSelect, "UPDATE") ? 3 : -1;
    return -1;
}

void TfStatQuery::SelectRowColors(const QString &column, bool highlight, TColor &font, TColor &back)
{
    using namespace statquery_selectrows_cpp;
    if (TSelect->IsEmpty())
        return;
    const QString kind = text(TSelect, "KIND");
    TColor ground = fieldHighlight;
    if (kind == QLatin1String("E") || kind == QLatin1String("P")) {
        ground = kind == QLatin1String("E") ? expressionBack : parameterBack;
        back = ground;
        font = kindFont;
    }
    if (!flag(TSelect, "VISIBLE") || flag(TSelect, "ONLY_FILTER"))
        font = greyFont;
    static const QStringList markCells = {QStringLiteral("ID"), QStringLiteral("FILTER"), QStringLiteral("GROUP"),
                                          QStringLiteral("UPDATE"), QStringLiteral("VISIBLE")};
    if (highlight && markCells.contains(column))
        back = ground;
}

bool TfStatQuery::ToggleSelectCell(const QString &column)
{
    using namespace statquery_selectrows_cpp;
    if (TSelect->IsEmpty() || ReadOnly)
        return false;
    const QString kind = text(TSelect, "KIND");
    bool allowed = false;
    if (column == QLatin1String("FILTER")) {
        if (kind == QLatin1String("E")) {
            if (!flag(TSelect, "FILTER") && text(TSelect, "FTYPE").isEmpty())
                RaiseDBKernelUserAbort(LC1->GetConst(45));
            allowed = true;
        } else if (kind != QLatin1String("P")) {
            const TFieldProps *props = FindFieldRef(TSelect->FieldByName(QStringLiteral("FID"))->AsInteger());
            allowed = props && props->DataType != dtBlob && props->DataType != dtGraphic;
        }
    } else if (column == QLatin1String("GROUP")) {
        allowed = CanGroupField(false);
    } else if (column == QLatin1String("UPDATE")) {
        // A set mark may always be cleared.
        allowed = flag(TSelect, "UPDATE") || CanUpdateField();
    } else if (column == QLatin1String("VISIBLE")) {
        allowed = kind != QLatin1String("P");
    }
    if (!allowed)
        return false;
    BeginSelectRowEdit();
    TField *f = TSelect->FieldByName(column);
    f->SetAsBoolean(!f->AsBoolean());
    TSelect->Post();
    return true;
}

void TfStatQuery::newSelectRow(const QString &kind, int caption)
{
    TSelect->CheckBrowseMode();
    RecountGroups();
    // The last row's ORDER, over all rows.
    int last = -1;
    {
        auto *other = new TOrvClientDataSet(nullptr);
        const std::unique_ptr<TOrvClientDataSet> clone(other);
        other->CloneCursor(TSelect, true, false);
        other->SetFiltered(false);
        for (other->First(); !other->Eof(); other->Next())
            last = std::max(last, other->FieldByName(QStringLiteral("ORDER"))->AsInteger());
    }
    TSelect->Append();
    const auto set = [this](const char *name, const QVariant &value) {
        TSelect->FieldByName(QString::fromLatin1(name))->SetValue(value);
    };
    for (const char *name : {"FILTER", "GLOBAL", "CONVERT", "CONVERT_BOOL2CHAR", "GROUP", "UPDATE", "USE_TIME",
                             "YEAR4", "ONLY_FILTER", "REQUIRED", "CONVERT_CURRENCY", "USE_IN_JOIN",
                             "ExcludeFromMasterFilters"})
        set(name, false);
    set("SHOW", true);
    set("VISIBLE", true);
    set("USE_IN_TEMP_TABLE_RESULT", true);
    set("FILTER_SOURCE", QStringLiteral("E"));
    set("SIZE", 200);
    set("AGGR_OP", 0);
    set("DRILLDOWN_KIND", QStringLiteral("S"));
    set("DRILLDOWN_REPORT_KIND", QStringLiteral("S"));
    set("KIND", kind);
    set("ID", ++FieldIDCounter);
    set("ORDER", last + 1);
    set("TABLE_TITLE", LC1->GetConst(caption));
    set("NAME", LC1->GetConst(caption));
    selectEdit_ = true;
}

void TfStatQuery::NewExpression()
{
    newSelectRow(QStringLiteral("E"), 16);
    if (QueryGroups())
        TSelect->FieldByName(QStringLiteral("AGGR_OP"))->SetAsInteger(1);
}

void TfStatQuery::NewParameter()
{
    newSelectRow(QStringLiteral("P"), 22);
    TSelect->FieldByName(QStringLiteral("FILTER_KIND"))->Clear();
}

bool TfStatQuery::ToggleLookCell(const QString &column)
{
    using namespace statquery_selectrows_cpp;
    if (TLook->IsEmpty() || ReadOnly)
        return false;
    if (column == QLatin1String("UPDATE")) {
        if (!LookUpdateAllowed())
            return false;
    } else if (column != QLatin1String("ACTIVE")) {
        return false;
    }
    TLook->CheckBrowseMode();
    TLook->Edit();
    lookEdit_ = true;
    TField *f = TLook->FieldByName(column);
    f->SetAsBoolean(!f->AsBoolean());
    TLook->Post();
    return true;
}

void TfStatQuery::checkLookRow()
{
    using namespace statquery_selectrows_cpp;
    if (Updating)
        return;
    // The list is sorted by the title as shown.
    if (lookEdit_)
        TLook->FieldByName(QStringLiteral("IDX_TITLE"))
            ->SetAsString((access_ ? access_->GetLangText(text(TLook, "TITLE")) : text(TLook, "TITLE")).left(255));
    if (flag(TLook, "GLOBAL") && text(TLook, "PRM_NAME").trimmed().isEmpty())
        RaiseDBKernelUserAbort(LC1->GetConst(20));
    if (flag(TLook, "ACTIVE") && TLook->FieldByName(QStringLiteral("FILTER_ID"))->AsInteger() == 0) {
        TfStatQuery *main = mainDesigner();
        main->FilterID = std::max(main->FilterID, 1);
        TLook->FieldByName(QStringLiteral("FILTER_ID"))->SetAsInteger(main->FilterID++);
    }
    if (flag(TLook, "UPDATE") && Header) {
        const TStatTableNode *n = FindNode(TLook->FieldByName(QStringLiteral("NODE"))->AsInteger());
        const QString table = n ? n->TableName : QString();
        if (Header->UpdateTable.isEmpty())
            Header->UpdateTable = table;
        else if (lookEdit_ && !same(table, Header->UpdateTable))
            RaiseDBKernelUserAbort(LC1->GetConst(46));
    }
}

bool TfStatQuery::ToggleClassCell(const QString &column)
{
    if (TClass->IsEmpty() || ReadOnly || (column != QLatin1String("ACTIVE") && column != QLatin1String("SHOW")))
        return false;
    TClass->CheckBrowseMode();
    TClass->Edit();
    TField *f = TClass->FieldByName(column);
    f->SetAsBoolean(!f->AsBoolean());
    TClass->Post();
    return true;
}

void TfStatQuery::checkClassRow()
{
    using namespace statquery_selectrows_cpp;
    if (Updating || !flag(TClass, "ACTIVE") || TClass->FieldByName(QStringLiteral("FILTER_ID"))->AsInteger() != 0)
        return;
    TfStatQuery *main = mainDesigner();
    main->FilterID = std::max(main->FilterID, 1);
    TClass->FieldByName(QStringLiteral("FILTER_ID"))->SetAsInteger(main->FilterID++);
}

int TfStatQuery::LocateFoundField(const QString &name)
{
    const TStatTableNode *n = FindNode(SelectedNode);
    if (!n || name.isEmpty())
        return 0;
    if (TFields->Locate(QStringLiteral("NAME"), name, TLocateOptions(loCaseInsensitive)))
        return 1;
    if (TSelect->Locate(QStringLiteral("TABLE_NAME;NAME"), QVariantList{n->TableName, name},
                        TLocateOptions(loCaseInsensitive)))
        return 2;
    return 0;
}

QList<std::pair<QString, QString>> TfStatQuery::DataSubSets(const QString &tableName)
{
    using namespace statquery_selectrows_cpp;
    QList<std::pair<QString, QString>> out;
    TOrvClientDataSet *info = TDataSubSetInfo;
    info->SetFiltered(false);
    const auto collect = [&] {
        out.clear();
        for (info->First(); !info->Eof(); info->Next())
            if (same(text(info, "TABLE_NAME"), tableName))
                out.append({text(info, "CODE"), text(info, "TITLE")});
    };
    collect();
    if (!out.isEmpty() || tableName.isEmpty())
        return out;
    const TTableProps *props = access_ ? access_->FindTableProps(tableName) : nullptr;
    if (!props)
        return out;
    const auto add = [&](const QString &code, const QString &title) {
        info->Append();
        info->FieldByName(QStringLiteral("TABLE_NAME"))->SetAsString(tableName);
        info->FieldByName(QStringLiteral("CODE"))->SetAsString(code);
        info->FieldByName(QStringLiteral("TITLE"))->SetAsString(title);
        info->Post();
    };
    if (props->DefaultDataSubSet)
        add(QStringLiteral("<IGNORE_DEFAUL_DATASUBSET>"), LC1->GetConst(62));
    for (int i = 0; i < props->GetDataSubSetCount(); ++i)
        add(props->GetDataSubSet(i)->Code, props->GetDataSubSet(i)->Title);
    collect();
    return out;
}

void TfStatQuery::SetLookTitle(const QString &title)
{
    if (TLook->IsEmpty() || ReadOnly)
        return;
    TLook->CheckBrowseMode();
    TLook->Edit();
    lookEdit_ = true;
    TLook->FieldByName(QStringLiteral("TITLE"))->SetAsString(title);
    TLook->Post();
}

bool TfStatQuery::LookUpdateAllowed()
{
    using namespace statquery_selectrows_cpp;
    if (TLook->IsEmpty() || IsSubquery || flag(TLook, "SELF"))
        return false;
    const TStatTableNode *n = FindNode(TLook->FieldByName(QStringLiteral("NODE"))->AsInteger());
    const QString updateTable = Header ? Header->UpdateTable : QString();
    return n && (updateTable.isEmpty() || same(n->TableName, updateTable));
}

bool TfStatQuery::LookLeftJoined()
{
    using namespace statquery_selectrows_cpp;
    if (TLook->IsEmpty())
        return false;
    const int node = TLook->FieldByName(QStringLiteral("NODE"))->AsInteger();
    const TStatTableNode *n = FindNode(node);
    if (!n || !n->Parent)
        return false;
    TTables->SetFiltered(false);
    return TTables->Locate(QStringLiteral("NODE"), node, TLocateOptions()) && text(TTables, "JOIN_TYPE") == QLatin1String("L");
}
