#pragma once
// The small dialogs of a batch report: the link dialog of a node
// (TfStatBatchLink, hosting the node's parameter form) and the sort order
// of a node's result (TDbRequestOrderEditDialog).  RegisterBatchDialogs
// sets them, with the batch run dialog, behind the batch model's dialog
// hooks.

#include "orv_lib/stat/batch/batchreport.h"

#include <QtWidgets/QDialog>

#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QToolButton;
class TDBRequest;
class TLC;

// How the batch dialogs are shown (none set: modally); true for OK.
using TBatchDialogRunner = std::function<bool(QDialog *Dialog)>;
TBatchDialogRunner &BatchDialogRunner();

class TfStatBatchLink : public QDialog, public IBatchLinkDialog
{
    Q_OBJECT
public:
    explicit TfStatBatchLink(QWidget *Parent = nullptr);

    QScrollArea *sbParams;
    QPushButton *bOk, *bCancel;
    TLC *LC1;

    QObject *ParamsHost() override;
    // The caption "Встраивание в пакет - <node caption>".
    bool Execute(const QString &NodeCaption) override;
};

class TDbRequestOrderEditDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TDbRequestOrderEditDialog(QWidget *Parent = nullptr);

    // The request's fields (alias, title), the key columns left out.
    QTableWidget *GFields;
    // Line 0 is the header; the others are the sort fields, checked for
    // ascending.
    QListWidget *ListBoxOrder;
    QToolButton *tbIn, *tbOut, *tbUp, *tbDown;
    QPushButton *bOk, *bCancel;
    TLC *LC1;

    // The rows and lines of the request; Caption follows the dialog's own.
    void SetRequest(const TDBRequest &Request, const QString &Caption);
    // The request's ORDER section rebuilt from the lines.
    void Apply(TDBRequest &Request) const;
    // The sort fields in order, each "ALIAS" or "ALIAS DESC".
    QStringList OrderLines() const;

    void tbInClick();
    void tbOutClick();
    // Direction -1 (up) or 1 (down).
    void MoveLine(int Direction);

private:
    void addLine(int Row, bool Ascending);
};

// The file names of a batch export: the folder and, per node, the name of
// its file inside that folder (lines "node caption=file name").
class TSaveBatchDBFDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TSaveBatchDBFDialog(QWidget *Parent = nullptr);

    QLineEdit *fPath;
    QToolButton *bSelPath;
    QTableWidget *FileNamesList;
    QPushButton *bOk, *bCancel;
    QWidget *pBottom;
    TLC *LC1;
    // The folder browser (none set: the platform's folder dialog): the
    // start folder and the title; true with the chosen folder.
    std::function<bool(QString &Folder, const QString &Title)> BrowseFolder;

    void SetNames(const QString &Folder, const QStringList &Names);
    QString Folder() const;
    QStringList Names() const;
    // The list shows every line and the dialog follows it, a line less at a
    // time while the dialog is taller than MaxHeight.
    void FitToLines(int MaxHeight);
    // Refuses (with its error shown, the old name kept) an empty name, a
    // name another line has (letter case ignored) and a name that is not a
    // plain file name (a folder separator or "..").
    bool SetFileName(int Row, const QString &Name);
    void bSelPathClick();

private:
    bool filling_ = false;
    QStringList names_;
};

// The export names dialog on Folder and Names; true after OK with the
// chosen folder (with a trailing separator) and the edited names.
bool ChooseBatchExportFiles(QString &Folder, QStringList &Names);
// A name that stays inside its folder: no folder separator, drive or "..".
bool IsPlainBatchFileName(const QString &Name);

// The order dialog on the request; on OK its ORDER section is rebuilt and
// the answer is true.
bool EditRequestOrder(TDBRequest *Request, const QString &Caption);

void RegisterBatchDialogs();
void UnregisterBatchDialogs();
