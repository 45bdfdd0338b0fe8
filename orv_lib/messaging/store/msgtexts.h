#pragma once
// The messaging's texts: one data module per process (created on first use,
// freed by FreeMsgLc or with the application) holding four text tables:
// folder names, setting captions and choices, titles and questions, action
// captions.  A text is looked up by name; a missing name gives the name.
// It also carries the reminder menu template (caption, minutes as tag; the
// last item, the date choice, disabled).

#include "orv_lib/common/core/classreg.h"

#include <QtCore/QList>
#include <QtCore/QString>

class TLC;

struct TMsgReminderItem
{
    QString Caption;
    int Tag = 0;
    bool Enabled = true;
};

class TMsgLcForm : public TDataModule
{
    ORV_COMPONENT_CLASS(TMsgLcForm, TDataModule)
public:
    explicit TMsgLcForm(QObject *owner = nullptr);

    TLC *lcCategories, *LcConfig, *LcCommon, *ActionCaptions;
    QList<TMsgReminderItem> ReminderMenu;
};

// The module, created on first use.
TMsgLcForm *GetMsgLc();
void FreeMsgLc();
