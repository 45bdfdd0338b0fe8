#pragma once
// The modal picker of a table of the database description, a field of a
// table, or any named item: rows of NAME and TITLE (and optionally
// COMMENT) in a read-only grid, a filter edit with its operator above each
// column narrowing the rows as the user types.  Descendants (set-up
// dialogs of other subsystems) override the virtual operations.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TDataSet;
class TDataSource;
class TDBAccess;
class TLC;
class TOrvClientDataSet;
class TPowerDBGrid;

// Filter operators of the picker's combos.
enum TFindTableOperator { foStartsWith = 0, foContains = 1, foEndsWith = 2 };

// Whether value passes filter under the operator: an empty filter passes;
// both texts are upper-cased by the locale's rules; "ends with" looks at
// the first occurrence only, so a value that holds the filter earlier as
// well does not pass; an unknown operator passes.
bool TextMatchesOperator(int Operator, const QString &Value, const QString &Filter);

class TFindTableDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TFindTableDlg(QWidget *parent = nullptr);
    ~TFindTableDlg() override;

    // ---- parts
    TLC *LC1;
    TOrvClientDataSet *T = nullptr;
    TDataSource *DataSource1;
    QFrame *Panel1, *pName, *pTitle, *pComment, *pBottom;
    QLineEdit *fName, *fTitle, *fComment;
    QComboBox *fNameOP, *fTitleOP, *fCommentOP;
    TPowerDBGrid *G;
    QPushButton *bOk, *bCancel;

    // When both are set before showing, the picker starts on the row whose
    // field LocateField equals LocateValue.
    QString LocateField, LocateValue;

    // The current row of the items.
    QString TNAME() const;
    QString TTITLE() const;
    int TID() const;

    // ---- fill and show (true: OK with a row)
    bool ExecuteForDatabase(TDBAccess *Access);
    void FillFromDatabase(TDBAccess *Access);
    bool ExecuteForFields(TDBAccess *Access, const QString &TableName);
    // name=value lines; false at once for no list.
    bool ExecuteForList(const QStringList *Lines);
    // Nodes carry the table name in column 0 and the label in column 1
    // (or the name as text and the label as Qt::UserRole + 1 data); after
    // OK the first node of the chosen name becomes current.
    void ExecuteForTree(QTreeWidget *Tree);
    // Copies the records of DataSet; after OK with a row, locates it on the
    // id field.  An empty data set: nothing is shown (false).
    bool FillFromDataSet(TDataSet *DataSet, const QString &IdField, const QString &NameField,
                         const QString &TitleField, const QString &CommentField = QString());
    // Caption (when given), titles off, the NAME column's width in percent
    // of the grid (1..100).
    void SetupView(const QString &Caption, bool HideTitles, int NameWidthPercent);
    void ClearItems();
    void LocateInitialItem();
    // Whether the current row of the items passes the three filters.
    virtual bool MatchesFilter();

    // The picker of the class on which it is called, kept for reuse.
    static bool SelectTable(TDBAccess *Access, QString &TableName);
    // Chooses a table (when TableName is empty) and then a record of it
    // through the lookup's search; Key is the record's key as text.
    static bool SelectTableRecord(TDBAccess *Access, QString &TableName, QString &Key);
    // The shared picker (created on first use by SelectTable).
    static TFindTableDlg *Shared();
    static void FreeShared();

protected:
    virtual void CreateItemsDataSet();
    virtual void Accept();
    virtual void Refilter();
    virtual void AlignFilterPanels();
    // Moves to the first row, locates the initial item, shows modally; true
    // on OK while the filtered items are not empty.
    bool ShowAndAccept();
    void AddCommentColumn(const QString &Title);
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void fNameChange();
    void addRow(int Id, const QString &Name, const QString &Title, const QString &Comment = QString());
    bool routeKey(QKeyEvent *e);
};

class TFindTools
{
public:
    // Picks from name=title lines with a new picker; true with the name.
    static bool SelectFromList(const QStringList &Lines, QString &Name, const QString &Caption = QString(),
                               bool HideTitles = false, int NameWidthPercent = 0, QWidget *Parent = nullptr);
};

// The key of a user chosen in the record chooser of the users' table
// (GetUserTableName) on the default database access; 0 when cancelled or
// without a users' table.  The user buttons' "add user" (UserBtnServices).
int ChooseUserFromList();

// Makes the structure editor's table picker this one; frees the shared
// picker and drops that.
void InstallTablePicker();
void FreeTablePicker();
