// The rights export on a stand-in database with the kernel, the rights
// tables and the module "RT_EXT": a role's and users' rows, shared values,
// old rows of a user without values, ids from the key pool.
#include "tools/vx_setup/ui/rtext.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rttree.h"
#include "orv_lib/rights/ui/rtdomain.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"
#include "tools/vx_setup/modules/rtsetup.h"
#include "tests/support/recording_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace test_rtext_cpp {

// Answers every question with one button and keeps the questions.
std::shared_ptr<test_support::RecordingDialog> answering(TMsgDlgBtn button)
{
    auto d = std::make_shared<test_support::RecordingDialog>();
    d->recordAll = true;
    d->answer = test_support::RecordingDialog::Always(button);
    return d;
}

class RightsExport : public setupmods_fixture::SetupModsDb
{
protected:
    RightsExport() : SetupModsDb(QStringLiteral("rtext")) {}
    void SetUp() override
    {
        SetupModsDb::SetUp();
        TRTUserProfile::SetUserTableName(QStringLiteral("MEDECINS"));
        RunRightsStructStep(&access);
        TModuleSetup::UpgradeModule<TdmRTEXTSetup>(&access, 1);
        // The fixture's own tables described, so that the metadata loads
        // and the key pool starts from the tables' keys.
        access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, DATATYPE, ORD) "
                                      "values('RM_DATABASES', 'RM_DATABASES_ID', 1, 1, 1, 0), "
                                      "('RM_DATABASES', 'IS_LOCAL', 0, 1, 17, 1), ('MEDECINS', 'MEDECINS_ID', 1, 1, 1, 0), "
                                      "('MEDECINS', 'NOM', 0, 1, 3, 1)"));
        access.LoadMetadata();
        TRTMMedicine::RegisterDomainRights();
        const char *nodes[] = {"dsk",       "dskCfgStat", "emkPatients", "emkNDay",     "dskCfgUser",
                               "dskStatAccess", "fmDepBase", "fmDictPrice", "emkEditOrg"};
        int id = 0;
        for (const char *code : nodes) {
            ++id;
            access.ExecSQL(QStringLiteral("insert RT_NODE(RT_NODE_ID, RIGHT_CODE, PARENT_NODE_ID, NODE_LEVEL, "
                                          "SHORT_NAME, LONG_NAME, FOLDER) values(%1, '%2', %3, %4, '%2', '%2', %5)")
                               .arg(QString::number(id), QLatin1String(code), id == 1 ? QStringLiteral("null") : QStringLiteral("1"),
                                    QString::number(id == 1 ? 0 : 1), QString::number(id == 1 ? 1 : 0)));
        }
        dm.reset(CreateDataModule<TdmRTExt>());
        dm->SetAccess(&access);
    }
    void TearDown() override
    {
        dm.reset();
        TRTEdit::FinalizeEditors();
        FinalizeRightsUnit();
        FinalizeDomainRights();
        TRTUserProfile::SetUserTableName(QString());
        SetupModsDb::TearDown();
    }
    void insertData(const QString &sql, const QByteArray &data)
    {
        TLightQuery q;
        q.SetAccess(&access);
        q.SetSQL(sql);
        TParam *p = q.ParamByName(QStringLiteral("DATA"));
        p->DataType = ftBlob;
        p->SetValue(QVariant(data));
        q.ExecSQL();
    }
    void role(int id, const std::function<void(TRTProfile &)> &set)
    {
        TRTProfile p(QStringLiteral("RT_ROLE"));
        p.ResetToDefaults();
        p.SetId(id);
        set(p);
        insertData(QStringLiteral("insert RT_ROLE(RT_ROLE_ID, CODE, DATA) values(%1, 'r%1', :DATA)").arg(id),
                   p.SaveToText());
    }
    void user(int rowId, int medecin, int roleId, const std::function<void(TRTUserProfile &)> &set)
    {
        TRTUserProfile p(QStringLiteral("RT_ROLE"));
        p.SetId(rowId);
        p.SetRoleId(roleId);
        p.LoadFromText(QByteArray(), QByteArray());
        if (set)
            set(p);
        insertData(QStringLiteral("insert RT_USER(RT_USER_ID, MEDECINS_ID, RT_ROLE_ID, DATA) values(%1, %2, %3, :DATA)")
                       .arg(rowId)
                       .arg(medecin)
                       .arg(roleId),
                   p.SaveToText());
    }
    // "code=class:value:label" per row of the table for the owner, by node.
    QStringList rows(const char *table, const char *ownerColumn, int owner)
    {
        TLightQuery q;
        q.SetAccess(&access);
        q.SetSQL(QStringLiteral("select n.RIGHT_CODE, v.RTVALUE_CLASS, v.VALUE, v.LABEL from %1 e "
                                "join RT_NODE n on n.RT_NODE_ID = e.RT_NODE_ID "
                                "left join RT_VALUE v on v.RT_VALUE_ID = e.RT_VALUE_ID "
                                "where e.%2 = %3 order by n.RT_NODE_ID")
                     .arg(QLatin1String(table), QLatin1String(ownerColumn), QString::number(owner)));
        QStringList out;
        for (q.Open(); !q.Eof(); q.Next())
            out << q.GetField(0)->AsString() + QLatin1Char('=') +
                       (q.GetField(1)->IsNull() ? QStringLiteral("none")
                                                : q.GetField(1)->AsString() + QLatin1Char(':') +
                                                      q.GetField(2)->AsString() + QLatin1Char(':') +
                                                      q.GetField(3)->AsString());
        return out;
    }
    QList<int> ids(const char *sql)
    {
        TLightQuery q;
        q.SetAccess(&access);
        q.SetSQL(QLatin1String(sql));
        QList<int> out;
        for (q.Open(); !q.Eof(); q.Next())
            out << q.GetField(0)->AsInteger();
        return out;
    }
    std::unique_ptr<TdmRTExt> dm;
};

TEST_F(RightsExport, RolesAndUsersGetTheirRowsWithSharedValues)
{
    role(2, [](TRTProfile &p) { p.GetValue(QStringLiteral("emkPatients"))->SetAsEnum(1); });
    user(5, 1, 2, [](TRTUserProfile &p) {
        p.GetValue(QStringLiteral("dskCfgUser"))->SetAsBoolean(true);
        p.GetValue(QStringLiteral("emkNDay"))->SetAsInteger(7);
    });
    user(6, 2, 2, {});
    access.ExecSQL(QStringLiteral("insert RT_USER_EXT(RT_USER_EXT_ID, RT_USER_ID, RT_NODE_ID) values(900, 6, 2)"));

    dm->ExportRoleRights(2);
    EXPECT_EQ(rows("RT_ROLE_EXT", "RT_ROLE_ID", 2),
              QStringList({"dsk=none", "dskCfgStat=TRTStatEnum:0:Нет доступа", "emkPatients=TRTEnumVal:1:Просмотр",
                           "emkNDay=TRTIntVal:1:1", "dskCfgUser=TRTBoolVal:0:Нет", "dskStatAccess=TRTBoolVal:1:Да",
                           "fmDepBase=TRTEnumVal:0:Нет доступа", "fmDictPrice=TRTEnumVal:0:Нет доступа",
                           // The label is cut to the column's 50 characters; the blank that ends it is not
                           // stored, the table being made under the kernel's ANSI_PADDING OFF.
                           "emkEditOrg=TRTExtEmkEditEnum:6:Использовать права доступа к ЭМК пациентов своего"}));
    // The two rights of one class and value share a row.
    EXPECT_EQ(access.SelectValue(QStringLiteral("select count(*) from RT_VALUE")).toInt(), 7);

    dm->ExportUserRights(5, 2);
    EXPECT_EQ(rows("RT_USER_EXT", "RT_USER_ID", 5),
              QStringList({"emkNDay=TRTIntVal:7:7", "dskCfgUser=TRTBoolVal:1:Да"}));
    dm->ExportUserRights(6, 2);
    EXPECT_TRUE(rows("RT_USER_EXT", "RT_USER_ID", 6).isEmpty());
    // The user's values reuse the role's rows where they are the same.
    EXPECT_EQ(access.SelectValue(QStringLiteral("select count(*) from RT_VALUE")).toInt(), 8);
}

TEST_F(RightsExport, ExportsOneAfterTheOtherNeverReuseAnId)
{
    role(2, [](TRTProfile &) {});
    role(3, [](TRTProfile &p) { p.GetValue(QStringLiteral("emkNDay"))->SetAsInteger(30); });
    dm->ExportRoleRights(2);
    const QList<int> first = ids("select RT_ROLE_EXT_ID from RT_ROLE_EXT");
    const QList<int> firstValues = ids("select RT_VALUE_ID from RT_VALUE");
    // A second module, as a second run of the editor would make.
    std::unique_ptr<TdmRTExt> other(CreateDataModule<TdmRTExt>());
    other->SetAccess(&access);
    other->ExportRoleRights(2);
    other->ExportRoleRights(3);
    const QList<int> second = ids("select RT_ROLE_EXT_ID from RT_ROLE_EXT");
    EXPECT_EQ(second.size(), 18);
    for (int id : second)
        EXPECT_FALSE(first.contains(id)) << id;
    const QList<int> values = ids("select RT_VALUE_ID from RT_VALUE");
    EXPECT_EQ(values.size(), firstValues.size() + 1); // only the 30 days are new
    EXPECT_EQ(QSet<int>(values.begin(), values.end()).size(), values.size());
}

TEST_F(RightsExport, UnknownRightsAndValuesThatCannotBeLabelled)
{
    try {
        dm->ValueId(nullptr);
        ADD_FAILURE();
    } catch (const ERTExt_RightConvert &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can't convert TRTNULLVal to integer."));
    }
    EXPECT_EQ(dm->ValueLabel(nullptr), QStringLiteral("<нет значения>"));
    // A node the schema does not know is exported without a value.
    role(2, [](TRTProfile &) {});
    access.ExecSQL(QStringLiteral("insert RT_NODE(RT_NODE_ID, RIGHT_CODE, NODE_LEVEL, SHORT_NAME, LONG_NAME, FOLDER) "
                                  "values(50, 'gone', 0, 'Gone', 'Gone', 0)"));
    dm->ExportRoleRights(2);
    EXPECT_EQ(rows("RT_ROLE_EXT", "RT_ROLE_ID", 2).value(9), QStringLiteral("gone=none"));
    // A right whose value has no editor cannot be labelled: without an
    // answer to the question the export stops with the error.
    FindRightsSchema(QStringLiteral("RT_ROLE"))
        ->AddRight(QStringLiteral("note"), QStringLiteral("dsk"), TRTStrVal::Create(QStringLiteral("x")),
                   QStringLiteral("Note"));
    access.ExecSQL(QStringLiteral("insert RT_NODE(RT_NODE_ID, RIGHT_CODE, NODE_LEVEL, SHORT_NAME, LONG_NAME, FOLDER) "
                                  "values(51, 'note', 1, 'Note', 'Note', 0)"));
    try {
        dm->ExportRoleRights(2);
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Value class \"TRTStrVal\" has no registered edit"));
    }
    // Ignore goes on without the right.
    auto ignore = answering(mbIgnore);
    TOrvAppComponentFactory::Instance().SetDialog(ignore);
    dm->ExportRoleRights(2);
    TOrvAppComponentFactory::Instance().Reset();
    EXPECT_EQ(ignore->messages, QStringList({QStringLiteral("[RT_ROLE  ID = 2] Ошибка при выгрузке права '[note] Note':"
                                                         "\r\nValue class \"TRTStrVal\" has no registered edit")}));
    EXPECT_EQ(rows("RT_ROLE_EXT", "RT_ROLE_ID", 2).size(), 10);
}

} // namespace test_rtext_cpp
