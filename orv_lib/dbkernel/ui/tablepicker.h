#pragma once
// The table picker of the structure editor.

#include <QtCore/QString>
#include <QtCore/QStringList>

class QWidget;

// A minimal table picker: one line per table (name=title); true when a
// table was chosen with OK, its name then in Name.
class TFindTableDlg
{
public:
    bool ExecuteForList(const QStringList &lines, QWidget *parent = nullptr);
    QString Name;
};
