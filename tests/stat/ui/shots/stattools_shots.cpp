// The view dialog, the designer's SQL editor and the SQL script window on
// a display (for example under xvfb-run): stattools_shots <folder> writes
// one picture each there and lists what each shows.
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/ui/tools/execsql.h"
#include "orv_lib/stat/ui/tools/statsqleditor.h"
#include "orv_lib/stat/ui/tools/statview.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QFileInfo>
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
    return ok ? 0 : 1;
}
