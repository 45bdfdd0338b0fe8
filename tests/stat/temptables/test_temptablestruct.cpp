// The temporary tables of a report: the structure text of a description
// and back (indexes are not kept), the name rules, a damaged structure in a
// definition file, and a table declared, filled by the initialisation
// script and read by the query on the stand-in.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/dbkernel/schema/table/temptables.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/temptables/temptablestruct.h"
#include "tests/stat/design/build_fixture.h"

namespace test_temptablestruct_cpp {

using build_fixture::BuildTest;

// @TEMP_1 (ID integer required, NAME string 30 with a label) with a primary
// index.
void Describe(TTableStruct &t, const QString &name = QStringLiteral("@TEMP_1"))
{
    t.TableName = name;
    TFieldItem *id = t.Fields->Add();
    id->FieldName = QStringLiteral("ID");
    id->DataType = dtInteger;
    id->Options.Include(foRequired);
    TFieldItem *n = t.Fields->Add();
    n->FieldName = QStringLiteral("NAME");
    n->DataType = dtString;
    n->Size = 30;
    n->Custom->SetText(QStringLiteral("Label=Имя 'клиента'"));
    TIndexItem *pk = t.Indexes->Add();
    pk->Name = QStringLiteral("PK");
    pk->IndexFields = QStringLiteral("ID");
    pk->Options.Include(idxPrimary);
}

class TempTableTest : public BuildTest
{
protected:
    QString Structure()
    {
        TTempTableStructHelper helper(&access);
        Describe(*helper.Table());
        return helper.StoreStructure();
    }
};

TEST_F(TempTableTest, TheStructureTextReadsBackWithoutIndexes)
{
    TTempTableStructHelper helper(&access);
    Describe(*helper.Table());
    const QString text = helper.StoreStructure();
    EXPECT_EQ(helper.Table()->Indexes->Count(), 0);
    EXPECT_EQ(text, text.toUpper());
    const QString form = Cp1251::decode(HexDecodeStr(text));
    EXPECT_TRUE(form.startsWith(QStringLiteral("object TTableStruct\r\n  TableName = '@TEMP_1'\r\n"))) << form.toStdString();
    EXPECT_TRUE(form.contains(QStringLiteral("\r\n  Indexes = <>\r\n")));
    EXPECT_TRUE(form.contains(QStringLiteral("'Label=Имя '#39'клиента'#39"))) << form.toStdString();

    TTempTableStructHelper back(&access);
    back.LoadStructureText(text);
    TTableStruct *t = back.Table();
    EXPECT_EQ(t->TableName, QStringLiteral("@TEMP_1"));
    ASSERT_EQ(t->Fields->Count(), 2);
    EXPECT_TRUE(t->Fields->GetItem(0)->Options.Contains(foRequired));
    EXPECT_EQ(t->Fields->GetItem(1)->Size, 30);
    EXPECT_EQ(t->Fields->GetItem(1)->Custom->Text().trimmed(), QStringLiteral("Label=Имя 'клиента'"));
    EXPECT_EQ(t->Indexes->Count(), 0);
    EXPECT_EQ(back.StoreStructure(), text);
    // The same text again leaves the description alone; an empty one
    // clears it.
    t->Fields->GetItem(1)->Size = 40;
    back.LoadStructureText(text);
    EXPECT_EQ(back.Table()->Fields->GetItem(1)->Size, 40);
    back.LoadStructureText(QString());
    EXPECT_EQ(back.Table()->Fields->Count(), 0);
    EXPECT_TRUE(back.Table()->TableName.isEmpty());

    // Its metadata and table variable.
    std::unique_ptr<TTempTableProps> props = back.GetTempTableProps(text);
    EXPECT_EQ(props->TableName, QStringLiteral("@TEMP_1"));
    EXPECT_TRUE(props->FindField(QStringLiteral("NAME")));
    EXPECT_TRUE(props->TableVariableSQL.startsWith(QStringLiteral("declare @TEMP_1 table(\r\n")));
}

TEST_F(TempTableTest, DamagedTextsAreRefusedAndLeaveNothing)
{
    const QString good = Structure();
    struct Case {
        const char *Name;
        QString Text;
    };
    const Case cases[] = {
        {"not hexadecimal", QStringLiteral("4F62ZZ")},
        {"not the text form", HexEncodeStr(QStringLiteral("TableName=@TEMP_1"))},
        {"cut short", good.left(good.size() / 2)},
        {"another class", HexEncodeStr(QStringLiteral("object V: TDBVersion\r\nend\r\n"))},
        {"an unknown property", HexEncodeStr(QStringLiteral("object TTableStruct\r\n  Colour = 1\r\nend\r\n"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TTempTableStructHelper helper(&access);
        helper.LoadStructureText(good);
        EXPECT_THROW(helper.LoadStructureText(c.Text), Exception);
        EXPECT_EQ(helper.Table()->Fields->Count(), 0);
        EXPECT_TRUE(helper.StructureText().isEmpty());
    }
    TTempTableStructHelper helper(&access);
    Describe(*helper.Table(), QStringLiteral("TEMP_1"));
    const QString plainName = helper.StoreStructure();
    try {
        helper.GetTempTableProps(plainName);
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Temporary table name must starting with '@' prefix."));
    }
}

TEST(TempTableNames, NewNamesAndRenames)
{
    EXPECT_EQ(GetTempTableNamePrefix(), QStringLiteral("@TEMP_"));
    EXPECT_EQ(NewTempTableName({}), QStringLiteral("@TEMP_1"));
    EXPECT_EQ(NewTempTableName({QStringLiteral("@temp_1"), QStringLiteral("@TEMP_3")}), QStringLiteral("@TEMP_2"));
    const QStringList existing{QStringLiteral("@TEMP_1"), QStringLiteral("@TEMP_2")};
    struct Case {
        const char *Name, *Former, *Message;
    };
    const Case cases[] = {
        {"@TEMP_1", "@TEMP_1", ""},
        {"@temp_1", "@TEMP_1", ""},
        {"@TEMP_9", "@TEMP_1", ""},
        {"@TEMP_9", "", ""},
        {"@TEMP_2", "@TEMP_1", "Temporary table with name '@TEMP_2' already exists."},
        {"@TEMP_1", "", "Temporary table with name '@TEMP_1' already exists."},
        {"TEMP_9", "", "Temporary table name must starting with '@' prefix."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckTempTableName(QString::fromLatin1(c.Name), QString::fromLatin1(c.Former), existing),
                  QString::fromLatin1(c.Message))
            << c.Name << " " << c.Former;
    QString message = QStringLiteral("untouched");
    EXPECT_TRUE(IsTempTableName(QStringLiteral("@X"), &message));
    EXPECT_EQ(message, QStringLiteral("untouched"));
    EXPECT_FALSE(IsTempTableName(QStringLiteral("X")));
}

// A report over @TEMP_1 and CLIENTS: the script fills the table variable,
// the query joins it.
TEST_F(TempTableTest, ATableVariableIsDeclaredFilledByTheScriptAndRead)
{
    const QString structure = Structure();
    TfStatQuery &h = Holder();
    {
        TTempTableStructHelper helper(&access);
        access.SetTempTableProps(ReportFile(), QStringLiteral("@TEMP_1"), helper.GetTempTableProps(structure).release());
    }
    h.TempTableEdit = {true, QStringLiteral("@TEMP_1"), QString(), structure};
    h.Header->InitProc.Script = QStringLiteral("insert @TEMP_1 values(1, 'first')\r\ninsert @TEMP_1 values(2, 'second')");
    const int temp = Root(QStringLiteral("@TEMP_1"));
    const int clients = h.AddTable(QStringLiteral("CLIENTS"), temp, nullptr, true);
    SetTable(clients, {{"JOIN_EXPR", QStringLiteral("CLIENTS.CLIENTS_ID = TEMP_1.ID")}});
    Field(temp, QStringLiteral("NAME"), {{"ALIAS", QStringLiteral("TEMP_NAME")}});
    Field(clients, QStringLiteral("NAME"));
    ASSERT_TRUE(h.SaveDefinition(ReportFile()));
    access.SetTempTableProps(ReportFile(), QStringLiteral("@TEMP_1"), nullptr);

    // A fresh holder registers the table from the file and builds over it.
    TfStatQuery loaded;
    loaded.SetDBAccess(&access);
    loaded.Headless = true;
    loaded.LoadDefinition(ReportFile());
    ASSERT_TRUE(access.FindTempTableProps(ReportFile(), QStringLiteral("@TEMP_1")));
    loaded.BuildRequest(loaded.Request, loaded.TFilters, true);
    TDBRequest &r = *loaded.Request;
    ASSERT_EQ(r.Variables().Count(), 2);
    EXPECT_TRUE(r.Variables().GetItem(0)->GetText().startsWith(QStringLiteral("declare @TEMP_1 table(\r\n")));
    EXPECT_EQ(r.Variables().GetItem(1)->GetText(), h.Header->InitProc.Script);
    EXPECT_EQ(r.Select().GetItem(0)->DataType, dtString);
    QStringList rows = Rows(r);
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"first|Ann", "second|Bob"}));

    // A damaged structure names the file and the table; the rest loads and
    // the table's branch is left out.
    {
        TIniFileFake ini(ReportFile());
        ini.WriteString(QStringLiteral("TEMP_TABLES"), QStringLiteral("@TEMP_1"), QStringLiteral("NOT HEX"));
    }
    access.SetTempTableProps(ReportFile(), QStringLiteral("@TEMP_1"), nullptr);
    TfStatQuery damaged;
    damaged.SetDBAccess(&access);
    damaged.Headless = true;
    damaged.CollectLoadMessages = true;
    damaged.LoadDefinition(ReportFile());
    ASSERT_EQ(damaged.LoadMessages.Count(), 2);
    EXPECT_TRUE(damaged.LoadMessages.Get(0).startsWith(
        QStringLiteral("Temporary table '@TEMP_1' of the report \"%1\" cannot be read: ").arg(ReportFile())))
        << damaged.LoadMessages.Get(0).toStdString();
    EXPECT_EQ(damaged.LoadMessages.Get(1), QStringLiteral("Metadata for table '@TEMP_1' was not found"));
    EXPECT_EQ(damaged.Header->InitProc.Script, h.Header->InitProc.Script);
}

} // namespace test_temptablestruct_cpp
