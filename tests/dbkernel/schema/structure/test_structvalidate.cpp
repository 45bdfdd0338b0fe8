// Validation of the structure engine's working model: each check with its
// text, the repairs it makes, the link-kind rules, and the reserved words.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/schema/table/reservedwords.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"

#include "tests/support/struct_engine_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace test_structvalidate_cpp {

// An engine whose window may be "shown", recording where a failed check
// points.
class TestEngine : public TTableStructEngine
{
public:
    // While this stays false the engine runs unattended, and a second autoincrement column is
    // repaired instead of reported; the one case that expects that error sets it to true.
    bool shown = false;
    TStructPage page = TStructPage::Table;
    // Starts at a value that is no row index, so a test may use it to index FieldRows only after a
    // failed check has called ShowProblem.
    int problemRow = -2;
    QString cell;

protected:
    bool WindowShown() const override { return shown; }
    // Stores the position instead of moving a cursor. Each call overwrites the last one and
    // nothing resets the fields between validations, so they describe the latest failure only.
    void ShowProblem(TStructPage p, int row, const QString &c) override
    {
        page = p;
        problemRow = row;
        cell = c;
    }
};

const QString nl = QStringLiteral("\r\n");
// Decodes UTF-8, which the Cyrillic texts need; fromLatin1, used for the plain names elsewhere,
// would turn each byte of a Cyrillic letter into a character of its own.
QString u(const char *s) { return QString::fromUtf8(s); }
// Link-rule errors have two parts, a line naming the table and then the rule, joined by CR LF. The
// comparison is exact, so copy the texts rather than retype them: a look-alike letter from the
// other alphabet fails the test.
QString badLink(const char *rule) { return u("Некорректная ссылка в таблице T1.") + nl + u(rule); }

// A new table T1 (ID integer key, NAME string 20, M_ID integer, AMOUNT
// numeric 12,2) described as version 2 of module TEST; masters M (ordinary),
// SYS (system dictionary) and ETA (etalon dictionary) in METATABLE.
class StructValidate : public struct_engine_fixture::StructEngineTest
{
public:
    StructValidate() : StructEngineTest(QStringLiteral("structvalidate")) {}
    void SetUp() override
    {
        // The test framework calls only the most derived SetUp, so the base one has to be called
        // by hand, before the members it shares are used.
        StructEngineTest::SetUp();
        // Each string is a ready list of quoted SQL values pasted into the insert. The CUSTOM
        // value is what tells the masters apart: empty for M, RefTable for SYS, ExtRefTable for
        // ETA.
        for (const char *row : {"'M', 'M_ID', ''", "'SYS', 'SYS_ID', 'RefType=RefTable'",
                                "'ETA', 'ETA_ID', 'RefType=ExtRefTable'"})
            access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM) values(%1)")
                               .arg(QString::fromLatin1(row)));
        version.Version = 2;
        version.ModuleName = QStringLiteral("TEST");
        // The second name, T1_1, is the one that opens the column and index messages, as in "T1_1.
        // Index name is required", while the link-rule texts name T1. With uaCreate an empty
        // column list is an error.
        describe(QStringLiteral("T1"), QStringLiteral("T1_1"), uaCreate);
        field("ID", dtInteger)->Options.Include(foRequired);
        field("NAME", dtString, 20);
        field("M_ID", dtInteger);
        field("AMOUNT", dtNumeric, 12, 2);
        // The key is already clustered, so a single further clustered index makes two and breaks
        // the limit. It covers ID alone, so dropping ID leaves it with no columns at all.
        TIndexItem *pk = desc.Indexes->Add();
        pk->Name = QStringLiteral("PRIMARY KEY");
        pk->IndexFields = QStringLiteral("ID");
        pk->Options = {idxPrimary, idxUnique, idxClastered};
        pk->UpgradeAction = uaCreate;
    }
    // Replaces the engine's working rows with those of desc, so tests change desc before this call
    // and the engine's rows after it.
    void load() { engine.LoadTableStruct(&desc); }
    // Finds a column by its current name, ignoring case, and returns the engine's own row so that
    // a test can edit it in place. A renamed column is found only under its new name: once NAME
    // becomes TITLE, row("NAME") throws. A row marked Drop is still found.
    TStructFieldRow &row(const char *name)
    {
        for (TStructFieldRow &r : engine.FieldRows)
            if (r.NEW_NAME.compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0)
                return r;
        // There is no row to refer to, so a misspelt name ends the test here with that name as the
        // error text.
        throw std::runtime_error(name);
    }
    // Appends an index whose old and new names agree, that is, one not renamed. Mark None stands
    // for an index that exists already and Create for a new one. Use the returned reference before
    // the next append, which may move the rows.
    TStructIndexRow &addIndex(const char *name, const char *fields, TStructMark mark = TStructMark::Create)
    {
        TStructIndexRow r;
        r.UA = mark;
        r.NAME = r.NEW_NAME = QString::fromLatin1(name);
        r.FIELDS = QString::fromLatin1(fields);
        engine.IndexRows << r;
        return engine.IndexRows.last();
    }
    // A link of T1 through column ref (set on that column's row) to master.
    TStructLinkRow &addLink(const char *master, const char *ref, int kind = 0, const char *custom = "",
                            TStructMark mark = TStructMark::Create)
    {
        TStructLinkRow l;
        l.UA = mark;
        l.MASTER = QString::fromLatin1(master);
        // Follows the naming in METATABLE, so M gives M_ID. It stays a single column even when ref
        // lists several.
        l.KEY = l.MASTER + QStringLiteral("_ID");
        l.REFERENCE = l.NEW_REFERENCE = QString::fromLatin1(ref);
        // The expected texts give the meaning of the numbers: 1 is a parent link, 2 a base link, 3
        // a joined link, and 0 a plain reference.
        l.KIND = kind;
        l.CUSTOM = QString::fromLatin1(custom);
        // Numbers links from 1 in the order they are added, which keeps them unique as long as no
        // link is removed between two calls.
        l.LINK_ID = int(engine.LinkRows.size()) + 1;
        // The column must carry the link's number as well. The whole of REFERENCE is compared with
        // one column name, so "M_ID,NAME" or an audit column that has no row marks nothing. A
        // second link through the same column overwrites the first number.
        for (TStructFieldRow &r : engine.FieldRows)
            if (r.NEW_NAME.compare(l.REFERENCE, Qt::CaseInsensitive) == 0)
                r.LINK_ID = l.LINK_ID;
        engine.LinkRows << l;
        return engine.LinkRows.last();
    }
    // The text and class of the exception ValidateStructure(true) raises,
    // or empty.
    QString failure(bool *userAbort = nullptr)
    {
        // Validation also repairs the model, so this call can change the engine's rows, and a
        // second call starts from the repaired ones. An exception of any other class is not caught
        // and fails the test.
        try {
            engine.ValidateStructure(true);
        } catch (const EDBKernelUserAbort &e) {
            // Handlers are tried in order, so the narrower class stands first; below the general
            // one, an abort that is also an EDBKernelError would be reported as false. If nothing
            // is thrown, the flag keeps the caller's value.
            if (userAbort)
                *userAbort = true;
            return e.Message();
        } catch (const EDBKernelError &e) {
            if (userAbort)
                *userAbort = false;
            return e.Message();
        }
        return QString();
    }

    // The framework builds a new fixture for each test, so the recorded page, row and cell do not
    // carry over from one test to the next.
    TestEngine engine;
};

// One way to spoil the valid model and the error it must give. The change gets the whole fixture,
// so it can use the helpers as well as the engine's rows.
struct TCheckCase
{
    const char *title;
    std::function<void(StructValidate &)> change;
    QString message;
    // True for the link-kind rules and the kind counts, which raise EDBKernelUserAbort; false for
    // the table, column and index checks and for the duplicate link, which raise EDBKernelError.
    bool userAbort;
    TStructPage page;
};

// The parameter is an index into checkCases(), not the case itself.
class StructValidateChecks : public StructValidate, public ::testing::WithParamInterface<int>
{
};

const QString ext = QStringLiteral("ExtRefLink=1");

const std::vector<TCheckCase> &checkCases()
{
    using S = StructValidate;
    // Built once, on the first call. The same vector supplies the upper bound of the range and the
    // case of each test, so every index has its entry and references to entries stay valid.
    static const std::vector<TCheckCase> cases = {
        {"no table name", [](S &t) { t.engine.TableRow.TABLE_NAME.clear(); }, QStringLiteral("Table name is required."),
         false, TStructPage::Table},
        {"create without columns", [](S &t) { t.engine.FieldRows.clear(); }, QStringLiteral("T1_1. Fields section is empty"),
         false, TStructPage::Fields},
        {"second autoincrement with the window shown",
         [](S &t) {
             // Without this the engine would turn M_ID into an integer and raise nothing, as
             // UnattendedSecondAutoincrementBecomesInteger shows.
             t.engine.shown = true;
             t.row("ID").DATATYPE = dtAutoinc;
             t.row("M_ID").DATATYPE = dtAutoinc;
         },
         QStringLiteral("T1_1. Only one autoincrement field per table is allowed"), false, TStructPage::Fields},
        {"no column name", [](S &t) { t.row("NAME").NEW_NAME.clear(); }, QStringLiteral("T1_1. Field name is required"),
         false, TStructPage::Fields},
        {"reserved column name", [](S &t) { t.row("NAME").NEW_NAME = QStringLiteral("Select"); },
         QStringLiteral("T1_1. The name Select is reserved and cannt be used for field name"), false,
         TStructPage::Fields},
        {"no data type", [](S &t) { t.row("NAME").DATATYPE = 0; }, QStringLiteral("T1_1. Field NAME: data type is required."),
         false, TStructPage::Fields},
        {"string without size", [](S &t) { t.row("NAME").SIZE = 0; },
         QStringLiteral("T1_1. Field NAME: data size is required."), false, TStructPage::Fields},
        {"language string without size",
         [](S &t) {
             // Both string types need a size, so the same text is expected as for dtString above.
             t.row("NAME").DATATYPE = dtLangString;
             t.row("NAME").SIZE = 0;
         },
         QStringLiteral("T1_1. Field NAME: data size is required."), false, TStructPage::Fields},
        {"numeric without precision", [](S &t) { t.row("AMOUNT").PREC = 0; },
         QStringLiteral("T1_1. Field AMOUNT: data precision is required."), false, TStructPage::Fields},
        {"duplicate index name",
         [](S &t) {
             t.addIndex("idxA", "NAME");
             // Index names are compared without regard to case, and the message quotes the later
             // spelling, IDXA.
             t.addIndex("IDXA", "M_ID");
         },
         QStringLiteral("T1_1. Duplicate index name 'IDXA'."), false, TStructPage::Indexes},
        {"two clustered indexes", [](S &t) { t.addIndex("idxA", "NAME").CLASTERED = true; },
         QStringLiteral("T1_1. Cannot create more then one clastered index on table"), false, TStructPage::Indexes},
        {"key columns all dropped", [](S &t) { t.row("ID").UA = TStructMark::Drop; },
         QStringLiteral("T1_1. Blank columns for PRIMARY KEY"), false, TStructPage::Indexes},
        {"index without name", [](S &t) { t.addIndex("", "NAME"); }, QStringLiteral("T1_1. Index name is required"), false,
         TStructPage::Indexes},
        {"index without columns", [](S &t) { t.addIndex("idxB", ""); },
         QStringLiteral("T1_1. Blank column for index idxB"), false, TStructPage::Indexes},
        {"duplicate link",
         [](S &t) {
             t.addLink("M", "M_ID");
             // Master and column both differ from the first link only in case, which still makes a
             // duplicate. The message again quotes the later row.
             t.addLink("m", "m_id");
         },
         QStringLiteral("T1_1. Duplicate master reference for table 'm'."), false, TStructPage::Links},
        // Link rules by the kind of table (texts 2 to 6).
        {"ordinary table, bound link", [](S &t) { t.addLink("M", "M_ID", 0, "ExtRefLink=1"); },
         badLink("Cсылка M_ID помеченная как связка с эталонным справочником может быть определена только в "
                 "системном или эталонном справочнике."),
         true, TStructPage::Links},
        {"ordinary table, link to an etalon dictionary", [](S &t) { t.addLink("ETA", "M_ID"); },
         badLink("Cсылка M_ID не может ссылаться из простой таблицы на эталонный справочник ETA."), true,
         TStructPage::Links},
        {"system dictionary, unbound link to an etalon dictionary",
         [](S &t) {
             // The kind of T1 itself is read from its CUSTOM. The same link with ExtRefLink=1 is
             // accepted, as LinkKindRulesAccept shows.
             t.engine.TableRow.CUSTOM = QStringLiteral("RefType=RefTable");
             t.addLink("ETA", "M_ID");
         },
         badLink("Ссылка M_ID системного справочника на эталонный справочник ETA должна быть явно помечена как связка "
                 "с эталонным справочником."),
         true, TStructPage::Links},
        {"system dictionary, bound link to a system dictionary",
         [](S &t) {
             t.engine.TableRow.CUSTOM = QStringLiteral("RefType=RefTable");
             // The mark claims an etalon master, but SYS is registered as RefTable.
             t.addLink("SYS", "M_ID", 0, "ExtRefLink=1");
         },
         badLink("Ссылка M_ID помечена как связка с эталонным справочником, но ссылается на таблицу SYS не являющуюся "
                 "эталонным справочником."),
         true, TStructPage::Links},
        {"etalon dictionary, link to a table without metadata",
         [](S &t) {
             t.engine.TableRow.CUSTOM = QStringLiteral("RefType=ExtRefTable");
             // SetUp adds no METATABLE row for NOMETA, and a master without one counts as an
             // ordinary table.
             t.addLink("NOMETA", "M_ID");
         },
         badLink("Ссылка M_ID эталонного справочника не может ссылаться на обычную таблицу NOMETA."), true,
         TStructPage::Links},
        // Kind counts (texts 8 to 12); audit-column links count too.
        {"two parent links",
         [](S &t) {
             t.addLink("M", "M_ID", 1);
             // The audit column has no row in the model, yet its link is counted: one through M_ID
             // and one here make two parent links.
             t.addLink("SYS", "KRN_CREATE_USER_ID", 1);
         },
         u("Таблица может иметь только одну ссылку типа \"Родительская таблица\"."), true, TStructPage::Links},
        {"two base links, one of them dropped",
         [](S &t) {
             t.addLink("M", "M_ID", 2);
             // A link marked Drop still counts towards the limit, so the total is two.
             t.addLink("SYS", "NAME", 2, "", TStructMark::Drop);
         },
         u("Таблица может иметь только одну ссылку типа \"Базовая таблица\"."), true, TStructPage::Links},
        {"parent and base",
         [](S &t) {
             // One link of each kind is within its own limit, so only the rule against combining
             // them can fail.
             t.addLink("M", "M_ID", 2);
             t.addLink("SYS", "NAME", 1);
         },
         u("Tаблица не может одновременно иметь ссылки типа \"Родительская таблица\" и \"Базовая таблица\"."), true,
         TStructPage::Links},
        {"base and joined",
         [](S &t) {
             // Two joined links are added on purpose: one alone would break the rule of exactly
             // two, while two leave only the clash with the base link.
             t.addLink("M", "M_ID", 2);
             t.addLink("SYS", "NAME", 3);
             t.addLink("M", "AMOUNT", 3);
         },
         u("Tаблица не может одновременно иметь ссылки типа \"Базовая таблица\" и \"Связываемая таблица\"."), true,
         TStructPage::Links},
        {"one joined link", [](S &t) { t.addLink("M", "M_ID", 3); },
         u("Таблица должна иметь ровно две ссылки типа \"Связываемая таблица\"."), true, TStructPage::Links},
        {"base link on a system dictionary",
         [](S &t) {
             t.engine.TableRow.CUSTOM = QStringLiteral("RefType=RefTable");
             // An unbound link from one system dictionary to another breaks no link rule, so the
             // check of the base link against the table's kind is reached.
             t.addLink("SYS", "M_ID", 2);
         },
         u("Невозможно пометить таблицу содержащую ссылку типа \"Базовая таблица\" как внешний справочник."), true,
         TStructPage::Links},
        {"base link on a master-data table",
         [](S &t) {
             // Only the value 1 marks a master-data table; with GlossTable=yes the same base link
             // passes.
             t.engine.TableRow.CUSTOM = QStringLiteral("GlossTable=1");
             t.addLink("M", "M_ID", 2);
         },
         u("Невозможно пометить таблицу содержащую ссылку типа \"Базовая таблица\" как НСИ-таблицу."), true,
         TStructPage::Links},
    };
    return cases;
}

TEST_P(StructValidateChecks, GivesItsText)
{
    const TCheckCase &c = checkCases()[GetParam()];
    SCOPED_TRACE(c.title);
    load();
    // Proves that the error below comes from the change and not from the model, and that one
    // validation does not spoil the next.
    ASSERT_EQ(failure(), QString()) << "the base model passes";
    c.change(*this);
    bool userAbort = false;
    // The page is compared too, so a check that raises the right text but points at the wrong page
    // also fails.
    EXPECT_EQ(failure(&userAbort), c.message);
    EXPECT_EQ(userAbort, c.userAbort);
    EXPECT_EQ(engine.page, c.page);
}

// The range excludes its upper bound, so it yields 0 to size - 1, and a new entry in checkCases()
// needs no edit here.
INSTANTIATE_TEST_SUITE_P(Cases, StructValidateChecks, ::testing::Range(0, int(checkCases().size())));

// Models that pass: kinds and marks the rules accept.
TEST_F(StructValidate, LinkKindRulesAccept)
{
    struct TCase
    {
        const char *title;
        const char *tableCustom;
        std::function<void(StructValidate &)> links;
    };
    // The audit-column case would break the rules for ordinary tables if it used M_ID: the column,
    // not the link, is what exempts it. Audit links are exempt from these link rules only, since
    // the kind counts include them.
    const TCase cases[] = {
        {"two joined links", "", [](StructValidate &t) {
             t.addLink("M", "M_ID", 3);
             t.addLink("SYS", "NAME", 3);
         }},
        {"system dictionary, bound link to an etalon dictionary", "RefType=RefTable",
         [](StructValidate &t) { t.addLink("ETA", "M_ID", 0, "ExtRefLink=1"); }},
        {"etalon dictionary, link to an etalon dictionary", "RefType=ExtRefTable",
         [](StructValidate &t) { t.addLink("ETA", "M_ID"); }},
        {"ordinary table, audit-column link to an etalon dictionary", "",
         [](StructValidate &t) { t.addLink("ETA", "KRN_CREATE_USER_ID", 0, "ExtRefLink=1"); }},
        {"master-data table without base link", "GlossTable=1", [](StructValidate &t) { t.addLink("M", "M_ID", 1); }},
        {"GlossTable other than 1", "GlossTable=yes", [](StructValidate &t) { t.addLink("M", "M_ID", 2); }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.title);
        // Each case needs a reload to drop the links of the one before. Two consecutive cases link
        // to ETA through M_ID and would otherwise fail as duplicates.
        load();
        // Set after loading, because the tests edit the working row rather than the description.
        engine.TableRow.CUSTOM = QString::fromLatin1(c.tableCustom);
        c.links(*this);
        EXPECT_EQ(failure(), QString());
    }
}

// The window's check after a column row is posted; validation itself
// leaves duplicate column names to the server.
TEST_F(StructValidate, DuplicateColumnNamesOnlyWhenAsked)
{
    load();
    // Differs from ID only in case, which is enough for a duplicate; the message quotes the later
    // spelling, id.
    row("NAME").NEW_NAME = QStringLiteral("id");
    EXPECT_EQ(failure(), QString());
    try {
        engine.CheckDuplicateFieldNames();
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("T1_1. Duplicate field name 'id'."));
    }
    EXPECT_EQ(engine.page, TStructPage::Fields);
}

TEST_F(StructValidate, SkipLinkRulesLetsAViolatingTablePass)
{
    version.SkipLinkRules = true;
    load();
    // Breaks two rules at once, an ordinary table linked to an etalon dictionary and a single
    // joined link, so the switch has to silence both the link rules and the kind counts.
    addLink("ETA", "M_ID", 3);
    EXPECT_TRUE(engine.ValidateStructure(true));
}

TEST_F(StructValidate, WithoutRaisingOneMessageAndFalse)
{
    load();
    row("NAME").SIZE = 0;
    EXPECT_FALSE(engine.ValidateStructure(false));
    // Comparing the whole list also proves that the failure is reported once.
    EXPECT_EQ(dialog->messages, QStringList{QStringLiteral("T1_1. Field NAME: data size is required.")});
    // Looks the row up by the recorded index and compares its name, so the test does not depend on
    // the position of NAME.
    EXPECT_EQ(engine.FieldRows[engine.problemRow].NEW_NAME, QStringLiteral("NAME"));
    EXPECT_EQ(engine.cell, QStringLiteral("SIZE"));
}

TEST_F(StructValidate, UnattendedSecondAutoincrementBecomesInteger)
{
    load();
    // ID comes first in the model, so it keeps the type, and M_ID is the second one that gets
    // repaired.
    row("ID").DATATYPE = dtAutoinc;
    row("M_ID").DATATYPE = dtAutoinc;
    row("AMOUNT").DATATYPE = dtAutoinc;
    row("AMOUNT").UA = TStructMark::Drop; // a dropped one does not count
    // A copy, not a reference: it keeps the type from before the repair, to show that other
    // columns are left alone.
    const TStructFieldRow name = row("NAME");
    EXPECT_TRUE(engine.ValidateStructure(true));
    EXPECT_EQ(row("ID").DATATYPE, dtAutoinc);
    EXPECT_EQ(row("M_ID").DATATYPE, dtInteger);
    // The type is held twice, as a number and as the text shown for it, and the repair has to
    // change both.
    EXPECT_EQ(row("M_ID").DT, QStringLiteral("Integer"));
    EXPECT_EQ(row("AMOUNT").DATATYPE, dtAutoinc);
    EXPECT_EQ(row("NAME").DATATYPE, name.DATATYPE);
}

TEST_F(StructValidate, IndexColumnsFollowRenamesAndDrops)
{
    load();
    // The indexes below still list NAME; validation has to replace it with TITLE.
    row("NAME").NEW_NAME = QStringLiteral("TITLE");
    addIndex("idxNew", "M_ID,NAME");           // first column dropped: a new index disappears
    addIndex("idxOld", "M_ID", TStructMark::None); // an existing one becomes a drop
    addIndex("idxTail", "AMOUNT,M_ID,NAME", TStructMark::None); // a later column lost: kept, renamed, altered
    row("M_ID").UA = TStructMark::Drop;
    EXPECT_EQ(failure(), QString());
    QStringList got;
    // Writes each row as name:mark:columns. The marks are character codes, so C, D and A print as
    // letters, and None is shown as a dash.
    for (const TStructIndexRow &r : engine.IndexRows)
        got << r.NEW_NAME + QLatin1Char(':') + QLatin1Char(r.UA == TStructMark::None ? '-' : char(r.UA)) +
                   QLatin1Char(':') + r.FIELDS;
    // Three of four rows remain. idxNew is gone; idxOld is dropped and keeps its column list;
    // AMOUNT,M_ID,NAME loses M_ID and has NAME renamed, giving AMOUNT,TITLE with mark A. The key
    // does not use M_ID and stays as it was.
    EXPECT_EQ(got, (QStringList{QStringLiteral("PRIMARY KEY:C:ID"), QStringLiteral("idxOld:D:M_ID"),
                                QStringLiteral("idxTail:A:AMOUNT,TITLE")}));
}

TEST_F(StructValidate, LinkRepairsBoundActionAndRequiredColumns)
{
    load();
    engine.TableRow.CUSTOM = QStringLiteral("RefType=RefTable");
    // All use of this reference comes before the next addLink, which may move the rows; the checks
    // below therefore index LinkRows again.
    TStructLinkRow &bound = addLink("ETA", "M_ID", 0, "ExtRefLink=1");
    bound.ACTION = 1;
    bound.ACT = QStringLiteral("Cascade");
    addLink("SYS", "NAME", 1).ACTION = 1;
    EXPECT_EQ(failure(), QString());
    // A bound link may not carry an action, so validation resets the code and its text together
    // instead of raising an error.
    EXPECT_EQ(engine.LinkRows[0].ACTION, 0);
    EXPECT_EQ(engine.LinkRows[0].ACT, QStringLiteral("None"));
    EXPECT_EQ(engine.LinkRows[1].ACTION, 1) << "unbound links keep their action";
    EXPECT_FALSE(row("M_ID").REQUIRED) << "reference links leave their columns alone";
    // The parent link, kind 1, makes its column required, unlike the plain reference on M_ID.
    EXPECT_TRUE(row("NAME").REQUIRED);
}

// A live table T1 with a base link about to be altered: the duplicate-data
// check runs unless TABLELINK holds the link as a base link already.
TEST_F(StructValidate, AlteredBaseLinkNeedsUniqueData)
{
    // The duplicate check queries real rows, so the table has to exist in the database and not
    // only in the model.
    access.ExecSQL(QStringLiteral("create table T1(ID int not null primary key, NAME varchar(20), M_ID int null)"));
    access.ExecSQL(QStringLiteral("insert T1 values(1, 'a', 5) insert T1 values(2, 'b', 5) "
                                  "insert T1 values(3, 'c', null) insert T1 values(4, 'd', null)"));
    // As a change to an existing table, the description may hold no columns or indexes; with
    // uaCreate the empty column list would fail first.
    desc.UpgradeAction = uaAlter;
    desc.Fields->Clear();
    desc.Indexes->Clear();
    load();
    addLink("M", "M_ID", 2, "", TStructMark::Alter);
    // Remembers the place in the journal, so that only statements run after it are counted.
    const qsizetype from = mark();
    EXPECT_EQ(failure(),
              u("Невозможно создать ссылку типа \"Базовая таблица\": данные содержат дубликаты значений для поля "
                "ссылки M_ID."));
    // count(M_ID) skips nulls: the group with 5 counts 2 and is found, while the group of two
    // nulls counts 0.
    EXPECT_EQ(journalCount(QStringLiteral("select top 1 count(M_ID) from T1 group by M_ID having count(M_ID) > 1"), from), 1);

    // Nulls are not duplicates; a stored base link is not checked at all.
    access.ExecSQL(QStringLiteral("update T1 set M_ID = 6 where ID = 2"));
    EXPECT_EQ(failure(), QString());
    // Brings the duplicate back, so the pass below can only mean that the check was skipped, not
    // that the data satisfied it.
    access.ExecSQL(QStringLiteral("update T1 set M_ID = 5 where ID = 2"));
    // KIND 'B' is the stored form of a base link, kind 2 in the model.
    access.ExecSQL(QStringLiteral("insert TABLELINK(PARENT, CHILD, KEY_FIELDS, REF_FIELDS, DEL_ACT, CUSTOM, KIND) "
                                  "values('M', 'T1', 'M_ID', 'M_ID', 'N', '', 'B')"));
    const qsizetype later = mark();
    EXPECT_EQ(failure(), QString());
    EXPECT_EQ(journalCount(QStringLiteral("having count"), later), 0);
}

TEST_F(StructValidate, AlteredBaseLinkOverSeveralColumns)
{
    access.ExecSQL(QStringLiteral("create table T1(ID int not null primary key, NAME varchar(20), M_ID int null)"));
    // The pairs are (5, a), (5, b) and (5, a), so the first and third rows collide.
    access.ExecSQL(QStringLiteral("insert T1 values(1, 'a', 5) insert T1 values(2, 'b', 5) insert T1 values(3, 'a', 5)"));
    desc.UpgradeAction = uaAlter;
    desc.Fields->Clear();
    desc.Indexes->Clear();
    load();
    addLink("M", "M_ID,NAME", 2, "", TStructMark::Alter);
    EXPECT_NE(failure(), QString());
    // The pairs are now all different although M_ID is 5 in every row, which shows that the
    // columns are compared as a combination and not one by one.
    access.ExecSQL(QStringLiteral("update T1 set NAME = 'c' where ID = 3"));
    EXPECT_EQ(failure(), QString());
}

TEST(ReservedWords, PerServerType)
{
    // Exact counts, so adding or removing a word in either list means changing the number here.
    EXPECT_EQ(ReservedWordCount(1), 185);
    EXPECT_EQ(ReservedWordCount(2), 81);
    struct TCase
    {
        const char *name;
        int serverType;
        bool reserved;
    };
    // Words are matched whole and without regard to case, and the answer depends on the server
    // type: PRIMARY is reserved on type 1 but not on type 2.
    const TCase cases[] = {
        {"Select", 1, true},     {"select", 1, true},  {"DELETE", 1, false},       {"TSEQUALDELETE", 1, true},
        {"FOR", 1, false},       {"PROCESSEXIT", 1, false}, {"FORPROCESSEXIT", 1, true}, {"DELETE", 2, true},
        {"varchar2", 2, true},   {"PRIMARY", 2, false}, {"ROWNUM", 3, true}, // type 3: the last list loaded
        {"PRIMARY", 1, true},    {"PRIMARY", 0, true},  {"NAME", 1, false},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(IsReservedWord(QString::fromLatin1(c.name), c.serverType), c.reserved)
            << c.name << " on server type " << c.serverType;
    // A letter beyond ASCII compares as the case-insensitive comparison
    // folds it (a long s is an s).
    EXPECT_TRUE(IsReservedWord(QString::fromUtf8("\u017Felect"), 1));
    // An accented letter is not folded to its base letter, so this is a different word from
    // select.
    EXPECT_FALSE(IsReservedWord(QString::fromUtf8("s\u00E9lect"), 1));
}

} // namespace test_structvalidate_cpp
