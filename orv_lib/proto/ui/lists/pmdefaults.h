#pragma once
// The memory of each pop-up menu's default item: PopupMenuDefaults.ini,
// section PMDefaultSettings, one key per menu (the owning form's class,
// the menu's name and its tag or number), the value the name of the
// default item.  A menu set up here gets a submenu "PMDefaultSettingsGroup"
// of radio items choosing the default and an item resetting it; the
// form's tool buttons that drop the menu down show the default item's
// caption.
//
// A menu's name is its objectName, its tag the integer property "Tag";
// the default item is the menu's defaultAction().

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QString>

class QAction;
class QMenu;
class QToolButton;
class QWidget;

inline const QString PMDefaultsFileName = QStringLiteral("PopupMenuDefaults.ini");
inline const QString PMDefaultsSection = QStringLiteral("PMDefaultSettings");
inline const QString PMDefaultsGroupName = QStringLiteral("PMDefaultSettingsGroup");
inline const QString PMResetDefaultsName = QStringLiteral("PMResetDefaultSettings");
// Posted to the owning form after a default was chosen.
constexpr int PMDefaultChangedMessage = 1324;

// What the form owning a menu may answer.
class IPopupMenuDefaults
{
public:
    virtual ~IPopupMenuDefaults() = default;
    // Action 0: the index of the default item when none is remembered
    // (Result); action 1 (reset): true deletes the remembered one.
    // False: no answer.
    virtual bool QueryDefault(QMenu *Menu, int Action, int &Result) = 0;
    virtual bool AllowButtonCaption(QMenu *Menu, QToolButton *Button) = 0;
};

// Message 1324 with the menu.
class TPMDefaultChangedEvent : public QEvent
{
public:
    explicit TPMDefaultChangedEvent(QMenu *Menu);
    QPointer<QMenu> Menu;
};

// The menu's tag (property "Tag", 0 when unset).
int PMTag(const QMenu *Menu);
void SetPMTag(QMenu *Menu, int Tag);
// The nearest window owning the menu.
QWidget *PMOwnerForm(const QMenu *Menu);
// The key of the menu (Number > 0 used when the tag is not above 0).
QString GetPMDefaultsKey(const QMenu *Menu, int Number);
// The file read: common: the base folder's; else the user settings
// folder's when it exists, else the working folder's when it exists, else
// the user settings folder's.  Writes go to the base folder's (common) or
// the user settings folder's file.
QString PMDefaultsReadFile(bool Common);
QString PMDefaultsWriteFile(bool Common);
// The program's folder and the working folder.
QString BaseDir();
QString WorkingDir();

// EDBKernelError "CommonProcs.ValidatePMDefault.Error" for a missing or
// empty menu; the first default item or nil.
QAction *GetDefaultMenuItem(QMenu *Menu);
void SetupPMDefaults(QMenu *Menu, int Number, bool Common, int Tag = 0);
// The radio item's handler (Item: one of the submenu's radio items).
void PMSetDefaultClick(QAction *Item);
// The reset item's handler.
void PMResetDefaultClick(QAction *Item);
// Clicks the default item when visible and enabled; else with a control
// pops the menu up at the control's bottom-left corner.
void ClickDefaultOrPopup(QMenu *Menu, QWidget *Control = nullptr);
