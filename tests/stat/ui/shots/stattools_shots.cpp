// The view dialog, the designer's SQL editor, the SQL script window, the
// macro list and the report table setup on a display (for example under
// xvfb-run): stattools_shots <folder> writes one picture each there and
// lists what each shows.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/ui/tools/macrolist.h"
#include "orv_lib/stat/ui/tools/tablesetup.h"
#include "orv_lib/stat/ui/tools/execsql.h"
#include "orv_lib/stat/ui/tools/statsqleditor.h"
#include "orv_lib/stat/ui/tools/statview.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

int main(int argc, char **argv)
{
    shotsupport::TShotProgram p(argc, argv, shotsupport::TShotProgram::ProgramFolder);
    bool ok = true;
    const auto shoot = [&](QWidget *w, const char *file, const QString &what) {
        w->move(40, 40);
        w->show();
        (void)QTest::qWaitForWindowExposed(w);
        QApplication::processEvents();
        const QString shot = p.File(QLatin1String(file));
        shotsupport::GrabFrame(w, shot);
        ok = ok && QFileInfo::exists(shot);
        p.Out << shot << ": " << what << Qt::endl;
        w->hide();
    };

    TfStatView view;
    TStatViewDefinition def;
    def.Name = QStringLiteral("VISITS_STAT_VIEW_1");
    def.Title = QStringLiteral("Visits by doctor (представление)");
    def.AutoLinks = true;
    def.SQL = QStringLiteral("SELECT\r\n V.VISITS_ID, V.REMARK, P.NOM\r\nFROM\r\n VISITS V JOIN PATIENTS P ON "
                             "V.PATIENTS_ID = P.PATIENTS_ID\r\n");
    view.Bind(TStatViewTarget{}, def);
    shoot(&view, "statview.png", QStringLiteral("view dialog: name ") + view.fName->text() + QStringLiteral(", title ") +
                                     view.fTitle->text() + QStringLiteral(", the report's SQL below"));

    TfStatQuery holder;
    TfmStatSQLEditor editor;
    editor.Bind(&holder, nullptr);
    editor.SetText(QStringLiteral("V.VISIT_DATE >= :DATE_FROM and V.PATIENTS_ID in [SUB1]"));
    shoot(&editor, "statsqleditor.png", QStringLiteral("SQL editor with a subquery marker and the New Field button"));

    TfExecSQL script;
    script.Memo->setPlainText(QStringLiteral("create table TMP_STAT(N int null)\ngo\ninsert TMP_STAT values (1)\ngo\n"
                                             "select * from TMP_STAT"));
    shoot(&script, "execsql.png", QStringLiteral("script window with three batches, save and run enabled"));

    // A small database: four described tables, two macros, and a setup
    // file that hides one table and puts another first.
    QTemporaryDir dir;
    KrnEnv().SharedTemplatesPath = dir.path() + QStringLiteral("/Stat/");
    KrnEnv().PrivateTemplatesPath = dir.path() + QStringLiteral("/Priv/");
    QDir().mkpath(KrnEnv().SharedTemplatesPath);
    {
        QFile f(GetStatSetupIniFileName());
        if (f.open(QIODevice::WriteOnly))
            f.write("[TABLES_ORDER]\r\nVISITS=0\r\n[TABLES_VISIBLITY]\r\nINVOICES=0\r\n");
    }
    shotsupport::TShotDatabase db(QStringLiteral("stattools_shots"));
    TDBAccess &access = db.Access();
    shotsupport::CreateMetaTables(access);
    shotsupport::DescribeTable(access, QStringLiteral("PATIENTS"), {{QStringLiteral("NAME"), 1}},
                               QStringLiteral("Label=Пациенты"));
    shotsupport::DescribeTable(access, QStringLiteral("VISITS"), {{QStringLiteral("REMARK"), 1}},
                               QStringLiteral("Label=Визиты"));
    shotsupport::DescribeTable(access, QStringLiteral("INVOICES"), {{QStringLiteral("TOTAL"), 1}},
                               QStringLiteral("Label=Счета"));
    shotsupport::DescribeTable(access, QStringLiteral("DOCTORS"), {{QStringLiteral("NAME"), 1}},
                               QStringLiteral("Label=Врачи"));
    access.ExecSQL(QStringLiteral("create table META_MACRO(META_MACRO_ID int identity not null primary key, "
                                  "CODE varchar(30) not null, LIB varchar(50) null, MACRO text null)"));
    access.ExecSQL(QStringLiteral("insert META_MACRO(CODE, LIB, MACRO) values ('%FULLNAME', 'Nom complet', "
                                  "'P.NOM + '' '' + P.PRENOM')"));
    access.ExecSQL(QStringLiteral("insert META_MACRO(CODE, LIB, MACRO) values ('%AGE', 'Age', "
                                  "'datediff(year, P.NE_LE, getdate())')"));
    access.LoadMetadata();

    TfMacroList macros;
    macros.Open(&access);
    macros.Cache->First();
    shoot(&macros, "macrolist.png",
          QStringLiteral("macro list: %1 macros, the first one's code and expression below")
              .arg(macros.Cache->RecordCount()));

    TStatTableSetupDlg tables;
    tables.Fill(&access);
    shoot(&tables, "tablesetup.png",
          QStringLiteral("table setup: ") + tables.Rows().join(QStringLiteral(", ")) +
              QStringLiteral(" (\"-\" hidden, drawn grey)"));
    return ok ? 0 : 1;
}
