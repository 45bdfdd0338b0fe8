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
};

// Empties the menu and fills it for the holder's tree.  The macros are read
// once per holder (the rows of META_MACRO: caption LIB, else CODE).
void FillStatInsertMenu(QMenu *Menu, TfStatQuery &Holder, const TStatInsertMenuActions &Actions);
