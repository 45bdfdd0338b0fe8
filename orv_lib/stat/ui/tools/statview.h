#pragma once
// A database view made from a statistic report.  TfStatView names the view
// (name and title), creates it from the report's request (or from a
// replacing statement edited in TOverrideViewSQLDialog) or drops it;
// creating and dropping need the administrator's right, the name must be a
// plain identifier and no other kind of database object may carry it.

#include "orv_lib/stat/ui/design/statquerywindow.h"

#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDBAccess;
class TDBRequest;
class TLC;

// The replacing statement of a view.  Edit shows it (or the default
// statement when there is none); OK is enabled while the text is not empty
// and differs from both the opening text and the default statement, and
// it closes only when the new statement describes the same columns as the
// default one (Check).
class TOverrideViewSQLDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TOverrideViewSQLDialog(QWidget *Parent = nullptr);

    TLC *LC1;
    QPlainTextEdit *Memo;
    QPushButton *bOk, *bCancel, *bDefault;

    // True on OK, with the edited statement in SQL.
    static bool Edit(TDBAccess *Access, const QString &DefaultSQL, QString &SQL, QWidget *Parent = nullptr);
    // True when both statements, as the server describes them, have the
    // same number of columns and, column by column, the same name (letter
    // case aside), data type and size.
    static bool Check(TDBAccess *Access, const QString &DefaultSQL, const QString &SQL);
    // The columns of a statement as the server describes them:
    // "NAME:type:size" each.
    static QStringList Describe(TDBAccess *Access, const QString &SQL);

    void Bind(TDBAccess *Access, const QString &DefaultSQL, const QString &SQL);
    // OK: the check; a failed check shows texts 1 and 2 and keeps the
    // dialog open.
    void OkClick();
    void UpdateButtons();

private:
    TDBAccess *access_ = nullptr;
    QString default_, opened_;
};

// What the view dialog works on: the connection, the report's request
// (compiled; the view is created from it) and the designer's save and
// reload of the report's definition.
struct TStatViewTarget {
    TDBAccess *Access = nullptr;
    TDBRequest *Request = nullptr;
    std::function<bool()> SaveReport;
    std::function<void()> ReloadDefinition;
};

class TfStatView : public QDialog
{
    Q_OBJECT
public:
    explicit TfStatView(QWidget *Parent = nullptr);

    TLC *LC1;
    QLineEdit *fName, *fTitle;
    QCheckBox *cbAutoLinks, *cbDrop, *cbOverride;
    QPushButton *bSQL, *bExecute, *bCancel;
    QPlainTextEdit *mSQL;

    // On start: the view of the report (its current name, title, links
    // flag and replacing lines; SQL the request's compiled statement).
    // "Удалить представление" shows only while a view of the current name
    // is described in the database.
    void Bind(const TStatViewTarget &Target, const TStatViewDefinition &View);
    // What OK hands back to the designer.
    TStatViewDefinition Result() const;
    // The view the report has now (after a create, the new name; after a
    // drop, none).
    QString CurrentName() const { return current_; }

    // "Выполнить": the checks, the save, then the drop or the create.  The
    // dialog closes with OK when the view was made or dropped.
    void ExecuteClick();
    // "Переопределить запрос" ticked without a replacing statement opens
    // the override dialog at once (cancelled: unticked again); "SQL" opens
    // it whenever the box is ticked.
    void OverrideClick();
    void SQLClick();

    // Whether a name may become a view: letters, digits and "_", a letter
    // or "_" first, at most 30 characters, no reserved word.
    static bool IsPlainViewName(const QString &Name);

private:
    bool execute();
    bool isSystemTable(const QString &Name);
    // The server's object of the name: 0 none, else its id; Type its kind
    // ("V" a view).
    int findObject(const QString &Name, QString &Type);
    void dropView(const QString &Name);
    void updateControls();

    TStatViewTarget target_;
    QString current_, defaultSQL_, override_;
    QString title_;
    bool dropped_ = false;
};

// The view dialog as the designer's view button opens it (registered with
// StatQueryViewDialog by the library's start-up).
bool ShowStatViewDialog(TStatViewDefinition &View);
