// The definition holder: creation, the connection, clearing, the header and
// the small answers about subqueries, resources and titles.
#include "orv_lib/stat/design/statquery.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/table/temptables.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/drilldown/drilldownprocessor.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statrestypes.h"
#include "orv_lib/stat/registry/reportslist.h"
#include "orv_lib/stat/resources/resrefs.h"
#include "orv_lib/stat/temptables/temptablestruct.h"

namespace statquery_cpp {

QStringList holderTexts()
{
    return {
        QStringLiteral("1=Subquery name is required"),
        QStringLiteral("2=Duplicate subquery name \"%s\"."),
        QStringLiteral("3=Duplicate alias name \"%s\"."),
        QStringLiteral("4=Duplicate field name \"%s\". Please choose apropriate alias for field."),
        QStringLiteral("5=Alias is required for expression"),
        QStringLiteral("9=Alias is required for parameter"),
        QStringLiteral("10=Parameter type is required"),
        QStringLiteral("11=Table alias is required"),
        QStringLiteral("12=Subquery wizard"),
        QStringLiteral("13=Query wizard"),
        QStringLiteral("14=Root table"),
        QStringLiteral("15=links"),
        QStringLiteral("16=Expression"),
        QStringLiteral("17=Subquery"),
        QStringLiteral("18=No tables selected..."),
        QStringLiteral("20=Parameter name is required for global parameter"),
        QStringLiteral("21=Duplicate global parameter name \"%s\"."),
        QStringLiteral("22=Parameter"),
        QStringLiteral("23=Parametres"),
        QStringLiteral("24=No join expression available for tables %s,%s."),
        QStringLiteral("29=Duplicate field title \"%s\". Please choose apropriate title for field."),
        QStringLiteral("31=Subqueries"),
        QStringLiteral("32=The text in report hase changed. Do you want to save the changes?"),
        QStringLiteral("34=Integer"),
        QStringLiteral("35=Float"),
        QStringLiteral("36=Date"),
        QStringLiteral("37=String"),
        QStringLiteral("38=Memo"),
        QStringLiteral("39=Boolean"),
        QStringLiteral("40=Parameter name 'P' or 'P[Integer number]' is reserved for internal use"),
        QStringLiteral("41=Delete subquery '%s'?"),
        QStringLiteral("42=Metadata for table '%s' was not found"),
        QStringLiteral("43=%d row(s) affected"),
        QStringLiteral("44=Exspressions"),
        QStringLiteral("45=For use of expression in the filter you should define its datatype"),
        QStringLiteral("46=It is impossible allow updates for fields from different tables"),
        QStringLiteral("47=Query fields are not defined"),
        QStringLiteral("48=Are you shure to delete expression '%s'?"),
        QStringLiteral("49= (представление)"),
        QStringLiteral("50=Макросы"),
        QStringLiteral("51=Настройка..."),
        QStringLiteral("52=Ссылка"),
        QStringLiteral("53=Файл:"),
        QStringLiteral("54=Не важно"),
        QStringLiteral("55=Невозможно загрузить запрос: не найден файл \"%s\" ."),
        QStringLiteral("56=Parameter name %s is reserved for internal use."),
        QStringLiteral("57=Активные фильтры"),
        QStringLiteral("59=Автоматически"),
        QStringLiteral("60=Динамический фильтр"),
        QStringLiteral("61=Группа"),
        QStringLiteral("62=Игнорировать"),
        QStringLiteral("63=Валюта"),
        QStringLiteral("64=Время"),
        QStringLiteral("65=Длительность"),
        QStringLiteral("66=Ресурс"),
        QStringLiteral("67=Таблица"),
        QStringLiteral("69=Ссылка на запись"),
        QStringLiteral("70=Вставить значение поля выборки"),
        QStringLiteral("72=Форматированный текст"),
        QStringLiteral("71=Удаление временной таблицы приведёт к необратимой утрате её структуры. Продолжить?"),
    };
}

QStringList aggregateTexts()
{
    return {
        QStringLiteral("0=Нет"),      QStringLiteral("1=Ручная"),    QStringLiteral("2=Сумма"),
        QStringLiteral("3=Счетчик"),  QStringLiteral("4=Среднее"),   QStringLiteral("5=Максимум"),
        QStringLiteral("6=Минимум"),  QStringLiteral("7=Отклонение"), QStringLiteral("8=Отклонение выборки"),
        QStringLiteral("9=Вариация"), QStringLiteral("10=Вариация выборки"),
    };
}

TLC *makeTexts(TfStatQuery *owner, const char *name, const QStringList &lines)
{
    auto *lc = new TLC(owner);
    lc->SetName(QString::fromLatin1(name));
    lc->SetConsts(lines);
    return lc;
}

} // namespace statquery_cpp

TfStatQuery::TfStatQuery(QObject *owner) : TComponent(owner)
{
    using namespace statquery_cpp;
    setObjectName(QStringLiteral("fStatQuery"));
    LC1 = makeTexts(this, "LC1", holderTexts());
    LCAggrOp = makeTexts(this, "LCAggrOp", aggregateTexts());
    Request = new TDBRequest(this);
    Request->SetName(QStringLiteral("Request"));
    Cache = new TDBCache(this);
    Cache->SetName(QStringLiteral("Cache"));
    Cache->SetRequest(Request);
    // The cache's fields exist once its rows are loaded: the labels and
    // widths are set then, before anything shows them.
    Cache->OnAfterOpen = [this](TDataSet *) { CacheBeforeOpen(); };
    createFixedDataSets();
    CreateDataSets();
    installTableRowEvents();
    installSelectRowEvents();
    readSetupFile();
    MacroQuery = new TLightQuery(this);
    MacroQuery->SetName(QStringLiteral("MacroQuery"));
    MacroQuery->SQL()->SetText(QStringLiteral("select * from META_MACRO"));
    DrilldownProcessor = std::make_unique<TDrilldownStatProcessor>(this);
    Drilldown = DrilldownProcessor.get();
    ParseTempTable = [this](const QString &name, const QString &structure) -> TTableProps * {
        TTempTableStructHelper helper(access_);
        std::unique_ptr<TTempTableProps> props = helper.GetTempTableProps(structure);
        if (props->TableName.compare(name, Qt::CaseInsensitive) != 0)
            RaiseDBKernelError(QStringLiteral("The structure describes the table '%1'.").arg(props->TableName));
        return props.release();
    };
}

TfStatQuery::~TfStatQuery()
{
    // The forms of its runs go with its entry in the open reports.
    RemoveFromReportsList(this);
}

void TfStatQuery::readSetupFile()
{
    TableVisibility.Clear();
    TableOrder.Clear();
    const QString name = GetStatSetupIniFileName();
    if (!IniFileExists(name))
        return;
    TIniFileFake ini(name);
    ini.ReadSectionValues(QStringLiteral("TABLES_VISIBLITY"), &TableVisibility);
    ini.ReadSectionValues(QStringLiteral("TABLES_ORDER"), &TableOrder);
}

void TfStatQuery::SetDBAccess(TDBAccess *access)
{
    access_ = access;
    if (!access)
        return;
    Request->SetDBAccess(access);
    MacroQuery->SetAccess(access);
    bindLanguageColumns();
}

void TfStatQuery::ClearDefinition()
{
    nodes_.clear();
    roots_.clear();
    byNumber_.clear();
    SelectedNode = 0;
    ShowAllTables = false;
    TableList.clear();
    MarkedFields.clear();
    MarkedSelect.clear();
    CreateDataSets();
    FieldIDCounter = 0;
    GroupCounter = 0;
    UpdateFieldCount = 0;
    // The bindings belonged to the select rows just dropped.
    DrilldownProcessor->GetDrilldownParams()->Clear();
    Cache->CloseCache();
}

TStatReport *TfStatQuery::GetStatReport() const
{
    if (!Header)
        throw Exception(QStringLiteral("Error at fStatQuery: not assigned report."));
    return Header.get();
}

void TfStatQuery::SetHeader(std::unique_ptr<TStatReport> header) { Header = std::move(header); }

TClientDataSet *TfStatQuery::Filters() { return TFilters; }

void TfStatQuery::CountUpdateField(bool update)
{
    UpdateFieldCount += update ? 1 : -1;
    if (UpdateFieldCount <= 0) {
        UpdateFieldCount = 0;
        if (Header)
            Header->UpdateTable.clear();
    }
}

void TfStatQuery::SetSubqueryMode(bool value) { IsSubquery = value; }

int TfStatQuery::NextSubqueryNumber() const
{
    QSet<int> used;
    for (int i = 0; i < RemovedSubqueries.Count(); ++i)
        used.insert(RemovedSubqueries.Names(i).trimmed().toInt());
    for (int i = 0; i < SubqueryNames.Count(); ++i)
        used.insert(SubqueryNames.ValueFromIndex(i).trimmed().toInt());
    int n = 1;
    while (used.contains(n))
        ++n;
    return n;
}

int TfStatQuery::GetResourceType() const
{
    if (IsSubquery)
        return 5;
    return GetStatReportResType(*GetStatReport());
}

QString TfStatQuery::GetResourceName(bool stored) const
{
    const TStatReport *report = Header ? Header.get() : (ParentQuery ? ParentQuery->GetStatReport() : GetStatReport());
    QString name = GetFileName(*report);
    if (IsSubquery)
        name += QLatin1Char('_') + (stored ? LoadedSubqueryName : SubqueryName);
    return name;
}

void TfStatQuery::SetReportTitle(const QString &title) { reportTitle_ = title; }

QString TfStatQuery::GetReportTitle() const
{
    if (IsSubquery && ParentQuery)
        return ParentQuery->GetReportTitle();
    return reportTitle_;
}

bool TfStatQuery::IsShared() const { return GetStatReport()->Shared; }

// ------------------------------------------------------------ metadata refs

int TfStatQuery::ref(const QString &key)
{
    const auto it = refIds_.constFind(key);
    if (it != refIds_.constEnd())
        return *it;
    refKeys_ << key;
    const int id = int(refKeys_.size());
    refIds_.insert(key, id);
    return id;
}

QString TfStatQuery::refKey(int id, QChar kind) const
{
    if (id < 1 || id > refKeys_.size())
        return QString();
    const QString &key = refKeys_.at(id - 1);
    return key.startsWith(kind) ? key : QString();
}

int TfStatQuery::TableRef(const TTableProps *props)
{
    return props ? ref(QStringLiteral("T\n") + props->TableName.toUpper()) : 0;
}

TTableProps *TfStatQuery::FindTableRef(int id) const
{
    const QString key = refKey(id, u'T');
    if (key.isEmpty() || !access_)
        return nullptr;
    return findTable(key.mid(2));
}

TTableProps *TfStatQuery::findTable(const QString &name) const
{
    if (TTableProps *props = access_->FindTableProps(name))
        return props;
    return Header ? access_->FindTempTableProps(GetFullFileName(*Header), name) : nullptr;
}

bool TfStatQuery::HasClassifierTables() const
{
    return access_ && access_->FindTableProps(QStringLiteral("CLASS")) &&
           access_->FindTableProps(QStringLiteral("CLASS_LEVEL")) && access_->FindTableProps(QStringLiteral("CLASS_LINKS"));
}

int TfStatQuery::LinkRef(const TLinkInfo *link)
{
    if (!link)
        return 0;
    return ref(QStringList{QStringLiteral("L"), link->Child.toUpper(), link->Parent.toUpper(),
                           link->KeyFields.toUpper(), link->RefFields.toUpper()}
                   .join(QLatin1Char('\n')));
}

TLinkInfo *TfStatQuery::FindLinkRef(int id) const
{
    const QStringList parts = refKey(id, u'L').split(QLatin1Char('\n'));
    if (parts.size() != 5 || !access_)
        return nullptr;
    const TTableProps *child = access_->FindTableProps(parts[1]);
    if (!child)
        return nullptr;
    for (TLinkInfo *l : child->ParentLinks.Items())
        if (l->Parent.toUpper() == parts[2] && l->KeyFields.toUpper() == parts[3] && l->RefFields.toUpper() == parts[4])
            return l;
    return nullptr;
}

int TfStatQuery::FieldRef(const TFieldProps *props)
{
    return props ? ref(QStringLiteral("F\n") + props->TableName.toUpper() + QLatin1Char('\n') +
                       props->FieldName.toUpper())
                 : 0;
}

TFieldProps *TfStatQuery::FindFieldRef(int id) const
{
    const QStringList parts = refKey(id, u'F').split(QLatin1Char('\n'));
    if (parts.size() != 3 || !access_)
        return nullptr;
    const TTableProps *t = findTable(parts[1]);
    return t ? t->FindField(parts[2]) : nullptr;
}

// ------------------------------------------------------------ free helpers

QString MakeDateEditMask(bool year4, bool withTime)
{
    QString mask = QStringLiteral("!99/99/99");
    if (year4)
        mask += QStringLiteral("99");
    if (withTime)
        mask += QStringLiteral(" 99:99;1;");
    return mask;
}

int ClampTo0To2(int value) { return value < 0 || value > 2 ? 0 : value; }

QString JoinStatLines(const TStrings &lines)
{
    QStringList out;
    for (int i = 0; i < lines.Count(); ++i)
        out << lines.Get(i);
    return out.join(QStringLiteral("\r\n")).remove(QStringLiteral("^@^"));
}

void SplitStatLines(const QString &text, TStrings &lines)
{
    lines.Clear();
    if (text.isEmpty())
        return;
    for (const QString &line : text.split(QStringLiteral("\r\n")))
        lines.Add(line);
}

void ResolveResourceRefLines(TStrings &lines)
{
    for (int i = 0; i < lines.Count(); ++i) {
        const QString line = lines.Get(i);
        const qsizetype eq = line.indexOf(lines.NameValueSeparator());
        if (eq < 0)
            continue;
        QString name = line.left(eq);
        QString value = line.mid(eq + 1);
        ReplaceResourceRefs(name);
        ReplaceResourceRefs(value);
        lines.Put(i, name + lines.NameValueSeparator() + value);
    }
}
