#include "orv_lib/stat/ui/options/optionparts.h"

#include "orv_lib/rgen_lib/export/adoexport.h"
#include "orv_lib/rgen_lib/ui/export/exportmenus.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"

#include <QtGui/QAction>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>

namespace statoptions {

void AddKindRadios(QWidget *Parent, QButtonGroup *Group, QGridLayout *Grid, std::initializer_list<TKindRadio> Kinds)
{
    int row = 0;
    for (const TKindRadio &k : Kinds) {
        *k.Button = statdialogs::Named<QRadioButton>(Parent, k.Name);
        (*k.Button)->setText(QString::fromUtf8(k.Text));
        Group->addButton(*k.Button, k.Kind);
        Grid->addWidget(*k.Button, row++, 0);
    }
}

void BindExportChooser(QWidget *Owner, TADOExportList *List, QToolButton *Button, QMenu *Menu, QLabel *Label)
{
    List->LoadFromFile(ExportFormatsFileName());
    FillMenu(List, Menu, {}, {});
    QObject::connect(Menu, &QMenu::triggered, Owner, [List, Label](QAction *Action) {
        if (TExportItem *item = List->FindByCaption(Action->text()))
            Label->setText(item->Caption);
    });
    QObject::connect(Button, &QToolButton::clicked, Owner,
                     [Button, Menu] { Menu->popup(Button->mapToGlobal(QPoint(0, Button->height()))); });
}

void AddDirMacros(QMenu *Menu)
{
    for (const char *macro : {"%base_dir%", "%working_dir%", "%user_documents%"})
        Menu->addAction(QLatin1String(macro));
}

} // namespace statoptions
