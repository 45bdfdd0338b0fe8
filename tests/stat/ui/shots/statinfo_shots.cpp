// The group editor and the report information form on a display (for
// example under xvfb-run): the groups of a catalogue with a new group being
// typed, the form of a new report with its name made an identifier, and
// the properties of a locked private report, its copy, the import
// dialog, the batches using a batch item and a batch being copied with one
// item marked: statinfo_shots <folder> writes
// one picture each there and lists what each shows.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/ui/list/statgroup.h"
#include "orv_lib/stat/ui/list/statimport.h"
#include "orv_lib/stat/ui/list/statinfo.h"
#include "orv_lib/stat/ui/list/statitemusage.h"
#include "orv_lib/stat/ui/list/statlist.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

namespace statinfo_shots_cpp {

void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

} // namespace statinfo_shots_cpp

int main(int argc, char **argv)
{
    using namespace statinfo_shots_cpp;
    shotsupport::TShotProgram p(argc, argv, shotsupport::TShotProgram::ProgramFolder);
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    KrnEnv().SharedTemplatesPath = root + QStringLiteral("Stat/");
    KrnEnv().PrivateTemplatesPath = root + QStringLiteral("Priv/");
    put(root + QStringLiteral("Stat/Groups.ini"),
        "[ID]\r\nValue=3\r\n[GROUPS]\r\nG3=Hospitalisation\r\nG1=Consultations\r\nG2=Facturation\r\n");
    put(root + QStringLiteral("Priv/MES_RDV.ini"),
        "[REPORT]\r\nREPORT_NAME=Mes rendez-vous\r\nGROUP_ID=1\r\nGLOBAL=F\r\nLOCKED=T\r\n"
        "COMMENT=brouillon du lundi\r\n");
    bool ok = true;

    RegisterFormClass<TfStatGroup>();
    auto *groups = CreateForm<TfStatGroup>();
    groups->SetFileName(GetStatGroupsIniFileName(0));
    groups->move(40, 40);
    groups->show();
    (void)QTest::qWaitForWindowExposed(groups);
    groups->tbNew->click();
    if (auto *editor = groups->Grid->findChild<QLineEdit *>())
        editor->insert(QStringLiteral("Urgences"));
    QApplication::processEvents();
    const QString groupShot = p.File(QStringLiteral("statgroup.png"));
    shotsupport::GrabFrame(groups, groupShot);
    ok = ok && QFileInfo::exists(groupShot);
    QStringList names;
    for (int i = 0; i < groups->Grid->rowCount(); ++i)
        names << groups->Grid->item(i, 0)->text();
    p.Out << groupShot << ": " << groups->width() << "x" << groups->height() << ", rows " << names.join(QStringLiteral(", "))
          << " and a new row being typed" << Qt::endl;
    delete groups;

    std::unique_ptr<TStatReport> fresh = CreateStatReport(QString(), QString(), 0, false, false, 2);
    std::unique_ptr<TfStatInfo> info = CreateStatInfoForm(QStringLiteral("TfStatInfo"));
    info->Setup(1, *fresh, 3);
    info->move(40, 40);
    info->show();
    (void)QTest::qWaitForWindowExposed(info.get());
    info->cbGlobal->setChecked(true);
    info->eTitle->Edit()->setText(QString::fromUtf8("Factures impayées par mois"));
    info->eMask->setText(QString::fromUtf8("Factures impayées"));
    info->NameExit();
    info->eComment->setPlainText(QStringLiteral("Relances des patients"));
    QApplication::processEvents();
    const QString newShot = p.File(QStringLiteral("statinfo_new.png"));
    shotsupport::GrabFrame(info.get(), newShot);
    ok = ok && QFileInfo::exists(newShot);
    p.Out << newShot << ": " << info->windowTitle() << ", name " << info->eMask->text() << " (enabled "
          << info->eMask->isEnabled() << "), group " << info->cbGroup->currentText() << ", shared enabled "
          << info->cbGlobal->isEnabled() << ", OK enabled " << info->bOk->isEnabled() << Qt::endl;
    info.reset();

    std::unique_ptr<TStatReport> mine =
        LoadStatReportFile(nullptr, GetStatReportFolder(false, 0) + QStringLiteral("MES_RDV.ini"));
    info = CreateStatInfoForm(QStringLiteral("TfStatInfo"));
    info->Setup(0, *mine, 3);
    info->move(40, 40);
    info->show();
    (void)QTest::qWaitForWindowExposed(info.get());
    QApplication::processEvents();
    const QString propShot = p.File(QStringLiteral("statinfo_properties.png"));
    shotsupport::GrabFrame(info.get(), propShot);
    ok = ok && QFileInfo::exists(propShot);
    p.Out << propShot << ": " << info->windowTitle() << ", name " << info->eMask->text() << " (enabled "
          << info->eMask->isEnabled() << "), group " << info->cbGroup->currentText() << ", shared "
          << info->cbGlobal->isChecked() << " (enabled " << info->cbGlobal->isEnabled() << "), locked "
          << info->cbLocked->isChecked() << " (enabled " << info->cbLocked->isEnabled() << "), lock image "
          << info->imgLock->isVisible() << Qt::endl;
    info.reset();

    // A copy of the locked private report, the name still the source's.
    info = CreateStatInfoForm(QStringLiteral("TfStatInfo"));
    info->Setup(2, *mine, 3);
    info->move(40, 40);
    info->show();
    (void)QTest::qWaitForWindowExposed(info.get());
    info->eTitle->Edit()->setText(QStringLiteral("Mes rendez-vous (copie)"));
    QApplication::processEvents();
    const QString copyShot = p.File(QStringLiteral("statinfo_copy.png"));
    shotsupport::GrabFrame(info.get(), copyShot);
    ok = ok && QFileInfo::exists(copyShot);
    p.Out << copyShot << ": " << info->windowTitle() << ", name " << info->eMask->text() << " (enabled "
          << info->eMask->isEnabled() << ", label colour " << info->lFiles->palette().color(QPalette::WindowText).name()
          << "), locked " << info->cbLocked->isChecked() << ", OK enabled " << info->bOk->isEnabled() << Qt::endl;
    info.reset();

    put(root + QStringLiteral("in/ADMISSIONS.ini"), "[REPORT]\r\n");
    put(root + QStringLiteral("in/ADMISSIONS.req"), "x");
    put(root + QStringLiteral("in/Consultations_jour.ini"), "[REPORT]\r\n");
    put(root + QStringLiteral("in/BILAN.ini"), "[REPORT]\r\n");
    put(root + QStringLiteral("in/BILAN1.rpt"), "x");
    put(root + QStringLiteral("in/ADMISSIONS1.rpt"), "x");
    auto import = std::make_unique<TfImportReports>();
    import->eReports->setText(root + QStringLiteral("in"));
    import->RefreshReports();
    import->eModels->setText(root + QStringLiteral("in"));
    import->RefreshModels();
    import->clReports->item(0)->setCheckState(Qt::Checked);
    import->bAllModels->click();
    import->move(40, 40);
    import->show();
    (void)QTest::qWaitForWindowExposed(import.get());
    QApplication::processEvents();
    const QString importShot = p.File(QStringLiteral("statimport.png"));
    shotsupport::GrabFrame(import.get(), importShot);
    ok = ok && QFileInfo::exists(importShot);
    p.Out << importShot << ": " << import->windowTitle() << ", reports " << import->clReports->count() << ", models "
          << import->clModels->count() << Qt::endl;
    import.reset();

    put(root + QStringLiteral("Stat/BATCHES/Groups.ini"), "[ID]\r\nValue=2\r\n[GROUPS]\r\nG1=Quotidien\r\nG2=Mensuel\r\n");
    const auto batch = [&](const char *name, const char *title, int group, const char *item) {
        put(root + QStringLiteral("Stat/BATCHES/") + QString::fromLatin1(name) + QStringLiteral(".ini"),
            QByteArray("[REPORT]\r\nREPORT_NAME=") + title + "\r\nReportKind=1\r\nGLOBAL=T\r\nGROUP_ID=" +
                QByteArray::number(group) + "\r\n[BATCH_TREE]\r\nRoots=1\r\nItem1=\"" + item + "\",\"x\",1,0,1\r\n");
    };
    batch("JOUR", "Activite du jour", 1, "ADMISSIONS.ini");
    batch("GARDE", "Rapport de garde", 1, "ADMISSIONS.ini");
    batch("MOIS", "Bilan du mois", 2, "FACTURES.ini");
    put(root + QStringLiteral("Stat/BATCHES/ITEMS/ADMISSIONS.ini"),
        "[REPORT]\r\nREPORT_NAME=Admissions\r\nReportKind=2\r\nGLOBAL=T\r\n");
    std::unique_ptr<TStatReport> item =
        LoadStatReportFile(nullptr, GetStatReportFolder(true, 2) + QStringLiteral("ADMISSIONS.ini"));
    {
        TBatchItemUsageInfoDialog usage;
        usage.Setup(*item, nullptr, nullptr);
        usage.move(40, 40);
        usage.show();
        (void)QTest::qWaitForWindowExposed(&usage);
        QApplication::processEvents();
        const QString usageShot = p.File(QStringLiteral("statitemusage.png"));
        shotsupport::GrabFrame(&usage, usageShot);
        ok = ok && QFileInfo::exists(usageShot);
        p.Out << usageShot << ": " << usage.windowTitle() << ", rows " << usage.List->lvReports->topLevelItemCount()
              << Qt::endl;
    }

    // A batch being copied, one of its three items marked for a copy.
    put(root + QStringLiteral("Stat/BATCHES/SEMAINE.ini"),
        "[REPORT]\r\nREPORT_NAME=Activite de la semaine\r\nReportKind=1\r\nGLOBAL=T\r\nGROUP_ID=1\r\n"
        "[BATCH_TREE]\r\nRoots=2\r\nItem1=\"ADMISSIONS.ini\",\"Admissions\",1,1,1\r\n"
        "Item1.1=\"SORTIES.ini\",\"Sorties\",1,0,2\r\nItem2=\"FACTURES.ini\",\"Factures\",1,0,3\r\n");
    std::unique_ptr<TStatReport> week =
        LoadStatReportFile(nullptr, GetStatReportFolder(true, 1) + QStringLiteral("SEMAINE.ini"));
    info = CreateStatInfoForm(QStringLiteral("TfStatInfo"));
    info->Setup(2, *week, 3);
    info->eMask->setText(QStringLiteral("SEMAINE_URG"));
    info->eTitle->Edit()->setText(QStringLiteral("Activite de la semaine (urgences)"));
    info->move(40, 40);
    info->show();
    (void)QTest::qWaitForWindowExposed(info.get());
    TfStatInfo *batchForm = info.get();
    auto *step = new QTimer(batchForm);
    step->setInterval(0);
    QObject::connect(step, &QTimer::timeout, step, [step, batchForm] {
        for (TfStatInfo *f : batchForm->findChildren<TfStatInfo *>(QString(), Qt::FindDirectChildrenOnly))
            if (f->isVisible() && f->ModalResult == 0) {
                f->eMask->setText(QStringLiteral("ADMISSIONS_URG"));
                f->eTitle->SetMultiLangValue(QStringLiteral("Admissions aux urgences"));
                f->bOk->click();
                step->deleteLater();
                return;
            }
    });
    step->start();
    info->ToggleCopyItem(0);
    QApplication::processEvents();
    const QString batchShot = p.File(QStringLiteral("statinfo_copybatch.png"));
    shotsupport::GrabFrame(info.get(), batchShot);
    ok = ok && QFileInfo::exists(batchShot);
    QStringList marks;
    for (const TCopyBatchItemRow &r : info->CopyItems)
        marks << r.FileName + (r.IsCopy ? QStringLiteral(" -> ") + r.NewFileName : QString());
    p.Out << batchShot << ": " << info->width() << "x" << info->height() << ", " << info->windowTitle()
          << ", items panel " << info->pnlCopyBatchItems->isVisible()
          << ", rows " << marks.join(QStringLiteral(", ")) << Qt::endl;
    info.reset();
    return ok ? 0 : 1;
}
