#pragma once
// The process-wide roots of the configuration tree.
//
//   AllConfig                  group "Settings", no storer
//     Local                    group "Local": local.XML in the user's XML
//                              settings folder (bound by LocalConfig)
//     StartUp                  group "StartUp": StartUp.XML in the
//                              program's folder
//     User                     group "Private", no storer (a host may bind
//                              one)
//       VisualStyles           dynamic group of visual styles
//       ActiveStyle            the chosen style's name
//     Common                   TCommonConfig: one right per sub-node
//   Versions                   separate root: Versions.xml in the
//                              configuration folder, the published version
//                              of each shared user file (default -1)
//
// Folders: the user's XML settings folder is the user profile folder +
// "XML_Settings"; the configuration folder is "Config" beside the current
// settings file (the program's folder when none is set; the user's data
// folder of the program when that folder is not writable).
//
// The roots live from their first use to FinalizeAllConfig.  Main thread
// only.

#include "orv_lib/proto/config/cfgtree.h"

#include "orv_lib/common/lists/lists.h"

class TRTSchema;

// Creates AllConfig once per process (later calls do nothing).
void InitAllConfig();
TCfgNode *AllConfigRoot();
bool IsAllConfigCreated();
TCfgNode *UserConfig();
// Binds local.XML on the first call.
TCfgNode *LocalConfig();
TCfgNode *StartUpConfig();
// Creates "Common" when missing.
TCfgNode *CommonConfig();
TCfgNode *VersionsConfig();

// The user profile folder + "XML_Settings" and a delimiter; raises
// "UserProfilePath is not defined" while the profile folder is not set.
QString GetUserXmlSettingsFolder();
// The configuration folder (no final delimiter), created (one level) on the
// first call in the process.
QString GetConfigFolder();
QString LocalXmlFileName();

// ---- visual styles (User/VisualStyles, User/ActiveStyle)

// User/VisualStyles/DefaultStyle, made from the template when missing.
TCfgNode *GetDefaultVisualStyle();
// Gives User/ActiveStyle its default "DefaultStyle" and a chooser over the
// styles.
void DefineActiveStyleChooser();
// The chosen style; DefaultStyle when the chosen name names no style (the
// value is then set to "DefaultStyle").
TCfgNode *GetActiveVisualStyle();
int GetStyleTreeRowHeight();
int GetStyleTreeFontSize();
int GetStyleGridRowHeight();
int GetStyleGridFontSize();
bool GetStyleTreesClickArea();

// ---- common configuration

// Makes itself a group; its children are TCommonConfigSubNode.
class TCommonConfig : public TCfgNode
{
public:
    explicit TCommonConfig(const QString &Name);
    QString ClassName() const override { return QStringLiteral("TCommonConfig"); }
    TCfgNodeClass ChildNodeClass() override;

protected:
    TCfgNode *NewInstance(const QString &Name) const override;
};

// A node of the common configuration, guarded by the right "settings" +
// its name.  Created only while the handlers of CommonConfigInitializes
// run (raises afterwards).
class TCommonConfigSubNode : public TCfgNode
{
public:
    explicit TCommonConfigSubNode(const QString &Name);
    QString ClassName() const override { return QStringLiteral("TCommonConfigSubNode"); }
    // The base answer and the current user's right "settings" + Name
    // (always true during a forced Apply).
    bool CanEdit(int Flags) override;

protected:
    TCfgNode *NewInstance(const QString &Name) const override;
};

// Handlers that define the common sub-nodes; each is called once, with
// CommonConfig() as Sender, when the rights schema is registered.
TNotifyEventList &CommonConfigInitializes();

// Owns the rights-schema handler of the common configuration.
class TGlobalEventCatcher : public TObject
{
};

// Start of the unit: puts DefineSettingsRights into the rights-schema
// listeners, installs ReadUserConfigBool as the framework's reader of
// Boolean user settings, clears the process-wide rights manager and opens
// the creation of common sub-nodes.
void InitCommonConfigUnit();
// The rights-schema handler: runs the CommonConfigInitializes handlers,
// closes sub-node creation, and adds the group "settings" with one Boolean
// right "settings" + Name (default false) per common sub-node that has
// edit properties.  "defineRights is calling twice" on a second schema.
void DefineSettingsRights(TRTSchema *Schema);
// End of the unit: frees AllConfig, Versions and CommonConfigInitializes,
// removes the rights-schema handler and the Boolean reader, clears the
// rights manager.
void FinalizeAllConfig();

// True while no user rights are loaded; else the right "dskGlobalSave".
bool CanSaveGlobalSettings();
// A "\"-separated path: the first part a child of AllConfig that has a
// storer, every further part an existing child; the final node's Boolean
// value when it has a default.  False otherwise, also when the value cannot
// be read.
bool ReadUserConfigBool(const QString &Path);
