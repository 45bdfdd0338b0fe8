// The resource description editor on a display (for example under
// xvfb-run): resdescr_shots <folder> writes
//   resdescr_maker.png   the editor in the maker's database: four tabs, the
//                        maker's description editable with its bar, the
//                        last change below it, three attributes, a search
//                        hit marked on two tabs;
//   resdescr_client.png  the editor in a client's database: three tabs, the
//                        maker's description read-only without a bar;
//   resdescr_history.png the history window over all types;
// and lists what each shows.
#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/messaging/styles/stylescenter.h"
#include "orv_lib/messaging/ui/richedit2.h"
#include "orv_lib/messaging/ui/rvtoolbar.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtdomainschema.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/stat/ui/descr/resdescredit.h"
#include "orv_lib/stat/ui/descr/resdescrhistory.h"
#include "tests/proto/shots/shotsupport.h"
#include "tests/stat/ui/resdescr_storage.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>

#include <memory>

namespace resdescr_shots_cpp {

bool allSaved = true;

void shot(shotsupport::TShotProgram &Program, QWidget *W, const char *Name, const QString &What)
{
    W->move(30, 30);
    W->show();
    allSaved = QTest::qWaitForWindowExposed(W) && allSaved;
    QApplication::processEvents();
    const QString file = Program.File(QString::fromLatin1(Name));
    shotsupport::GrabFrame(W, file);
    allSaved = allSaved && QFileInfo::exists(file);
    Program.Out << file << ": " << W->width() << "x" << W->height() << ", " << What << "\n";
}

QString tabs(const TformResDescriptionEdit &F)
{
    QStringList out;
    for (int i = 0; i < F.PageControl->count(); ++i)
        if (F.PageControl->isTabVisible(i))
            out << F.PageControl->tabText(i);
    return out.join(QStringLiteral(" | "));
}

std::unique_ptr<TformResDescriptionEdit> open(TDBAccess &Access, const IResDescriptionAttributesPtr &Attributes)
{
    FreeResourceLists();
    std::unique_ptr<TformResDescriptionEdit> f(CreateForm<TformResDescriptionEdit>());
    f->Access = &Access;
    f->SetResource(Resources().FindResourceByCode(rtStatReport, QStringLiteral("REP.INI")));
    f->SetupWindow();
    f->LoadDescriptions();
    f->OpenModificationData();
    f->SetAttributes(Attributes);
    f->setWindowTitle(f->windowTitle() + QStringLiteral(" ([Q] REP.INI)"));
    return f;
}

} // namespace resdescr_shots_cpp

int main(int argc, char **argv)
{
    using namespace resdescr_shots_cpp;
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::TempForms);
    QTemporaryDir profile;
    KrnEnv().UserProfilePath = profile.path() + QLatin1Char('/');
    InitCommonConfigUnit();
    RegisterStylesConfig();
    shotsupport::TShotDatabase db(QStringLiteral("resdescr"));
    TDBAccess &access = db.Access();
    access.OnGetUserName = [](int id, QString &name) {
        name = id == 3 ? QString::fromUtf8("Иванова А. П.") : QString::fromUtf8("Петров С. Н.");
    };
    for (const char *sql :
         {"create table RT_ROLE(RT_ROLE_ID int not null primary key, CODE varchar(30), DATA image)",
          "create table RT_USER(RT_USER_ID int not null primary key, MEDECINS_ID int, RT_ROLE_ID int, DATA image)",
          "create table RT_GLOB(RT_GLOB_ID int not null primary key, DATA image)",
          "create table RES_DESCRIPTIONS(RES_DESCRIPTIONS_ID int not null primary key, RESOURCE_ID int, "
          "DESCRIPTION varchar(8000), DESCRIPTION_TYPE int, KRN_CREATE_DATE datetime, KRN_CREATE_USER_ID int, "
          "KRN_MODIFY_DATE datetime, KRN_MODIFY_USER_ID int)",
          "create table RES_DESCRIPTIONS_HIS(RES_DESCRIPTIONS_HIS_ID int not null primary key, "
          "RES_DESCRIPTIONS_ID int, DESCRIPTION varchar(8000), UPDATE_USER varchar(128), UPDATE_DATE datetime, "
          "KRN_CREATE_DATE datetime, KRN_CREATE_USER_ID int, KRN_MODIFY_DATE datetime, KRN_MODIFY_USER_ID int)"})
        access.ExecSQL(QString::fromLatin1(sql));
    const auto row = [&](int id, int type, const QString &text, const char *created, const char *modified) {
        access.ExecSQL(QStringLiteral("insert into RES_DESCRIPTIONS values (%1, 7, N'%2', %3, '%4', 4, '%5', 3)")
                           .arg(id)
                           .arg(text)
                           .arg(type)
                           .arg(QLatin1String(created), QLatin1String(modified)));
    };
    row(1, 1,
        QString::fromUtf8("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs20 {\\b Отчёт о приёме.} "
                          "Считает визиты по отделениям за период.\\par Поля: отделение, врач, число визитов.\\par}"),
        "20240110 09:00", "20240301 10:30");
    row(2, 2, QString::fromUtf8("{\\rtf1\\ansi\\f0\\fs20 Число визитов смотрит главная сестра по понедельникам.\\par}"),
        "20240115 12:00", "20240220 16:45");
    row(3, 0, ScrambleToHex(QString::fromUtf8("{\\rtf1\\ansi\\f0\\fs20 Запрос проверен на базе клиники.\\par}")),
        "20240110 09:00", "20240110 09:00");
    access.ExecSQL(QString::fromUtf8("insert into RES_DESCRIPTIONS_HIS values (10, 2, N'{\\rtf1\\ansi Первая "
                                     "редакция.\\par}', 'clerk', '20240201 08:15', '20240201 08:15', 3, null, null)"));
    access.ExecSQL(QString::fromUtf8("insert into RES_DESCRIPTIONS_HIS values (11, 2, N'{\\rtf1\\ansi Вторая "
                                     "редакция.\\par}', 'clerk', '20240220 16:45', '20240220 16:45', 3, null, null)"));
    TRTUserProfile::SetUserTableName(QStringLiteral("MEDECINS"));
    RegisterDomainRightsSchema();
    LoadCurrentUserRights(5, &access);
    SetResourceStorageClass([] { return std::make_unique<resdescr_storage::Storage>(); });

    const IResDescriptionAttributesPtr attributes = NewResDescriptionAttributes();
    attributes->Add(QStringLiteral("[rep.ini]"), QString::fromUtf8("Стат.запрос \"Приём\""),
                    QString::fromUtf8("[rep.ini] - Стат.запрос \"Приём\""));
    attributes->Add(QStringLiteral("[rep.ini]"), QString::fromUtf8("Отделение"),
                    QString::fromUtf8("WARD - Отделение (VISITS.WARD)"));
    attributes->Add(QStringLiteral("[rep.ini]"), QString::fromUtf8("Число визитов"),
                    QString::fromUtf8("CNT - Число визитов"));

    resdescr_storage::Storage::Prefix() = QStringLiteral("ORV");
    {
        const auto f = open(access, attributes);
        f->edSearch->setText(QString::fromUtf8("визит"));
        f->show();
        (void)QTest::qWaitForWindowExposed(f.get());
        f->SetActiveType(1);
        f->SearchAllTabs(f->edSearch->text());
        shot(program, f.get(), "resdescr_maker.png",
             QStringLiteral("tabs %1; maker's read-only %2, bar %3; last change \"%4\" by \"%5\"; hit images %6 %7 %8 %9")
                 .arg(tabs(*f))
                 .arg(f->editORV->isReadOnly())
                 .arg(f->ToolBarOf(1)->isVisible())
                 .arg(f->fModifyDate->text(), f->fModifyUser->text())
                 .arg(f->TabImage(0))
                 .arg(f->TabImage(1))
                 .arg(f->TabImage(2))
                 .arg(f->TabImage(3)));
        f->SetActiveType(2);
        f->ShowHistory(true);
        TfResDescrHistory *h = f->History();
        h->resize(620, 460);
        shot(program, h, "resdescr_history.png",
             QStringLiteral("%1 rows, all types %2").arg(h->CHist->RecordCount()).arg(h->ShowsAll()));
        h->hide();
        f->hide();
    }
    resdescr_storage::Storage::Prefix() = QStringLiteral("DB7");
    {
        const auto f = open(access, attributes);
        shot(program, f.get(), "resdescr_client.png",
             QStringLiteral("tabs %1; maker's read-only %2, bar %3, last change shown %4")
                 .arg(tabs(*f))
                 .arg(f->editORV->isReadOnly())
                 .arg(f->ToolBarOf(1) && f->ToolBarOf(1)->isVisible())
                 .arg(f->pModifyInfo->isVisible()));
        f->hide();
    }
    FreeResourceLists();
    SetResourceStorageClass(nullptr);
    FinalizeCurrentRights();
    FreeStylesCenter();
    FinalizeAllConfig();
    return allSaved ? 0 : 1;
}
