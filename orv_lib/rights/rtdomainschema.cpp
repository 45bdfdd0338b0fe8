/*
 * Defines the rights of the application's domain and registers them as a schema. Constant tables
 * give the captions of each enumeration kind, the kinds themselves and the named value types with
 * their defaults; they refer to each other by name, and a kind is otherwise known by its index in
 * the kinds table. RegisterDomainRightsSchema publishes the captions, reads the rights text from
 * the program's resource and passes it to AddDomainRightLines, which turns each line into a right.
 * The menu caption callback and the hide switch are read during that pass, so they must be set
 * before registration.
 */
#include "orv_lib/rights/rtdomainschema.h"

#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/rights/rttree.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QtEndian>

#include <memory>
#include <vector>

// The rights text lives in this static library: registered on first use,
// outside any namespace as the resource compiler asks.
static void initDomainRightsResources()
{
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(domainrights);
        done = true;
    }
}

namespace rtdomainschema_cpp {

// The caption sets in their order; LC3 (the rights text) is read from the
// resource.
const QList<TDomainCaptionSet> &components()
{
    // The position of a caption in its set is the enumeration value it stands for, counted from 0.
    // Inserting or reordering captions therefore changes the meaning of stored values and of the
    // defaults in valueTypes(). LC3 is empty here and no kind may refer to it, since its highest
    // value would come out as -1.
    static const QList<TDomainCaptionSet> c = {
        {"LC2",
         {"Только свои записи", "Записи пользователей своей специальности", "Записи своего отделения", "Все записи",
          "Записи своего филиала"}},
        {"LC3", {}},
        {"lcDataEdit", {"Нет доступа", "Просмотр", "Редактирование"}},
        {"LCPlan1",
         {"Нет доступа", "Cвое расписание", "Свое расписание + запись на приём в кабинет или прибор", "Все записи"}},
        {"LCPlan2", {"Нет доступа", "Создать", "Создать+Редактировать", "Создать+Редактировать+Удалить"}},
        {"lcStat", {"Нет доступа", "Создание+Изменение", "Создание+Изменение+Удаление"}},
        {"LC4", {"Разрешить", "Предупреждать", "Запрещать"}},
        {"lcEmkEdit",
         {"Нет доступа", "Только по направлению", "Просмотр", "Изменение", "Создание + изменение",
          "Создание + изменение + удаление", "Использовать права доступа к ЭМК пациентов своего филиала"}},
        {"lcStatFlt", {"Нет доступа", "Просмотр", "Изменение"}},
        {"LCPlan3", {"Нет доступа", "Cвои записи", "Все записи", "Свои записи + записи заместителей"}},
        {"LC5",
         {"Только свои записи", "Записи пользователей своей специальности", "Записи своего отделения", "Все записи",
          "Записи своего филиала"}},
        {"LcProfileRights", {"Всех профилей", "Только своего профиля", "Нет"}},
        {"LcDicts", {"Просмотр", "Создание", "Создание+Изменение", "Создание+Изменение+Удаление"}},
        {"LcGridsCfg", {"Нет доступа", "Все кроме полей сортировок", "Все настройки"}},
        {"LCApproving", {"Нет доступа", "Полько подпись", "Подпись + Отмена подписи"}},
        {"lcInsuranceTypeDef", {"Не задан", "ДМС", "ОМС"}},
        {"lcEmkDelete", {"Нет доступа", "Только таблицы привязанные к консультации", "Все таблицы"}},
        {"lcEmkUnbindTransfer",
         {"Нет", "Только свои записи", "Записи своей специальности", "Записи своего отделения", "Все записи"}},
        {"lcCurePlan", {"Нет доступа", "Только в качестве куратора", "Все"}},
        {"lcEnumOverdraftLimit",
         {"Запретить", "Проводить за счет пациента", "Предупреждать", "Предупреждать и проводить за счет пациента"}},
        {"lcCreateEmk",
         {"Без ограничений", "Только ответ на направление", "Только из расписания",
          "Только из расписания или ответ на направление"}},
        {"lcEmkRecDelete",
         {"Нет доступа", "Только свои записи", "Записи пользователей своей специальности", "Записи своего отделения",
          "Все записи", "Записи своего филиала"}},
        {"lcAccept", {"Запрещено", "Только собственные документы", "Разрешено"}},
        {"lcEmkOrg", {"Нет доступа", "Только своего филиала", "Всех филиалов"}},
        {"lcDate", {"Использовать параметры модулей", "Текущая дата", "Дата записи"}},
        {"lcPolicyViolation", {"Нет контроля", "Предупреждать", "Блокировать"}},
        {"lcNoLegalAll", {"Нет", "Только разрешенные", "Все"}},
        {"lcShowQnt", {"Отображать количество", "Отображать только наличие", "Не отображать"}},
        {"lcAccess", {"Запрещено", "Разрешено"}},
        {"lcLockLot", {"Запрещено", "Разрешена инвентаризация", "Разрешено все"}},
        {"lcEmkPatDupOpen", {"Запрещать", "Предупреждать", "Разрешать"}},
        {"lcOtherPatdir", {"Нет доступа", "Направления к себе", "Направления в свое отделение", "Все направления"}},
        {"lcAccessWithWarn", {"Разрешить", "Предупреждать", "Запретить"}},
        {"lcTovarEditIfDocExists", {"Разрешено", "Запрещено", "Разрешено только Архивирование"}},
        {"lcEmkOrg2", {"Нет", "Только своего филиала", "Всех филиалов"}},
        {"lcWhQntShowUnits", {"Единицы по умолчанию", "Учетные единицы"}},
        {"lcUmPeremeshConf", {"Нет", "Да", "Разрешать прошлой или текущей датой"}},
        {"lcUmPeremeshToAnyWarehouse",
         {"Нет", "Да", "Только на склады своего филиала", "Только на склады своей организации"}},
        {"LCEnumBillAccRestrict", {"Без ограничения", "Своего филиала", "Своего отделения"}},
        {"lcAutoSelPay", {"Всегда", "Если одно", "Никогда"}},
        {"lcPlanFilial", {"Нет", "Свой филиал", "Все филиалы"}},
        {"lcWorkPatdirecWithoutRoute", {"Отключено", "Выделять", "Скрывать"}},
        {"lcYesNoUser", {"Да", "Нет", "Запрос пользователю", "Привязывать без замены"}},
        {"lcDefYesNo", {"По умолчанию", "Да", "Нет"}},
        {"lcWarnDeny", {"Предупреждать", "Запрещать"}},
    };
    return c;
}

int componentIndex(const QString &name)
{
    // The comparison is case-sensitive and the names mix "LC", "Lc" and "lc", so a reference must
    // be spelled exactly as in the table. kindClasses() and RegisterDomainRightsSchema use the
    // result as an index without testing for -1.
    const auto &c = components();
    for (int i = 0; i < c.size(); ++i)
        if (name == QLatin1String(c[i].Name))
            return i;
    return -1;
}

// An enumeration kind: its value class, its editor, the component of its
// captions and how many of the last captions it leaves out.
struct RKind {
    const char *ValueClass;
    const char *EditorClass;
    const char *Captions;
    // Lowers only the highest value of the kind. The caption list itself stays whole, so a reader
    // of DomainKindCaptions has to take this many entries off the end.
    int LeftOut = 0;
};

const QList<RKind> &kinds()
{
    // The index in this list is the kind number used by DomainKindCaptions and DomainKindLeftOut,
    // and it also pairs each entry with its descriptor in kindClasses(). Two kinds may share one
    // caption set: TRTBaseEmkEditEnum and TRTExtEmkEditEnum both use lcEmkEdit, and the first
    // leaves out its last caption.
    static const QList<RKind> k = {
        {"TRTMedRecEnum", "TRTMedEnumEdit", "LC2"},
        {"TRTMedRecEnum1", "TRTMedEnumEdit1", "LC5"},
        {"TRTMedRecEnum2", "TRTMedEnumEdit2", "lcEmkRecDelete"},
        {"TRTCreateEmkEnum", "TRTCreateEmkEnumEdit", "lcCreateEmk"},
        {"TRTEmkDeleteEnum", "TRTEmkDeleteEnumEdit", "lcEmkDelete"},
        {"TRTEnumMedPatdir", "TRTEnumMedPatdirEdit", "lcOtherPatdir"},
        {"TRTPlan1Enum", "TRTPlan1Edit", "LCPlan1"},
        {"TRTPlan2Enum", "TRTPlan2Edit", "LCPlan2"},
        {"TRTPlan3Enum", "TRTPlan3Edit", "LCPlan3"},
        {"TRTStatEnum", "TRTStatEdit", "lcStat"},
        {"TRTStatFilterEnum", "TRTStatFilterEdit", "lcStatFlt"},
        {"TRTBillPatEnum", "TRTBillPatEnumEdit", "LC4"},
        {"TRTEnumBillAcc", "TRTEnumBillAccEdit", "LCEnumBillAccRestrict"},
        {"TRTEnumAutoSelPay", "TRTEnumAutoSelPayEdit", "lcAutoSelPay"},
        {"TRTEnumWorkPatdirecWithoutRoute", "TRTEnumWorkPatdirecWithoutRouteEdit", "lcWorkPatdirecWithoutRoute"},
        {"TRTOverdraftLimitEnum", "TRTOverdraftLimitEnumEdit", "lcEnumOverdraftLimit"},
        {"TRTBaseEmkEditEnum", "TRTBaseEmkEditEnumEdit", "lcEmkEdit", 1},
        {"TRTExtEmkEditEnum", "TRTExtEmkEditEnumEdit", "lcEmkEdit"},
        {"TRTProfileRightsEnum", "TRTProfileRightsEdit", "LcProfileRights"},
        {"TRTDictsEnum", "TRTDictsEnumEdit", "LcDicts"},
        {"TRTEmkUnbindTransferEnum", "TRTEmkUnbindTransferEnumEdit", "lcEmkUnbindTransfer"},
        {"TRTGridsCfgEnum", "TRTGridsCfgEnumEdit", "LcGridsCfg"},
        {"TRTApprovingEnum", "TRTApprovingEnumEdit", "LCApproving"},
        {"TRTInsuranceTypeDefEnum", "TRTInsuranceTypeDefEnumEdit", "lcInsuranceTypeDef"},
        {"TRTCurePlanEnum", "TRTCurePlanEnumEdit", "lcCurePlan"},
        {"TRTAcceptEnum", "TRTAcceptEnumEdit", "lcAccept"},
        {"TRTEnumAccessWithWarn", "TRTEnumAccessWithWarnEdit", "lcAccessWithWarn"},
        {"TRTEnumYesNoUser", "TRTEnumYesNoUserEdit", "lcYesNoUser"},
        {"TRTEnumDefYesNo", "TRTEnumDefYesNoEdit", "lcDefYesNo"},
        {"TRTOrgEnum", "TRTOrgEnumEdit", "lcEmkOrg"},
        {"TRTOrgEnum2", "TRTOrgEnum2Edit", "lcEmkOrg2"},
        {"TRTPolicyViolationEnum", "TRTPolicyViolationEnumEdit", "lcPolicyViolation"},
        {"TRTDateEnum", "TRTDateEnumEdit", "lcDate"},
        {"TRTEnumAlterMU", "TRTEnumAlterMUEdit", "LC4"},
        {"TRTEnumNoLegalAll", "TRTEnumNoLegalAllEdit", "lcNoLegalAll"},
        {"TRTEnumShowQnt", "TRTEnumShowQntEdit", "lcShowQnt"},
        {"TRTAccessEnum", "TRTAccessEnumEdit", "lcAccess"},
        {"TRTLockLot", "TRTLockLotEdit", "lcLockLot"},
        {"TRTEmkPatDupOpenEnum", "TRTEmkPatDupOpenEnumEdit", "lcEmkPatDupOpen"},
        {"TRTTovarEditIfDocExists", "TRTTovarEditIfDocExistsEdit", "lcTovarEditIfDocExists"},
        {"TRTWhQntShowUnits", "TRTWhQntShowUnitsEdit", "lcWhQntShowUnits"},
        {"TRTUmPeremeshConf", "TRTUmPeremeshConfEdit", "lcUmPeremeshConf"},
        {"TRTUmPeremeshToAnyWarehouse", "TRTUmPeremeshToAnyWarehouseEdit", "lcUmPeremeshToAnyWarehouse"},
        {"TRTPlanFilial", "TRTPlanFilialEdit", "lcPlanFilial"},
        {"TRTEnumWarnDeny", "TRTEnumWarnDenyEdit", "lcWarnDeny"},
    };
    return k;
}

// The value class descriptors of the kinds, in the order of kinds(); the
// highest value is the number of the component's lines less one (less
// the captions a kind leaves out).
const std::vector<std::unique_ptr<TRTValueClass>> &kindClasses()
{
    // Built once at the first call and kept until the process ends, so the descriptor pointers
    // handed out stay valid even after FinalizeDomainRights. For lcEmkEdit with its 7 captions the
    // highest value is 7 - 1 - 0 = 6 for TRTExtEmkEditEnum and 7 - 1 - 1 = 5 for
    // TRTBaseEmkEditEnum.
    static const std::vector<std::unique_ptr<TRTValueClass>> classes = [] {
        std::vector<std::unique_ptr<TRTValueClass>> v;
        for (const RKind &k : kinds()) {
            const int lines = int(components()[componentIndex(QLatin1String(k.Captions))].Lines.size());
            v.push_back(std::make_unique<TRTValueClass>(QLatin1String(k.ValueClass), TRTEnumVal::ClassType(),
                                                        &TRTEnumVal::Make, lines - 1 - k.LeftOut));
        }
        return v;
    }();
    return classes;
}

const TRTValueClass *kindClass(const char *name)
{
    const auto &k = kinds();
    // The name is searched in kinds() and the descriptor taken at the same index, which works
    // because kindClasses() adds one entry per kind in the same order.
    for (int i = 0; i < k.size(); ++i)
        if (qstrcmp(k[i].ValueClass, name) == 0)
            return kindClasses()[i].get();
    return nullptr;
}

// Process-wide state of the unit.
struct RState {
    // Set at the very end of RegisterDomainRightsSchema, so it is true only after the whole rights
    // text was accepted.
    bool Registered = false;
    // The captions per kind, filled by RegisterDomainRightsSchema.
    QHash<int, QStringList> Captions;
    // Supplies captions for menu rights whose line has none. When it is not set, such rights keep
    // their blank caption.
    TDomainMenuCaption MenuCaption;
    bool HideCfgUser = false;
};

RState &state()
{
    // Created at first use, so it does not depend on the initialization order of other units.
    // Access is not locked.
    static RState s;
    return s;
}

// The value type names of the rights text and their default values.
struct RValueType {
    const char *Name;
    const char *ValueClass; // a domain kind, or a base class name
    // The -1 works only for domain enumeration kinds. The base classes and the lookup kinds take
    // the number as it stands.
    int Value;              // -1: the class's highest value
};

const QList<RValueType> &valueTypes()
{
    // Rights lines refer to these names after their "*". Several names may share one class and
    // differ only in the default: IdsblStatFilterVal starts at 1 and IdsblStatFilterVal_1 at 0.
    // For an enumeration kind the number is a caption position, so IdsblRubricsEnumVal with 3
    // starts at the last of the four LcDicts captions.
    static const QList<RValueType> s = {
        {"IdsblEnumVal", "TRTEnumVal", 0},
        {"IenblEnumVal", "TRTEnumVal", 4},
        {"IViewEnumVal", "TRTEnumVal", 1},
        {"IdsblBoolVal", "TRTBoolVal", 0},
        {"IdsblBoolTrueVal", "TRTBoolVal", 1},
        {"I0IntVal", "TRTIntVal", 0},
        {"I1IntVal", "TRTIntVal", 1},
        {"I5IntVal", "TRTIntVal", 5},
        {"I15IntVal", "TRTIntVal", 15},
        {"IdsblEnumMedVal", "TRTMedRecEnum", 0},
        {"IdsblEnumMedVal1", "TRTMedRecEnum1", 3},
        {"IdsblEnumMedVal2", "TRTMedRecEnum2", 0},
        {"IdsblEnumMedPatdir", "TRTEnumMedPatdir", 0},
        {"IdsblEnumCreateEmkVal", "TRTCreateEmkEnum", 0},
        {"IdsblEnumEmkDeleteVal", "TRTEmkDeleteEnum", 2},
        {"IdsblModelVal", "TRTDBLookIDMedProf", 0},
        {"IdsblEnumSourceFin", "TRTDBLookIDSourceFin", 0},
        {"IdsEnumAutoSelPay", "TRTEnumAutoSelPay", 0},
        {"IdsEnumWorkPatdirecWithoutRoute", "TRTEnumWorkPatdirecWithoutRoute", 0},
        {"IdsblPlan1Val", "TRTPlan1Enum", 0},
        {"IdsblPlan2Val", "TRTPlan2Enum", 0},
        {"IdsblPlan3Val", "TRTPlan3Enum", 0},
        {"IdsblStatVal", "TRTStatEnum", 0},
        {"IdsblStatFilterVal", "TRTStatFilterEnum", 1},
        {"IdsblStatFilterVal_1", "TRTStatFilterEnum", 0},
        {"IdsblEnumBillPatVal", "TRTBillPatEnum", 1},
        {"IdsEnumBillAcc", "TRTEnumBillAcc", 0},
        {"IdsblEnumBillPatVal_1", "TRTBillPatEnum", 0},
        {"IdsblEnumOverdraftLimit", "TRTOverdraftLimitEnum", 2},
        {"IdsblEnumBaseEmkEditVal", "TRTBaseEmkEditEnum", 0},
        {"IdsblEnumExtEmkEditVal", "TRTExtEmkEditEnum", -1},
        {"IdsblEnumProfileRightsVal", "TRTProfileRightsEnum", 0},
        {"IdsblRubricsEnumVal", "TRTDictsEnum", 3},
        {"IdsblEnumMedDictsVal", "TRTDictsEnum", 0},
        {"IdsblEnumEmkUnbindTransferVal", "TRTEmkUnbindTransferEnum", 1},
        {"IdsblEnumGridsCfgVal", "TRTGridsCfgEnum", 2},
        {"IdsblEnumApprovingVal", "TRTApprovingEnum", 2},
        {"IdsblEnumInsuranceTypeDefVal", "TRTInsuranceTypeDefEnum", 1},
        {"IdsblEnumCurePlanVal", "TRTCurePlanEnum", 0},
        {"IdsblEnumAcceptVal", "TRTAcceptEnum", 0},
        {"IdsblEnumOrgVal", "TRTOrgEnum", 1},
        {"IdsblEnumOrgVal2", "TRTOrgEnum2", 1},
        {"IdsblDateVal", "TRTDateEnum", 0},
        {"IdsblEnumAlterMUVal", "TRTEnumAlterMU", 0},
        {"IdsblEnumPolicyViolationVal", "TRTPolicyViolationEnum", 2},
        {"IdsblEnumNoLegalAll", "TRTEnumNoLegalAll", 1},
        {"IdsblEnumShowQnt", "TRTEnumShowQnt", 0},
        {"IdsblAccessEnumVal", "TRTAccessEnum", 0},
        {"IdsblAccessEnumVal_1", "TRTAccessEnum", 1},
        {"IdsblEnumLockLot", "TRTLockLot", 1},
        {"IdsblEnumEmkPatDupOpen", "TRTEmkPatDupOpenEnum", 0},
        {"IdsblEnumAccessWithWarnVal", "TRTEnumAccessWithWarn", 0},
        {"IdsblEnumYesNoUser", "TRTEnumYesNoUser", 0},
        {"IdsblEnumDefYesNo", "TRTEnumDefYesNo", 0},
        {"IdsblEnumAccessWithWarnDenyVal", "TRTEnumAccessWithWarn", 2},
        {"IdsblEnumTovarEditIfDocExists", "TRTTovarEditIfDocExists", 1},
        {"IdsblEnumWhQntShowUnits", "TRTWhQntShowUnits", 0},
        {"IdsblEnumUmPeremeshConf", "TRTUmPeremeshConf", 0},
        {"IdsblEnumUmPeremeshToAnyWarehouse", "TRTUmPeremeshToAnyWarehouse", 0},
        {"IenblPlanFilialEnumVale", "TRTPlanFilial", 2},
        {"IenblArrangeFilialEnumVale", "TRTPlanFilial", 0},
        {"IdsblEnumWarnDeny", "TRTEnumWarnDeny", 0},
    };
    return s;
}

// The noreturn mark lets DomainDefaultValue end with this call without returning a value.
[[noreturn]] void invalidDefinition(int line, const QString &text) { RaiseInvalidRightDefinition(line, text); }

IRTValuePtr makeDefault(const RValueType &s)
{
    // The three base classes are handled first because DomainValueClass does not know them and
    // would answer nullptr.
    const QLatin1String cls(s.ValueClass);
    if (cls == QLatin1String("TRTEnumVal"))
        return TRTEnumVal::Create(quint8(s.Value));
    if (cls == QLatin1String("TRTBoolVal"))
        return TRTBoolVal::Create(s.Value != 0);
    if (cls == QLatin1String("TRTIntVal"))
        return TRTIntVal::Create(s.Value);
    // The result is used without a null test, so every other class name in valueTypes() must be a
    // lookup kind or an entry of kinds().
    const TRTValueClass *c = DomainValueClass(cls);
    if (c->InheritsFrom(TRTDBLookID::ClassType()))
        return TRTDBLookID::Create(c, s.Value);
    // The sign is tested before the cast, since -1 as quint8 would be 255. IdsblEnumExtEmkEditVal
    // has -1 and so gets 6, the highest value of TRTExtEmkEditEnum, and follows along when
    // captions are added to its set.
    return TRTEnumVal::Create(c, quint8(s.Value < 0 ? c->MaxValue() : s.Value));
}

} // namespace rtdomainschema_cpp

void RaiseInvalidRightDefinition(int line, const QString &text)
{
    // The parts of the message are separated by CR alone. Line numbers count from 1.
    throw Exception(QStringLiteral("Invalid right definition: \rline :") + QString::number(line) + QLatin1Char('\r') +
                    text);
}

void SetDomainRightsMenuCaption(TDomainMenuCaption caption) { rtdomainschema_cpp::state().MenuCaption = std::move(caption); }

const QList<TDomainCaptionSet> &DomainCaptionSets() { return rtdomainschema_cpp::components(); }

// Empty before RegisterDomainRightsSchema has run, after FinalizeDomainRights and for an index
// outside the kinds, because the hash answers a missing key with an empty list.
QStringList DomainKindCaptions(int kind) { return rtdomainschema_cpp::state().Captions.value(kind); }

int DomainKindLeftOut(int kind)
{
    const auto &k = rtdomainschema_cpp::kinds();
    // An index out of range counts as nothing left out. Unlike the captions, this needs no
    // registration because it reads the constant table.
    return kind >= 0 && kind < k.size() ? k[kind].LeftOut : 0;
}

bool DomainRightsSchemaRegistered() { return rtdomainschema_cpp::state().Registered; }

void RegisterDomainRightsSchema()
{
    auto &st = rtdomainschema_cpp::state();
    // A repeated call does nothing, so a caption callback or hide switch set after a successful
    // registration has no effect until FinalizeDomainRights allows another one.
    if (st.Registered)
        return;
    // Both lookup kinds are given their table before AddDomainRightLines creates default values of
    // these classes.
    SetLookupTable(TRTDBLookIDMedProf::ClassType(), QStringLiteral("MODELS"));
    SetLookupTable(TRTDBLookIDSourceFin::ClassType(), QStringLiteral("FM_SOURCE_FIN"));
    st.Captions.clear();
    const auto &kinds = rtdomainschema_cpp::kinds();
    // The key is the index in kinds(), not the index of the caption set, so kinds that share a set
    // each get their own entry.
    for (int i = 0; i < kinds.size(); ++i)
        st.Captions.insert(i, rtdomainschema_cpp::components()[rtdomainschema_cpp::componentIndex(QLatin1String(kinds[i].Captions))].Lines);
    TRTSchema *schema = RegisterRightsSchema(QStringLiteral("RT_ROLE"));
    AddDomainRightLines(schema, DomainRightsText());
    // An exception from reading or parsing the text skips this line, so the next call tries the
    // registration again from the start.
    st.Registered = true;
}

QStringList DomainRightsText()
{
    // Has to come before the open: the ":/rights" path cannot be found until the resource of the
    // static library is registered.
    initDomainRightsResources();
    QFile f(QStringLiteral(":/rights/domainrights.txt"));
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The rights text is missing from the program"));
    // The file is opened without text mode, so a CR before the LF would stay on its line and
    // become part of the value type name, which then matches nothing. The text needs plain LF line
    // ends.
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // A final LF makes split() add an empty last entry, which AddDomainRightLines would reject for
    // its missing "=". Only empty lines at the end are dropped; one in the middle stays, so the
    // line numbers in messages agree with the text, and it is reported as invalid.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void SetHideCfgUserRight(bool hide) { rtdomainschema_cpp::state().HideCfgUser = hide; }

// Covers the two lookup kinds and the enumeration kinds. Any other name gives nullptr, including
// the base classes TRTEnumVal, TRTBoolVal and TRTIntVal.
const TRTValueClass *DomainValueClass(const QString &name)
{
    if (name == QLatin1String("TRTDBLookIDMedProf"))
        return TRTDBLookIDMedProf::ClassType();
    if (name == QLatin1String("TRTDBLookIDSourceFin"))
        return TRTDBLookIDSourceFin::ClassType();
    return rtdomainschema_cpp::kindClass(name.toLatin1().constData());
}

// Pairs each descriptor with the name of its editor class, in the order of kinds(), so a position
// in the result can be passed to DomainKindCaptions. The descriptors remain owned by
// kindClasses(). The lookup kinds are not among them.
QList<QPair<const TRTValueClass *, QString>> DomainEnumKinds()
{
    QList<QPair<const TRTValueClass *, QString>> out;
    for (int i = 0; i < rtdomainschema_cpp::kinds().size(); ++i)
        out.append({rtdomainschema_cpp::kindClasses()[i].get(), QLatin1String(rtdomainschema_cpp::kinds()[i].EditorClass)});
    return out;
}

QStringList DomainValueTypeNames()
{
    QStringList out;
    for (const auto &s : rtdomainschema_cpp::valueTypes())
        out << QLatin1String(s.Name);
    return out;
}

IRTValuePtr DomainDefaultValue(const QString &valueType, int line)
{
    // No value type is a valid case and gives a null pointer, while an unknown name raises with
    // the given line number.
    if (valueType.isEmpty())
        return nullptr;
    for (const auto &s : rtdomainschema_cpp::valueTypes())
        if (valueType == QLatin1String(s.Name))
            return rtdomainschema_cpp::makeDefault(s);
    rtdomainschema_cpp::invalidDefinition(line, valueType);
}

// Each line has the form parent.code=caption*valueType, where the parent with its dot and the type
// with its star may be absent. "a.b=Text*I5IntVal" adds the right b under a with the caption
// "Text" and the integer default 5. The first bad line raises, and the rights of the lines before
// it have already been added to the schema.
void AddDomainRightLines(TRTSchema *schema, const QStringList &lines)
{
    const auto &st = rtdomainschema_cpp::state();
    // The default values are made once per call and shared by the rights
    // of one value type (the schema keeps only class and stored bytes).
    QHash<QString, IRTValuePtr> defaults;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const int lineNo = i + 1;
        // The first dot and the first "=" of the whole line are taken, so a dot inside a caption
        // does no harm as long as an earlier one separates parent and code. In "a=b.c" the dot is
        // at 3 and the "=" at 1: the parent becomes "a=b" and the code stays empty.
        const qsizetype dot = line.indexOf(QLatin1Char('.'));
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            rtdomainschema_cpp::invalidDefinition(lineNo, line);
        QString parent, code;
        if (dot < 0) {
            code = line.left(eq);
        } else {
            // A "." after the "=" garbles both (no code then).
            parent = line.left(dot);
            if (dot < eq)
                code = line.mid(dot + 1, eq - dot - 1);
        }
        // Leaves out this one right when the switch is on. The line still counts, because lineNo
        // comes from the loop index and later messages keep their numbers.
        if (st.HideCfgUser && code == QLatin1String("dskCfgUser"))
            continue;
        const QString rest = line.mid(eq + 1);
        // The first star ends the caption, so a caption cannot contain one; everything after it,
        // spaces included, is the type name and must match exactly.
        const qsizetype star = rest.indexOf(QLatin1Char('*'));
        QString caption = star < 0 ? rest : rest.left(star);
        const QString valueType = star < 0 ? QString() : rest.mid(star + 1);
        // Only a blank caption is replaced, so a caption written in the text wins over the
        // callback. The callback gets the code without its "mmi" prefix, for example "Open" for
        // "mmiOpen". It runs outside the try block, so its exceptions pass on without the line
        // information added below.
        if (st.MenuCaption && code.startsWith(QLatin1String("mmi")) && caption.trimmed().isEmpty())
            caption = st.MenuCaption(code.mid(3), lineNo, line);
        try {
            // Stays a null pointer for a line without a value type and is passed to AddRight like
            // that.
            IRTValuePtr value;
            if (!valueType.isEmpty()) {
                auto it = defaults.find(valueType);
                if (it == defaults.end())
                    it = defaults.insert(valueType, DomainDefaultValue(valueType, lineNo));
                value = it.value();
            }
            schema->AddRight(code, parent, value, caption);
        } catch (const Exception &e) {
            // Adds the line number and the full line to an error from the default value or from
            // AddRight. Only Exception and classes derived from it are caught; others pass through
            // unchanged.
            rtdomainschema_cpp::invalidDefinition(lineNo, line + QLatin1Char('\r') + e.Message());
        }
    }
}

// Returns the unit to its state before registration, so RegisterDomainRightsSchema can run again.
// The callback and the hide switch are cleared too and must be set anew before that. The schema
// object and the value class descriptors are not touched here.
void FinalizeDomainRights()
{
    auto &st = rtdomainschema_cpp::state();
    st.Registered = false;
    st.Captions.clear();
    st.MenuCaption = nullptr;
    st.HideCfgUser = false;
}

// ------------------------------------------------------ lookup value kinds

const TRTValueClass *TRTDBLookIDMedProf::ClassType()
{
    // One descriptor for the whole process, so the address returned is the same at each call and
    // can identify the class.
    static const TRTValueClass cls(QStringLiteral("TRTDBLookIDMedProf"), TRTDBLookID::ClassType(),
                                   &TRTDBLookIDMedProf::Make);
    return &cls;
}

std::shared_ptr<TRTValue> TRTDBLookIDMedProf::Make(const TRTValueClass *cls)
{
    return std::shared_ptr<TRTValue>(new TRTDBLookIDMedProf(cls));
}

void TRTDBLookIDMedProf::refreshAlias()
{
    // The resource registry of record types (MODELS_<id> to the alias of
    // the record type's resource) is not part of this system: no alias.
    alias_.clear();
}

// An equal id returns early and keeps the alias. For a new id the alias of the old one is dropped
// first, so anything the base setter triggers no longer finds it in Data().
void TRTDBLookIDMedProf::SetAsInteger(qint32 value)
{
    if (value == AsInteger())
        return;
    refreshAlias();
    TRTDBLookID::SetAsInteger(value);
}

// The stored form is the letter A followed by the alias in code page 1251; the id is not part of
// it. The alias "Card" gives the five bytes "ACard", and without an alias the single byte "A"
// remains.
QByteArray TRTDBLookIDMedProf::Data() const
{
    return QByteArray("A") + Cp1251::encode(alias_);
}

// Accepts two forms: more than four bytes starting with A carry an alias, exactly four bytes carry
// an id. Data equal to the current stored form changes nothing, and any other length or start goes
// to InvalidData.
void TRTDBLookIDMedProf::SetData(const QByteArray &data)
{
    if (data == Data())
        return;
    if (data.size() > 4 && data.startsWith('A')) {
        // No resource has the alias here (see refreshAlias): the alias is
        // kept, the id stays.
        alias_ = Cp1251::decode(data.mid(1));
        return;
    }
    if (data.size() != 4)
        InvalidData(data);
    // The low byte comes first whatever the machine's own byte order: 2C 01 00 00 reads as 300.
    const qint32 id = qFromLittleEndian<qint32>(data.constData());
    refreshAlias();
    // With the same id the alias may still have just been cleared, so the change is reported
    // directly instead of through the setter of the id.
    if (id == AsInteger())
        Changed();
    else
        TRTDBLookID::SetAsInteger(id);
}

const TRTValueClass *TRTDBLookIDSourceFin::ClassType()
{
    // The factory passes on the descriptor it is called with, so the new object carries the class
    // it was requested for.
    static const TRTValueClass cls(QStringLiteral("TRTDBLookIDSourceFin"), TRTDBLookID::ClassType(),
                                   [](const TRTValueClass *c) {
                                       return std::shared_ptr<TRTValue>(new TRTDBLookIDSourceFin(c));
                                   });
    return &cls;
}

