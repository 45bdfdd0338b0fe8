#pragma once
// The duration picker: a data-aware edit of a minute field whose button
// opens the menu of preset durations (5 minutes to 20 days of 8 hours).
// The field's text goes through the duration data module (bound with
// BindField), so typed text is parsed into minutes there.

#include "orv_lib/proto/ui/controls/extedit.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMenu>

// The menu of the 22 preset durations, one for all pickers, made on first
// use.  A choice puts the data set of Field into edit mode and gives the
// field the preset's minutes.
class TChooseDurationMenu : public QMenu
{
    Q_OBJECT
public:
    explicit TChooseDurationMenu(QWidget *parent = nullptr);
    // The field that receives the chosen duration (a picker that goes away
    // takes its field back).
    TField *Field = nullptr;
    // Empties the menu and adds the 22 items captioned with the presets'
    // texts with units.
    void FillDurationMenu();
    // What choosing the item at Index does.
    void ItemClick(int Index);
};

// The shared menu (made on first use) and its end.
TChooseDurationMenu *ChooseDurationMenu();
void FreeChooseDurationMenu();

class TorvDurationPicker : public TorvExtDBEdit
{
    Q_OBJECT
public:
    explicit TorvDurationPicker(QWidget *Parent = nullptr);
    ~TorvDurationPicker() override;

protected:
    void LoadButtonGlyph(TorvExtEditButton *Button) override;
    // Nothing while the edit is disabled or read-only; otherwise the shared
    // menu, aimed at this edit's field, pops up at the button.
    void ButtonClick() override;
};
