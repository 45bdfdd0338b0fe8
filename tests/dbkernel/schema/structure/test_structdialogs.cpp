// What the custom-data and new-link windows do to the structure engine's
// working model: language texts split and joined, lookup values, labels
// written back; key rows of a new link, the kind's effects and the columns
// and link row added on acceptance.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/schema/structure/customdata.h"
#include "orv_lib/dbkernel/schema/structure/newlink.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "tests/support/struct_engine_fixture.h"


#include <gtest/gtest.h>

namespace test_structdialogs_cpp {

// The literals hold Cyrillic text in UTF-8, which fromLatin1 would turn into wrong characters.
QString u(const char *s) { return QString::fromUtf8(s); }
// The slots are by position: French, Russian, Spanish, English. The order must match the model's
// VAL lists, so "#fra#x#esp#y" fills slots 0 and 2.
QStringList vals(const char *a, const char *b, const char *c, const char *d)
{
    return {u(a), u(b), u(c), u(d)};
}

// A new table T1 (ID hidden key, NAME string 3 with lookups, CODE integer)
// loaded into an engine; the data language is Russian.
class StructDialogs : public struct_engine_fixture::StructEngineTest
{
public:
    StructDialogs() : StructEngineTest(QStringLiteral("structdialogs")) {}
    void SetUp() override
    {
        StructEngineTest::SetUp();
        access.SetLanguage(2);
        access.DbDefaultLanguage = 0;
        describe(QStringLiteral("T1"), QStringLiteral("T1_1"), uaCreate);
        // Three kinds of line: a text in two languages, a flag the model turns into a bool, and a
        // line it does not know and must carry through unchanged.
        desc.Custom->SetText(u("Label=#fra#Commandes#eng#Orders\r\nStatHidden=1\r\nOther=x"));
        field("ID", dtInteger, 0, "Label=Id")->Options.Include(foHidden);
        // Keys and values are parallel comma lists: A pairs with the tagged text "#fra#Aa#eng#Ax",
        // B with the plain "Bee".
        field("NAME", dtString, 3, "Label=Name\r\nLookupKeys=A,B\r\nLookupValues=#fra#Aa#eng#Ax,Bee");
        field("CODE", dtInteger, 0, "");
        // Loading comes last because the engine builds its rows from the description as it stands
        // at this call.
        engine.LoadTableStruct(&desc);
    }
    // Looks up by the new name, case included, and throws when nothing matches so that a test
    // cannot go on with a wrong row. The reference points into engine.FieldRows: copy the row if
    // the list is going to grow.
    TStructFieldRow &row(const char *name)
    {
        for (TStructFieldRow &r : engine.FieldRows)
            if (r.NEW_NAME == QString::fromLatin1(name))
                return r;
        throw std::runtime_error(name);
    }

    TTableStructEngine engine;
};

TEST_F(StructDialogs, LanguageTextsSplitAndJoin)
{
    TCustomDataModel m(&engine, &access);
    EXPECT_EQ(m.SplitText(u("#fra#Bonjour#rus#Привет")), vals("Bonjour", "Привет", "", ""));
    EXPECT_EQ(m.SplitText(u("Orders")), vals("", "Orders", "", "")) << "a plain text is the data language's";
    EXPECT_EQ(m.SplitText(QString()), vals("", "", "", ""));
    struct TCase
    {
        QStringList values;
        const char *joined;
    };
    // Empty slots do not count when texts are compared, so "Same" in slots 1 and 3 still joins to
    // one plain text. Once the texts differ, the filled slots are written with their tags in slot
    // order.
    const TCase cases[] = {
        {vals("Same", "Same", "Same", "Same"), "Same"},
        {vals("", "Same", "", "Same"), "Same"},
        {vals("", "", "", ""), ""},
        {vals("Un", "Один", "", ""), "#fra#Un#rus#Один"},
        {vals("x", " ", "y", ""), "#fra#x#esp#y"}, // a blank value differs but is not stored
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TCustomDataModel::JoinTexts(c.values), u(c.joined)) << c.values.join(QLatin1Char('|')).toStdString();
}

TEST_F(StructDialogs, CustomDataLoadsVisibleRowsAndWritesBackOnlyChanges)
{
    // The link row is put straight into the engine's model and must be there before Load() reads
    // the rows.
    TStructLinkRow link;
    link.REFERENCE = QStringLiteral("CODE");
    link.LINK_ID = 7;
    link.CUSTOM = QStringLiteral("Label=Client");
    engine.LinkRows << link;
    // Copies taken before Apply(), to compare with what the rows hold afterwards.
    const QString idCustom = row("ID").CUSTOM, codeCustom = row("CODE").CUSTOM;

    TCustomDataModel m(&engine, &access);
    m.Load();
    EXPECT_EQ(m.TableRows[0].FIELD_NAME, QStringLiteral("Label"));
    EXPECT_EQ(m.TableRows[0].VAL, vals("Commandes", "", "", "Orders"));
    // The row is offered although the description has no such line. It stays empty here, and
    // Apply() adds no line for it.
    EXPECT_EQ(m.TableRows[1].FIELD_NAME, QStringLiteral("Multi Label"));
    EXPECT_TRUE(m.StatHidden);
    ASSERT_EQ(m.FieldRows.size(), 2) << "the hidden key is not offered";
    EXPECT_EQ(m.FieldRows[0].FIELD_NAME, QStringLiteral("NAME"));
    EXPECT_EQ(m.FieldRows[0].VAL, vals("", "Name", "", ""));
    const QList<TCustomTextRow> looks = m.LookupRowsOf(QStringLiteral("NAME"));
    ASSERT_EQ(looks.size(), 2);
    // Joining the two keys checks their order as well as their values.
    EXPECT_EQ(looks[0].KEY + looks[1].KEY, QStringLiteral("AB"));
    EXPECT_EQ(looks[0].VAL, vals("Aa", "", "", "Ax"));
    EXPECT_EQ(looks[1].VAL, vals("", "Bee", "", ""));
    ASSERT_EQ(m.LinkRows.size(), 1);
    EXPECT_EQ(m.LinkRows[0].VAL, vals("", "Client", "", ""));

    // Equal texts are stored plain; the flag's line goes; lookups cleared
    // remove both lines; other lines stay.
    m.TableRows[0].VAL = vals("Same", "Same", "Same", "Same");
    m.StatHidden = false;
    // The list holds the lookup rows of all columns together; NAME is the one column that has some
    // here.
    m.LookRows.clear();
    m.LinkRows[0].VAL = vals("Un", "Один", "", "");
    m.Apply();
    // StatHidden is gone, Other=x is kept, and the last line now ends with a line break that the
    // loaded text did not have.
    EXPECT_EQ(engine.TableRow.CUSTOM, u("Label=Same\r\nOther=x\r\n"));
    EXPECT_EQ(row("NAME").CUSTOM, u("Label=Name\r\n"));
    EXPECT_EQ(engine.LinkRows[0].CUSTOM, u("Label=#fra#Un#rus#Один\r\n"));
    EXPECT_EQ(row("ID").CUSTOM, idCustom) << "a hidden column stays untouched";
    EXPECT_EQ(row("CODE").CUSTOM, codeCustom) << "a text without changes is not rewritten";
}

TEST_F(StructDialogs, LookupRowsAreCheckedAndStored)
{
    TCustomDataModel m(&engine, &access);
    m.Load();
    // These are positions in m.FieldRows, not in the engine's rows: the hidden ID is left out, so
    // NAME is 0 and CODE is 1.
    const int name = 0, code = 1; // NAME string 3 with lookups, CODE integer without
    EXPECT_FALSE(m.LookupSwitchEnabled(name)) << "it has lookup rows";
    EXPECT_TRUE(m.LookupSwitchEnabled(code));
    TCustomTextRow r;
    // EXPECT_THROW sees the exception's type but not its text. The inner catch compares the
    // message and throws again, so both are checked.
    EXPECT_THROW(
        {
            try {
                m.PostLookupRow(code, r);
            } catch (const EDBKernelError &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Lookup key is empty."));
                throw;
            }
        },
        EDBKernelError);
    r.KEY = QStringLiteral("x1");
    // The key is converted to the column's type: "x1" is no integer, and this refusal is a
    // conversion error rather than a kernel error.
    EXPECT_THROW(m.PostLookupRow(code, r), EConvertError);
    // Four characters against NAME's size of 3.
    r.KEY = QStringLiteral("ABCD");
    EXPECT_THROW(
        {
            try {
                m.PostLookupRow(name, r);
            } catch (const EDBKernelError &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Key too long: max length is 3 characters."));
                throw;
            }
        },
        EDBKernelError);
    EXPECT_EQ(m.LookRows.size(), 2) << "refused rows change nothing";

    r.KEY = QStringLiteral("12");
    r.VAL = vals("douze", "двенадцать", "", "twelve");
    // The row names no column itself; the index passed here ties it to CODE.
    m.PostLookupRow(code, r);
    m.Apply();
    // CODE has no label, so no Label line appears, and the empty Spanish slot gets no tag.
    EXPECT_EQ(row("CODE").CUSTOM, u("LookupKeys=12\r\nLookupValues=#fra#douze#rus#двенадцать#eng#twelve\r\n"));
    // NAME's lookups survive a row posted for another column, with both groups kept in the same
    // list.
    EXPECT_EQ(row("NAME").CUSTOM, u("Label=Name\r\nLookupKeys=A,B\r\nLookupValues=#fra#Aa#eng#Ax,Bee\r\n"));
}

TEST_F(StructDialogs, NewLinkKeyRowsAndKinds)
{
    // The key columns of a master come from KEY_FIELDS: one for M, none for NOKEY.
    access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('M', 'M_ID')"));
    access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('NOKEY', '')"));
    TNewLinkModel m(&engine);
    EXPECT_TRUE(m.Required) << "the table is being created";
    m.AddTable(QStringLiteral("M"));
    m.AddTable(QStringLiteral("NOKEY"));
    EXPECT_FALSE(m.CanInsertOrDelete(-1)) << "no master yet";

    m.ChooseMaster(QStringLiteral("NOKEY"));
    EXPECT_TRUE(m.Keys.isEmpty());
    EXPECT_FALSE(m.OkEnabled());
    ASSERT_TRUE(m.AddKeyRow());
    // Naming the master's key also fills the still empty reference with the same name.
    EXPECT_TRUE(m.SetKey(0, QStringLiteral("K")));
    EXPECT_EQ(m.Keys[0].REFERENCE, QStringLiteral("K"));
    EXPECT_TRUE(m.OkEnabled());

    // Choosing another master replaces the key rows: the hand-made K goes and M's own key takes
    // its place.
    m.ChooseMaster(QStringLiteral("M"));
    ASSERT_EQ(m.Keys.size(), 1);
    EXPECT_TRUE(m.Keys[0].STORED);
    EXPECT_EQ(m.Keys[0].KEY + QLatin1Char('>') + m.Keys[0].REFERENCE, QStringLiteral("M_ID>M_ID"));
    EXPECT_FALSE(m.SetKey(0, QStringLiteral("OTHER")));
    EXPECT_FALSE(m.DeleteKeyRow(0)) << "the master's own key rows stay";

    // A name that was never added leaves no key rows, not those of the previous master.
    m.ChooseMaster(QStringLiteral("UNLISTED"));
    EXPECT_TRUE(m.Keys.isEmpty());

    struct TCase
    {
        int kind;
        bool requiredBefore, required, requiredEnabled;
        int action;
        bool actionEnabled;
    };
    // Kinds 1 and 2 force and lock both Required and the delete action, kind 3 locks just
    // Required, and kind 0 leaves Required as it was with both open.
    const TCase cases[] = {
        {1, false, true, false, 1, false}, {2, false, true, false, 1, false}, {3, false, true, false, 0, true},
        {0, false, false, true, 0, true},  {0, true, true, true, 0, true},
    };
    for (const TCase &c : cases) {
        m.Required = c.requiredBefore;
        // Kind 1 leaves the action at 1, so it is reset before each case.
        m.DeleteAction = 0;
        m.SetKind(c.kind);
        EXPECT_EQ(m.Required, c.required) << c.kind;
        EXPECT_EQ(m.RequiredEnabled, c.requiredEnabled) << c.kind;
        EXPECT_EQ(m.DeleteAction, c.action) << c.kind;
        EXPECT_EQ(m.DeleteActionEnabled, c.actionEnabled) << c.kind;
    }
}

TEST_F(StructDialogs, NewLinkAddsMissingColumnsAndTheLink)
{
    access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('M', 'M_ID,NAME')"));
    // The column name is in lower case while KEY_FIELDS has M_ID; the added column must still find
    // this row and take its type and label.
    access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, DATATYPE, FSIZE, FPREC, CUSTOM) "
                                  "values('M', 'm_id', 2, 0, 0, 'Label=Key')"));
    TNewLinkModel m(&engine);
    // No master is chosen yet. The refusal leaves the model usable for the steps below.
    EXPECT_THROW(m.Accept(), EDBKernelError);
    m.AddTable(QStringLiteral("M"));
    m.ChooseMaster(QStringLiteral("M"));
    m.Keys[1].REFERENCE = QStringLiteral("name"); // an existing column joins the link as it is
    m.SetKind(1);
    const int columns = int(engine.FieldRows.size());
    // A copy, not a reference: Accept() appends to the list that row() points into.
    const TStructFieldRow nameBefore = row("NAME");
    m.Accept();

    ASSERT_EQ(engine.FieldRows.size(), columns + 1);
    const TStructFieldRow &added = engine.FieldRows.last();
    EXPECT_EQ(added.UA, TStructMark::Create);
    EXPECT_EQ(added.NEW_NAME, QStringLiteral("M_ID"));
    EXPECT_EQ(added.DATATYPE, dtInteger) << "an autoincrement key is referenced by an integer";
    EXPECT_EQ(added.DT, QStringLiteral("Integer"));
    EXPECT_EQ(added.CUSTOM, QStringLiteral("Label=Key"));
    EXPECT_TRUE(added.REQUIRED);
    // Order numbers start at 1, so the column added to three gets 4.
    EXPECT_EQ(added.ORDER, columns + 1);
    // Kind 1 makes the new column required, but an existing column keeps its own type and flag.
    EXPECT_EQ(row("NAME").DATATYPE, nameBefore.DATATYPE);
    EXPECT_EQ(row("NAME").REQUIRED, nameBefore.REQUIRED);

    ASSERT_EQ(engine.LinkRows.size(), 1);
    const TStructLinkRow &link = engine.LinkRows.last();
    EXPECT_EQ(link.UA, TStructMark::Create);
    EXPECT_EQ(link.MASTER + QLatin1Char(':') + link.REFERENCE + QLatin1Char(':') + link.NEW_REFERENCE,
              QStringLiteral("M:M_ID,name:M_ID,name"));
    EXPECT_EQ(link.ACTION, 1);
    EXPECT_EQ(link.ACT, QStringLiteral("Cascade"));
    EXPECT_EQ(link.KIND, 1);
    // The link's id is what ties columns to it: the added and the reused column both carry it,
    // CODE stays at 0.
    EXPECT_EQ(added.LINK_ID, link.LINK_ID);
    EXPECT_EQ(row("NAME").LINK_ID, link.LINK_ID);
    EXPECT_EQ(row("CODE").LINK_ID, 0);
}

TEST_F(StructDialogs, NewLinkTypesColumnsFromAMastersDescription)
{
    // This master exists as a description alone, so key, type and size have to come from its items
    // and not from metadata rows.
    TTableStruct master;
    master.TableName = QStringLiteral("D");
    TFieldItem *key = master.Fields->Add();
    key->FieldName = QStringLiteral("D_CODE");
    key->DataType = dtString;
    key->Size = 8;
    TIndexItem *pk = master.Indexes->Add();
    pk->Name = QStringLiteral("PRIMARY KEY");
    pk->IndexFields = QStringLiteral("D_CODE");
    pk->Options = {idxPrimary};
    TNewLinkModel m(&engine);
    m.AddTable(QStringLiteral("D"), &master);
    m.ChooseMaster(QStringLiteral("D"));
    // The model starts with Required on because T1 is being created; switching it off must reach
    // the added column.
    m.Required = false;
    m.Accept();
    const TStructFieldRow &added = engine.FieldRows.last();
    EXPECT_EQ(added.NEW_NAME + QLatin1Char(' ') + added.DT + QString::number(added.SIZE), QStringLiteral("D_CODE String8"));
    EXPECT_FALSE(added.REQUIRED);
}

} // namespace test_structdialogs_cpp
