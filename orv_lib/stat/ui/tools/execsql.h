#pragma once
// The SQL script window of the report catalogue (administrators only): a
// script is typed or loaded from a file, saved and run on the connection
// batch by batch (lines holding GO alone end a batch) under the wait
// window.  Script files are Windows-1251 text, as the other workstations
// write them.

#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <functional>

class QPlainTextEdit;
class QToolBar;
class QToolButton;
class TDBAccess;

class TfExecSQL : public QDialog
{
    Q_OBJECT
public:
    explicit TfExecSQL(QWidget *Parent = nullptr);

    QToolBar *ToolBar;
    QToolButton *tbLoad, *tbSave, *tbRun, *tbClose;
    QPlainTextEdit *Memo;

    void SetAccess(TDBAccess *Access) { access_ = Access; }
    QString FileName() const { return fileName_; }

    // The handlers (errors pass to the caller).
    void LoadClick();
    void SaveClick();
    void RunClick();
    // Loads a file as "Load script" does.
    void LoadFile(const QString &Name);

    // The file dialogs: the open dialog (Save false) or the save dialog,
    // starting in the folder; an empty name when cancelled.  Unset: the
    // standard file dialogs with "SQL scripts|*.sql".
    using TFileChooser = std::function<QString(QWidget *Parent, bool Save, const QString &Folder)>;
    static TFileChooser &FileChooser();

    // Modal over the connection; only an administrator opens it.
    static void Execute(TDBAccess *Access, QWidget *Owner = nullptr);

private:
    void textChanged();
    void guarded(const std::function<void()> &Action);
    TDBAccess *access_ = nullptr;
    QString fileName_;
};
