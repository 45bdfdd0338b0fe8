#include "orv_lib/stat/ui/options/optionparts.h"

#include "orv_lib/rgen_lib/export/adoexport.h"
#include "orv_lib/rgen_lib/ui/export/exportmenus.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"

#include <QtGui/QAction>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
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

QHBoxLayout *AddExportChooser(QWidget *Owner, QWidget *Parent, TADOExportList *List, QLabel *&Label,
                              QToolButton *&Button, QMenu *&Menu)
{
    using statdialogs::Named;
    Label = Named<QLabel>(Parent, "lblADOName");
    Label->setFrameShape(QFrame::StyledPanel);
    Label->setMinimumWidth(160);
    Button = Named<QToolButton>(Parent, "btnADO");
    Button->setText(QStringLiteral("..."));
    Menu = Named<QMenu>(Owner, "pmADO");
    auto *row = new QHBoxLayout;
    row->addWidget(Label, 1);
    row->addWidget(Button);
    List->LoadFromFile(ExportFormatsFileName());
    FillMenu(List, Menu, {}, {});
    QLabel *label = Label;
    QObject::connect(Menu, &QMenu::triggered, Owner, [List, label](QAction *Action) {
        if (TExportItem *item = List->FindByCaption(Action->text()))
            label->setText(item->Caption);
    });
    QToolButton *button = Button;
    QMenu *menu = Menu;
    QObject::connect(Button, &QToolButton::clicked, Owner,
                     [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
    return row;
}

void AddDirMacros(QMenu *Menu)
{
    for (const char *macro : {"%base_dir%", "%working_dir%", "%user_documents%"})
        Menu->addAction(QLatin1String(macro));
}

qint32 RowCountOf(const QLineEdit *Edit, qint32 Previous)
{
    bool ok = false;
    const qint32 v = Edit->text().trimmed().toInt(&ok);
    return ok ? v : Previous;
}

} // namespace statoptions
