// Screenshots of the designer's property windows, for a look by eye on a
// display (for example under xvfb-run):
//   statfield_shots <folder>
// writes statfield_field.png (a money field of the payments with its rate
// conversion and filter), statfield_expression.png (a logical expression
// with its cast box), statfield_parameter.png (a date parameter),
// statfield_subquery.png, statfield_categories.png (the protected
// categories of a field), statlink.png (a reference of the payments),
// temptable.png (a temporary table in the structure editor) and
// drilldownlink.png (the drill-down binding window over a target report);
// prints what each shows.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/controls/dbcheck.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/temptables/temptablestruct.h"
#include "orv_lib/dbkernel/meta/dialect.h"
#include "orv_lib/stat/ui/params/statprm.h"
#include "orv_lib/stat/ui/props/statdrilldownlink.h"
#include "orv_lib/stat/ui/props/statfield.h"
#include "orv_lib/stat/ui/props/temptableedit.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>

namespace statfield_shots_cpp {

void grab(shotsupport::TShotProgram &p, QWidget &w, const char *name)
{
    w.move(20, 20);
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
    QApplication::processEvents();
    const QString file = p.File(QString::fromLatin1(name) + QStringLiteral(".png"));
    shotsupport::GrabFrame(&w, file);
    p.Out << file << ": " << w.windowTitle() << "\n";
}

bool locate(TfStatQuery &h, const QString &alias)
{
    h.TSelect->SetFiltered(false);
    return h.TSelect->Locate(QStringLiteral("ALIAS"), alias, {});
}

void row(TfStatQuery &h, const char *kind, const char *alias, const QList<std::pair<const char *, QVariant>> &values)
{
    h.TSelect->Last();
    h.TSelect->Append();
    h.TSelect->FieldByName(QStringLiteral("ID"))->SetAsInteger(++h.FieldIDCounter);
    h.TSelect->FieldByName(QStringLiteral("KIND"))->SetAsString(QString::fromLatin1(kind));
    h.TSelect->FieldByName(QStringLiteral("ALIAS"))->SetAsString(QString::fromLatin1(alias));
    h.TSelect->FieldByName(QStringLiteral("TITLE"))->SetAsString(QString::fromLatin1(alias));
    h.TSelect->FieldByName(QStringLiteral("ORDER"))->SetAsInteger(h.TSelect->RecordCount() + 1);
    h.TSelect->FieldByName(QStringLiteral("VISIBLE"))->SetAsBoolean(true);
    for (const auto &[name, v] : values)
        h.TSelect->FieldByName(QString::fromLatin1(name))->SetAsVariant(v);
    h.TSelect->Post();
}

void field(TfStatQuery &h, int node, const char *name, const QList<std::pair<const char *, QVariant>> &values)
{
    h.SelectedNode = node;
    h.FillAvailableFields(node);
    if (!h.TFields->Locate(QStringLiteral("NAME"), QString::fromLatin1(name), {}))
        return;
    h.MarkedFields = {h.TFields->FieldByName(QStringLiteral("ID"))->AsInteger()};
    h.AddSelectedFields();
    h.TSelect->SetFiltered(false);
    h.TSelect->Last();
    h.BeginSelectRowEdit();
    for (const auto &[n, v] : values)
        h.TSelect->FieldByName(QString::fromLatin1(n))->SetAsVariant(v);
    h.TSelect->Post();
}

QString shown(TfStatField &w)
{
    QStringList out;
    const std::pair<QWidget *, const char *> panels[] = {
        {w.pSQL, "editor"},       {w.pTop, "top"},          {w.pType, "type"},         {w.pStdValue, "value"},
        {w.pRefValue, "reference"}, {w.pLogValue, "logical"}, {w.pCast, "cast"},        {w.pCurrency, "currency"},
        {w.pFilter, "filter"},    {w.fUseTime, "use time"}, {w.fUseTimePrm, "use time"}};
    for (const auto &[widget, name] : panels)
        if (widget->isVisible())
            out << QString::fromLatin1(name);
    return out.join(QStringLiteral(", "));
}

} // namespace statfield_shots_cpp

int main(int argc, char **argv)
{
    using namespace statfield_shots_cpp;
    shotsupport::TShotProgram p(argc, argv, shotsupport::TShotProgram::ProgramFolder);
    shotsupport::TShotDatabase db(QStringLiteral("statfield_shots"));
    TDBAccess &access = db.Access();
    shotsupport::CreateMetaTables(access);
    shotsupport::DescribeTable(access, QStringLiteral("CLIENTS"),
                               {{QStringLiteral("CLIENTS_ID"), dtInteger},
                                {QStringLiteral("NAME"), dtString},
                                {QStringLiteral("BIRTH"), dtDate}},
                               QStringLiteral("Label=Clients"));
    shotsupport::DescribeTable(access, QStringLiteral("PAYMENTS"),
                               {{QStringLiteral("PAYMENTS_ID"), dtInteger},
                                {QStringLiteral("CLIENTS_ID"), dtInteger},
                                {QStringLiteral("AMOUNT"), dtMoney},
                                {QStringLiteral("RATE"), dtCours},
                                {QStringLiteral("PAID"), dtBoolean},
                                {QStringLiteral("REMARK"), dtMemo}},
                               QStringLiteral("Label=Payments"));
    access.ExecSQL("update METAFIELD set CUSTOM = 'ProtectedDataCategories=1' "
                   "where TABLE_NAME = 'PAYMENTS' and FIELD_NAME = 'AMOUNT'");
    access.ExecSQL("insert into TABLELINK(PARENT, CHILD, KEY_FIELDS, REF_FIELDS, DEL_ACT, CUSTOM, KIND) "
                   "values ('CLIENTS', 'PAYMENTS', 'CLIENTS_ID', 'CLIENTS_ID', 'N', 'Label=Payer', 'R')");
    access.LoadMetadata();
    access.ExecSQL("create table CLIENTS(CLIENTS_ID int not null primary key, NAME varchar(30) null, BIRTH datetime null)");
    access.ExecSQL("create table PAYMENTS(PAYMENTS_ID int not null primary key, CLIENTS_ID int null, "
                   "AMOUNT money null, RATE float null, PAID bit null, REMARK text null)");
    access.ExecSQL("create table RT_PARAMS(CODE varchar(60) null, TYPE_CUSTOM varchar(255) null)");
    access.ExecSQL("insert RT_PARAMS values('PROTECTED_DATA_CATEGORY', "
                   "'1=Финансовые данные,2=Диагнозы,3=Персональные данные')");
    // Currency conversion is offered.
    access.HasMoneyFields = true;
    TStatAppPrmClassRegistry::RegisterClass({QStringLiteral("TfrmCurrency"), [] { return true; }});
    const QString root = p.FormsRoot();
    KrnEnv().SharedTemplatesPath = root + QStringLiteral("Stat/");
    KrnEnv().PrivateTemplatesPath = root + QStringLiteral("Priv/");

    TfStatQuery h;
    h.SetDBAccess(&access);
    h.SetHeader(CreateStatReport(QStringLiteral("PAYMENTS"), QStringLiteral("Payments"), 0, false, true, 0));
    h.Header->Folder = root + QStringLiteral("Stat/");
    const int payments = h.AddTable(QStringLiteral("PAYMENTS"), 0, nullptr, false);
    const int clients = h.AddTable(QStringLiteral("CLIENTS"), payments, nullptr, true);
    h.TTables->SetFiltered(false);
    if (h.TTables->Locate(QStringLiteral("NODE"), clients, {})) {
        h.TTables->Edit();
        h.TTables->FieldByName(QStringLiteral("JOIN_TYPE"))->SetAsString(QStringLiteral("L"));
        h.TTables->FieldByName(QStringLiteral("JOIN_EXPR"))
            ->SetAsString(QStringLiteral("CLIENTS.CLIENTS_ID = PAYMENTS.CLIENTS_ID"));
        h.TTables->Post();
    }
    field(h, payments, "AMOUNT", {{"FILTER", true}, {"FILTER_KIND", QStringLiteral("I")},
                                  {"PROTECTED_CATEGORIES", 3}});
    field(h, clients, "NAME", {});
    row(h, "E", "PAID_FLAG",
        {{"FTYPE", QStringLiteral("L")},
         {"SQL", QStringLiteral("case when PAYMENTS.PAID = 1 then 1 else 0 end")},
         {"FILTER", true},
         {"CONVERT", true}});
    row(h, "P", "FROM_DATE",
        {{"FTYPE", QStringLiteral("D")}, {"DEF_VALUE", QStringLiteral("01.12.2026")}, {"USE_TIME", true}});
    row(h, "Q", "LAST_PAYMENT", {{"SQL", QStringLiteral("[LAST_PAYMENT]")}});

    TStringList categories;
    LoadProtectedDataCategories(&access, categories);
    TfStatField w;
    w.Setup(&h, &categories);
    w.resize(640, 600);
    const std::pair<const char *, const char *> rows[] = {{"AMOUNT", "statfield_field"},
                                                          {"PAID_FLAG", "statfield_expression"},
                                                          {"FROM_DATE", "statfield_parameter"},
                                                          {"LAST_PAYMENT", "statfield_subquery"}};
    for (const auto &[alias, name] : rows) {
        if (!locate(h, QString::fromLatin1(alias)))
            continue;
        w.BindRow();
        w.PC->setCurrentWidget(w.pgMain);
        grab(p, w, name);
        p.Out << "  " << alias << ": " << shown(w) << "\n";
        if (QString::fromLatin1(alias) == QLatin1String("AMOUNT")) {
            w.PC->setCurrentWidget(w.pgCategories);
            grab(p, w, "statfield_categories");
            p.Out << "  categories mask " << h.TSelect->FieldByName(QStringLiteral("PROTECTED_CATEGORIES"))->AsInteger()
                  << ", list " << (w.ProtectedCategoriesList->isEnabled() ? "open" : "read-only") << "\n";
        }
        w.hide();
        w.Unbind();
    }

    // The payer reference.
    h.TLook->SetFiltered(false);
    h.TLook->First();
    TfStatLink link;
    link.Setup(&h, true, false, {});
    link.BindRow();
    grab(p, link, "statlink");
    p.Out << "  " << link.fReference->text() << ", active " << link.fActive->isChecked() << "\n";
    link.hide();
    link.Unbind();

    // A temporary table of two columns.
    QString structure;
    {
        TTempTableStructHelper helper(&access);
        TTableStruct &t = *helper.Table();
        t.TableName = QStringLiteral("@TEMP_1");
        TFieldItem *id = t.Fields->Add();
        id->FieldName = QStringLiteral("CLIENTS_ID");
        id->DataType = dtInteger;
        TFieldItem *sum = t.Fields->Add();
        sum->FieldName = QStringLiteral("TOTAL");
        sum->DataType = dtMoney;
        structure = helper.StoreStructure();
    }
    TempTableDialogRunner() = [&p](TTempTableEditDialog &d) {
        d.resize(700, 420);
        d.ChangePage(TTableStrEditDlg::pgFieldsIx);
        grab(p, d, "temptable");
        d.hide();
        return false;
    };
    EditTempTable(&access, structure, {QStringLiteral("@TEMP_1")});
    TempTableDialogRunner() = nullptr;

    // The drill-down binding to a report of the clients.
    {
        TfStatQuery target;
        target.SetDBAccess(&access);
        target.SetHeader(CreateStatReport(QStringLiteral("CLIENTS"), QStringLiteral("Clients"), 0, false, true, 0));
        target.Header->Folder = root + QStringLiteral("Stat/");
        target.Header->ReportName = QStringLiteral("Clients by name");
        const int node = target.AddTable(QStringLiteral("CLIENTS"), 0, nullptr, false);
        field(target, node, "NAME", {{"FILTER", true}, {"FILTER_KIND", QStringLiteral("V")}});
        field(target, node, "BIRTH", {{"FILTER", true}, {"FILTER_KIND", QStringLiteral("I")}});
        target.SaveDefinition(root + QStringLiteral("Stat/CLIENTS.ini"));
    }
    TStatDrilldown binding(QStringLiteral("NAME"), QStringLiteral("CLIENTS.ini"));
    DrillDownLinkRunner() = [&p](TfStatDrillDownLink &d) {
        d.resize(700, 300);
        grab(p, d, "drilldownlink");
        d.hide();
        return false;
    };
    try {
        EditStatDrilldownBinding(h, binding);
    } catch (const Exception &e) {
        p.Out << "binding window: " << e.Message() << "\n";
    }
    DrillDownLinkRunner() = nullptr;
    TStatAppPrmClassRegistry::UnregisterClass();
    p.Out.flush();
    return 0;
}
