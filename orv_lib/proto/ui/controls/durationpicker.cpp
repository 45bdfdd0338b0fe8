/*
 * Edits a minute field through a text edit whose button offers preset durations from one menu that
 * the pickers share. A click aims the menu at the picker's field and pops it up; a later choice
 * writes to whatever field the menu holds then. The menu has no parent, so it lives until
 * FreeChooseDurationMenu, and a picker being destroyed withdraws its field.
 */
#include "orv_lib/proto/ui/controls/durationpicker.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/durationdata.h"

#include <QtGui/QAction>
#include <QtGui/QPainter>

namespace durationpicker_cpp {

QPointer<TChooseDurationMenu> &sharedMenu()
{
    // A QPointer turns null when the menu is deleted, so ChooseDurationMenu then builds a new one
    // instead of returning a dangling pointer.
    static QPointer<TChooseDurationMenu> menu;
    return menu;
}

// The button's picture: a clock face.
QIcon clockGlyph()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(48, 48, 48), 1.2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(QColor(32, 32, 160), 1.4));
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
    return QIcon(pm);
}

} // namespace durationpicker_cpp

TChooseDurationMenu::TChooseDurationMenu(QWidget *parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("ChooseDurationMenu"));
    FillDurationMenu();
}

void TChooseDurationMenu::FillDurationMenu()
{
    clear();
    TdmDurationData *dm = dmDurationData();
    for (int i = 0; i < 22; ++i) {
        QAction *a = addAction(dm->MinutesToText(int(TdmDurationData::PresetMinutes(i)), true).trimmed());
        connect(a, &QAction::triggered, this, [this, i] { ItemClick(i); });
    }
}

void TChooseDurationMenu::ItemClick(int Index)
{
    if (!Field)
        return;
    // Edit comes before the write so that the field meets a data set in edit mode; an Exception
    // from either step ends in a message here.
    try {
        if (TDataSet *ds = Field->DataSet())
            ds->Edit();
        Field->SetAsFloat(TdmDurationData::PresetMinutes(Index));
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
}

TChooseDurationMenu *ChooseDurationMenu()
{
    auto &menu = durationpicker_cpp::sharedMenu();
    if (!menu)
        menu = new TChooseDurationMenu();
    return menu;
}

void FreeChooseDurationMenu() { delete durationpicker_cpp::sharedMenu().data(); }

TorvDurationPicker::TorvDurationPicker(QWidget *Parent) : TorvExtDBEdit(Parent) {}

TorvDurationPicker::~TorvDurationPicker()
{
    TChooseDurationMenu *menu = durationpicker_cpp::sharedMenu();
    if (menu && menu->Field && menu->Field == Field())
        menu->Field = nullptr;
}

void TorvDurationPicker::LoadButtonGlyph(TorvExtEditButton *Button)
{
    Button->SetGlyph(durationpicker_cpp::clockGlyph());
}

void TorvDurationPicker::ButtonClick()
{
    // ReadOnly is tested here because ClickButton calls this directly, and SetButtonWhenReadOnly
    // can leave the button clickable.
    if (!isEnabled() || ReadOnly())
        return;
    TChooseDurationMenu *menu = ChooseDurationMenu();
    menu->Field = Field();
    PopupMenuAtButton(menu);
}
