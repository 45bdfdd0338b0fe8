/*
 * Assembles the tree of user rights from text lines and answers which access the current user has
 * to a menu item. BuildMenuRights turns the tagged items of a menu into lines and a tag-to-code
 * map; EnsureSchema then fills the default values, registers the editors, joins the common and
 * menu lines and parses them into the schema. MenuItemAccess later goes from an item's tag through
 * the map to the user's right. These steps share one process-wide state, so the menu has to be
 * collected before EnsureSchema, which does its work once. The editors at the end take captions
 * from the same state and show nothing until Init has filled it.
 */
#include "orv_lib/rights/ui/rtuserschema.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rttree.h"
#include "orv_lib/rights/ui/rtcomplist.h"
#include "orv_lib/rights/ui/rtdomain.h"

#include <QtCore/QHash>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <memory>

namespace rtuserschema_cpp {

// This and the next two classes descend from the plain enum class but stay distinct, so that each
// can have its own editor and captions. Values are matched to them by pointer, which works because
// the static gives one object per class for the whole process.
const TRTValueClass *statEnum()
{
    static const TRTValueClass c(QStringLiteral("TRTStatEnum"), TRTEnumVal::ClassType(), &TRTEnumVal::Make, 2);
    return &c;
}
const TRTValueClass *readWriteEnum()
{
    static const TRTValueClass c(QStringLiteral("TRTReadWriteEnum"), TRTEnumVal::ClassType(), &TRTEnumVal::Make, 2);
    return &c;
}
const TRTValueClass *gridsCfgEnum()
{
    static const TRTValueClass c(QStringLiteral("TRTGridsCfgEnum"), TRTEnumVal::ClassType(), &TRTEnumVal::Make, 2);
    return &c;
}

// Outlives the data modules, which are created for one task and freed: whatever is needed later,
// such as captions and default values, is copied here.
struct RState {
    QStringList Stat, ReadWrite, GridsCfg;
    QHash<QString, IRTValuePtr> Defaults;
    bool SchemaMade = false;
    // Built by BuildMenuRights.
    QStringList MenuLines;
    // Entries have the form "Item12=MainMenuItem5Item12": the name made from an item's tag, then
    // the full code of its right. MenuItemAccess searches them.
    QStringList ItemMap;
};

RState &state()
{
    static RState s;
    return s;
}

// Leaves the text empty for a null value, for a value of another class (a descendant class too)
// and for a number beyond the list, which covers the empty lists before Init. Value 0 takes the
// first caption, the one numbered 1 in the constants.
void captionText(const QStringList &list, const TRTValueClass *cls, const IRTValuePtr &value, QString &text)
{
    text.clear();
    if (value && value->ValueClass() == cls && value->AsEnum() < list.size())
        text = list[value->AsEnum()];
}

// Takes a zero-based index and reports it counted from 1. Being noreturn, it lets callers carry on
// below the check as if the line were valid.
[[noreturn]] void invalidLine(int index, const QString &text)
{
    throw Exception(QStringLiteral("Invalid right definition: \rline :") + QString::number(index + 1) +
                    QLatin1Char('\r') + text);
}

const char *const kMainMenu = "MainMenu";

} // namespace rtuserschema_cpp

// ---------------------------------------------------------------- the menu

TOrvMainMenu::TOrvMainMenu(QObject *owner)
{
    if (!owner)
        return;
    // The owner may be the menu bar itself; otherwise findChild searches its descendants at any
    // depth and takes a match.
    bar_ = qobject_cast<QMenuBar *>(owner);
    if (!bar_)
        bar_ = owner->findChild<QMenuBar *>();
}

QList<QAction *> TOrvMainMenu::Items() const { return bar_ ? bar_->actions() : QList<QAction *>(); }

QList<QAction *> TOrvMainMenu::SubItems(const QAction *item)
{
    return item && item->menu() ? item->menu()->actions() : QList<QAction *>();
}

// An item without the property yields 0, because an invalid QVariant converts to 0. addMenuItem
// takes 0 to mean that the item has no right of its own.
int TOrvMainMenu::Tag(const QAction *item) { return item ? item->property("Tag").toInt() : 0; }

void TOrvMainMenu::SetTag(QAction *item, int tag) { item->setProperty("Tag", tag); }

// --------------------------------------------------- TdmOrvUserRightsSchema

TdmOrvUserRightsSchema::TdmOrvUserRightsSchema(QObject *owner) : TDataModule(owner)
{
    SetName(QStringLiteral("dmOrvUserRightsSchema"));
    // The module owns these constants and they die with it, hence the copies that Init makes.
    auto lc = [this](const char *name, const QStringList &lines) {
        auto *c = new TLC(this);
        c->SetName(QLatin1String(name));
        c->SetConsts(lines);
        return c;
    };
    // Starts empty; AddCommonRights fills it and BuildSchema parses it.
    lcSchema = lc("lcSchema", {});
    lcStat = lc("lcStat", {QStringLiteral("1=Нет доступа"), QStringLiteral("2=Создание+Изменение"),
                           QStringLiteral("3=Создание+Изменение+Удаление")});
    lcReadWriteEnum = lc("lcReadWriteEnum", {QStringLiteral("1=Нет доступа"), QStringLiteral("2=Просмотр"),
                                             QStringLiteral("3=Редактирование")});
    LcGridsCfg = lc("LcGridsCfg", {QStringLiteral("1=Нет доступа"), QStringLiteral("2=Все кроме полей сортировок"),
                                   QStringLiteral("3=Все настройки")});
    // Each line reads parent.code=caption*default. The parent is missing for a root, and the part
    // from '*' is missing for a node that only groups others. The default has to be a key of the
    // Defaults table filled in Init.
    lcCommon = lc(
        "lcCommon",
        {QStringLiteral("dsk=Общие права и настройки"),
         QStringLiteral("dsk.dskCfgStat=Настройка глобальных статистических запросов*IStatRepValDeny"),
         QStringLiteral("dsk.dskCfgStatLocal=Настройка локальных статистических запросов*IStatRepValDeny"),
         QStringLiteral("dsk.dskModifInitScript=Редактирование скриптов инициализации статзапросов*IBoolValFalse"),
         QStringLiteral("dsk.dskOptModifFldEnabled=Изменение признака \"Разрешить модификацию\" для полей "
                        "статзапросов*IBoolValFalse"),
         QStringLiteral("dsk.dskCfgRep=Настройка внешнего вида глобальных отчетов*IBoolValFalse"),
         QStringLiteral("dsk.dskCfgRepLocal=Настройка внешнего вида локальных отчетов*IBoolValFalse"),
         QStringLiteral("dsk.dskCfgRepRightEdit=Редактирование прав доступа к отчетам*IBoolValFalse"),
         QStringLiteral("dsk.dskGlobalSave=Сохранение глобальных настроек форм*IBoolValFalse"),
         QStringLiteral("dsk.dskGlobalUpdateGridCfg=Обновление настроек гридов для всех пользователей*IBoolValFalse"),
         QStringLiteral("dsk.dskCommonStatFltrs=Доступ к параметрам общих фильтров*IReadWriteValView"),
         QStringLiteral("dsk.dskAlienStatFltrs=Доступ к параметрам чужих фильтров*IReadWriteValDeny"),
         QStringLiteral("dsk.dskCfgGrid=Изменение настроек гридов*IEnumGridsCfgValFull"),
         QStringLiteral("dsk.dskMessaging=Обмен сообщениями"),
         QStringLiteral("dskMessaging.dskMsgModeration=Является модератором*IBoolValFalse"),
         QStringLiteral("dskMessaging.dskMsgReceiveAfterModeration=Получает сообщения только после "
                        "модерации*IBoolValFalse"),
         QStringLiteral("dskMessaging.dskMsgCanSendExtraPriority=Может отправлять экстренные сообщения*IBoolValFalse")});
    lcIntConst = lc("lcIntConst", {QStringLiteral("1=Основное меню")});
}

// With the answers of these three methods a menu right is boolean and granted by default: kind 2
// and default 1 select IBoolValTrue in addMenuItem.
bool TdmOrvUserRightsSchema::IsBooleanMenuRight(const QAction *) { return true; }
bool TdmOrvUserRightsSchema::IsReadWriteMenuRight(const QAction *) { return false; }
int TdmOrvUserRightsSchema::MenuRightDefault(const QAction *) { return 1; }

// The result is a row number of the defaults table in addMenuItem: 0 plain enum, 1 read/write, 2
// boolean. Boolean wins when both questions are answered with yes.
int TdmOrvUserRightsSchema::MenuRightKind(const QAction *item)
{
    if (IsBooleanMenuRight(item))
        return 2;
    return IsReadWriteMenuRight(item) ? 1 : 0;
}

// Asks for the numbers 1 to the line count, so the constants have to be numbered from 1 without
// gaps. Three lines give indexes 0 to 2, which are the enum values they describe.
QStringList TdmOrvUserRightsSchema::ConstsToList(const TLC *consts)
{
    QStringList out;
    const int n = consts->Consts() ? consts->Consts()->Count() : 0;
    for (int i = 1; i <= n; ++i)
        out << consts->GetConst(i);
    return out;
}

void TdmOrvUserRightsSchema::Init()
{
    auto &st = rtuserschema_cpp::state();
    st.Stat = ConstsToList(lcStat);
    st.ReadWrite = ConstsToList(lcReadWriteEnum);
    st.GridsCfg = ConstsToList(LcGridsCfg);
    // The keys are the names written after '*' in the schema lines, so a new name used there has
    // to be added here.
    st.Defaults = {
        {QStringLiteral("IEnumValDeny"), TRTEnumVal::Create(0)},
        {QStringLiteral("IEnumValView"), TRTEnumVal::Create(1)},
        {QStringLiteral("IBoolValFalse"), TRTBoolVal::Create(false)},
        {QStringLiteral("IBoolValTrue"), TRTBoolVal::Create(true)},
        {QStringLiteral("IStatRepValDeny"), TRTEnumVal::Create(rtuserschema_cpp::statEnum(), 0)},
        {QStringLiteral("IReadWriteValView"), TRTEnumVal::Create(rtuserschema_cpp::readWriteEnum(), 1)},
        {QStringLiteral("IReadWriteValDeny"), TRTEnumVal::Create(rtuserschema_cpp::readWriteEnum(), 0)},
        {QStringLiteral("IReadWriteValFull"), TRTEnumVal::Create(rtuserschema_cpp::readWriteEnum(), 2)},
        {QStringLiteral("IEnumGridsCfgValFull"), TRTEnumVal::Create(rtuserschema_cpp::gridsCfgEnum(), 2)},
    };
}

// The registry refuses a class that is already registered, so this must run once per filled
// registry; EnsureSchema sees to that with SchemaMade. Without the last three entries the special
// enums would be edited by TEnumEdit, the editor of their parent class.
void TdmOrvUserRightsSchema::RegisterEditors()
{
    TRTEdit::RegisterEditor<TEnumEdit>(TRTBoolVal::ClassType());
    TRTEdit::RegisterEditor<TEnumEdit>(TRTEnumVal::ClassType());
    TRTEdit::RegisterEditor<TRTMaskEdit>(TRTIntVal::ClassType());
    TRTEdit::RegisterEditor<TRTDateEdit>(TRTDateTimeVal::ClassType());
    TRTEdit::RegisterEditor<TRTCompList>(TRTCompListVal::ClassType());
    TRTEdit::RegisterEditor<TRTStatEdit>(rtuserschema_cpp::statEnum());
    TRTEdit::RegisterEditor<TRTReadWriteEdit>(rtuserschema_cpp::readWriteEnum());
    TRTEdit::RegisterEditor<TRTGridsCfgEnumEdit>(rtuserschema_cpp::gridsCfgEnum());
}

// Appends to lcSchema, so a second call on the same module would double the lines. Menu lines are
// taken as they are at this moment; a later BuildMenuRights does not reach a schema already made.
void TdmOrvUserRightsSchema::AddCommonRights()
{
    TQStringList *schema = lcSchema->Consts();
    schema->AddStrings(*lcCommon->Consts());
    schema->AddStrings(rtuserschema_cpp::state().MenuLines);
}

// An empty name is valid and gives no value, which marks a grouping node such as dsk. An unknown
// name raises with the line's number.
IRTValuePtr TdmOrvUserRightsSchema::DefaultValueByName(const QString &name, int line)
{
    if (name.isEmpty())
        return nullptr;
    const IRTValuePtr v = rtuserschema_cpp::state().Defaults.value(name);
    if (!v)
        rtuserschema_cpp::invalidLine(line, name);
    return v;
}

void TdmOrvUserRightsSchema::BuildSchema()
{
    TRTSchema *schema = RegisterRightsSchema(QStringLiteral("RT_ROLE"));
    const TQStringList *lines = lcSchema->Consts();
    for (int i = 0; i < lines->Count(); ++i) {
        const QString line = lines->Strings(i);
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype p = line.indexOf(QLatin1Char('.'));
        const qsizetype e = line.indexOf(QLatin1Char('='));
        if (e < 0)
            rtuserschema_cpp::invalidLine(i, line);
        // For "dsk.dskCfgGrid=..." p is 3 and e is 14, so the code is the 10 characters from
        // position 4, "dskCfgGrid", and the parent is "dsk". A line without a dot, such as
        // "dsk=...", is a root whose code is all that stands before '='.
        const QString code = p < 0 ? line.left(e) : (p < e ? line.mid(p + 1, e - p - 1) : QString());
        const QString parent = p < 0 ? QString() : line.left(p);
        const QString rest = line.mid(e + 1);
        // The first '*' ends the caption, so a caption cannot contain one itself.
        const qsizetype s = rest.indexOf(QLatin1Char('*'));
        const QString caption = s < 0 ? rest : rest.left(s);
        const QString valueType = s < 0 ? QString() : rest.mid(s + 1);
        if (caption.isEmpty() && valueType.isEmpty())
            continue;
        try {
            schema->AddRight(code, parent, DefaultValueByName(valueType, i), caption);
        } catch (const Exception &ex) {
            // Adds the line's number and text to whatever AddRight reports. The error for an
            // unknown default name passes through here too, so its own message then follows the
            // line's text.
            rtuserschema_cpp::invalidLine(i, line + QLatin1Char('\r') + ex.Message());
        }
    }
}

// Adds the item's line before those of its children. Leaving early for an untagged or invisible
// item also leaves out everything below it.
void TdmOrvUserRightsSchema::addMenuItem(const QString &parentCode, QAction *item, const TMapMenuItem &mapItem,
                                         void *mapData)
{
    if (!item || TOrvMainMenu::Tag(item) == 0 || !item->isVisible())
        return;
    // The mapped item replaces the original entirely: tag, caption and sub-items are read from it.
    // A null result drops the branch.
    if (mapItem)
        item = mapItem(mapData, item);
    if (!item)
        return;
    auto &st = rtuserschema_cpp::state();
    const QString name = QStringLiteral("Item") + QString::number(TOrvMainMenu::Tag(item));
    // Codes grow along the path: tag 5 under MainMenu gives "MainMenuItem5", and tag 12 below it
    // gives "MainMenuItem5Item12" with the parent "MainMenuItem5".
    const QString code = parentCode + name;
    st.ItemMap << name + QLatin1Char('=') + code;
    static const char *const defaults[3][2] = {{"IEnumValDeny", "IEnumValView"},
                                               {"IReadWriteValDeny", "IReadWriteValView"},
                                               {"IBoolValFalse", "IBoolValTrue"}};
    const char *def = defaults[MenuRightKind(item)][MenuRightDefault(item) != 0 ? 1 : 0];
    st.MenuLines << parentCode + QLatin1Char('.') + code + QLatin1Char('=') + MenuCaptionText(item->text()) +
                        QLatin1Char('*') + QLatin1String(def);
    for (QAction *sub : TOrvMainMenu::SubItems(item))
        addMenuItem(code, sub, mapItem, mapData);
}

void TdmOrvUserRightsSchema::BuildMenuRights(QObject *menuOwner, const TMapMenuItem &mapItem, void *mapData)
{
    auto &st = rtuserschema_cpp::state();
    // Cleared first, so that a repeated call replaces the earlier menu instead of adding to it.
    st.MenuLines.clear();
    st.ItemMap.clear();
    {
        // Created just for the caption of the root line, "MainMenu=Основное меню". That line has
        // no default value and so becomes a grouping node.
        std::unique_ptr<TdmOrvUserRightsSchema> tmp(CreateDataModule<TdmOrvUserRightsSchema>());
        st.MenuLines << QLatin1String(rtuserschema_cpp::kMainMenu) + QLatin1Char('=') + tmp->lcIntConst->GetConst(1);
    }
    for (QAction *item : TOrvMainMenu(menuOwner).Items())
        addMenuItem(QLatin1String(rtuserschema_cpp::kMainMenu), item, mapItem, mapData);
}

// The order matters: BuildSchema looks up the defaults made by Init and reads the lines joined by
// AddCommonRights. SchemaMade is set last, so a failure on the way does not count as a finished
// schema.
void TdmOrvUserRightsSchema::EnsureSchema()
{
    auto &st = rtuserschema_cpp::state();
    if (st.SchemaMade)
        return;
    std::unique_ptr<TdmOrvUserRightsSchema> dm(CreateDataModule<TdmOrvUserRightsSchema>());
    dm->Init();
    dm->RegisterEditors();
    dm->AddCommonRights();
    dm->BuildSchema();
    st.SchemaMade = true;
}

bool TdmOrvUserRightsSchema::IsAdministratorRole()
{
    TRTUserProfile *p = CurrentUserProfile();
    return p && p->GetRoleId() == 1;
}

// Without a positive tag or a current profile the item is merely usable, and the administrator
// role gets all four flags without a lookup. Otherwise the right's value decides.
int TdmOrvUserRightsSchema::MenuItemAccess(const QAction *item)
{
    const int tag = TOrvMainMenu::Tag(item);
    if (tag <= 0 || !CurrentUserProfile())
        return maUse;
    if (IsAdministratorRole())
        return maUse | maChange | maCreate | maDelete;
    try {
        const QString name = QStringLiteral("Item") + QString::number(tag);
        QString code;
        // The '=' in the comparison keeps Item1 from matching Item12. When a tag occurs twice in
        // the menu, the first entry decides.
        for (const QString &l : rtuserschema_cpp::state().ItemMap)
            if (l.startsWith(name + QLatin1Char('='))) {
                code = l.mid(name.size() + 1);
                break;
            }
        // Stays 0, no access, for a tag that the map does not hold.
        int level = 0;
        if (!code.isEmpty()) {
            const IRTValuePtr v = GetUserRight(code);
            level = v->ValueClass() == TRTBoolVal::ClassType() ? int(v->AsBoolean()) : int(v->AsEnum());
        }
        // Turns a level into that many low bits: 0 gives 0, 1 gives 1, 2 gives 3, 3 gives 7 and 4
        // gives 15. A granted boolean right counts as level 1; levels outside 0 to 4 give no
        // access.
        return level >= 0 && level <= 4 ? (1 << level) - 1 : 0;
    } catch (const std::exception &) {
        // A right that cannot be read counts as denied, so the error does not reach the menu code.
        return 0;
    }
}

QStringList TdmOrvUserRightsSchema::MenuRightLines() { return rtuserschema_cpp::state().MenuLines; }

QStringList TdmOrvUserRightsSchema::MenuItemMap() { return rtuserschema_cpp::state().ItemMap; }

// The name has to match exactly, including case; nullptr for any other name.
const TRTValueClass *UserRightsValueClass(const QString &name)
{
    if (name == QLatin1String("TRTStatEnum"))
        return rtuserschema_cpp::statEnum();
    if (name == QLatin1String("TRTReadWriteEnum"))
        return rtuserschema_cpp::readWriteEnum();
    if (name == QLatin1String("TRTGridsCfgEnum"))
        return rtuserschema_cpp::gridsCfgEnum();
    return nullptr;
}

// Releases the default values, captions and menu lines and clears SchemaMade, while the three enum
// classes remain. Before EnsureSchema runs again TRTEdit::FinalizeEditors has to empty the editor
// registry, or registering the same classes raises.
void FinalizeUserRightsSchema()
{
    rtuserschema_cpp::state() = rtuserschema_cpp::RState();
}

// ------------------------------------------------------------------ editors

void TRTStatEdit::ValueText(const IRTValuePtr &value, QString &text)
{
    rtuserschema_cpp::captionText(rtuserschema_cpp::state().Stat, rtuserschema_cpp::statEnum(), value, text);
}

int TRTStatEdit::GetValueImageIndex(const IRTValuePtr &value)
{
    if (!value || value->ValueClass() != rtuserschema_cpp::statEnum())
        return -1;
    // Values 0, 1 and 2 show images 2, 5 and 6; a higher value shows none.
    static const int images[] = {2, 5, 6};
    return value->AsEnum() < 3 ? images[value->AsEnum()] : -1;
}

void TRTReadWriteEdit::ValueText(const IRTValuePtr &value, QString &text)
{
    rtuserschema_cpp::captionText(rtuserschema_cpp::state().ReadWrite, rtuserschema_cpp::readWriteEnum(), value,
                                  text);
}

int TRTReadWriteEdit::GetValueImageIndex(const IRTValuePtr &value)
{
    if (!value || value->ValueClass() != rtuserschema_cpp::readWriteEnum())
        return -1;
    // Values 0, 1 and 2 show images 2, 3 and 4; a higher value shows none.
    return value->AsEnum() < 3 ? value->AsEnum() + 2 : -1;
}

void TRTGridsCfgEnumEdit::ValueText(const IRTValuePtr &value, QString &text)
{
    rtuserschema_cpp::captionText(rtuserschema_cpp::state().GridsCfg, rtuserschema_cpp::gridsCfgEnum(), value,
                                  text);
}

// Unlike the two editors above it sets no upper limit: a value of 3 would give image 7, not -1.
int TRTGridsCfgEnumEdit::GetValueImageIndex(const IRTValuePtr &value)
{
    if (!value || value->ValueClass() != rtuserschema_cpp::gridsCfgEnum())
        return -1;
    // 0, 1, 2 and above: 2, 4, 6 and the value plus 4.
    return value->AsEnum() + (value->AsEnum() <= 2 ? value->AsEnum() + 2 : 4);
}
