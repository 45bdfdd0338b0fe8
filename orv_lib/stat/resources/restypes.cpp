/*
 * Keeps the fixed table of resource types and builds from it, and from short lists of "key=text"
 * lines, the text sets that are looked up by key. Numbers lead to codes by direct indexing, codes
 * lead to numbers by a scan, and descriptions go from number to code to the text set. The sets
 * live in one process-wide object made on first request, so callers need no set-up call. Unknown
 * codes and type numbers outside the table raise exceptions.
 */
#include "orv_lib/stat/resources/restypes.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QStringList>

#include <iterator>
#include <memory>

namespace restypes_cpp {

// The position of a row must equal its Number, because look-ups by number index the array
// directly; the start-up check compares only the count, not the order. Codes must stay unique
// regardless of letter case, since the scan by code returns the first match. A new type needs its
// row at the end and a higher ResTypeCount.
const TResTypeEntry kTypes[] = {
    {0, "", ""},
    {1, "T", "Таблица"},
    {2, "Q", "Стат.запрос"},
    {3, "QQ", "Пакетный запрос"},
    {4, "QQD", "Деталь пакетного запроса"},
    {5, "SUBQ", "Подзапрос"},
    {6, "VTS", "VTS Шаблон"},
    {7, "M", "Макрос"},
    {8, "TL", "Локальный запрос"},
    {9, "TQ", "Подключаемый стат.запрос"},
    {10, "MOD", "Профиль"},
    {11, "F", "Экранная форма"},
    {12, "GR", "График"},
    {13, "DT", "Динамическая таблица"},
    {14, "SQL", "SQL-скрипт"},
    {15, "GPC", "Конфигурация групповой печати"},
    {16, "GPT", "Тип групповой печати"},
    {17, "PR", "Конфигурация листов назначений"},
    {18, "VALEURS", "Тип измерения"},
    {19, "HE_TEM", "Макет для HI_EDIT"},
    {20, "HE_GR", "Групповой макет"},
    {21, "HE_HEAD", "Header/footer макета"},
    {22, "GL_FLD", "Общий глоссарий для поля"},
    {23, "GL_MOD", "Профильный глоссарий для поля"},
    {24, "GL_M", "Макрос для поля"},
    {25, "GL_NM", "Именованный справочник"},
    {26, "GL_NM_MOD", "Профильный именованный справочник"},
    {27, "FUNC", "Пользовательская функция"},
    {28, "FORM", "Форма"},
    {29, "REFT", "Регистрация справочника"},
    {30, "RVIEW", "Редактор протоколов"},
    {31, "ST_PROC", "Хранимая процедура"},
    {32, "ST_FN", "Хранимая функция"},
    {33, "TRIGGER", "Триггер"},
    {34, "DEL_RES", "Удаленные ресурсы"},
    {35, "TR", "Запись в таблице"},
};

// The part before "=" is the key that GetResDescriptionCaption builds, so the keys here and there
// must change together.
const char *const kCommon[] = {
    "DscrT0=Закрытое описание ОРВ", "DscrT1=Описание ОРВ", "DscrT2=Описание клиента",
    "DscrT3=Замечания",             "EdtDscr=Описание ресурса",
};

// The link kinds and control kinds known by their number; the others are
// missing from the sets (their key answers).
const char *const kResLink[] = {"0=Неопределено", "5=Запрос (%s)", "23=Параметры запуска"};
const char *const kResArgs[] = {"22=Вызов меню", "29=Динамическая таблица"};

// N is deduced from the array, so a list can grow without a separate count. The literals are
// decoded as UTF-8 because they hold Cyrillic text.
template <std::size_t N>
QStringList lines(const char *const (&texts)[N])
{
    QStringList out;
    for (const char *t : texts)
        out << QString::fromUtf8(t);
    return out;
}

// The caller owns the returned set; it gets no parent object, and the module's destructor deletes
// it.
TLC *makeSet(const QString &name, const QStringList &texts)
{
    auto *lc = new TLC();
    lc->setObjectName(name);
    lc->SetConsts(texts);
    return lc;
}

// Holds the single instance; the pointer is empty until ResConstModule fills it, and the instance
// is destroyed with the other statics at program end.
std::unique_ptr<TResConstModule> &module()
{
    static std::unique_ptr<TResConstModule> m;
    return m;
}

} // namespace restypes_cpp

void TResConstModule::CheckTypeTable(int Count)
{
    if (Count != ResTypeCount)
        throw Exception(QStringLiteral("Resource type list is incomplete!"));
}

TResConstModule::TResConstModule()
{
    using namespace restypes_cpp;
    // Checked before the first set is allocated, so a failure leaves nothing to free; the holder
    // then stays empty and the next request tries again.
    CheckTypeTable(int(std::size(kTypes)));
    QStringList types;
    // Entry 0 has no code and would give a line with an empty key. The others become lines such as
    // "Q=Стат.запрос".
    for (const TResTypeEntry &t : kTypes)
        if (t.Number != 0)
            types << QString::fromLatin1(t.Code) + QLatin1Char('=') + QString::fromUtf8(t.Description);
    ResTypeLC = makeSet(QStringLiteral("ResTypeLC"), types);
    CommonLC = makeSet(QStringLiteral("CommonLC"), lines(kCommon));
    ResLinkLC = makeSet(QStringLiteral("ResLinkLC"), lines(kResLink));
    ResArgsLC = makeSet(QStringLiteral("ResArgsLC"), lines(kResArgs));
}

TResConstModule::~TResConstModule()
{
    delete ResTypeLC;
    delete CommonLC;
    delete ResLinkLC;
    delete ResArgsLC;
}

int TResConstModule::GetResType(const QString &Code) const
{
    // An empty code matches entry 0, so it answers type 0 instead of raising.
    for (const TResTypeEntry &t : restypes_cpp::kTypes)
        if (Code.compare(QLatin1String(t.Code), Qt::CaseInsensitive) == 0)
            return t.Number;
    throw Exception(Format(QStringLiteral("GetResType: Unknown resource type code - %s"), Code));
}

QString TResConstModule::GetResTypeDesc(int Number) const
{
    if (Number < 0 || Number >= ResTypeCount)
        throw Exception(Format(QStringLiteral("GetResTypeDesc: Unknown resource type - %d"), Number));
    // Number 0 was left out of ResTypeLC, so it is answered here without a look-up.
    if (Number == 0)
        return QString();
    // For number 2 the table gives the code "Q", and the set gives the text under that key.
    return ResTypeLC->GetConstByName(QLatin1String(restypes_cpp::kTypes[Number].Code));
}

TResConstModule &ResConstModule()
{
    auto &m = restypes_cpp::module();
    if (!m)
        m = std::make_unique<TResConstModule>();
    return *m;
}

// Reads the static table without creating the module, and the returned reference stays valid for
// the life of the process.
const TResTypeEntry &ResTypeEntry(int Number)
{
    if (Number < 0 || Number >= ResTypeCount)
        throw Exception(Format(QStringLiteral("GetResTypeCode: Unknown resource type - %d"), Number));
    return restypes_cpp::kTypes[Number];
}

int GetResType(const QString &Code) { return ResConstModule().GetResType(Code); }

QString GetResTypeCode(int Number) { return QLatin1String(ResTypeEntry(Number).Code); }

QString GetResTypeDesc(int Number) { return ResConstModule().GetResTypeDesc(Number); }

QString GetResDescriptionCaption(int Number)
{
    // Number 2 gives the key "DscrT2" and the text "Описание клиента". No range check is made: 4
    // gives "DscrT4", which the list lacks.
    const QString key = Number == -1 ? QStringLiteral("EdtDscr") : QStringLiteral("DscrT") + QString::number(Number);
    return ResConstModule().CommonLC->GetConstByName(key);
}
