/*
 * Builds the process-wide configuration tree on first use, binds XML files to some of its branches
 * and hands out their nodes. The shared state sits in one TRoots object, which the accessors fill
 * step by step and FinalizeAllConfig empties, so node pointers from here die with that call.
 * Visual styles are clones of one template group, picked through the value of ActiveStyle. Common
 * settings follow a strict order: InitCommonConfigUnit opens sub-node creation, handlers join
 * CommonConfigInitializes, and the rights schema then makes DefineSettingsRights run them, close
 * creation and add one right per editable sub-node.
 */
#include "cfgroots.h"

#include "orv_lib/common/app/userdialogs.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgres.h"
#include "orv_lib/proto/config/cfgxml.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rttree.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace cfgroots_cpp {

// The state behind the functions below. The pointers start null and are filled on demand, so null
// means "not made yet"; all, versions, initializes and catcher are owned here and freed in
// FinalizeAllConfig, while schema is merely remembered.
struct TRoots {
    TCfgNode *all = nullptr;
    TCfgNode *versions = nullptr;
    TNotifyEventList *initializes = nullptr;
    TGlobalEventCatcher *catcher = nullptr;
    TRTSchema *schema = nullptr;
    // While false, the constructor of TCommonConfigSubNode throws. It turns false once
    // DefineSettingsRights has run the handlers.
    bool creationOpen = true;
    bool rightsDefined = false;
    // Cache for GetConfigFolder; empty means not yet worked out.
    QString configFolder;
};

TRoots &roots()
{
    static TRoots r;
    return r;
}

QString configText(const char *name) { return GetOrvLocalData()->Config->GetConstByName(QLatin1String(name)); }

// Keeps the separator style of an existing path: "D:\Data" gives a backslash, "/home/data" a
// slash, and a text with neither separator gives a slash.
QChar delimiterOf(const QString &folder)
{
    return folder.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
}

// The rights-schema handler, found again by its owner when the unit ends.
struct TSettingsRightsHandler {
    // Serves as identity alone: removeHandler compares it with the catcher to find this handler
    // among those of other units.
    TGlobalEventCatcher *owner;
    // A sender that is no TRTSchema arrives as null, in which case DefineSettingsRights still runs
    // the initialize handlers but registers no rights.
    void operator()(TObject *sender) const { DefineSettingsRights(dynamic_cast<TRTSchema *>(sender)); }
};

void removeHandler()
{
    TRoots &r = roots();
    if (!r.catcher)
        return;
    TNotifyEventList &l = RightsSchemaListeners();
    // Runs from the end, so that Delete(i) shifts just the entries already looked at.
    for (int i = l.Count() - 1; i >= 0; --i) {
        const TNotifyEvent m = l.GetMethod(i);
        // Gives null for a listener that holds another kind of callable, so foreign handlers are
        // passed over.
        const auto *h = m.target<TSettingsRightsHandler>();
        if (h && h->owner == r.catcher)
            l.Delete(i);
    }
    delete r.catcher;
    r.catcher = nullptr;
}

// Fills the template from which GetNode clones each new style. The styles node must already be a
// dynamic group, because the cast result is used directly; InitAllConfig sees to that one step
// earlier.
void defineStyleTemplate(TCfgNode *styles)
{
    auto *props = dynamic_cast<TDynamicGroupEditProps *>(styles->EditProps());
    TCfgNode *tpl = props->Template();
    tpl->DefineGroup(QStringLiteral("VisualStyle"));
    struct Item {
        const char *node, *caption;
        int def;
    };
    // Node name, caption constant and default. The node names also serve as lookup keys, so their
    // spelling must match the getters further down: GetStyleTreeRowHeight asks for "TreeRowHight",
    // exactly as written here.
    static const Item items[] = {
        {"HeaderHeight", "VSResumeHeaderHeight", 24}, {"ResumeRowHeight", "VSResumeRowHeight", 20},
        {"HeaderFontSize", "VSResumeHeaderFontSize", 10}, {"GlossRowHight", "VSGlossRowHight", 16},
        {"GlossFontSize", "VSGlossFontSize", 9}, {"NavRowHight", "VSNavRowHight", 16},
        {"NavFontSize", "VSNavFontSize", 8}, {"TreeRowHight", "VSTreeRowHight", 16},
        {"TreeFontSize", "VSTreeFontSize", 8}, {"GridRowHeight", "VSGridRowHeight", 1},
        {"GridFontSize", "VSGridFontSize", 8}, {"ExamsBtnsHeight", "VSExamsBtnsHeight", 25},
        {"ExamsBtnsFontSize", "VSExamsBtnsFontSize", 10}, {"ToolBarBtnsHeight", "VSToolBarBtnsHeight", 30},
    };
    for (const Item &i : items)
        tpl->GetNode(QLatin1String(i.node))->DefineInteger(configText(i.caption), i.def);
    tpl->GetNode(QStringLiteral("TreesClickArea"))->DefineBoolean(configText("VSTreesClickArea"), false);
}

// A name that the template lacks would not fail here: GetNode would add a plain node, and reading
// it would then raise because it has no default.
TCfgNode *styleValueNode(const char *name) { return GetActiveVisualStyle()->GetNode(QLatin1String(name)); }

} // namespace cfgroots_cpp

// ------------------------------------------------------------------ roots

void InitAllConfig()
{
    cfgroots_cpp::TRoots &r = cfgroots_cpp::roots();
    if (r.all)
        return;
    using cfgroots_cpp::configText;
    auto *all = new TCfgNode(QStringLiteral("AllConfig"));
    // Stored before the children exist, so a call that comes back in during the build returns at
    // once and does not start a second tree. The node is not put in the list behind
    // CfgTreeFindRoot.
    r.all = all;
    all->DefineGroup(configText("Settings"));
    all->GetNode(QStringLiteral("Local"))->DefineGroup(configText("Local"));
    TCfgNode *startUp = all->GetNode(QStringLiteral("StartUp"))->DefineGroup(configText("StartUp"));
    // Binding does not read the file; the first read of a value below StartUp does that.
    if (!startUp->Storer())
        startUp->SetStorer(std::make_unique<TCfgXmlStorer>(ExtractFilePath(GetProgramFileName()) +
                                                           QStringLiteral("StartUp.XML")));
    TCfgNode *user = all->GetNode(QStringLiteral("User"))->DefineGroup(configText("Private"));
    TCfgNode *styles = user->GetNode(QStringLiteral("VisualStyles"))->DefineDynamicGroup(configText("VisualStyles"));
    cfgroots_cpp::defineStyleTemplate(styles);
}

TCfgNode *AllConfigRoot()
{
    InitAllConfig();
    return cfgroots_cpp::roots().all;
}

// Unlike the accessors, asks without building the tree.
bool IsAllConfigCreated() { return cfgroots_cpp::roots().all != nullptr; }

TCfgNode *UserConfig() { return AllConfigRoot()->GetNode(QStringLiteral("User")); }

TCfgNode *LocalConfig()
{
    // The storer is bound here and not in InitAllConfig, because the path depends on the user
    // profile folder, which may be set later than the tree is built. The storer gets the function
    // that forms the path, not a finished text.
    TCfgNode *local = AllConfigRoot()->GetNode(QStringLiteral("Local"));
    if (!local->Storer())
        local->SetStorer(std::make_unique<TCfgXmlStorer>(TCfgFileNameFunc(LocalXmlFileName)));
    return local;
}

TCfgNode *StartUpConfig() { return AllConfigRoot()->GetNode(QStringLiteral("StartUp")); }

TCfgNode *CommonConfig()
{
    TCfgNode *all = AllConfigRoot();
    // FindChild and not GetNode: on a miss GetNode would make a plain TCfgNode, without the
    // sub-node class and rights of TCommonConfig.
    if (TCfgNode *c = all->FindChild(QStringLiteral("Common")))
        return c;
    auto *common = new TCommonConfig(QStringLiteral("Common"));
    all->AddChild(common);
    return common;
}

TCfgNode *VersionsConfig()
{
    InitAllConfig();
    cfgroots_cpp::TRoots &r = cfgroots_cpp::roots();
    if (!r.versions) {
        // Held by the smart pointer until the storer is bound. If finding the folder raises, the
        // node is freed, r.versions stays null and the next call tries again.
        auto versions = std::make_unique<TCfgNode>(QStringLiteral("Versions"));
        // A child read from the file without a default of its own gets "-1" as default, so its
        // value can be read without defining it first.
        versions->HasChildDefault = true;
        versions->ChildDefault = QStringLiteral("-1");
        const QString folder = GetConfigFolder();
        versions->SetStorer(std::make_unique<TCfgXmlStorer>(folder + cfgroots_cpp::delimiterOf(folder) +
                                                            QStringLiteral("Versions.xml")));
        r.versions = versions.release();
    }
    return r.versions;
}

QString GetUserXmlSettingsFolder()
{
    const QString profile = IncludeTrailingPathDelimiter(GetUserProfilePath());
    // The delimiter follows the profile path: "D:\U\" gives "D:\U\XML_Settings\".
    return profile + QStringLiteral("XML_Settings") + cfgroots_cpp::delimiterOf(profile);
}

QString GetConfigFolder()
{
    cfgroots_cpp::TRoots &r = cfgroots_cpp::roots();
    // The first answer holds until FinalizeAllConfig, so a later change of the settings file name
    // does not move the folder.
    if (!r.configFolder.isEmpty())
        return r.configFolder;
    const QString settings = GetSettingsFileName();
    QString base = settings.isEmpty() ? ExtractFilePath(GetProgramFileName()) : ExtractFilePath(settings);
    // Beside the program in a folder the user may not write to: the user's
    // data folder of the program.
    const QFileInfo baseInfo(orvwin::LocalPath(base));
    const QString programFolder = ExtractFilePath(GetProgramFileName());
    // Moves to the user's folder when three things hold together: base is the program's own
    // folder, it cannot be written to, and a user folder is known. A settings file elsewhere keeps
    // its folder even if that is read-only.
    if (baseInfo.absoluteFilePath() == QFileInfo(orvwin::LocalPath(programFolder)).absoluteFilePath() &&
        !baseInfo.isWritable() && !GetUserSettingsPath().isEmpty())
        base = GetUserSettingsPath();
    base = IncludeTrailingPathDelimiter(base);
    const QString folder = base + QStringLiteral("Config");
    const QString local = orvwin::LocalPath(folder);
    // LocalPath is used for the file system calls alone; the cached and returned path keeps the
    // form of base.
    if (!QFileInfo(local).isDir())
        QDir().mkdir(local);
    r.configFolder = folder;
    return folder;
}

QString LocalXmlFileName() { return GetUserXmlSettingsFolder() + QStringLiteral("local.XML"); }

// ------------------------------------------------------------ visual styles

TCfgNode *GetDefaultVisualStyle()
{
    // VisualStyles is a dynamic group, so a missing DefaultStyle is cloned from the template and
    // brings its values and defaults along.
    return UserConfig()->GetNode(QStringLiteral("VisualStyles"))->GetNode(QStringLiteral("DefaultStyle"));
}

void DefineActiveStyleChooser()
{
    TCfgNode *active = UserConfig()->GetNode(QStringLiteral("ActiveStyle"));
    // Must come before GetValue, which raises on a node without a default.
    active->SetDefault(QStringLiteral("DefaultStyle"));
    TCfgNode *styles = UserConfig()->GetNode(QStringLiteral("VisualStyles"));
    TCfgNode *chosen = styles->FindChild(active->GetValue());
    active->SetEditProps(new TNodeChooserEditProps(
        GetCfgResources()->CfgCaptions->GetConstByName(QStringLiteral("ActiveStyle")), chosen, styles));
}

TCfgNode *GetActiveVisualStyle()
{
    TCfgNode *active = UserConfig()->GetNode(QStringLiteral("ActiveStyle"));
    if (!active->EditProps())
        DefineActiveStyleChooser();
    TCfgNode *styles = UserConfig()->GetNode(QStringLiteral("VisualStyles"));
    TCfgNode *chosen = styles->FindChild(active->GetValue());
    // Happens when the named style has been removed, for example. The value is corrected too, so
    // that the next lookup finds DefaultStyle directly.
    if (!chosen) {
        chosen = GetDefaultVisualStyle();
        active->SetValueText(QStringLiteral("DefaultStyle"));
    }
    // Brings the chooser in line on each call, since the value can change without going through
    // it.
    if (auto *props = dynamic_cast<TNodeChooserEditProps *>(active->EditProps()))
        props->ChosenNode = chosen;
    return chosen;
}

int GetStyleTreeRowHeight() { return cfgroots_cpp::styleValueNode("TreeRowHight")->GetAsInteger(); }
int GetStyleTreeFontSize() { return cfgroots_cpp::styleValueNode("TreeFontSize")->GetAsInteger(); }
int GetStyleGridRowHeight() { return cfgroots_cpp::styleValueNode("GridRowHeight")->GetAsInteger(); }
int GetStyleGridFontSize() { return cfgroots_cpp::styleValueNode("GridFontSize")->GetAsInteger(); }
bool GetStyleTreesClickArea() { return cfgroots_cpp::styleValueNode("TreesClickArea")->GetAsBoolean(); }

// -------------------------------------------------------- common settings

TCommonConfig::TCommonConfig(const QString &Name) : TCfgNode(Name)
{
    // Makes the node a group even while it has no children; without edit properties an empty node
    // would count as a value.
    DefineGroup(cfgroots_cpp::configText("Common"));
}

// GetNode uses this to make missing children. It covers direct children alone: below a
// TCommonConfigSubNode the base class makes plain nodes, which are not bound to the creation
// window.
TCfgNodeClass TCommonConfig::ChildNodeClass()
{
    TCfgNodeClass cls = [](const QString &Name) { return new TCommonConfigSubNode(Name); };
    if (OnGetChildClass)
        OnGetChildClass(this, cls);
    return cls;
}

TCfgNode *TCommonConfig::NewInstance(const QString &Name) const { return new TCommonConfig(Name); }

TCommonConfigSubNode::TCommonConfigSubNode(const QString &Name) : TCfgNode(Name)
{
    if (!cfgroots_cpp::roots().creationOpen)
        throw Exception(QStringLiteral("Cannot create ") + Name + QStringLiteral(" at this time\r\n") +
                        QStringLiteral("Common config subnodes can be created BUT in CommonConfigInitializes "
                                       "events.\r\n\r\n") +
                        QStringLiteral("Realize follow sequence in your code:\r\n") +
                        QStringLiteral("1. In module initialization add your method to CommonConfigInitializes "
                                       "list:\r\n") +
                        QStringLiteral("  CommonConfigInitializes().Add(MyInitConfigMethod)\r\n") +
                        QStringLiteral("2. In your method body initialize your subnodes in CommonConfig"));
}

// The node "Print" needs the right "settingsPrint", the same name that DefineSettingsRights
// registers. The forced-apply test comes first so that a forced Apply skips the rights lookup as
// well.
bool TCommonConfigSubNode::CanEdit(int Flags)
{
    if (CfgForcedApply())
        return true;
    if (!TCfgNode::CanEdit(Flags))
        return false;
    return GetUserRight(QStringLiteral("settings") + Name())->AsBoolean();
}

TCfgNode *TCommonConfigSubNode::NewInstance(const QString &Name) const { return new TCommonConfigSubNode(Name); }

TNotifyEventList &CommonConfigInitializes()
{
    cfgroots_cpp::TRoots &r = cfgroots_cpp::roots();
    // Made on demand, so that modules can add handlers before InitCommonConfigUnit, which leaves
    // the list as it is.
    if (!r.initializes)
        r.initializes = new TNotifyEventList;
    return *r.initializes;
}

void InitCommonConfigUnit()
{
    cfgroots_cpp::TRoots &r = cfgroots_cpp::roots();
    r.creationOpen = true;
    r.rightsDefined = false;
    r.schema = nullptr;
    // The test keeps a repeated start from adding a second listener, which would make
    // DefineSettingsRights run twice for one schema and raise.
    if (!r.catcher) {
        r.catcher = new TGlobalEventCatcher;
        RightsSchemaListeners().AddMethod(cfgroots_cpp::TSettingsRightsHandler{r.catcher});
    }
    SetConfigBoolReader(ReadUserConfigBool);
    SetCfgRightManager(nullptr);
}

void DefineSettingsRights(TRTSchema *Schema)
{
    cfgroots_cpp::TRoots &r = cfgroots_cpp::roots();
    if (r.rightsDefined)
        throw Exception(QStringLiteral("defineRights is calling twice"));
    // Set before the handlers run, so a second call raises even when the first one failed half
    // way.
    r.rightsDefined = true;
    {
        // Closes creation on the way out, also when a handler throws. CommonConfig() itself may
        // still be called later, as the window applies to its sub-nodes.
        const auto cleanUp = OnScopeExit([&] { r.creationOpen = false; });
        if (r.initializes)
            r.initializes->CallAll(CommonConfig());
    }
    r.schema = Schema;
    if (!Schema)
        return;
    Schema->AddRootGroup(QStringLiteral("settings"), CfgCaption(QStringLiteral("Settings")));
    TCfgNode *common = CommonConfig();
    for (TCfgNode *child : common->Children()) {
        // Without edit properties there is no caption to name the right by.
        if (!child->EditProps())
            continue;
        Schema->AddRight(QStringLiteral("settings") + child->Name(), QStringLiteral("settings"),
                         TRTBoolVal::Create(false),
                         Format(CfgCaption(QStringLiteral("CanEditNode")), child->EditProps()->Caption()));
    }
}

void FinalizeAllConfig()
{
    cfgroots_cpp::TRoots &r = cfgroots_cpp::roots();
    // The tree goes first; resetting the fields afterwards lets a later InitAllConfig build anew.
    delete r.all;
    r.all = nullptr;
    delete r.initializes;
    r.initializes = nullptr;
    delete r.versions;
    r.versions = nullptr;
    r.configFolder.clear();
    r.schema = nullptr;
    r.rightsDefined = false;
    r.creationOpen = true;
    cfgroots_cpp::removeHandler();
    SetConfigBoolReader(nullptr);
    SetCfgRightManager(nullptr);
}

bool CanSaveGlobalSettings()
{
    if (!CurrentUserProfile())
        return true;
    return GetUserRight(QStringLiteral("dskGlobalSave"))->AsBoolean();
}

bool ReadUserConfigBool(const QString &Path)
{
    if (Path.isEmpty())
        return false;
    const QStringList parts = Path.split(QLatin1Char('\\'));
    try {
        // Checked ahead of GetNode, which would try to create a node of that name.
        if (!IsValidCfgNodeName(parts.first()))
            return false;
        TCfgNode *node = AllConfigRoot()->GetNode(parts.first());
        // For "User\Sound" this answers false until a host binds a storer to User. A first part
        // that was unknown has just been added by GetNode, has no storer and ends here too.
        if (!node->Storer())
            return false;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            if (!node->HasChild(parts[i]))
                return false;
            node = node->FindChild(parts[i]);
        }
        // The default is tested first because GetAsBoolean raises without one.
        return node->HasDefault() && node->GetAsBoolean();
    } catch (const Exception &) {
        return false;
    }
}
