#pragma once
// The SQL macros of the statistic reports (the table META_MACRO): a grid of
// code, name and expression with the code edit and the expression memo
// below it.  The bodies of these macros are expanded into every statement
// of every user, so only an administrator adds, changes or deletes them;
// anyone who reaches the list may read it.  A code of a built-in dialect
// macro cannot be taken.  After the window closes the connection's macro
// table is rebuilt.

#include <QtWidgets/QDialog>

class QPushButton;
class TDataSet;
class TDataSource;
class TDBAccess;
class TDBCache;
class TDBEdit;
class TDBRequest;
class TLC;
class TOrvDBMemo;
class TPowerDBGrid;

class TfMacroList : public QDialog
{
    Q_OBJECT
public:
    explicit TfMacroList(QWidget *Parent = nullptr);
    ~TfMacroList() override;

    TLC *LC1;
    TDBRequest *Request;
    TDBCache *Cache;
    TDataSource *DS;
    TPowerDBGrid *G;
    TDBEdit *fCode;
    TOrvDBMemo *fMacro;
    QPushButton *bNew, *bDelete, *bClose;

    // Binds the request to the connection, adds the built-in description
    // of META_MACRO and opens the list.  A missing table is created, by an
    // administrator only.
    void Open(TDBAccess *Access);
    bool CanWrite() const { return canWrite_; }

    void NewClick();
    void DeleteClick();
    // A pending edit is posted.
    void PostPending();

    // The table's description as the window creates it.
    static void CreateMacroTable(TDBAccess *Access);
    // Modal over the connection; the macro table rebuilt afterwards.
    static void Execute(TDBAccess *Access, QWidget *Owner = nullptr);

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void done(int Result) override;

private:
    void beforePost(TDataSet *DataSet);
    void checkWrite();
    void updateButtons();
    TDBAccess *access_ = nullptr;
    bool canWrite_ = false;
};
