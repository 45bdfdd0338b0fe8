// The user's edits of select rows (the checks of a post), moving select
// rows, the aggregate choices of a row and the classifier levels of a
// table.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/stat/design/statquery.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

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

} // namespace statquery_selectrows_cpp

void TfStatQuery::installSelectRowEvents()
{
    TSelect->BeforePost = [this](TDataSet *) { checkSelectRow(); };
    TSelect->AfterPost = [this](TDataSet *) { selectEdit_ = false; };
    TSelect->AfterCancel = [this](TDataSet *) { selectEdit_ = false; };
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
    if (!selectEdit_ || Updating)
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
