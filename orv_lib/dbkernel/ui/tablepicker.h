#pragma once
// The table picker of the structure editor.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QWidget;

// Picks one of name=title lines; true with the chosen name.
using TTableListPicker = std::function<bool(const QStringList &Lines, QString &Name, QWidget *Parent)>;
// The picker the framework's windows install (the full table picker); nil
// goes back to the plain one below.
void SetTableListPicker(const TTableListPicker &Picker);

// One line per table (name=title); true when a table was chosen with OK,
// its name then in Name.  Uses the installed picker when there is one,
// else a plain filtered list.
class TStructTablePicker
{
public:
    bool ExecuteForList(const QStringList &lines, QWidget *parent = nullptr);
    QString Name;
};
