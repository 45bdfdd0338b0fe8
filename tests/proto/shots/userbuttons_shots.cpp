// Screenshots of the user-button editor on each of its three pages and of
// the document filter window with a parameter row and its sort page, for a
// look by eye on a display (for example under xvfb-run):
//   userbuttons_shots <folder>
// writes userbtn_command.png, userbtn_stat.png, userbtn_report.png,
// dbfilter_params.png and dbfilter_order.png.  Prints what it checked.
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/proto/config/cfgxml.h"
#include "orv_lib/proto/grid/prconfig.h"
#include "orv_lib/proto/ui/gridoperator/filterpickers.h"
#include "orv_lib/proto/ui/gridoperator/listconfig.h"
#include "orv_lib/proto/ui/lists/userbuttons.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>

namespace userbuttons_shots_cpp {

// GrabFrame copies what is on the screen without handling events, so pending painting, such as a
// page just switched to, has to be done first.
void grab(QWidget *w, const QString &file)
{
    QApplication::processEvents();
    shotsupport::GrabFrame(w, file);
}

// A parameter form with two filter rows.
class ShotParams : public QWidget, public IStatParamsForm
{
public:
    // The cache is only borrowed and must outlive the form; in shots it is declared outside the
    // block that holds the window.
    explicit ShotParams(TDBCache *c) : cache(c)
    {
        auto *l = new QFormLayout(this);
        auto *dept = new QComboBox(this);
        dept->addItems({QStringLiteral("Все отделения"), QStringLiteral("Хирургия")});
        l->addRow(QStringLiteral("Отделение"), dept);
        l->addRow(QStringLiteral("Дата с"), new QDateEdit(QDate(2026, 1, 1), this));
        save = new QPushButton(QStringLiteral("Сохранить"));
    }
    void DockParamToolbar(QToolBar *Bar, int Position) override
    {
        // With a position past the last action, value gives null and Qt then appends the button at
        // the end. The toolbar takes the button over as its owner.
        Bar->insertWidget(Bar->actions().value(Position), save);
    }
    QString GetOwnerCaption(int) override { return QStringLiteral("Общий"); }
    // This and the other empty methods satisfy the interface; pressing the window's buttons for
    // them does nothing.
    void ApplyFilters() override {}
    void SaveParamSetAs() override {}
    void SaveDefaultModel(const QString &) override {}
    void EditInputOrder() override {}
    void RefreshActiveFilters() override {}
    void FocusFirstParam() override {}
    QString GetReport() override { return QStringLiteral("Patients"); }
    QString DefaultSetName() const override { return QStringLiteral("Январь"); }
    void SetDefaultSetName(const QString &) override {}
    // Together with DefaultSetName this names the default set. The call to loaded in shots passes
    // the same name and the same owner 0, so the window is shown with its default set loaded.
    int DefaultSetOwner() const override { return 0; }
    TDBCache *DataSet() override { return cache; }
    void SetSaveHandler(const std::function<void()> &) override {}
    // Kept, unlike the save handler, because shots calls it to act as if a parameter set had just
    // been loaded.
    void SetParamSetLoadedHandler(const std::function<void(const QString &, int)> &h) override { loaded = h; }
    TDBCache *cache;
    QPushButton *save;
    std::function<void(const QString &, int)> loaded;
};

// Takes the three button pictures, then the two of the filter window. Returns 0 on success, 1 as
// soon as a window is not exposed and 2 when all pictures were taken but a check failed.
int shots(TDBAccess &access, const QString &folder, QTextStream &out)
{
    bool ok = true;
    // Declared before root, so the folder of bar.xml is removed only after the node that stores
    // into it is gone.
    QTemporaryDir tmp;
    TCfgNode root(QStringLiteral("UserToolBar"));
    root.DefineGroup(QStringLiteral("UserToolBar"));
    root.SetStorer(std::make_unique<TCfgXmlStorer>(tmp.filePath(QStringLiteral("bar.xml"))));
    // These two stand in for choosing a file and editing a formula and answer at once, so no
    // dialog can open and hold up the run.
    UserBtnServices().SelectStatReportFile = [](int) { return QString(); };
    UserBtnServices().EditFormulaText = [](TOrvLightForm *, const QString &, QString &) { return false; };
    // A drawn icon for the code "0".
    UserBtnServices().IconImage = [](const QString &code) {
        QImage image;
        if (code != QStringLiteral("0"))
            return image;
        // A new QImage has undefined pixels, hence the transparent fill. The circle of 14 pixels
        // starting at (1, 1) leaves a margin of one pixel. Codes other than "0" get a null image.
        image = QImage(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setBrush(QColor(40, 120, 200));
        p.setPen(Qt::NoPen);
        p.drawEllipse(1, 1, 14, 14);
        return image;
    };
    // Each row holds the node's name, which is also its caption, then its type, its command and
    // the picture's file name. A further type needs only another row.
    const char *const buttons[][4] = {{"RunLab", "WIN_COMMAND", "[WorkingDir]\\labview", "userbtn_command.png"},
                                      {"Patients", "STAT", "Patients.stat", "userbtn_stat.png"},
                                      {"MonthRep", "VTS_REPORT", "Month.rpt", "userbtn_report.png"}};
    for (const auto &b : buttons) {
        auto *n = new TCfgNode(QLatin1String(b[0]));
        // The node joins the tree before it is defined and filled; it is not deleted here, as it
        // now belongs to the tree.
        root.AddChild(n);
        n->DefineUserButton(QStringLiteral("UserButton"), true);
        n->SetAttribute(QStringLiteral("ExecType"), QLatin1String(b[1]));
        n->SetAttribute(QStringLiteral("ButtonCaption"), QLatin1String(b[0]));
        n->SetAttribute(QStringLiteral("Command"), QLatin1String(b[2]));
        n->SetAttribute(QStringLiteral("Params"), QStringLiteral("--db \"%Имя БД%\" --user %Имя пользователя%"));
        n->SetAttribute(QStringLiteral("PrmIsFrml"), QStringLiteral("1"));
        n->SetAttribute(QStringLiteral("WaitCmd"), QStringLiteral("1"));
        n->SetAttribute(QStringLiteral("ReportType"), QStringLiteral("S"));
        n->SetAttribute(QStringLiteral("Preview"), QStringLiteral("-1"));
        n->SetAttribute(QStringLiteral("Hint"), QStringLiteral("Подсказка кнопки ") + QLatin1String(b[0]));
        n->SetAttribute(QStringLiteral("Users"), QStringLiteral("12,15"));
        // Created after the attributes are set, since the form is given the node to show. It lives
        // for one pass, so the three windows don't cover each other at the same position.
        TfmCfgUserBtn f(nullptr, n);
        f.move(20, 20);
        f.show();
        if (!QTest::qWaitForWindowExposed(&f))
            return 1;
        grab(&f, folder + QLatin1Char('/') + QLatin1String(b[3]));
        out << b[3] << ": type " << f.cbExecType->currentText() << ", icon shown " << !f.lIcon->pixmap().isNull() << ", page "
            << f.pcTypes->currentWidget()->objectName() << "\n";
        // Compares the type chosen in the form with the index of the type written to the node. A
        // mismatch is remembered but doesn't stop the loop, so the remaining pictures are still
        // made. The page is only printed, not checked.
        ok = ok && f.cbExecType->currentIndex() == UserBtnTypes()->IndexOfType(QLatin1String(b[1]));
        f.close();
    }

    TDBRequest request;
    request.SetDBAccess(&access);
    request.From().Add()->SetTableName(QStringLiteral("PATIENTS"));
    // The names must match the columns and descriptions made by prepare; each is tied to PATIENTS
    // by its origin.
    for (const char *f : {"PATIENTS_ID", "SURNAME", "FIRSTNAME", "BIRTH"}) {
        TSelectItem *s = request.Select().Add();
        s->SetText(QLatin1String(f));
        s->SetOrigin(QStringLiteral("PATIENTS"));
    }
    TDBCache cache;
    cache.SetRequest(&request);
    cache.Open();
    // Two sort fields are set on the open cache; the sort page has to show exactly these, which
    // the size check of 2 further down relies on.
    cache.ApplyIndexFieldNames(QStringLiteral("SURNAME;FIRSTNAME"));
    {
        // The block destroys the window before the cache loses its request, as the window works on
        // that cache through the parameter form.
        TDBFilter filter;
        auto *params = new ShotParams(&cache);
        // Puts the parameter form into the window's scroll area, which then owns it, so params is
        // never deleted here. The cast holds because ShotParams is the only form given to this
        // window; it also adjusts the pointer, as IStatParamsForm is the second base. The hook is
        // set before SetParamsForm so that it is there when the form is handed over.
        PlaceRequiredParamControlsHook() = [](QWidget *, QScrollArea *box, IStatParamsForm *p) {
            box->setWidget(static_cast<ShotParams *>(p));
        };
        filter.SetParamsForm(params);
        filter.SetCaptionBase(QStringLiteral("Пациенты"));
        // Needs the handler that SetParamsForm is expected to have installed; calling an empty
        // std::function would throw.
        params->loaded(QStringLiteral("Январь"), 0);
        filter.SetOrderVisible(true);
        filter.move(20, 20);
        filter.show();
        if (!QTest::qWaitForWindowExposed(&filter))
            return 1;
        grab(&filter, folder + QStringLiteral("/dbfilter_params.png"));
        out << "dbfilter_params.png: caption " << filter.windowTitle() << ", default " << filter.fDefault->isChecked()
            << "\n";
        // The same window serves for both pictures; only the page changes, and grab lets it paint.
        filter.PC->setCurrentWidget(filter.pgOrder);
        grab(&filter, folder + QStringLiteral("/dbfilter_order.png"));
        // The frame may be missing, in which case "none" is printed and the check below fails.
        out << "dbfilter_order.png: order " << (filter.OrderFrame ? filter.OrderFrame->OrdIntList.join(u',') : "none")
            << "\n";
        ok = ok && filter.OrderFrame && filter.OrderFrame->OrdIntList.size() == 2;
        filter.close();
        PlaceRequiredParamControlsHook() = nullptr;
    }
    // The cache is detached from the request while both still exist.
    cache.SetRequest(nullptr);
    // Puts the global services back to their defaults, dropping the three functions set at the
    // start.
    UserBtnServices() = TUserBtnServices();
    return ok ? 0 : 2;
}

// Writes the descriptions straight into the metadata tables, so each field has its own Label, size
// and place in the order. ORD follows the columns of the create statement, and a column added
// there needs a METAFIELD row as well.
void prepare(TDBAccess &access)
{
    shotsupport::CreateMetaTables(access);
    for (const char *sql :
         {"insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) values ('PATIENTS', 'PATIENTS_ID', '', "
          "'T')",
          "insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, FSIZE, CUSTOM) values "
          "('PATIENTS', 'PATIENTS_ID', 1, 1, 'F', 'T', 4, 'Label=Код'), "
          "('PATIENTS', 'SURNAME', 2, 3, 'F', 'T', 40, 'Label=Фамилия'), "
          "('PATIENTS', 'FIRSTNAME', 3, 3, 'F', 'T', 40, 'Label=Имя'), "
          "('PATIENTS', 'BIRTH', 4, 4, 'F', 'T', 8, 'Label=Дата рождения')",
          "create table PATIENTS(PATIENTS_ID int not null primary key, SURNAME varchar(40), FIRSTNAME varchar(40), "
          "BIRTH datetime)",
          "insert into PATIENTS values (1, 'Ivanova', 'Anna', '1980-02-03')"})
        access.ExecSQL(QString::fromUtf8(sql));
    access.LoadMetadata();
}

} // namespace userbuttons_shots_cpp

int main(int argc, char **argv)
{
    // Temporary forms folders are enough here; the program file and the list main form are not set
    // up.
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::TempForms);
    shotsupport::TShotDatabase db(QStringLiteral("userbtnshot"));
    // The language is chosen before prepare loads the metadata.
    db.Access().SetLanguage(2);
    userbuttons_shots_cpp::prepare(db.Access());
    return userbuttons_shots_cpp::shots(db.Access(), program.Folder, program.Out);
}
