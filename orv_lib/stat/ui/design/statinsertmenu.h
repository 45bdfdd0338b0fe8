#pragma once
// The insert menu of the designer's SQL edits, rebuilt for the current
// table tree each time it opens: one submenu per table node with its
// fields (inserting "<alias>.<field> "), in the main designer a separator
// and "Subquery", and the macros of META_MACRO (inserting "<CODE>()").

#include <QtCore/QString>

#include <functional>

class QMenu;
class QTextEdit;
class TfStatQuery;

// Inserts the trimmed text at the caret of the edit, with a blank before
// it (unless at the start or after a blank) and after it (unless at the
// end or before a blank); the caret goes after the text.
void StatInsertText(QTextEdit *Edit, const QString &Text);

struct TStatInsertMenuActions {
    // The text chosen (a field reference or a macro call).
    std::function<void(const QString &Text)> Insert;
    // "Subquery" (none: the item is left out).
    std::function<void()> InsertSubquery;
    // The pickers of the further items; an item whose picker is missing is
    // left out.  "Активные фильтры" (only while active filters exist): the
    // filter's name, table and field.
    std::function<bool(QString &Name, QString &Table, QString &Field)> ChooseActiveFilter;
    // "Динамический фильтр": a table and one of its fields.
    std::function<bool(QString &Table, QString &Field)> ChooseTableField;
    // The current selection and the resource "Таблица": a table.
    std::function<bool(QString &Table)> ChooseTable;
    // The resource "Ссылка на запись": the resource code of a record.
    std::function<bool(QString &Code)> ChooseRecordCode;
    // "Настройка..." under the macros (administrators): after it the
    // macros are read again.
    std::function<void()> SetupMacros;
};

// The text of an active filter's parameter: ":" and the name; a name that
// begins with AF_TI_ becomes AF_TI_<table>.<field>; blanks become "_".
QString StatActiveFilterParam(const QString &Name, const QString &Table, const QString &Field);

// Empties the menu and fills it for the holder's tree.  The macros are read
// once per holder (the rows of META_MACRO: caption LIB, else CODE).  Fields
// with the custom properties LookupValues and LookupKeys also offer their
// values (inserting the key, quoted for a string field) under
// "Вставить значение поля выборки".
void FillStatInsertMenu(QMenu *Menu, TfStatQuery &Holder, const TStatInsertMenuActions &Actions);
