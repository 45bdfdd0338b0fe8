#pragma once
// TfKrnTableLog: who created one record of one table and when, who changed
// it last and when (the kernel columns every table carries), and the
// record's change history from the audit table KRN_SYS_TRACE, user names
// taken from MEDECINS (a user without an entry shows as the bare id).  The
// window only reads.

#include "orv_lib/proto/ui/forms/customform.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TDataSource;
class TDBAccess;
class TDBCache;
class TDBRequest;
class TorvMultiLangEdit;
class TPowerDBGrid;
class TTableProps;

class TfKrnTableLog : public TorvCustomForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfKrnTableLog, TorvCustomForm)
public:
    explicit TfKrnTableLog(QWidget *Owner = nullptr);
    ~TfKrnTableLog() override;

    // Creates the window without owner, loads it and shows it modally when
    // the key is above 0 and a table name is given; else nothing.
    static void ShowTableLog(int Key, const QString &TableName);

    // Keeps the key, fills the table part from the table's metadata (an
    // unknown table raises "<name>: table not found ") and reloads.
    void Load(int Key, const QString &TableName);
    // Re-queries the record and its history (also the refresh button).
    void Reload();

    // The user's surname and first name from MEDECINS for a column holding
    // the user's id.
    static QString UserNameExpr(const QString &Column);
    // The id text, then a blank and the name in brackets when the name is
    // not blank.
    static QString UserText(const QString &IdText, const QString &Name);

    // The shared database access (the process's default access until set).
    TDBAccess *DBAccess1 = nullptr;

    QWidget *pTableInfo, *pSelectRec, *pTrace;
    QLineEdit *edTblName, *edID, *Edkrn1, *Edkrn2, *Edkrn3, *Edkrn4;
    TorvMultiLangEdit *edExtName;
    QCheckBox *chbTraceLog;
    QToolButton *bRefr;
    QLabel *lblCurrentRec;
    TPowerDBGrid *gSysTrace;
    TDBRequest *RSelectRec, *RSysTrace;
    TDBCache *CSelectRec, *CSysTrace;
    TDataSource *DSSysTrace;

    int Key() const { return key_; }
    TTableProps *Table() const { return table_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildRequests();
    void showRecord();

    int key_ = 0;
    TTableProps *table_ = nullptr;
};
