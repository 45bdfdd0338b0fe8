#pragma once
// What the report and batch option dialogs share: the result kind radios
// in a column, the export format chooser (the formats of ADOExport.ini in
// a menu under "...", the chosen caption in a label) and the folder macro
// menu.

#include <QtCore/QString>

#include <initializer_list>

class QButtonGroup;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolButton;
class QWidget;
class TADOExportList;

namespace statoptions {

struct TKindRadio {
    QRadioButton **Button;
    const char *Name;
    const char *Text;
    int Kind;
};
// The radios in rows 0, 1, ... of column 0, each with its kind as id.
void AddKindRadios(QWidget *Parent, QButtonGroup *Group, QGridLayout *Grid, std::initializer_list<TKindRadio> Kinds);

// The label lblADOName, the button btnADO "..." and the menu pmADO (of
// Owner) in a row: the formats beside the settings file fill the menu, the
// button pops it up and a chosen format's caption goes into the label.
QHBoxLayout *AddExportChooser(QWidget *Owner, QWidget *Parent, TADOExportList *List, QLabel *&Label,
                              QToolButton *&Button, QMenu *&Menu);

// The items "%base_dir%", "%working_dir%" and "%user_documents%" (the
// dialog inserts the one chosen into its folder or file name).
void AddDirMacros(QMenu *Menu);

// A row count typed in an edit; a text that is no number keeps Previous.
qint32 RowCountOf(const QLineEdit *Edit, qint32 Previous);

} // namespace statoptions
