#pragma once
// The order of a report's result models: lModels shows one line per model
// ("L_" or "G_" and the title; shared ones in navy) and the hidden lFiles
// the parallel lines of the order file ("L_"/"G_" and the upper-cased file
// name).  Up and Down move a line in both lists; OK writes lFiles into the
// order file.

#include <QtWidgets/QDialog>

class QListWidget;
class QPushButton;

class TfStatOrder : public QDialog
{
    Q_OBJECT
public:
    explicit TfStatOrder(QWidget *parent = nullptr);

    QListWidget *lModels, *lFiles;
    QPushButton *bUp, *bDown, *bOk, *bCancel;

    // The order file written on OK.
    QString OrderFileName;
    // Set by OK, cleared by Cancel.
    bool Changed = false;

    // Fills both lists with parallel lines.
    void SetLines(const QStringList &models, const QStringList &files);
    QStringList FileLines() const;

    void UpdateButtons();
    void bUpClick();
    void bDownClick();
    // Writes the order file and closes; a file that cannot be written is
    // reported and the dialog stays open.
    void bOkClick();
    void bCancelClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void exchange(int from, int to);
};
