#pragma once
// The small dialogs of the table commands: a number of rows and columns
// (insert table, split cells) and the separator of a table turned into
// text.

#include <QtWidgets/QDialog>

class QButtonGroup;
class QLineEdit;
class QSpinBox;

class TRVTableSizeDialog : public QDialog
{
    Q_OBJECT
public:
    // Caption: the window title; the boxes start at Rows and Columns and go
    // from 1 to the maxima.
    TRVTableSizeDialog(QWidget *Parent, const QString &Caption, int Rows, int Columns, int MaxRows = 100,
                       int MaxColumns = 60);
    QSpinBox *edRows, *edColumns;

    // True on OK, with the chosen numbers.
    static bool Execute(QWidget *Parent, const QString &Caption, int &Rows, int &Columns, int MaxRows = 100,
                        int MaxColumns = 60);
};

class TRVTableToTextDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TRVTableToTextDialog(QWidget *Parent);
    QButtonGroup *Choice; // 0 tab, 1 semicolon, 2 comma, 3 other
    QLineEdit *edOther;
    QString Separator() const;

    // True on OK with a separator that is not empty.
    static bool Execute(QWidget *Parent, QString &Separator);
};
