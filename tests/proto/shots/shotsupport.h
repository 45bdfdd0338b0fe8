#pragma once
// What the screenshot programs share: the program's set-up (the output
// folder, temporary forms folders, a quiet list main form), a connected
// stand-in database, a described table of patients, a list window's data
// over a table, a grid's columns and grabbing the screen into a PNG.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "tests/proto/lists/quiet_main_form.h"
#include "tests/support/forms_folders.h"
#include "tests/support/meta_tables.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTextStream>
#include <QtWidgets/QApplication>

#include <functional>
#include <memory>
#include <optional>

class TDBRequest;
class TPowerDBGrid;
class TSqlServerStandin;

namespace shotsupport {

// The application of a screenshot program and what it sets up before any
// window: the folder the pictures go to (the first argument, else the
// current folder, made when missing), standard output for what was checked, and the parts
// chosen by flags.  Request debug information is always off.
class TShotProgram
{
public:
    enum Flag {
        // The forms folders point at a temporary folder.
        TempForms = 1,
        // The program file and the user's profile live in it as well.
        ProgramFolder = 2 | TempForms,
        MaskDate = 4,
        GridOperator = 8,
        // A quiet main form is the lists' main form for the program's life.
        ListMainForm = 16,
        ListWindows = ProgramFolder | MaskDate | GridOperator | ListMainForm,
        // Dates are shown as dd.mm.yyyy.
        DottedDates = 32 | MaskDate,
    };
    TShotProgram(int &argc, char **argv, int flags, const QString &programName = QStringLiteral("varnodex"));
    ~TShotProgram();
    TShotProgram(const TShotProgram &) = delete;
    TShotProgram &operator=(const TShotProgram &) = delete;

    // A picture's full name in the output folder.
    QString File(const QString &name) const { return Folder + QLatin1Char('/') + name; }
    // The temporary folder's root (with a closing slash).
    QString FormsRoot() const { return Forms ? Forms->Root() : QString(); }

    QApplication App;
    QString Folder;
    QTextStream Out;

private:
    std::optional<test_support::FormsFolders> Forms;
    list_fixture::TQuietMainForm Main;
    bool OwnsMainForm = false;
};

// An empty in-memory stand-in database registered under a name and an
// access connected to it; the access disconnects and the database goes
// away with the object.
class TShotDatabase
{
public:
    // beforeConnect adjusts the access's settings before it connects.
    explicit TShotDatabase(const QString &name, const std::function<void(TDBAccess &)> &beforeConnect = {});
    ~TShotDatabase();
    TShotDatabase(const TShotDatabase &) = delete;
    TShotDatabase &operator=(const TShotDatabase &) = delete;

    TDBAccess &Access() { return *Acc; }

private:
    QString Name;
    std::shared_ptr<TSqlServerStandin> Db;
    std::unique_ptr<TDBAccess> Acc;
};

// The kernel's metadata tables (tables, fields, links, system flags), empty.
void CreateMetaTables(TDBAccess &access);

// A field of a table's description: its name and data type.
using TFieldType = QPair<QString, int>;

// Describes a table keyed by <table>_ID (see kernel_db::DescribeTable).
void DescribeTable(TDBAccess &access, const QString &table, const QList<TFieldType> &fields,
                   const QString &custom = QString(), int size = 30);

// Creates and describes PATIENTS (PATIENTS_ID and the chosen columns of
// NAME, AGE and CITY, in the order given) with count rows of made-up
// patients ("Anna Berg 6", ...).
void AddPatients(TDBAccess &access, int count, const QStringList &columns, const QString &custom = QString());

// Makes r select every field of table (the table open for updates when
// asked); returns r.
TDBRequest *SelectAll(TDBRequest *r, TDBAccess &access, const QString &table, bool updates = false);

// A list window's data module over the whole table ordered by its key;
// tune adjusts the request (packets, updates) before the cache takes it.
TDBData *TableData(TDBListForm *owner, TDBAccess &access, const QString &table,
                   const std::function<void(TDBRequest *)> &tune = {});

// Replaces a grid's columns by the fields given with their titles; NAME
// columns get nameWidth, the others width.
void SetColumns(TPowerDBGrid *grid, const QList<QPair<const char *, const char *>> &columns, int width,
                int nameWidth = 200);

// Saves the whole screen as a picture once pending events are handled; true
// when the picture was written.
bool GrabScreen(const QString &file);
// Saves the screen's area as a picture.
void GrabArea(const QRect &area, const QString &file);
// Saves a window with a margin of 10 pixels around its frame.
void GrabFrame(const QWidget *window, const QString &file);

} // namespace shotsupport
