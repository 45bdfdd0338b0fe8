// The report catalogue on a display (for example under xvfb-run): three
// groups, the reports of a group, one private, one locked and one without
// a known group, all groups shown, for an administrator; then the chooser
// of a report: statlist_shots <folder> writes one picture each there and
// lists what each shows.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/ui/list/statlist.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

namespace statlist_shots_cpp {

QString root;

void put(const QString &relative, const QString &text)
{
    const QString path = root + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text.toUtf8());
}

// Written through the INI engine, in the files' own encoding.
void report(const QString &relative, const QString &title, int group, bool locked = false,
            const QString &comment = QString())
{
    QDir().mkpath(QFileInfo(root + relative).path());
    TIniFileFake ini(root + relative);
    const QString s = QStringLiteral("REPORT");
    ini.WriteString(s, QStringLiteral("REPORT_NAME"), title);
    ini.WriteInteger(s, QStringLiteral("GROUP_ID"), group);
    ini.WriteInteger(s, QStringLiteral("ReportKind"), 0);
    ini.WriteString(s, QStringLiteral("LOCKED"), locked ? QStringLiteral("T") : QStringLiteral("F"));
    ini.WriteString(s, QStringLiteral("COMMENT"), comment);
    ini.UpdateFile();
}

QString rows(const TfStatList &l)
{
    QStringList out;
    for (int i = 0; i < l.lvReports->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = l.lvReports->topLevelItem(i);
        out << (l.RowReport(item) ? item->text(0) : QLatin1Char('[') + item->text(0) + QLatin1Char(']'));
    }
    return out.join(QStringLiteral(", "));
}

} // namespace statlist_shots_cpp

int main(int argc, char **argv)
{
    using namespace statlist_shots_cpp;
    shotsupport::TShotProgram p(argc, argv, shotsupport::TShotProgram::ProgramFolder);
    shotsupport::TShotDatabase db(QStringLiteral("STATLIST_SHOTS"));
    QTemporaryDir dir;
    root = dir.path() + QLatin1Char('/');
    KrnEnv().SharedTemplatesPath = root + QStringLiteral("Stat/");
    KrnEnv().PrivateTemplatesPath = root + QStringLiteral("Priv/");
    KrnEnv().ProgramIniFileName = root + QStringLiteral("program.ini");
    put(QStringLiteral("Stat/Groups.ini"),
        QStringLiteral("[ID]\r\nValue=3\r\n[GROUPS]\r\nG1=Consultations\r\nG2=Facturation\r\nG3=Hospitalisation\r\n"));
    report(QStringLiteral("Stat/CONS_MOIS.ini"), QString::fromUtf8("Consultations par mois"), 1, false,
           QStringLiteral("par médecin"));
    report(QStringLiteral("Stat/cons_age.ini"), QString::fromUtf8("Âge des patients"), 1);
    report(QStringLiteral("Stat/FACT_IMPAYE.ini"), QString::fromUtf8("Factures impayées"), 2, true,
           QStringLiteral("verrouillé"));
    report(QStringLiteral("Stat/FACT_CAISSE.ini"), QString::fromUtf8("Journal de caisse"), 2);
    report(QStringLiteral("Stat/HOSP_DUREE.ini"), QString::fromUtf8("Durée de séjour"), 3);
    report(QStringLiteral("Stat/ANCIEN.ini"), QString::fromUtf8("Ancien tableau de bord"), 9);
    report(QStringLiteral("Priv/MES_RDV.ini"), QString::fromUtf8("Mes rendez-vous"), 1, false,
           QStringLiteral("brouillon"));
    {
        TIniFileFake ini(KrnEnv().ProgramIniFileName);
        ini.WriteString(QStringLiteral("DEFAULT_REPORTS"), QStringLiteral("REP_1"),
                        QString::fromUtf8("Journal de caisse;T;FACT_CAISSE.INI"));
        ini.UpdateFile();
    }

    bool ok = true;
    auto *list = CreateForm<TfStatList>();
    list->FreeOnClose = false;
    list->Access = &db.Access();
    list->LoadAllReports(0, false);
    list->resize(820, 420);
    list->move(40, 40);
    list->show();
    (void)QTest::qWaitForWindowExposed(list);
    list->lbGroups->setCurrentRow(0);
    for (int i = 0; i < list->lvReports->topLevelItemCount(); ++i)
        if (list->lvReports->topLevelItem(i)->text(0) == QString::fromUtf8("Factures impayées"))
            list->lvReports->setCurrentItem(list->lvReports->topLevelItem(i));
    QApplication::processEvents();
    const QString catalogue = p.File(QStringLiteral("statlist.png"));
    shotsupport::GrabFrame(list, catalogue);
    ok = ok && QFileInfo::exists(catalogue);
    p.Out << catalogue << ": " << list->width() << "x" << list->height() << ", groups "
          << list->lbGroups->count() << ", rows: " << rows(*list) << "; full access " << list->FullAccess()
          << ", delete enabled " << list->tbDelete->isEnabled() << Qt::endl;
    list->close();
    delete list;

    // The chooser, modal: the picture is taken while it runs, then OK.
    QString chooser = p.File(QStringLiteral("statlist_chooser.png"));
    QString seen;
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *l = qobject_cast<TfStatList *>(w); l && l->isVisible()) {
                l->resize(640, 360);
                (void)QTest::qWaitForWindowExposed(l);
                l->lbGroups->setCurrentRow(1);
                if (l->lvReports->topLevelItemCount() > 1)
                    l->lvReports->setCurrentItem(l->lvReports->topLevelItem(1));
                QApplication::processEvents();
                shotsupport::GrabFrame(l, chooser);
                seen = QStringLiteral("%1x%2, rows: %3, OK enabled %4")
                           .arg(l->width())
                           .arg(l->height())
                           .arg(rows(*l))
                           .arg(l->bSelect->isEnabled());
                l->bSelect->click();
            }
    });
    const QString file = SelectStatReportFile(0);
    ok = ok && QFileInfo::exists(chooser);
    p.Out << chooser << ": " << seen << "; chosen " << file << Qt::endl;
    return ok ? 0 : 1;
}
