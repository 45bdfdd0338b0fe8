#include "tools/vx_setup/migrations/migratedrugs.h"

#include "tools/vx_setup/support/setupvalues.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QStringList>

#include <memory>

namespace migratedrugs_cpp {

// The prefix table: the searched short name of a unit and its abbreviation.
const char *const shortNames[] = {
    "Ниже приведены искомое короткое название ед. измерения и его сокращение через точку с запятой",
    "ампу;амп.", "аппл;аппл.", "балл;балл.", "бара;бар.", "банк;банк.", "блис;блист.", "блок;блок.", "бочк;боч.",
    "бума;бум.", "буты;бут.", "вкла;вкл.", "держ;держ.", "диск;диск.", "Доза;доз.", "инга;инг.", "инди;уп.",
    "кани;кан.", "карт;картр.", "касс;касс.", "книж;кн.", "комп;компл.", "конв;конв.", "конт;конт.", "коро;кор.",
    "лент;лен.", "лотк;лот.", "мешк;меш.", "микр;кл.", "мини;пак.", "обер;об.", "обло;обл.", "паке;пак.",
    "паст;паст.", "пачк;пачк.", "пена;пен.", "план;планш.", "плас;пласт.", "плен;пл.", "подд;подд.", "проб;проб.",
    "расп;расп.", "рота;ротадиск.", "Салф;салф.", "саше;саше", "секь;сек.", "сист;сист.", "стак;ст.", "стри;стр.",
    "терм;конт.", "труб;тр.", "тубы;туб.", "турб;тбх.", "тюби;тюб.", "упак;уп.", "филь;пак.", "флак;фл.",
    "фоль;фг.", "футл;фут.", "цили;цил.", "шпри;шпр.", "штат;штат.", "ящик;ящ.", "in bulk;in bulk",
    "пластиковые конт;конт.", "пластиковые держ;держ.", "пластмассовая ем;емк."};

const char *const texts[] = {"3=Обработка медикаментов Тессарон...",
                             "4=ID : %d",
                             "5=Код : \"%s\"",
                             "6=Полное название : \"%s\"",
                             "30=Невозможно обработать единицу измерения фасовки",
                             "32=Невозможно обработать eдиницу измерения активного вещества",
                             "34=Невозможно обработать аптечный товар медикамента",
                             "36=Ошибка",
                             "37=Хотите продолжить?",
                             "39=Не найден медикамент (%s) в текущей базе данных",
                             "40=Операция прервана пользователем",
                             "47=Короткое название единицы измерения пустое.",
                             "48=Невозможно добавить единицу измерения.",
                             "52=Не найдена единица измерения товара (%s) в текущей базе данных",
                             "54=Не найдена единица измерения фасовки старого медикамента [DM_PACK_MEAS_ID] (%s)",
                             "55=Не найдена единица измерения активного вещества старого медикамента [DM_MEASURE_ID] "
                             "(%s)",
                             "56=В процессе обработки медикаментов возникли ошибки.",
                             "57=Журнал ошибок хранится в файле \"%s\".",
                             "58=Хотите посмотреть журнал ошибок?"};

std::unique_ptr<TdmMigrateDrugs> &instance()
{
    static std::unique_ptr<TdmMigrateDrugs> dm;
    return dm;
}

} // namespace migratedrugs_cpp

TdmMigrateDrugs::TdmMigrateDrugs(QObject *owner)
    : QObject(owner), LC(new TLC(this)), lcMeasureSrcAndTrgShortNames(new TLC(this))
{
    setObjectName(QStringLiteral("dmMigrateDrugs"));
    LC->setObjectName(QStringLiteral("LC"));
    lcMeasureSrcAndTrgShortNames->setObjectName(QStringLiteral("lcMeasureSrcAndTrgShortNames"));
    QStringList lines;
    for (const char *t : migratedrugs_cpp::texts)
        lines << QString::fromUtf8(t);
    LC->SetConsts(lines);
    lines.clear();
    int n = 0;
    for (const char *t : migratedrugs_cpp::shortNames)
        lines << QString::number(n++) + QLatin1Char('=') + QString::fromUtf8(t);
    lcMeasureSrcAndTrgShortNames->SetConsts(lines);
}

QString TdmMigrateDrugs::NormalizeMeasureName(const QString &Name)
{
    QString s = HtmlToPlainText(Name).trimmed();
    s.remove(QLatin1Char('.'));
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char(','));
    return s;
}

bool TdmMigrateDrugs::SameMeasureName(const QString &A, const QString &B)
{
    return NormalizeMeasureName(A).compare(NormalizeMeasureName(B), Qt::CaseInsensitive) == 0;
}

QString TdmMigrateDrugs::ResolveShortName(const QString &ShortName, const QString &FullName) const
{
    QString value = ShortName.trimmed();
    if (value.isEmpty())
        value = FullName.trimmed();
    const QString key = NormalizeMeasureName(value).toUpper();
    const int count = int(std::size(migratedrugs_cpp::shortNames));
    for (int i = 1; i < count; ++i) {
        const QString line = lcMeasureSrcAndTrgShortNames->GetConst(i);
        const qsizetype semi = line.indexOf(QLatin1Char(';'));
        if (semi < 0)
            continue;
        const QString prefix = NormalizeMeasureName(line.left(semi).trimmed()).toUpper();
        if (!prefix.isEmpty() && key.startsWith(prefix))
            return line.mid(semi + 1).trimmed();
    }
    return value;
}

int TdmMigrateDrugs::FindMeasure(const QString &Label, const QString &Code, const QString &FullName,
                                 TDBAccess *Access)
{
    QString label = Label, code = Code, full = FullName;
    if (TTableProps *tp = Access->FindTableProps(QStringLiteral("DM_MEASURE"))) {
        label = TrimStrToFieldLength(tp, label, QStringLiteral("LABEL"));
        code = TrimStrToFieldLength(tp, code, QStringLiteral("CODE"));
        full = TrimStrToFieldLength(tp, full, QStringLiteral("FULL_NAME"));
    }
    if (label.isEmpty() && code.isEmpty() && full.isEmpty())
        return -1;
    TLightQuery q;
    q.SetAccess(Access);
    q.SetSQL(QStringLiteral("select DM_MEASURE_ID, LABEL, CODE, FULL_NAME from DM_MEASURE"));
    q.Open();
    int found = -1;
    for (q.First(); !q.Eof() && found < 0; q.Next()) {
        if (!label.isEmpty() && !SameMeasureName(label, q.FieldByName(QStringLiteral("LABEL"))->AsString()))
            continue;
        if (!code.isEmpty() &&
            code.compare(q.FieldByName(QStringLiteral("CODE"))->AsString().trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        if (!full.isEmpty() && !SameMeasureName(full, q.FieldByName(QStringLiteral("FULL_NAME"))->AsString()))
            continue;
        found = q.FieldByName(QStringLiteral("DM_MEASURE_ID"))->AsInteger();
    }
    q.Close();
    return found;
}

int TdmMigrateDrugs::GetAddMeasure(const QString &Label, const QString &Code, const QString &FullName,
                                   TDBAccess *Access)
{
    if (!Access)
        RaiseDBKernelError(QStringLiteral("TdmMigrateDrugs.GetAddMeasure : ADBAccess is not assigned"));
    const QString shortName = HtmlToPlainText(Label).trimmed();
    QString full = HtmlToPlainText(FullName).trimmed();
    const QString label = ResolveShortName(shortName, full);
    if (label.isEmpty())
        RaiseDBKernelError(QStringLiteral("TdmMigrateDrugs.GetAddMeasure :\r\n") + LC->GetConst(48) +
                           QStringLiteral("\r\n") + LC->GetConst(47));
    const int found = FindMeasure(label, Code, full, Access);
    if (found >= 0)
        return found;
    if (full.isEmpty())
        full = shortName;
    TDBRequest request;
    request.SetName(QStringLiteral("RMeasure"));
    request.SetDBAccess(Access);
    request.ParentPacketRecords = false;
    request.PacketRecords = -1;
    TDBCache cache;
    cache.SetName(QStringLiteral("CMeasure"));
    cache.SetRequest(&request);
    cache.LoadTable(QStringLiteral("DM_MEASURE"));
    const int id = Access->GetID(QStringLiteral("DM_MEASURE"));
    cache.Append();
    cache.FieldByName(QStringLiteral("DM_MEASURE_ID"))->SetAsInteger(id);
    cache.FieldByName(QStringLiteral("LABEL"))->SetAsString(label);
    cache.FieldByName(QStringLiteral("CODE"))->SetAsString(Code);
    cache.FieldByName(QStringLiteral("FULL_NAME"))->SetAsString(full);
    cache.FieldByName(QStringLiteral("IS_GOODS"))->SetAsBoolean(false);
    cache.FieldByName(QStringLiteral("IS_PATDIREC"))->SetAsBoolean(false);
    cache.Post();
    return id;
}

QString TrimStrToFieldLength(TTableProps *TableProps, const QString &Value, const QString &FieldName)
{
    if (!TableProps)
        throw Exception(QStringLiteral("function TrimStrToFieldLength : ATP is not assigned"));
    const TFieldProps *field = TableProps->FieldByName(FieldName);
    const QString v = Value.trimmed();
    return field->Size > 0 && v.size() > field->Size ? v.left(field->Size) : v;
}

TdmMigrateDrugs *dmMigrateDrugs()
{
    auto &dm = migratedrugs_cpp::instance();
    if (!dm)
        dm = std::make_unique<TdmMigrateDrugs>();
    return dm.get();
}

void FreeMigrateDrugs() { migratedrugs_cpp::instance().reset(); }
