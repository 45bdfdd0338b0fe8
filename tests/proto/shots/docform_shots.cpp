// Screenshots of the document list, for a look by eye on a display (for
// example under xvfb-run):
//   docform_shots <folder>
// writes docform.png: a document list of 40 patients opened with its
// default parameter set ("Lund"), its filter window in front with a city
// parameter and two saved sets in the filter button's menu; and
// docchooser.png: the chooser of a multiple-choice lookup over the same
// table with two rows marked by Insert and its OK / Cancel buttons.  Prints
// what it checked.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/maskdate.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lists/docform.h"
#include "orv_lib/proto/ui/lists/docreports.h"
#include "orv_lib/proto/ui/lists/filterpickers.h"
#include "orv_lib/proto/ui/lists/gridoperator.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "tests/support/forms_folders.h"
#include "tests/support/standin_access.h"

#include <QtCore/QDir>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

namespace docform_shots_cpp {

class MainForm : public IListMainForm
{
public:
    TDBData *PendingDataModule() override { return nullptr; }
    QMenu *MainMenu() override { return nullptr; }
    void WindowButtonClick(TDBListForm *) override {}
    bool CheckTableRight(TDBCache *, int, TDBListForm *) override { return true; }
    bool IsVisible() const override { return true; }
};

// A parameter form with one parameter (the city) and two saved sets.
class CityParams : public TPlainDocParamsForm
{
public:
    explicit CityParams(TDBCache *Cache) : TPlainDocParamsForm(Cache) {}
    bool HasParams() override { return true; }
    bool HasDefaultParamSet() override { return true; }
    bool TemplatesActive() override { return true; }
    int TemplateCount() override { return 2; }
    void FillSavedParamSetMenu(QMenu *Menu, const std::function<void(QAction *)> &Handler) override
    {
        for (const char *name : {"Lund", "Visby"}) {
            QAction *a = Menu->addAction(QString::fromLatin1(name));
            QObject::connect(a, &QAction::triggered, [Handler, a] { Handler(a); });
        }
    }
    void BindList(TDBListForm *, QWidget *Panel) override
    {
        auto *box = qobject_cast<QScrollArea *>(Panel);
        if (!box)
            return;
        auto *rows = new QWidget;
        auto *form = new QFormLayout(rows);
        city_ = new QComboBox(rows);
        city_->addItems({QStringLiteral("Lund"), QStringLiteral("Visby"), QStringLiteral("Ystad"),
                         QStringLiteral("Kiruna")});
        form->addRow(QStringLiteral("Город:"), city_);
        box->setWidget(rows);
        box->setWidgetResizable(true);
    }
    void ApplyFilters() override
    {
        TDBRequest *r = DataSet()->Request();
        while (r->Where().Count() > 0)
            r->Where().Delete(0);
        r->Where().Add()->SetText(QStringLiteral("CITY = ") + SqlStr(city_ ? city_->currentText() : QStringLiteral("Lund")));
        DataSet()->CloseCache();
    }
    void SetFirstOpen(bool Value) override
    {
        if (Value)
            ApplyFilters();
        TPlainDocParamsForm::SetFirstOpen(Value);
    }

private:
    QComboBox *city_ = nullptr;
};

void prepare(TDBAccess &access)
{
    for (const char *sql :
         {"create table METATABLE(TABLE_NAME varchar(30) not null primary key, KEY_FIELDS varchar(50), "
          "SYSTEM varchar(1), BASE_TABLE varchar(30), CUSTOM text, TRACE_LOG varchar(1), OBJECT_KIND varchar(1))",
          "create table METAFIELD(TABLE_NAME varchar(30) not null, FIELD_NAME varchar(30) not null, "
          "REQUIRED varchar(1), VISIBLE varchar(1), METATYPE varchar(30), DATATYPE int, FSIZE int, "
          "FPREC int, CUSTOM text, ORIGIN varchar(30), NATIVE_NAME varchar(30), ORD int)",
          "create table TABLELINK(PARENT varchar(30), CHILD varchar(30), KEY_FIELDS varchar(50), "
          "REF_FIELDS varchar(50), DEL_ACT varchar(1), CUSTOM text, KIND varchar(1))",
          "create table _KRN_SYS_FLAGS(FLAG varchar(30) not null primary key, VALUE int)",
          "insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) values ('PATIENTS', 'PATIENTS_ID', '', 'T')",
          "create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30), AGE int, CITY varchar(30))"})
        access.ExecSQL(QString::fromUtf8(sql));
    const char *names[] = {"Anna Berg", "Boris Lind", "Clara Holm", "David Ek", "Eva Strand", "Filip Nord"};
    const char *cities[] = {"Lund", "Visby", "Ystad", "Kiruna"};
    for (int i = 1; i <= 40; ++i)
        access.ExecSQL(QStringLiteral("insert into PATIENTS values (%1, %2, %3, %4)")
                           .arg(i)
                           .arg(SqlStr(QString::fromUtf8(names[i % 6]) + QStringLiteral(" %1").arg(i)))
                           .arg(20 + (i * 7) % 60)
                           .arg(SqlStr(QString::fromUtf8(cities[i % 4]))));
    int ord = 0;
    const QPair<const char *, int> fields[] = {
        {"PATIENTS_ID", dtInteger}, {"NAME", dtString}, {"AGE", dtInteger}, {"CITY", dtString}};
    for (const auto &f : fields)
        access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, "
                                      "FSIZE, CUSTOM) values ('PATIENTS', %1, %2, %3, 'F', 'T', 30, '')")
                           .arg(SqlStr(QLatin1String(f.first)), QString::number(++ord), QString::number(f.second)));
    access.LoadMetadata();
}

void setColumns(TPowerDBGrid *grid)
{
    const QPair<const char *, const char *> cols[] = {
        {"PATIENTS_ID", "No."}, {"NAME", "Patient"}, {"AGE", "Age"}, {"CITY", "City"}};
    grid->Columns()->Clear();
    for (const auto &c : cols) {
        TColumn *col = grid->Columns()->Add();
        col->SetFieldName(QLatin1String(c.first));
        col->Title()->SetCaption(QLatin1String(c.second));
        col->SetWidth(c.first == QLatin1String("NAME") ? 200 : 110);
    }
}

void grabScreen(const QRect &area, const QString &file)
{
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).copy(area.adjusted(-10, -10, 10, 10)).save(file);
}

int listShot(TDBAccess &access, const QString &file, QTextStream &out)
{
    DocListReportHooks().MakeParamsForm = [](TDBListForm *List) {
        return std::make_unique<CityParams>(List->Cache());
    };
    std::unique_ptr<TDBDocForm> list(TDBListForm::CreateListOf<TDBDocForm>(
        nullptr,
        [&access](TDBListForm *owner) {
            auto *m = new TDBData(owner);
            m->Report = std::make_unique<TStatReport>();
            auto *r = new TDBRequest(m);
            r->SetDBAccess(&access);
            r->From().Add()->SetTableName(QStringLiteral("PATIENTS"));
            TSelectItem *all = r->Select().Add();
            all->SetText(QStringLiteral("*"));
            all->SetOrigin(QStringLiteral("PATIENTS"));
            r->Order().Add()->SetText(QStringLiteral("PATIENTS_ID"));
            auto *c = new TDBCache(m);
            c->SetRequest(r);
            m->TemplateRequest = r;
            return m;
        },
        true, false, true, QStringLiteral("Пациенты"), QString()));
    setColumns(list->Grid);
    list->resize(760, 460);
    list->move(20, 20);
    list->show();
    if (!QTest::qWaitForWindowExposed(list.get()))
        return 1;
    int rows = list->Cache()->RecordCount();
    bool filterShown = false, exposed = false;
    QRect filterRect;
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto *f = qobject_cast<TDBFilter *>(QApplication::activeModalWidget());
        if (!f || !f->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        // The filter window beside the list, both painted afresh.
        f->resize(420, 240);
        f->move(list->geometry().right() - 200, list->geometry().top() + 200);
        exposed = QTest::qWaitForWindowExposed(f);
        list->repaint();
        f->repaint();
        filterShown = true;
        filterRect = f->frameGeometry();
        grabScreen(list->frameGeometry().united(filterRect), file);
        f->bCancel->click();
    });
    timer->start();
    list->RunQuery();
    out << file << ": title " << list->windowTitle() << ", rows " << rows << ", filter window shown " << filterShown
        << ", templates in the filter menu";
    for (QAction *a : list->mSQLFilter->actions())
        if (!a->isSeparator())
            out << " [" << a->text() << "]";
    out << "\n";
    const bool ok = filterShown && exposed && rows == 10 && list->mgTempl->isVisible();
    list.reset();
    DocListReportHooks() = TDocListReportHooks();
    return ok ? 0 : 2;
}

int chooserShot(TDBAccess &access, const QString &file, QTextStream &out)
{
    QWidget host;
    auto *lookup = new TDBLookup(&host);
    lookup->setObjectName(QStringLiteral("lkPatient"));
    lookup->SetAccess(&access);
    lookup->SetSearchTable(QStringLiteral("PATIENTS"));
    lookup->SetStyle(lsMultiSelect);
    QStringList marked;
    bool shown = false, exposed = false;
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto *chooser = qobject_cast<TDBDocForm *>(QApplication::activeModalWidget());
        if (!chooser || !chooser->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        setColumns(chooser->Grid);
        chooser->EnsureMarkerColumn();
        chooser->resize(700, 420);
        chooser->move(20, 20);
        exposed = QTest::qWaitForWindowExposed(chooser);
        for (int k : {int(Qt::Key_Down), int(Qt::Key_Insert), int(Qt::Key_Insert), int(Qt::Key_Down)}) {
            // The user types where the focus is.
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : chooser;
            QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(target, &e);
        }
        marked = chooser->Grid->MarkedKeys();
        shown = true;
        grabScreen(chooser->frameGeometry(), file);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : chooser, &esc);
    });
    timer->start();
    ChooseByLookup(lookup, QString());
    out << file << ": chooser shown " << shown << ", marked " << marked.join(u',') << "\n";
    return shown && exposed && marked == QStringList{QStringLiteral("2"), QStringLiteral("3")} ? 0 : 2;
}

} // namespace docform_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    test_support::FormsFolders forms;
    QDir().mkpath(forms.Root() + QStringLiteral("prog"));
    SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
    KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTextStream out(stdout);
    InitMaskDateUnit();
    RegisterGridOperatorModule();
    InsertRequestDebugInfoEnabled() = false;
    InstallDocForm();
    docform_shots_cpp::MainForm main;
    SetListMainForm(&main);
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("docformshot"), db);
    int rc = 0;
    {
        TDBAccess access;
        kernel_db::PointAtStandin(access, QStringLiteral("docformshot"), db->DatabaseName());
        access.Connect(7);
        TDBAccess::RegisterDefaultDBAccess(&access);
        docform_shots_cpp::prepare(access);
        rc = docform_shots_cpp::listShot(access, folder + QStringLiteral("/docform.png"), out);
        if (rc == 0)
            rc = docform_shots_cpp::chooserShot(access, folder + QStringLiteral("/docchooser.png"), out);
        FreeLookupDataModules();
        TDBAccess::UnregisterDefaultDBAccess(&access);
        access.Disconnect(false, false);
    }
    SetListMainForm(nullptr);
    UnregisterStandinDatabase(QStringLiteral("docformshot"));
    return rc;
}
