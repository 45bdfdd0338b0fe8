// The definition file set of the holder: writing, reading back, the
// snapshot, the update lists without a full load, the request files and
// the fall-back to the definition when they cannot be read.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "tests/stat/design/design_fixture.h"

namespace {

using design_fixture::DesignTest;

using design_fixture::ReadBytes;

// Only WriteLog is recorded. ShowError and Notify do nothing, so the size of lines counts log
// lines alone.
struct LogSink : IAppEvent {
    QStringList lines;
    void ShowError(const std::exception &) override {}
    void WriteLog(const QString &Text) override { lines << Text; }
    void Notify(const QString &) override {}
};

class DefinitionTest : public DesignTest
{
protected:
    // The separator is a process-wide setting. It is fixed to a dot because the tests write dates
    // such as 01.02.2024 as plain text and expect them back in that form.
    void SetUp() override
    {
        DesignTest::SetUp();
        savedDateSeparator = FormatSettings().DateSeparator;
        FormatSettings().DateSeparator = QLatin1Char('.');
    }
    // Puts the separator back before the base class tears down, which also covers tests that
    // change it themselves.
    void TearDown() override
    {
        FormatSettings().DateSeparator = savedDateSeparator;
        DesignTest::TearDown();
    }
    QChar savedDateSeparator;
    QString ReportFile() const { return Root() + QStringLiteral("Stat/REP.ini"); }

    // Edits the first row whose locateField equals key. The filter is switched off first, because
    // a filtered dataset could hide the row from Locate. A failed ASSERT_TRUE leaves only this
    // helper, so the calling test goes on.
    void setRow(TDataSet *ds, const QString &locateField, const QVariant &key,
                const QList<std::pair<const char *, QVariant>> &values)
    {
        ds->SetFiltered(false);
        ASSERT_TRUE(ds->Locate(locateField, key, TLocateOptions())) << locateField.toStdString();
        ds->Edit();
        for (const auto &[name, v] : values)
            ds->FieldByName(QString::fromLatin1(name))->SetAsVariant(v);
        ds->Post();
    }
    // A lookup row is identified by NODE and REFERENCE together, so the rows are scanned instead
    // of located by one field. The scan stops at the first match. A missing row is reported as a
    // failure and nothing is edited.
    void setLookup(TfStatQuery &h, int node, const QString &reference,
                   const QList<std::pair<const char *, QVariant>> &values)
    {
        h.TLook->SetFiltered(false);
        for (h.TLook->First(); !h.TLook->Eof(); h.TLook->Next())
            if (h.TLook->FieldByName(QStringLiteral("NODE"))->AsInteger() == node &&
                h.TLook->FieldByName(QStringLiteral("REFERENCE"))->AsString() == reference) {
                h.TLook->Edit();
                for (const auto &[name, v] : values)
                    h.TLook->FieldByName(QString::fromLatin1(name))->SetAsVariant(v);
                h.TLook->Post();
                return;
            }
        ADD_FAILURE() << "no lookup " << reference.toStdString();
    }
    // The row takes its ID by raising the holder's own counter, so it continues the holder's
    // numbering and the counter stays ahead of the rows added here.
    void appendSelect(TfStatQuery &h, const QList<std::pair<const char *, QVariant>> &values)
    {
        h.TSelect->Append();
        h.TSelect->FieldByName(QStringLiteral("ID"))->SetAsInteger(++h.FieldIDCounter);
        for (const auto &[name, v] : values)
            h.TSelect->FieldByName(QString::fromLatin1(name))->SetAsVariant(v);
        h.TSelect->Post();
    }

    // A definition with three roots, nested children, every line kind,
    // titles equal to and different from their defaults and lines whose
    // leading blanks matter; saved as the report's own file.
    void BuildAndSave()
    {
        TfStatQuery &h = Holder();
        h.SetHeader(CreateStatReport(QStringLiteral("REP"), QStringLiteral("Report"), 0, false, true, 0));
        h.Header->ReportName = QStringLiteral("Report");
        h.Header->RunOptions.ResultKind = 1;
        // AddTable returns the node number that the next call passes as its parent, and 0 makes a
        // root. The calls build CLIENTS > ITEMS > VISITS, then VISITS > CLIENTS, then CARDS: six
        // nodes under three roots. CLIENTS and VISITS occur twice, so their second nodes need
        // aliases of their own.
        const int clients = h.AddTable(QStringLiteral("CLIENTS"), 0, nullptr, false);
        const int items = h.AddTable(QStringLiteral("ITEMS"), clients, Link(QStringLiteral("CLIENTS"), QStringLiteral("ITEMS")), false);
        const int visits = h.AddTable(QStringLiteral("VISITS"), items, Link(QStringLiteral("ITEMS"), QStringLiteral("VISITS")), false);
        const int visitsRoot = h.AddTable(QStringLiteral("VISITS"), 0, nullptr, false);
        const int patient =
            h.AddTable(QStringLiteral("CLIENTS"), visitsRoot, Link(QStringLiteral("CLIENTS"), QStringLiteral("VISITS")), false);
        h.AddTable(QStringLiteral("CARDS"), 0, nullptr, false);
        // The condition has two lines that both begin with blanks, and the HAVING text ends in a
        // line break. The hint holds quotes and a comma, which forces quoting inside a
        // comma-separated line.
        setRow(h.TTables, QStringLiteral("NODE"), clients,
               {{"TITLE", QStringLiteral("My clients")},
                {"SQL", QStringLiteral("  CLIENTS.CODE = 'A'\r\n and CLIENTS.NAME like 'B%'")},
                {"HAVING", QStringLiteral(" count(*) > 1\r\n")},
                {"BASE", true},
                {"TABLE_HINT", QStringLiteral("INDEX(\"PK\"), NOLOCK")},
                {"WHERE_ACCEPT_NULLS", true}});
        // The second join line is wrapped in single quotes, which an ini reader may strip just as
        // it trims blanks.
        setRow(h.TTables, QStringLiteral("NODE"), visits,
               {{"JOIN_MAN", true},
                {"JOIN_EXPR", QStringLiteral("  VISITS.ITEMS_ID = ITEMS.ITEMS_ID\r\n'x'\r\n")},
                {"JOIN_TYPE", QStringLiteral("L")},
                {"JOIN_HINT", QStringLiteral("HASH")},
                {"DATA_SUBSET_CODE", QStringLiteral("sub set")}});
        setLookup(h, items, QStringLiteral("CLIENTS_ID"),
                  {{"ACTIVE", true},
                   {"TITLE", QStringLiteral("Owner \"x\"")},
                   {"PRM_NAME", QStringLiteral("OWNER")},
                   {"FILTER_ID", 7},
                   {"SHOW", true},
                   {"DOC_FILE", QStringLiteral("OWNERS.ini")}});
        // Only this lookup and the one above are changed on the ITEMS node, and two is the LOOKUPS
        // count expected in its section.
        setLookup(h, items, QStringLiteral("ITEMS_ID"), {{"UPDATE", true}});
        SelectAll(clients);
        // The title holds a comma, the parameter name a blank, and the second filter line leading
        // blanks, so one row exercises item quoting and line markers together.
        setRow(h.TSelect, QStringLiteral("NAME"), QStringLiteral("NAME"),
               {{"TITLE", QStringLiteral("Client, name")}, {"FILTER", true}, {"PRM_NAME", QStringLiteral("P N")},
                {"FILTER_LIST", QStringLiteral("A\r\n  B")}, {"DRILLDOWN_STAT", QStringLiteral("DRILL.ini")},
                {"DRILLDOWN_KIND", QStringLiteral("S")}});
        setRow(h.TSelect, QStringLiteral("NAME"), QStringLiteral("BIRTH"),
               {{"USE_TIME", true}, {"EDIT_MASK", QStringLiteral("!99")}, {"FILTER_LIST", QStringLiteral("01.02.2024")}});
        h.SelectedNode = patient;
        h.FillAvailableFields(patient);
        // The marks are emptied between listing and adding, so AddSelectedFields runs without any
        // marked field.
        h.MarkedFields.clear();
        h.AddSelectedFields();
        // ORDER 10 and 11 leave a gap after the five table fields. In the file these two rows are
        // keyed E5 and P6, so the keys follow the position of the row and not the ORDER given
        // here.
        appendSelect(h, {{"KIND", QStringLiteral("E")},
                         {"ALIAS", QStringLiteral("EXPR1")},
                         {"TITLE", QStringLiteral("Sum, of")},
                         {"SQL", QStringLiteral("  case when 1 = 1\r\n    then 2 end")},
                         {"ORDER", 10},
                         {"AGGR_OP", 2},
                         {"VISIBLE", true},
                         {"FTYPE", QStringLiteral("N")},
                         {"FILTER_LIST", QStringLiteral("1.5")}});
        appendSelect(h, {{"KIND", QStringLiteral("P")},
                         {"ALIAS", QStringLiteral("PDATE")},
                         {"TITLE", QStringLiteral("From")},
                         {"FTYPE", QStringLiteral("D")},
                         {"DEF_VALUE", QStringLiteral("01.02.2024")},
                         {"ORDER", 11},
                         {"REQUIRED", true},
                         {"DOC_FILE", QStringLiteral("DOC.ini")}});
        // Subquery names are kept as name=number. The number 1 is the one the subquery test later
        // gives to its own holder.
        h.SubqueryNames.Add(QStringLiteral("Sub one=1"));
        h.InputOrder.Add(QStringLiteral("PDATE=1"));
        h.ViewName = QStringLiteral("V_REP");
        h.ViewTitle = QStringLiteral("View");
        h.ViewOverrides.Add(QStringLiteral("A=B"));
        h.AutoLinks = true;
        h.ProtectedFieldsData.Add(QStringLiteral("NAME=1"));
        h.Header->InitProc.Script = QStringLiteral(" select 1\r\nselect 2");
        h.Header->InitProc.Variables = QStringLiteral("declare @a int");
        // A failure here ends only this helper, not the test that called it.
        ASSERT_TRUE(h.SaveDefinition(ReportFile()));
    }

    // A holder that loads the file (not headless).
    std::unique_ptr<TfStatQuery> Load(const QString &file, bool headless = false)
    {
        // Each load gets a new holder on the fixture's own database access, so nothing left in
        // Holder() can hide a value that the file failed to keep.
        auto h = std::make_unique<TfStatQuery>();
        h->SetDBAccess(&access);
        h->Headless = headless;
        // Set before LoadDefinition, because the tests count and compare the messages gathered
        // during the load.
        h->CollectLoadMessages = true;
        h->LoadDefinition(file);
        return h;
    }
    // The same with the log lines of the load in sink.
    std::unique_ptr<TfStatQuery> LoadLogged(const QString &file, bool headless)
    {
        // A new sink for each call, so lines holds the output of the latest load only.
        sink = std::make_shared<LogSink>();
        const IAppEventPtr saved = TOrvAppComponentFactory::Instance().GetAppEvent();
        TOrvAppComponentFactory::Instance().SetAppEvent(sink);
        // The guard puts the former event object back even when the load throws. Without it, later
        // code would go on logging into this test's sink.
        const auto restore = OnScopeExit([&] { TOrvAppComponentFactory::Instance().SetAppEvent(saved); });
        return Load(file, headless);
    }
    // Kept as a member so that the lines can still be read after the sink has been taken out of
    // the factory.
    std::shared_ptr<LogSink> sink;
    QString Value(const QString &file, const QString &section, const QString &key)
    {
        TIniFileFake ini(file);
        return ini.ReadString(section, key, QStringLiteral("<none>"));
    }
};

// Checks the stored text key by key, then the loaded holder, then two further saves. The key
// checks pin the format itself, which a plain round trip would not notice if reader and writer
// changed together.
TEST_F(DefinitionTest, ASavedDefinitionReadsBackAndSavesToTheSameBytes)
{
    BuildAndSave();
    const QByteArray first = ReadBytes(ReportFile());
    ASSERT_FALSE(first.isEmpty());
    // The line forms: roots, the child-key rule, quoted items, defaults.
    const QString f = ReportFile();
    // Roots holds the highest root index, not the count: three roots give 2, with the keys ROOT,
    // ROOT1 and ROOT2.
    EXPECT_EQ(Value(f, "TABLES", "Roots"), QStringLiteral("2"));
    // A changed title is written once for each language tag, here with the same text four times.
    // The quotes inside the hint are doubled because the whole item is quoted.
    EXPECT_EQ(Value(f, "TABLES", "ROOT"),
              QStringLiteral("CLIENTS,\"\",CLIENTS,\"#fra#My clients#rus#My clients#esp#My clients#eng#My clients\",1,,0,I,,1,"
                             "\"\",\"INDEX(\"\"PK\"\"), NOLOCK\",1"));
    // The alias VISITS belongs to the nested node, so this root is VISITS_1. Its title was not
    // changed and is stored as an empty item.
    EXPECT_TRUE(Value(f, "TABLES", "ROOT1").startsWith(QStringLiteral("VISITS,\"\",VISITS_1,\"\",1,")));
    // A child key is the parent's alias followed by the child's number from 1. The first child of
    // VISITS_1 is therefore VISITS_11, and the first child of CLIENTS is CLIENTS1.
    EXPECT_TRUE(Value(f, "TABLES", "VISITS_11").startsWith(QStringLiteral("CLIENTS,\"CLIENTS_ID\",PATIENT,")));
    EXPECT_TRUE(Value(f, "TABLES", "ROOT2").startsWith(QStringLiteral("CARDS,")));
    EXPECT_TRUE(Value(f, "TABLES", "CLIENTS1").startsWith(QStringLiteral("ITEMS,\"CLIENTS_ID\",")));
    EXPECT_TRUE(Value(f, "TABLES", "ITEMS1").startsWith(QStringLiteral("VISITS,\"ITEMS_ID\",VISITS,")));
    EXPECT_EQ(Value(f, "CLIENTS", "SQL0"), QStringLiteral("^@^  CLIENTS.CODE = 'A'^@^"));
    // Lines the engine would trim go between the markers.
    EXPECT_EQ(Value(f, "CLIENTS", "HAVING0"), QStringLiteral("^@^ count(*) > 1^@^"));
    EXPECT_EQ(Value(f, "VISITS", "JOIN1"), QStringLiteral("^@^'x'^@^"));
    EXPECT_EQ(Value(f, "ITEMS", "LOOKUPS"), QStringLiteral("2"));
    // Five table fields, one expression and one parameter. They share one running number, and the
    // letter before it gives the kind.
    EXPECT_EQ(Value(f, "FIELDS", "Count"), QStringLiteral("7"));
    EXPECT_TRUE(Value(f, "FIELDS", "F0").startsWith(QStringLiteral("CLIENTS,CLIENTS_ID,CLIENTS_ID,\"\",0,")));
    EXPECT_TRUE(Value(f, "FIELDS", "F2").startsWith(QStringLiteral("CLIENTS,NAME,NAME,\"#fra#Client, name#rus#")));
    // The item count depends on the kind of line: 33 for F, 29 for E and 13 for P. The comma
    // inside the title "Client, name" adds no item, because the title is quoted.
    EXPECT_EQ(CommaTextToList(Value(f, "FIELDS", "F2")).size(), 33);
    EXPECT_EQ(CommaTextToList(Value(f, "FIELDS", "E5")).size(), 29);
    EXPECT_EQ(CommaTextToList(Value(f, "FIELDS", "P6")).size(), 13);
    EXPECT_EQ(Value(f, "FIELDS", "E5_SQL1"), QStringLiteral("^@^    then 2 end^@^"));
    EXPECT_EQ(Value(f, "F2_FILTERS", "L1"), QStringLiteral("^@^  B^@^"));
    // Sub one=1 is turned round in the file: the number comes first, then the name, quoted because
    // of its blank.
    EXPECT_EQ(Value(f, "EMBEDEDSQL", "Subquery0"), QStringLiteral("1,\"Sub one\""));
    // The key carries the position before the name, so the input order does not depend on the
    // order of keys in the section.
    EXPECT_EQ(Value(f, "INPUTORDER", "0_PDATE"), QStringLiteral("1"));
    EXPECT_EQ(Value(f, "REPORT", "PL0"), QStringLiteral("^@^ select 1^@^"));
    // A field without filter values gets no filter section at all, hence the missing key and not a
    // count of 0.
    EXPECT_EQ(Value(f, "F0_FILTERS", "Count"), QStringLiteral("<none>"));

    std::unique_ptr<TfStatQuery> loaded = Load(ReportFile());
    EXPECT_TRUE(loaded->LoadMessages.Count() == 0) << loaded->LoadMessages.Text().toStdString();
    EXPECT_EQ(loaded->Nodes().size(), 6);
    EXPECT_EQ(loaded->Roots().size(), 3);
    EXPECT_EQ(Column(loaded->TSelect, QStringLiteral("ALIAS")).size(), 7);
    // BaseTable was never set by hand. It follows from the node marked BASE when the definition
    // was built.
    EXPECT_EQ(loaded->Header->BaseTable, QStringLiteral("CLIENTS"));
    ASSERT_TRUE(loaded->TTables->Locate(QStringLiteral("ALIAS"), QStringLiteral("CLIENTS"), TLocateOptions()));
    EXPECT_EQ(loaded->TTables->FieldByName(QStringLiteral("SQL"))->AsString(),
              QStringLiteral("  CLIENTS.CODE = 'A'\r\n and CLIENTS.NAME like 'B%'"));
    ASSERT_TRUE(loaded->TTables->Locate(QStringLiteral("ALIAS"), QStringLiteral("ITEMS"), TLocateOptions()));
    // A title equal to its default reads as the default.
    EXPECT_EQ(loaded->TTables->FieldByName(QStringLiteral("TITLE"))->AsString(),
              loaded->TTables->FieldByName(QStringLiteral("DEF_TITLE"))->AsString());

    // Saved again as a copy: the same bytes.
    const QString copy = Root() + QStringLiteral("Stat/COPY.ini");
    ASSERT_TRUE(loaded->SaveDefinition(copy));
    // Latin-1 maps every byte to one character, so this is still a comparison of bytes, but a
    // failure prints readable text.
    EXPECT_EQ(QString::fromLatin1(ReadBytes(copy)).toStdString(), QString::fromLatin1(first).toStdString());
    // The second round loads the copy, so it also shows that a file written from a loaded holder
    // is as good a source as the first one.
    std::unique_ptr<TfStatQuery> again = Load(copy);
    const QString copy2 = Root() + QStringLiteral("Stat/COPY2.ini");
    ASSERT_TRUE(again->SaveDefinition(copy2));
    EXPECT_EQ(ReadBytes(copy2), first);
}

// A subquery lives in the same file as its parent, in sections ending in _ and its number. Saving
// it must not disturb the parent's sections, and loading either must not pick up the other.
TEST_F(DefinitionTest, ASubqueryKeepsToItsSuffixedSections)
{
    BuildAndSave();
    const QByteArray main = ReadBytes(ReportFile());
    TfStatQuery &parent = Holder();
    TfStatQuery sub;
    sub.SetDBAccess(&access);
    sub.SetSubqueryMode(true);
    sub.ParentQuery = &parent;
    sub.SubqueryNumber = 1;
    sub.SubqueryName = QStringLiteral("Sub one");
    // The header is a clone, so switching on SelectDistinct below does not change the parent's run
    // options.
    sub.SetHeader(CloneStatReport(*parent.Header));
    sub.Header->RunOptions.SelectDistinct = true;
    const int items = sub.AddTable(QStringLiteral("ITEMS"), 0, nullptr, false);
    sub.SelectedNode = items;
    sub.FillAvailableFields(items);
    sub.AddSelectedFields();
    sub.LinkFormula = QStringLiteral(" ITEMS.CLIENTS_ID = CLIENTS.CLIENTS_ID");

    // The name check: empty and duplicate names are refused, nothing
    // written.
    parent.SubqueryNames.Add(QStringLiteral("Other=2"));
    // "other" clashes with the parent's entry Other=2 although the case differs. "Sub one" is
    // listed as well, but under this subquery's own number 1, so it is accepted below.
    for (const QString &bad : {QString(), QStringLiteral("other")}) {
        sub.SubqueryName = bad;
        EXPECT_FALSE(sub.SaveDefinition(ReportFile()));
        EXPECT_EQ(ReadBytes(ReportFile()), main);
    }
    sub.SubqueryName = QStringLiteral("Sub one");
    ASSERT_TRUE(sub.SaveDefinition(ReportFile()));
    const QString f = ReportFile();
    EXPECT_EQ(Value(f, "REPORT_1", "SELECTDISTINCT"), QStringLiteral("T"));
    // One root gives index 0, while the main section checked below still says 2.
    EXPECT_EQ(Value(f, "TABLES_1", "Roots"), QStringLiteral("0"));
    EXPECT_TRUE(Value(f, "FIELDS_1", "F0").startsWith(QStringLiteral("ITEMS,")));
    // The link formula is the exception to the suffixed sections: it goes into the common section
    // LINKSQL, and the number is part of the key.
    EXPECT_EQ(Value(f, "LINKSQL", "LINK_1"), QStringLiteral("^@^ ITEMS.CLIENTS_ID = CLIENTS.CLIENTS_ID^@^"));
    EXPECT_EQ(Value(f, "TABLES", "Roots"), QStringLiteral("2"));

    TfStatQuery back;
    back.SetDBAccess(&access);
    back.SetSubqueryMode(true);
    // The second argument picks the subquery number, and so the sections ending in _1.
    back.LoadDefinition(f, 1);
    EXPECT_EQ(back.Nodes().size(), 1);
    EXPECT_TRUE(back.Header->RunOptions.SelectDistinct);
    EXPECT_EQ(back.LinkFormula, sub.LinkFormula);
    EXPECT_EQ(Column(back.TSelect, QStringLiteral("NAME")), Column(sub.TSelect, QStringLiteral("NAME")));
    // The main query read from the same file is unchanged by the subquery.
    std::unique_ptr<TfStatQuery> mainBack = Load(f);
    EXPECT_EQ(mainBack->Nodes().size(), 6);
}

TEST_F(DefinitionTest, IsModifiedAnswersAgainstTheSnapshotOfTheLoad)
{
    BuildAndSave();
    std::unique_ptr<TfStatQuery> h = Load(ReportFile());
    EXPECT_FALSE(h->IsModified());
    // The comparison must not leave its temporary file behind in the private directory.
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("Priv/TEMP~.INI")));
    setRow(h->TSelect, QStringLiteral("ALIAS"), QStringLiteral("EXPR1"), {{"TITLE", QStringLiteral("Changed")}});
    EXPECT_TRUE(h->IsModified());
    // The changed title is still in the holder. Read-only alone makes the answer false, and it
    // also makes the save refuse.
    h->ReadOnly = true;
    EXPECT_FALSE(h->IsModified());
    EXPECT_FALSE(h->SaveDefinition(ReportFile()));
}

TEST_F(DefinitionTest, BadFilesGiveMessagesAndLoseNothing)
{
    BuildAndSave();
    TfStatQuery &h = Holder();
    // The row count is taken before the failed load. A missing file must throw before the
    // definition already held is cleared.
    const int rows = h.TSelect->RecordCount();
    try {
        h.LoadDefinition(Root() + QStringLiteral("Stat/NONE.ini"));
        ADD_FAILURE() << "loaded a missing file";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("NONE.ini"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Невозможно загрузить запрос")));
    }
    EXPECT_EQ(h.TSelect->RecordCount(), rows);

    // An unknown table: one message, its subtree left out, the rest read;
    // broken quoting, short and unknown-alias lines are passed over.
    const QString file = Put(QStringLiteral("Stat/BAD.ini"),
                             "[TABLES]\r\nROOT=NOPE,\"\",NOPE,\"\",1\r\nNOPE1=CLIENTS,\"CLIENTS_ID\",C2,\"\",0\r\n"
                             "ROOT1=ITEMS,\"\",ITEMS,\"unterminated,0\r\nRoots=1\r\n"
                             "[FIELDS]\r\nCount=5\r\nF0=ITEMS,CODE,CODE,\"\",0,,\r\nF1=ITEMS,CODE\r\n"
                             "F2=NOPE,CODE,CODE,\"\",0,,\r\nE4=X,0,\"T\r\nP9=Q,\"\",S\r\n");
    std::unique_ptr<TfStatQuery> bad = Load(file);
    // NOPE1 names a known table but hangs below the unknown root, so it is dropped with it and
    // adds no second message. ITEMS survives although its title quote is never closed.
    EXPECT_EQ(bad->LoadMessages.Count(), 1);
    EXPECT_EQ(bad->LoadMessages.Get(0), QStringLiteral("Metadata for table 'NOPE' was not found"));
    ASSERT_EQ(bad->Nodes().size(), 1);
    EXPECT_EQ(bad->Nodes().at(0)->TableName, QStringLiteral("ITEMS"));
    // F0 and E4 remain. F1 is too short, F2 uses the alias of the dropped table, F3 does not
    // exist, and P9 lies outside the numbers 0 to 4 covered by Count=5.
    EXPECT_EQ(Column(bad->TSelect, QStringLiteral("KIND")), (QStringList{QStringLiteral("F"), QStringLiteral("E")}));
}

TEST_F(DefinitionTest, NamesTheFileCannotHoldBareAreQuotedOrLeftOut)
{
    // An alias that cannot name a section leaves its branch out; an item
    // with a comma or blanks read from a quoted item is written quoted.
    const QString file = Put(QStringLiteral("Stat/NAMES.ini"),
                             "[TABLES]\r\nROOT=CLIENTS,\"\",\"C,1\",\"\",0\r\nROOT1=ITEMS,\"\",I[X],\"\",0\r\nRoots=1\r\n"
                             "[FIELDS]\r\nCount=1\r\nF0=\"C,1\",CODE,\"my code\",\"\",0,,\r\n");
    std::unique_ptr<TfStatQuery> h = Load(file);
    // The one message is for I[X], whose brackets would break a section header. The alias "C,1" is
    // accepted, since a comma only needs quoting in the list lines.
    EXPECT_EQ(h->LoadMessages.Count(), 1);
    ASSERT_EQ(h->Nodes().size(), 1);
    const QString copy = Root() + QStringLiteral("Stat/NAMES2.ini");
    ASSERT_TRUE(h->SaveDefinition(copy));
    EXPECT_TRUE(Value(copy, "TABLES", "ROOT").startsWith(QStringLiteral("CLIENTS,\"\",\"C,1\",")));
    EXPECT_TRUE(Value(copy, "FIELDS", "F0").startsWith(QStringLiteral("\"C,1\",CODE,\"my code\",")));
    std::unique_ptr<TfStatQuery> back = Load(copy);
    EXPECT_EQ(Column(back->TSelect, QStringLiteral("ALIAS")), QStringList{QStringLiteral("my code")});
}

TEST_F(DefinitionTest, MarkerTextInALineIsLostTheSameWayAtEverySave)
{
    // The marker inside a condition line is lost; a line ending in a part
    // of it is stored in the form that reads back unchanged.
    struct Case {
        const char *Line, *Read;
    };
    // In the first case the marker goes and both blanks around it stay. For " x^@", plain wrapping
    // would give "^@^ x^@^@^"; taking out the markers from the left then leaves " x@^". The third
    // text contains no whole marker and comes back as it was.
    for (const Case &c : {Case{"a ^@^ b", "a  b"}, Case{" x^@", " x@^"}, Case{"@^y", "@^y"}}) {
        TfStatQuery &h = Holder();
        // The cases share one holder, so the table of the case before must go first.
        h.ClearDefinition();
        h.SetHeader(CreateStatReport(QStringLiteral("MK"), QStringLiteral("Mk"), 0, false, true, 0));
        const int node = h.AddTable(QStringLiteral("CLIENTS"), 0, nullptr, false);
        setRow(h.TTables, QStringLiteral("NODE"), node, {{"SQL", QString::fromLatin1(c.Line)}});
        const QString a = Root() + QStringLiteral("Stat/MK.ini"), b = Root() + QStringLiteral("Stat/MK2.ini");
        ASSERT_TRUE(h.SaveDefinition(a));
        std::unique_ptr<TfStatQuery> back = Load(a);
        EXPECT_EQ(Column(back->TTables, QStringLiteral("SQL")), QStringList{QString::fromLatin1(c.Read)}) << c.Line;
        ASSERT_TRUE(back->SaveDefinition(b));
        // The loss happens once: saving what was read back gives the same stored value, so
        // repeated saves do not wear the text down further.
        EXPECT_EQ(Value(b, "CLIENTS", "SQL0"), Value(a, "CLIENTS", "SQL0")) << c.Line;
        // The next case uses the same two names. Both files and the cached ini contents are
        // dropped so that it cannot read the values of this one.
        QFile::remove(a);
        QFile::remove(b);
        FreeIniFileCash();
    }
}

TEST_F(DefinitionTest, FilterValuesTakeTheCurrentSeparators)
{
    const QString file = Put(QStringLiteral("Stat/SEP.ini"),
                             "[TABLES]\r\nROOT=ITEMS,\"\",ITEMS,\"\",0\r\n"
                             "[FIELDS]\r\nCount=3\r\nF0=ITEMS,PRICE,PRICE,\"\",1,,\r\n"
                             "P2=PD,\"From\",D,0,\"01.02.2024\"\r\n"
                             "[F0_FILTERS]\r\nCount=1\r\nL0=1.5\r\n");
    struct Case {
        QChar Date, Decimal;
        const char *Default, *Price;
    };
    // Only the decimal separator needs saving here, because TearDown restores the date separator.
    const QChar savedDecimal = FormatSettings().DecimalSeparator;
    // The file holds dots in both values. The first case needs both converted, the second has the
    // same separators as the file and must leave them alone.
    for (const Case &c : {Case{u'/', u',', "01/02/2024", "1,5"}, Case{u'.', u'.', "01.02.2024", "1.5"}}) {
        FormatSettings().DateSeparator = c.Date;
        FormatSettings().DecimalSeparator = c.Decimal;
        // The separators are set before the load because the values are converted while they are
        // read.
        std::unique_ptr<TfStatQuery> h = Load(file);
        EXPECT_EQ(Column(h->TSelect, QStringLiteral("DEF_VALUE")), (QStringList{QString(), QString::fromLatin1(c.Default)}));
        EXPECT_EQ(Column(h->TSelect, QStringLiteral("FILTER_LIST")).at(0), QString::fromLatin1(c.Price));
        // F1 is missing: P2 keeps its number.
        EXPECT_EQ(Column(h->TSelect, QStringLiteral("ORDER")), (QStringList{QStringLiteral("0"), QStringLiteral("2")}));
    }
    FormatSettings().DecimalSeparator = savedDecimal;
}

TEST_F(DefinitionTest, TheUpdateListsReadWithoutAFullLoad)
{
    // The update table's fields, their masks and lookup reports, and the
    // updatable lookups of the update alias.
    const QString file =
        Put(QStringLiteral("Stat/UPD.ini"),
            "[REPORT]\r\nSAVE_BINARY=1\r\n"
            "[TABLES]\r\nROOT=CLIENTS,\"\",CL,\"\",1\r\nCL1=VISITS,\"CLIENTS_ID\",V,\"\",0\r\nRoots=0\r\n"
            "[CL]\r\nLOOKUPS=2\r\nL0=CLIENTS_ID\r\nL1=X,\"Ex\",0,,0,0,1,0,\"EX.ini\"\r\n"
            "[FIELDS]\r\nCount=4\r\n"
            "F0=CL,NAME,CNAME,\"Name\",0,,,\"\",0,0,0,0,200,0,1,0,0,0,0,0,1,0,\"\",\"\",0,0,0,0,LOOK.ini,\"!aa\"\r\n"
            "F1=CL,BIRTH,,\"Born\",0,,,\"\",0,0,0,0,200,0,1,0,0,0,0,0,1\r\n"
            "F2=V,VISIT_DATE,,\"When\",0,,,\"\",0,0,0,0,200,0,1,0,1,1\r\n"
            "P3=PD,\"From\",D,0,\"\",1,1,0\r\n");
    // Request files beside it: the tables and fields come from them.
    {
        // This full load only serves to write request files next to UPD.ini. One table and one
        // field are enough for them to be readable.
        std::unique_ptr<TfStatQuery> writer = Load(file);
        writer->Request->From().Add()->SetText(QStringLiteral("CLIENTS"));
        writer->Request->Select().Add()->SetText(QStringLiteral("NAME"));
        writer->SaveRequestFiles();
    }
    std::unique_ptr<TfStatQuery> h = LoadLogged(file, true);
    // No nodes means that the table tree was not built, so the lists below were read from the file
    // directly.
    EXPECT_EQ(h->Nodes().size(), 0);
    EXPECT_TRUE(sink->lines.isEmpty());
    const TStatReport &r = *h->Header;
    EXPECT_EQ(r.UpdateTable, QStringLiteral("CLIENTS"));
    // F1 has no alias and goes under its field name BIRTH. The lookups of CL follow the fields,
    // and CLIENTS_ID, having no title, stands for its own title. VISIT_DATE is left out because it
    // belongs to alias V.
    EXPECT_EQ(r.UpdateFields, (QStringList{QStringLiteral("CNAME=Name"), QStringLiteral("BIRTH=Born"),
                                           QStringLiteral("CLIENTS_ID=CLIENTS_ID"), QStringLiteral("X=Ex")}));
    // Masks are gathered for the fields of both tables and for the parameter. CNAME keeps the mask
    // of its line, while the date entries, which have none, get a default with or without a time
    // part.
    EXPECT_EQ(r.EditMasks, (QStringList{QStringLiteral("CNAME=!aa"), QStringLiteral("BIRTH=!99/99/99"),
                                        QStringLiteral("VISIT_DATE=!99/99/9999 99:99;1;"),
                                        QStringLiteral("PD=!99/99/99 99:99;1;")}));
    EXPECT_EQ(r.LookupReports, (QStringList{QStringLiteral("CNAME=LOOK.ini"), QStringLiteral("X=EX.ini")}));
    // One entry for each table field in file order, repeats included. The parameter P3 has no
    // table alias and adds none.
    EXPECT_EQ(r.UpdateAliases, (QStringList{QStringLiteral("CL"), QStringLiteral("CL"), QStringLiteral("V")}));
    // Without its request files the definition is loaded in full, with one
    // log line naming the file; the update lists are left to the request's
    // build.
    QFile::remove(Root() + QStringLiteral("Stat/UPD.req"));
    h = LoadLogged(file, true);
    EXPECT_EQ(h->Nodes().size(), 2);
    EXPECT_TRUE(h->Header->UpdateFields.isEmpty());
    ASSERT_EQ(sink->lines.size(), 1);
    EXPECT_TRUE(sink->lines.at(0).contains(QStringLiteral("UPD"))) << sink->lines.at(0).toStdString();
}

TEST_F(DefinitionTest, RequestFilesReadBackWithTheirSectionsAndFallBackWhenUnreadable)
{
    BuildAndSave();
    TfStatQuery &h = Holder();
    TDBRequest *r = h.Request;
    r->From().Add()->SetText(QStringLiteral("CLIENTS"));
    r->Select().Add()->SetText(QStringLiteral("CODE"));
    TSelectItem *s2 = r->Select().Add();
    // The number in the placeholder is the number of the subrequest. 1 stands in the select list
    // and 2 in the condition, matching the two created in the loop below.
    s2->SetText(QStringLiteral(":EMB_DBREQ1"));
    r->Where().Add()->SetText(QStringLiteral("CLIENTS.CLIENTS_ID in (:EMB_DBREQ2)"));
    r->Where().Add()->SetText(QStringLiteral("CLIENTS.CODE = :CODE"));
    r->Group().Add()->SetText(QStringLiteral("CODE"));
    r->Order().Add()->SetText(QStringLiteral("CODE"));
    for (int n : {1, 2}) {
        TDBRequest *sub = r->CreateSubRequest(n);
        sub->From().Add()->SetText(QStringLiteral("ITEMS"));
        sub->Select().Add()->SetText(QStringLiteral("ITEMS_ID"));
    }
    // One empty record is enough to show that the filter rows travel through the .dat file; the
    // count is checked after reading back.
    h.TFilters->AppendRecord({});
    h.SaveRequestFiles();
    for (const char *ext : {".req", ".r1", ".r2", ".dat"})
        EXPECT_TRUE(QFileInfo::exists(Root() + QStringLiteral("Stat/REP") + QString::fromLatin1(ext))) << ext;
    // Writing the files must not detach the live request from its database access.
    EXPECT_EQ(r->DBAccess(), &access);

    TDBRequest back;
    TOrvClientDataSet filters;
    ASSERT_TRUE(h.LoadRequestFiles(&back, &filters));
    EXPECT_EQ(back.ToStream(), r->ToStream());
    EXPECT_EQ(back.GetSubRequestCount(), 2);
    EXPECT_EQ(back.GetSubRequest(2)->ToStream(), r->GetSubRequest(2)->ToStream());
    EXPECT_EQ(back.DBAccess(), &access);
    // The same text below the comment line that names the request's owner.
    const auto body = [](const QString &text) { return text.mid(text.indexOf(QLatin1Char('\n'))); };
    EXPECT_EQ(body(back.GetCompiledText()), body(r->GetCompiledText()));
    // ITEMS_ID is selected only by the subrequests, so finding it shows that they were put into
    // the compiled text in place of their placeholders.
    EXPECT_TRUE(back.GetCompiledText().contains(QStringLiteral("ITEMS_ID")));
    EXPECT_EQ(filters.RecordCount(), 1);
    // The index must come back with the data, since the filter rows are read in its order.
    EXPECT_EQ(filters.IndexName(), QStringLiteral("idxGROUP"));

    // Headless with SAVE_BINARY: readable files are taken as they are; a
    // missing, foreign or damaged one leaves the run to the definition.
    h.SaveBinary = true;
    // The flag has to be in the saved file, because the headless loads below use new holders that
    // learn of it only from there.
    ASSERT_TRUE(h.SaveDefinition(ReportFile()));
    struct Case {
        const char *Name;
        std::function<void()> Spoil;
        bool FullLoad;
    };
    const QString base = Root() + QStringLiteral("Stat/REP");
    const Case cases[] = {
        {"readable", [] {}, false},
        {"missing .req", [&] { QFile::remove(base + QStringLiteral(".req")); }, true},
        {"foreign .req", [&] { Put(QStringLiteral("Stat/REP.req"), "TPF0\x0bTDBRequest\x00garbage"); }, true},
        {"damaged .dat", [&] { Put(QStringLiteral("Stat/REP.dat"), "ORVDSET\x00\x01"); }, true},
    };
    for (const Case &c : cases) {
        // All request files are written anew for each case, so the damage done by one does not
        // reach the next.
        h.SaveRequestFiles();
        c.Spoil();
        std::unique_ptr<TfStatQuery> run = LoadLogged(ReportFile(), true);
        // Six nodes are the full definition from BuildAndSave, and none means the request files
        // were used. The fall-back must also leave exactly one log line.
        EXPECT_EQ(run->Nodes().size(), c.FullLoad ? 6 : 0) << c.Name;
        EXPECT_EQ(sink->lines.size(), c.FullLoad ? 1 : 0) << c.Name;
        if (!c.FullLoad) {
            // The two items are CODE and the placeholder of subrequest 1, which come from the .req
            // file and not from the definition.
            EXPECT_EQ(run->Request->Select().Count(), 2) << c.Name;
        }
    }
}

TEST_F(DefinitionTest, LookupsMapAndTemporaryTables)
{
    BuildAndSave();
    TfStatQuery &h = Holder();
    h.LookupTableName = QStringLiteral("CLIENTS");
    // A copy leaves the map alone; the report's own save writes it.
    ASSERT_TRUE(h.SaveDefinition(Root() + QStringLiteral("Stat/OTHER.ini")));
    const QString map = Root() + QStringLiteral("Stat/Lookups.map");
    EXPECT_FALSE(QFileInfo::exists(map));
    ASSERT_TRUE(h.SaveDefinition(ReportFile()));
    // The map stores the bare file name without its directory.
    EXPECT_EQ(Value(map, "Lookups", "CLIENTS"), QStringLiteral("REP.ini"));
    EXPECT_EQ(Load(ReportFile())->LookupTableName, QStringLiteral("CLIENTS"));
    h.LookupTableName = QStringLiteral("ITEMS");
    ASSERT_TRUE(h.SaveDefinition(ReportFile()));
    // A report has one entry at a time: saving under ITEMS also removes its old CLIENTS key.
    EXPECT_EQ(Value(map, "Lookups", "CLIENTS"), QStringLiteral("<none>"));
    EXPECT_EQ(Value(map, "Lookups", "ITEMS"), QStringLiteral("REP.ini"));

    // The temporary tables of TEMP_TABLES are registered under the file's
    // name, once.
    {
        TIniFileFake ini(ReportFile());
        ini.WriteString(QStringLiteral("TEMP_TABLES"), QStringLiteral("#TMP"), QStringLiteral("ID int"));
        ini.UpdateFile();
    }
    int parsed = 0;
    TfStatQuery t;
    t.SetDBAccess(&access);
    t.Headless = true;
    // The hook stands in for the parsing of the structure text. It counts its calls and returns
    // new properties under the given name, which the load registers with the database access.
    t.ParseTempTable = [&](const QString &name, const QString &structure) {
        ++parsed;
        EXPECT_EQ(structure, QStringLiteral("ID int"));
        auto *p = new TTableProps(&access);
        p->TableName = name;
        return p;
    };
    t.LoadDefinition(ReportFile());
    EXPECT_EQ(parsed, 1);
    // The entry is looked up by file path and table name together, so equal temporary names in
    // different reports stay apart.
    EXPECT_TRUE(access.FindTempTableProps(ReportFile(), QStringLiteral("#TMP")));
    EXPECT_TRUE(t.Header->InitProc.HasTempTables);
}

} // namespace
