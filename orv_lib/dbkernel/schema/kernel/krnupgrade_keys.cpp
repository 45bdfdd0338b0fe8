// Steps 22 and 24 of the kernel upgrade: the GUID function with the
// rebinding of the GUID defaults, and the key routines with the key
// method's up_get_id; and the reference of the GUID text.
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/ado/dbdriver.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDate>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTime>

namespace krnupgrade_keys_cpp {

// The assembly's file in the upgrade folder: written from the carried
// bytes when missing or different.
void refreshAssembly(const QString &localPath)
{
    const QByteArray carried = TKrnUpgrade::CarriedAssembly();
    if (carried.isEmpty())
        return;
    QFile f(localPath);
    if (f.exists() && f.open(QIODevice::ReadOnly)) {
        const bool same = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) ==
                          QCryptographicHash::hash(carried, QCryptographicHash::Sha256);
        f.close();
        if (same)
            return;
    }
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(carried);
        f.close();
    }
}

// The wait window of the rebinding, when the program has one.
std::shared_ptr<IProgressBarIndicator> startWait(TObject *owner, const QString &caption)
{
    std::shared_ptr<IProgressBarIndicator> wait;
    if (const TDBAccess::TWaitWindowMaker &maker = TdmKernel::WaitWindowMaker())
        wait = maker(caption);
    else if (IAppIndicatorPtr source = GetAppIndicator())
        source->CreateIndicator(0, owner, 0, caption, wait);
    if (wait)
        wait->SetText(caption);
    return wait;
}

} // namespace krnupgrade_keys_cpp

void TKrnUpgrade::KrnDBVer22BeforeExecute(TObject *, bool &)
{
    const QVariant function = access_->SelectValue(QStringLiteral("select object_id('dbo.orv_guid', 'FS')"));
    QString serverPath;
    if (function.isNull() || !function.isValid()) {
        const QString folder = KrnUpgradeFolder();
        if (folder.trimmed().isEmpty())
            RaiseDBKernelError(Text(8));
        QString path = folder;
        if (!path.endsWith(QLatin1Char('\\')) && !path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('\\');
        path += QStringLiteral("upgrade\\clr_orv.dll");
        const QString local = orvwin::LocalPath(path);
        krnupgrade_keys_cpp::refreshAssembly(local);
        if (!QFileInfo::exists(local))
            RaiseDBKernelError(LC1->FormatConst(7, path));
        // The server reads the file by the name it sees on the share.
        serverPath = path;
    }
    // The path goes into the script as a quoted literal (empty when the
    // function was there: the script does not use it then).
    std::shared_ptr<IProgressBarIndicator> wait =
        krnupgrade_keys_cpp::startWait(this, QStringLiteral("Recreating default values for GUID fields ..."));
    const auto closeWait = OnScopeExit([&wait] {
        if (wait)
            wait->SetHidden(true);
    });
    QString script = QRebindDefaults->GetSQLText();
    script.replace(QStringLiteral(":ASSEMBLY_PATH"), QStringLiteral("N") + SqlStr(serverPath));
    const QStringList lines = script.split(QLatin1Char('\n'));
    QString current;
    const auto run = [&] {
        if (!current.trimmed().isEmpty()) {
            TLightQuery q;
            q.SetAccess(access_);
            q.ParamCheck = false;
            q.MacroCheck = false;
            q.SetSQL(current);
            q.ExecSQL();
        }
        current.clear();
    };
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().compare(QLatin1String("go"), Qt::CaseInsensitive) == 0)
            run();
        else
            current += line + QStringLiteral("\r\n");
    }
    run();
    RebuildAllTriggers(access_, 1, 0);
}

void TKrnUpgrade::KrnDBVer24BeforeExecute(TObject *, bool &)
{
    ExecSql(QStringLiteral("USER_ORV_IDS_24"), {}, access_);
    const QStringList routines = {QStringLiteral("dbo.ids_delete_key"), QStringLiteral("dbo.ids_get_method"),
                                  QStringLiteral("dbo.ids_select_all"), QStringLiteral("dbo.ids_set_value")};
    DropRoutinesIfExist(routines, access_);
    ExecSqlList({QStringLiteral("ids_delete_key_24"), QStringLiteral("ids_get_method_24"),
                 QStringLiteral("ids_select_all_24"), QStringLiteral("ids_set_value_24")},
                access_);
    GrantExecuteListToPublic(routines, access_);
    switch (SelectIntValue(QStringLiteral("select dbo.ids_get_method()"), {}, -1, true, access_)) {
    case 1:
        ExecSql(QStringLiteral("up_get_id_1_24"), {}, access_);
        break;
    case 2:
        ExecSql(QStringLiteral("up_get_id_2_24"), {}, access_);
        break;
    case 3:
        ExecSql(QStringLiteral("up_get_id_3_24"), {}, access_);
        break;
    default:
        break; // no consistent method: up_get_id stays as it is
    }
}

// ---------------------------------------------------------------- GUID text

qint64 OrvGuidTimeValue(const QDateTime &localTime)
{
    // 100-ns units since 0001-01-01 of a local wall-clock time: days from
    // the proleptic calendar's start plus the time of day.
    const auto ticks = [](const QDate &d, const QTime &t) {
        const qint64 days = d.toJulianDay() - QDate(1, 1, 1).toJulianDay();
        return (days * 86400000LL + t.msecsSinceStartOfDay()) * 10000LL;
    };
    const qint64 now = ticks(localTime.date(), localTime.time());
    const qint64 base = ticks(QDate(2015, 9, 18), QTime(11, 43, 20));
    return (now - base) / 2000;
}

QString OrvGuidText(qint64 timeValue, const QByteArray &random10)
{
    // The 48 time bits, most significant first, then the random bytes as
    // the GUID's text shows them (its third group little-endian).
    QByteArray bytes(16, '\0');
    for (int i = 0; i < 6; ++i)
        bytes[i] = char((quint64(timeValue) >> (8 * (5 - i))) & 0xff);
    for (int i = 0; i < 10 && i < random10.size(); ++i)
        bytes[6 + i] = random10[i];
    const QByteArray hex = bytes.toHex().toUpper();
    QString text = QString::fromLatin1(hex.mid(0, 8)) + QLatin1Char('-') + QString::fromLatin1(hex.mid(8, 4)) +
                   QLatin1Char('-') + QString::fromLatin1(hex.mid(14, 2) + hex.mid(12, 2)) + QLatin1Char('-') +
                   QString::fromLatin1(hex.mid(16, 4)) + QLatin1Char('-') + QString::fromLatin1(hex.mid(20, 12));
    text[0] = QLatin1Char('Z');
    return text;
}

QString OrvGuid()
{
    QByteArray random(10, '\0');
    QRandomGenerator *rng = QRandomGenerator::system();
    for (char &c : random)
        c = char(rng->bounded(256));
    return OrvGuidText(OrvGuidTimeValue(QDateTime::currentDateTime()), random);
}

void InstallOrvGuidClr()
{
    SetDbClrFunction(QStringLiteral("clr_orv"), QStringLiteral("clr_orv"), QStringLiteral("orv_guid"),
                     [](const QVariantList &) { return QVariant(OrvGuid()); });
}
