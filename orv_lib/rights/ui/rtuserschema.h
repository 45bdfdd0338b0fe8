#pragma once
// The framework's common rights (statistic reports, report looks, global
// settings, grid settings, messaging) and one right per tagged item of a
// program's main menu, in the schema "RT_ROLE"; and what a menu item
// allows the current user.  The order of use: BuildMenuRights from the
// main window's menu, EnsureSchema once, then MenuItemAccess per item.

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/rights/ui/rtedit.h"

#include <functional>

class QAction;
class QMenuBar;

// The main menu as the menu rights read it: a menu bar's items (QActions),
// each with its tag (the property "Tag", 0 for none), visibility, caption
// and sub-items (the actions of its QMenu).
class TOrvMainMenu
{
public:
    // The first menu bar of the owner (itself when it is one); none: no
    // items.
    explicit TOrvMainMenu(QObject *owner);
    QList<QAction *> Items() const;
    static QList<QAction *> SubItems(const QAction *item);
    static int Tag(const QAction *item);
    static void SetTag(QAction *item, int tag);

private:
    QMenuBar *bar_ = nullptr;
};

// The bits of a menu item's access: use, then change, create, delete as
// the access levels go.
enum TMenuAccessBit { maUse = 1, maChange = 2, maCreate = 4, maDelete = 8 };

class TdmOrvUserRightsSchema : public TDataModule
{
    ORV_COMPONENT_CLASS(TdmOrvUserRightsSchema, TDataModule)
public:
    explicit TdmOrvUserRightsSchema(QObject *owner = nullptr);
    TLC *lcSchema, *lcStat, *lcReadWriteEnum, *LcGridsCfg, *lcCommon, *lcIntConst;

    // The kind and default of a menu item's right (fixed here: a Boolean
    // right, allowed by default).
    static bool IsBooleanMenuRight(const QAction *item);
    static bool IsReadWriteMenuRight(const QAction *item);
    static int MenuRightDefault(const QAction *item);
    // 2 Boolean, 1 read/write, 0 access level.
    static int MenuRightKind(const QAction *item);

    // The caption lists and the named default values.
    virtual void Init();
    virtual void RegisterEditors();
    // lcCommon's lines into lcSchema, then the menu right lines.
    virtual void AddCommonRights();
    // Registers "RT_ROLE" and adds lcSchema's lines; "Invalid right
    // definition: " CR "line :<n>" CR and the text for a faulty line.
    virtual void BuildSchema();
    virtual QStringList ConstsToList(const TLC *consts);
    // Empty name: nullptr; an unknown one fails as an invalid line.
    virtual IRTValuePtr DefaultValueByName(const QString &name, int line);

    // Replaces the menu right lines and the item map with those of the
    // owner's main menu (items with a tag and visible, with their
    // sub-items); mapItem, when set, stands in for each item.
    using TMapMenuItem = std::function<QAction *(void *data, QAction *item)>;
    static void BuildMenuRights(QObject *menuOwner, const TMapMenuItem &mapItem = {}, void *mapData = nullptr);
    // Builds the schema once per process.
    static void EnsureSchema();
    // The TMenuAccessBit set the current user has on the item.
    static int MenuItemAccess(const QAction *item);
    // The current user's role is 1.
    static bool IsAdministratorRole();

    // The menu right lines and the item map ("Item<tag>=<code>") as
    // BuildMenuRights left them.
    static QStringList MenuRightLines();
    static QStringList MenuItemMap();

private:
    static void addMenuItem(const QString &parentCode, QAction *item, const TMapMenuItem &mapItem, void *mapData);
};

// The value classes of the unit: "TRTStatEnum", "TRTReadWriteEnum",
// "TRTGridsCfgEnum" (separate from the domain kinds of the same names).
const TRTValueClass *UserRightsValueClass(const QString &name);

class TRTStatEdit : public TEnumEdit
{
    ORV_COMPONENT_CLASS(TRTStatEdit, TEnumEdit)
public:
    using TEnumEdit::TEnumEdit;
    void ValueText(const IRTValuePtr &value, QString &text) override;
    int GetValueImageIndex(const IRTValuePtr &value) override;
};

class TRTReadWriteEdit : public TEnumEdit
{
    ORV_COMPONENT_CLASS(TRTReadWriteEdit, TEnumEdit)
public:
    using TEnumEdit::TEnumEdit;
    void ValueText(const IRTValuePtr &value, QString &text) override;
    int GetValueImageIndex(const IRTValuePtr &value) override;
};

class TRTGridsCfgEnumEdit : public TEnumEdit
{
    ORV_COMPONENT_CLASS(TRTGridsCfgEnumEdit, TEnumEdit)
public:
    using TEnumEdit::TEnumEdit;
    void ValueText(const IRTValuePtr &value, QString &text) override;
    int GetValueImageIndex(const IRTValuePtr &value) override;
};

// The end of the unit: the caption lists, the default values, the menu
// lists and the once flag.
void FinalizeUserRightsSchema();
