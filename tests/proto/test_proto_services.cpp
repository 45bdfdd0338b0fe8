// The lookup control's key value and helper hook, the lookups folder, the
// grid's row highlight, the configuration tree's Boolean reader and the
// directory flag.
#include "orv_lib/common/core/singletons.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/proto/directory/adusers.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/proto/powerdbgrid.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include <gtest/gtest.h>

TEST(DBLookup, KeyValueFromFieldOrSingleKey)
{
    TDBLookup lookup;
    EXPECT_EQ(lookup.GetKeyValue(), 0);
    lookup.SelectedKeys() = QStringList{QStringLiteral("42")};
    EXPECT_EQ(lookup.GetKeyValue(), 42);
    lookup.SelectedKeys() << QStringLiteral("43");
    EXPECT_EQ(lookup.GetKeyValue(), 0);

    TOrvClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("PATIENT_ID"), ftInteger);
    ds.CreateDataSet();
    ds.AppendRecord({17});
    TDataSource source;
    source.SetDataSet(&ds);
    lookup.SetDataSource(&source);
    lookup.SetDataField(QStringLiteral("PATIENT_ID"));
    EXPECT_EQ(lookup.GetKeyValue(), 17);
    // The bound field's keys replace the selected ones.
    EXPECT_EQ(lookup.SelectedKeys(), QStringList{QStringLiteral("17")});

    InitDBLookupControls();
    lookup.SetDataField(QStringLiteral("PATIENT_ID"));
    TorvComponentHelper *h = GetComponentHelperCache()->GetHelper(&lookup);
    EXPECT_TRUE(h->HasValue());
    ds.Edit();
    ds.FieldByName(QStringLiteral("PATIENT_ID"))->SetAsInteger(0);
    ds.Post();
    EXPECT_FALSE(GetComponentHelperCache()->GetHelper(&lookup)->HasValue());
    ClearComponentHelperHooks();
}

TEST(ProtoServices, EnvironmentHandsOverLookupsFolderAndHighlight)
{
    ResetEnvironment();
    KrnEnv().LookupsPath = QStringLiteral("X:\\DB\\DBKERNEL\\LOOKUPS\\");
    InitDBLookupUnit();
    EXPECT_EQ(LookupsFolder(), QStringLiteral("X:\\DB\\DBKERNEL\\LOOKUPS\\"));
    InitPowerDBGridUnit();
    SetRowHighlightHook(SetCurrentRowHighlight);
    SetCurrentRowHighlight(true, 0xF0C0B0);
    EXPECT_TRUE(CurrentRowHighlightEnabled());
    EXPECT_EQ(CurrentRowHighlightColor(), 0xF0C0B0u);
    SetLookupsFolderHook(nullptr);
    SetRowHighlightHook(nullptr);
    // Later tests of the process write no lookup files into that folder.
    SetLookupsFolder(QString());
    ResetEnvironment();
}

TEST(ProtoServices, CfgTreeReadBool)
{
    struct Storer : TCfgStorer {
        void Save() override {}
    };
    TCfgNode *user = CfgTreeAddRoot(QStringLiteral("User"));
    user->SetStorer(std::make_unique<Storer>());
    user->GetNode(QStringLiteral("EmergencyExit"))->DefineBoolean(QString(), true);
    user->GetNode(QStringLiteral("Off"))->DefineBoolean(QString(), false);
    user->GetNode(QStringLiteral("Empty")); // no default
    user->GetNode(QStringLiteral("Group"))->DefineGroup(QString());
    CfgTreeAddRoot(QStringLiteral("NoStorer"))->GetNode(QStringLiteral("A"))->DefineBoolean(QString(), true);
    EXPECT_TRUE(CfgTreeReadBool(QStringLiteral("User\\EmergencyExit")));
    EXPECT_TRUE(CfgTreeReadBool(QStringLiteral("user\\emergencyexit")));
    EXPECT_FALSE(CfgTreeReadBool(QStringLiteral("User\\Off")));
    EXPECT_FALSE(CfgTreeReadBool(QStringLiteral("User\\Empty")));
    EXPECT_FALSE(CfgTreeReadBool(QStringLiteral("User\\Group")));
    EXPECT_FALSE(CfgTreeReadBool(QStringLiteral("User\\Missing\\X")));
    EXPECT_FALSE(CfgTreeReadBool(QStringLiteral("NoStorer\\A")));
    EXPECT_FALSE(CfgTreeReadBool(QString()));
    CfgTreeClear();
    EXPECT_EQ(CfgTreeFindRoot(QStringLiteral("User")), nullptr);
}

TEST(ProtoServices, ActiveDirectoryFlag)
{
    try {
        UpdateActiveDirectoryAccess(nullptr);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("UpdateActiveDirectoryAccess : ADBAccess is not assigned"));
    }
    auto *access = reinterpret_cast<TDBAccess *>(0x1);
    SetUserTableHasFieldQuery([](TDBAccess *, const QString &f) { return f == QLatin1String("ACTIVE_DIRECTORY_GUID"); });
    KrnEnv().ActiveDirectoryAccessEnabled = true;
    UpdateActiveDirectoryAccess(access);
    EXPECT_TRUE(ActiveDirectoryAccess());
    KrnEnv().ActiveDirectoryAccessEnabled = false;
    UpdateActiveDirectoryAccess(access);
    EXPECT_FALSE(ActiveDirectoryAccess());
    SetUserTableHasFieldQuery(nullptr);
    ResetEnvironment();
}
