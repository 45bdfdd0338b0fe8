// The migration of the oldest databases on a stand-in database left at an
// old stage and on a fixture database folder: the later stages and their
// recorded versions, the settings files rewritten, a missing upgrade folder,
// a lookup file name leaving the folder, a declaration failure gone past
// with a warning; and the text helpers of the old client's files.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/inifile.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"
#include "tools/vx_setup/migrations/legacyconvert.h"
#include "tools/vx_setup/modules/tablebuilder.h"
#include "tools/vx_setup/support/setupsilence.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_legacyconvert_cpp {

// Keeps the texts of Notify and drops errors and log lines, so a test can check what the user
// would have been told.
class Notes : public IAppEvent
{
public:
    QStringList notes;
    void ShowError(const std::exception &) override {}
    void WriteLog(const QString &) override {}
    void Notify(const QString &Text) override { notes << Text; }
};

// Encodes the text as Cp1251, the code page readFile decodes with. Opening for writing truncates,
// so a test can call oldFolder() and then replace one of its files. A failed open ends just this
// helper; the calling test goes on with the failure recorded.
void writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Cp1251::encode(text));
}

// A file that cannot be opened reads as empty text, the same as an empty file, so a log that was
// never written contains no warning.
QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? Cp1251::decode(f.readAll()) : QString();
}

// A database at an old DATABASE stage with the tables the stages from 431
// on change, and its folder with the old client's files.
class LegacyConvert : public setupmods_fixture::SetupModsDb
{
protected:
    LegacyConvert() : SetupModsDb(QStringLiteral("legacyconvert")) {}
    void SetUp() override
    {
        // The base comes first because the inserts below already work through access.
        SetupModsDb::SetUp();
        // The fixture's raw tables get their field rows.
        for (const char *row : {"'MEDECINS', 'MEDECINS_ID', 2", "'MEDECINS', 'NOM', 3", "'RM_DATABASES', 'RM_DATABASES_ID', 1",
                                "'RM_DATABASES', 'IS_LOCAL', 11"})
            access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, DATATYPE) values(%1)")
                               .arg(QLatin1String(row)));
        // The factory is one instance for the whole process. It is reset before the silent mode,
        // the dialog and the sink are set, so nothing a former test registered stays in use and no
        // question waits for an answer.
        auto &f = TOrvAppComponentFactory::Instance();
        f.Reset();
        QueryInterface<IAppModeSetup>(&f)->SetMode(AppModeSilent);
        QueryInterface<IAppDialogSetup>(&f)->SetDialog(std::make_shared<TAppDialogSilence>());
        sink = std::make_shared<Notes>();
        f.SetAppEvent(sink);

        // Both dbv and ts are created under this owner, so TearDown can release them together
        // while the database is still open.
        owner = std::make_unique<QObject>();
        dbv = new TDBVersion(owner.get());
        dbv->ModuleName = QStringLiteral("DATABASE");
        dbv->SetAccess(&access);
        ts = new TTableStruct(owner.get());
        ts->SetDBVersion(dbv);

        // The trailing slash is part of the value: file names are appended to it directly, here
        // and in the message the missing-folder test expects.
        folder = dir.path() + QLatin1Char('/');
        host.DBV = dbv;
        host.TS = ts;
        host.Access = &access;
        host.DatabaseFolder = folder;
        host.ProgName = QStringLiteral("Клиника");
        // No test creates this folder, so the only upgrade folder a run can find is the one
        // oldFolder() makes under the database folder.
        host.MachineUpgradeFolder = dir.path() + QStringLiteral("/no-machine-folder");
        // Collects the progress lines; the first test compares the last three of them.
        host.AddLog = [this](const QString &l) { log << l; };
    }
    void TearDown() override
    {
        // The version and table objects hold pointers to access, so they go before the base closes
        // the database.
        owner.reset();
        TOrvAppComponentFactory::Instance().Reset();
        SetupModsDb::TearDown();
    }

    // An old table made by a fixture version: its key and the given fields
    // (name, type, size, custom lines separated by ";").
    void oldTable(const QString &name, const QList<std::tuple<QString, TDataType, int, QString>> &fields)
    {
        // Owns the builder and its version for this one call; both are gone when the table has
        // been made.
        QObject o;
        TTableBuilder b(&o);
        // Each call takes the next number under the module FIXTURE, so the tables are built with
        // the same version machinery as the product while the row of DATABASE stays untouched.
        TDBVersion *v = b.Version(++fixtureVersion);
        v->ModuleName = QStringLiteral("FIXTURE");
        v->SetAccess(&access);
        b.CreateTable(name)
            .AddField(name + QStringLiteral("_ID"), st::Autoinc, "R")
            .Idx(QStringLiteral("PK_") + name, name + QStringLiteral("_ID"), "PU");
        // SkipEmptyParts turns an empty custom text into no lines at all, while
        // "VxType=$V11;LookupKeys=9;LookupValues=old" becomes three.
        for (const auto &[field, type, size, custom] : fields)
            b.AddField(field, TColumnType{type, size}, "", QString(), custom.split(QLatin1Char(';'), Qt::SkipEmptyParts));
        v->Execute();
    }
    // Makes what a database at stage 430 holds for the first test. The stage number is set last,
    // when the tables stand.
    void oldSchema()
    {
        // These tables carry nothing but their key; they are there for the stages to refer to or
        // to extend, as PL_EX_GR is with BASE and CHAMP.
        for (const char *t : {"FM_ORG", "FM_DEP", "FM_BILL", "MODELS", "PL_EX_GR"})
            oldTable(QLatin1String(t), {});
        // Each integer field is one case of the lookup rewriting: SEX has a list in PATIENTS.FLD
        // and must take it, KIND has keys but no VxType, and GRADE is complete and absent from the
        // .FLD file.
        oldTable(QStringLiteral("PATIENTS"),
                 {{QStringLiteral("NOM"), dtString, 40, QString()},
                  {QStringLiteral("SEX"), dtInteger, 0, QStringLiteral("VxType=$V11;LookupKeys=9;LookupValues=old")},
                  {QStringLiteral("KIND"), dtInteger, 0, QStringLiteral("LookupKeys=0,1")},
                  {QStringLiteral("GRADE"), dtInteger, 0, QStringLiteral("VxType=$V11;LookupKeys=1;LookupValues=x")}});
        oldTable(QStringLiteral("MOTCONSU"), {{QStringLiteral("FM_BILL_ID"), dtInteger, 0, QString()}});
        oldTable(QStringLiteral("PATDIREC"), {{QStringLiteral("PATIENTS_ID"), dtInteger, 0, QString()}});
        oldTable(QStringLiteral("PL_EXAM"), {{QStringLiteral("NAME"), dtString, 255, QString()}});
        // APP_SOU receives MODELS_ID at stage 43001 and DIR_SERV receives FM_ORG_ID at 43002, so
        // both must exist for a run without warnings.
        oldTable(QStringLiteral("APP_SOU"), {});
        oldTable(QStringLiteral("DIR_SERV"), {});
        setStage(430);
    }
    // Deleting before inserting leaves exactly one DATABASE row, so a test may call this again
    // after a schema helper has set its own stage, as the last test does with 415 over 409.
    void setStage(int n)
    {
        access.ExecSQL(QStringLiteral("delete VERSION where MODULE='DATABASE' "
                                      "insert VERSION(MODULE, VERSION) values('DATABASE', %1)")
                           .arg(n));
    }
    void oldFolder()
    {
        // A conversion refuses to start without this folder. mkdir fails on a folder that exists,
        // so this helper can be called once per test.
        ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("UPGRADE")));
        // The number in this file is separate from the stage in VERSION. It stays at 430 when a
        // run fails and follows the database when one succeeds.
        writeFile(folder + QStringLiteral("VARNODEX.VER"), QStringLiteral("[Application]\r\nVersion=430\r\n"));
        // The PATIENTS entry has a comma inside its caption, to show that just the first two
        // commas separate. The MODELS entry has no second comma and so yields no caption.
        writeFile(folder + QStringLiteral("EDITOR.INI"),
                  QStringLiteral("[Common]\r\nInfo=x\r\n[Databases]\r\nPATIENTS=P,1,Пациенты, все\r\n"
                                 "MODELS=M\r\n"));
        // Lines=3 stands for the keys Line0 to Line3. Line2 is left out on purpose: the three
        // texts found must be numbered 0, 1, 2 and not 0, 1, 3.
        writeFile(folder + QStringLiteral("PATIENTS.FLD"),
                  QStringLiteral("[SEX]\r\nLines=3\r\nLine0=мужской\r\nLine1=женский\r\nLine3=не указан\r\n"));
    }
    // Reads the stored row and not the metadata held in memory, so it shows what the conversion
    // really wrote. The names are spliced into the SQL text and must be plain identifiers.
    QString fieldCustom(const QString &table, const QString &field)
    {
        return access
            .SelectValue(QStringLiteral("select CUSTOM from METAFIELD where TABLE_NAME='%1' and FIELD_NAME='%2'")
                             .arg(table, field))
            .toString();
    }
    // COL_LENGTH is null for an unknown table as well as for an unknown column, so a false result
    // covers both.
    bool column(const QString &table, const QString &field)
    {
        return value(QStringLiteral("select case when COL_LENGTH('%1', '%2') is null then 0 else 1 end")
                         .arg(table, field)) == 1;
    }
    // The file is written by the conversion into the database folder; stages that go past a failed
    // declaration leave their warnings there.
    QString upgradeLog() { return readFile(folder + QStringLiteral("UpgradeLog.txt")); }

    std::shared_ptr<Notes> sink;
    std::unique_ptr<QObject> owner;
    // Owned by owner, as ts is; host holds the same two pointers.
    TDBVersion *dbv = nullptr;
    TTableStruct *ts = nullptr;
    QTemporaryDir dir;
    QString folder;
    // The one argument object of each conversion call. Its AddLog captures this fixture, so it
    // must not outlive it.
    TLegacyConvertHost host;
    QStringList log;
    // Last version number used by oldTable for the FIXTURE module.
    int fixtureVersion = 0;
};

// Runs from 430 to the last stage and checks the three results apart: the new columns, the custom
// lines in METAFIELD, and the version in both the database and VARNODEX.VER.
TEST_F(LegacyConvert, OldStageRunsTheLaterStagesAndRewritesTheFiles)
{
    oldSchema();
    oldFolder();
    // Fatal on purpose, since none of the checks below mean anything when the run did not finish.
    ASSERT_TRUE(ConvertLegacyDatabase(host, 430));

    EXPECT_EQ(stored(QStringLiteral("DATABASE")), 45002);
    // The columns come from different stages, so a stage that was recorded but did not do its work
    // shows up by the name of its column.
    for (const auto &[t, f] : {std::pair{"PATDIREC", "FM_ORG_ID"}, {"MOTCONSU", "FM_DEP_ID"},
                               {"PATIENTS", "MEDECINS_MODIFY_ID"}, {"PATIENTS", "MODIFY_DATE_TIME"},
                               {"PL_EX_GR", "BASE"}, {"PL_EX_GR", "CHAMP"}, {"PL_EXAM", "CODE_AK"},
                               {"APP_SOU", "MODELS_ID"}, {"DIR_SERV", "FM_ORG_ID"}})
        EXPECT_TRUE(column(QLatin1String(t), QLatin1String(f))) << t << '.' << f;
    // The carriage returns are removed so that the comparison covers the lines and their order but
    // not the style of line end.
    EXPECT_EQ(fieldCustom(QStringLiteral("PATDIREC"), QStringLiteral("FM_ORG_ID")).remove(QLatin1Char('\r')),
              QStringLiteral("System=T\nIsVisible=F\nCanModify=F\nLabel=Внешняя организация"));

    // The caption after the second comma, commas and all.
    const TTableProps *patients = access.FindTableProps(QStringLiteral("PATIENTS"));
    // No metadata is reloaded here, so the new caption must be visible through access as soon as
    // the conversion returns.
    ASSERT_NE(patients, nullptr);
    EXPECT_EQ(patients->GetCustomProp(QStringLiteral("Label")), QStringLiteral("Пациенты, все"));
    // The list of the .FLD file replaces the old lookup lines.
    const QString sex = fieldCustom(QStringLiteral("PATIENTS"), QStringLiteral("SEX"));
    // A text with a blank in it is quoted in the list, the single words are not.
    EXPECT_TRUE(sex.contains(QStringLiteral("LookupValues=мужской,женский,\"не указан\""))) << sex.toStdString();
    // The keys are positions in the list that was read: the text of Line3 is third and gets 2.
    EXPECT_TRUE(sex.contains(QStringLiteral("LookupKeys=0,1,2"))) << sex.toStdString();
    // Checked apart from the new lines, because lines merely appended would leave two lists in the
    // same field.
    EXPECT_FALSE(sex.contains(QStringLiteral("LookupKeys=9")));
    EXPECT_FALSE(sex.contains(QStringLiteral("=old")));
    // A field the .FLD file has no list for keeps its own.
    const QString grade = fieldCustom(QStringLiteral("PATIENTS"), QStringLiteral("GRADE"));
    EXPECT_TRUE(grade.contains(QStringLiteral("LookupKeys=1")) && grade.contains(QStringLiteral("LookupValues=x")))
        << grade.toStdString();
    // A lookup list without its type gets one.
    EXPECT_TRUE(fieldCustom(QStringLiteral("PATIENTS"), QStringLiteral("KIND")).contains(QStringLiteral("VxType=$V11")));

    // Opened anew, so the value comes from the file as the conversion left it.
    EXPECT_EQ(TIniFile(folder + QStringLiteral("VARNODEX.VER"))
                  .ReadString(QStringLiteral("Application"), QStringLiteral("Version"), QString()),
              QStringLiteral("45002"));
    // Guards the subtraction in the mid() call below, which would otherwise start at a negative
    // position.
    ASSERT_GE(log.size(), 3);
    const QString rule(55, QLatin1Char('='));
    EXPECT_EQ(log.mid(log.size() - 3),
              (QStringList{rule, QStringLiteral("База данных модудя Клиника была обновлена до версии 45002"), rule}));
}

TEST_F(LegacyConvert, DatabaseBetweenStagesResumesAtTheNextAndGoesPastFailedDeclarations)
{
    // At 43001 only 43002, 45001 and 45002 are left; without DIR_SERV the
    // declaration of 43002 fails, is logged and the run goes on.
    oldTable(QStringLiteral("FM_ORG"), {});
    // APP_SOU exists here so that a MODELS_ID column absent at the end can only mean that stage
    // 43001 was passed over.
    oldTable(QStringLiteral("APP_SOU"), {});
    setStage(43001);
    oldFolder();
    // This database has no PATIENTS or MODELS table, and a table named in this section without
    // properties stops stage 45002. An empty section keeps the test on the failed declaration
    // alone.
    writeFile(folder + QStringLiteral("EDITOR.INI"), QStringLiteral("[Databases]\r\n"));
    ASSERT_TRUE(ConvertLegacyDatabase(host, 43001));
    // The stage whose declaration failed is passed like the others; the number alone does not tell
    // that something was left out, the upgrade log does.
    EXPECT_EQ(stored(QStringLiteral("DATABASE")), 45002);
    EXPECT_FALSE(column(QStringLiteral("APP_SOU"), QStringLiteral("MODELS_ID"))); // stage 43001 not run again
    // The warning names the stage and the table, which is what lets someone find the declaration
    // that was skipped.
    const QString warning = upgradeLog();
    EXPECT_TRUE(warning.contains(QStringLiteral("Warning: stage 43002, table DIR_SERV: "))) << warning.toStdString();
}

// Does not call oldFolder(), so there is no UPGRADE folder. The refusal must be a false result
// with a shown message, not an exception, and must come before the first write.
TEST_F(LegacyConvert, MissingUpgradeFolderShowsTheMessageAndChangesNothing)
{
    setStage(43001);
    writeFile(folder + QStringLiteral("VARNODEX.VER"), QStringLiteral("[Application]\r\nVersion=430\r\n"));
    // Taken after setStage, whose own delete and insert would otherwise be counted among the
    // writes checked below.
    const qsizetype from = mark();
    EXPECT_FALSE(ConvertLegacyDatabase(host, 43001));
    // The message carries the full path, the folder with its slash followed by UPGRADE.
    EXPECT_TRUE(sink->notes.join(u'\n').contains(QStringLiteral("Impossible de trouver le répertoire ") + folder +
                                                 QStringLiteral("UPGRADE")))
        << sink->notes.join(u'\n').toStdString();
    EXPECT_EQ(stored(QStringLiteral("DATABASE")), 43001);
    EXPECT_TRUE(writes(from).isEmpty()) << writes(from).join(u'\n').toStdString();
    // The files are left alone too, not just the database.
    EXPECT_EQ(readFile(folder + QStringLiteral("VARNODEX.VER")), QStringLiteral("[Application]\r\nVersion=430\r\n"));
}

TEST_F(LegacyConvert, LookupFileNameLeavingTheFolderIsRefused)
{
    // At 45001 the one stage left is 45002, which reads the editor file.
    setStage(45001);
    oldFolder();
    // A file the name would reach outside the database folder.
    writeFile(dir.path() + QStringLiteral("/../outside.FLD"), QStringLiteral("[X]\r\nLines=0\r\n"));
    // In the file the key is ..\outside with a single backslash. The file it points at has just
    // been written, so the refusal comes from the name and not from a file that could not be
    // found.
    writeFile(folder + QStringLiteral("EDITOR.INI"), QStringLiteral("[Databases]\r\n..\\outside=a,b,Чужая\r\n"));
    ASSERT_TRUE(ConvertLegacyDatabase(host, 45001));
    EXPECT_EQ(stored(QStringLiteral("DATABASE")), 45002);
    // A refused name costs a warning for that entry, and the run still returns true and reaches
    // 45002.
    EXPECT_TRUE(upgradeLog().contains(QStringLiteral("Warning: stage 45002, table ..\\outside: the name leaves the "
                                                     "database folder")))
        << upgradeLog().toStdString();
    // The temporary folder deletes just its own content, and this file lies in its parent, so it
    // is removed by hand.
    QFile::remove(dir.path() + QStringLiteral("/../outside.FLD"));
}

// Unlike a bad file name, an unknown table is an error: it leaves the call as an exception and the
// stage is not recorded.
TEST_F(LegacyConvert, UnknownTableOfTheEditorFileStopsTheLastStage)
{
    setStage(45001);
    oldFolder();
    writeFile(folder + QStringLiteral("EDITOR.INI"), QStringLiteral("[Databases]\r\nNOSUCH=a,b,c\r\n"));
    try {
        ConvertLegacyDatabase(host, 45001);
        // Reached only when the conversion throws nothing; without it the test would go on as if
        // the error had been seen.
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Properties for table 'NOSUCH' not found."));
    }
    // The database stays at 45001, so the next run starts with stage 45002 again.
    EXPECT_EQ(stored(QStringLiteral("DATABASE")), 45001);
    // Still the number oldFolder() wrote: a run that ends in an error does not touch the version
    // in this file.
    EXPECT_EQ(TIniFile(folder + QStringLiteral("VARNODEX.VER"))
                  .ReadString(QStringLiteral("Application"), QStringLiteral("Version"), QString()),
              QStringLiteral("430"));
}

TEST_F(LegacyConvert, CallersPassOverNewAndRecentDatabases)
{
    oldFolder();
    writeFile(folder + QStringLiteral("EDITOR.INI"), QStringLiteral("[Databases]\r\n"));
    // No DATABASE row, none of the old tables: a new database.
    access.ExecSQL(QStringLiteral("drop table MEDECINS"));
    // Being new rests on both conditions, no DATABASE row and no old table, hence the dropped
    // MEDECINS.
    EXPECT_TRUE(IsNewDatabase(&access));
    EXPECT_FALSE(RunLegacyConversionForFinance50(host, 0));
    EXPECT_FALSE(RunLegacyConversionFor45201(host, 45002));
    EXPECT_FALSE(RunLegacyConversionFor45201(host, 409));
    // A stored version of -1 means there is no DATABASE row: none of the three refused calls
    // recorded a stage.
    EXPECT_EQ(stored(QStringLiteral("DATABASE")), -1);
    setStage(45001);
    // MEDECINS is still gone, so the version row by itself is enough to make the database an
    // existing one.
    EXPECT_FALSE(IsNewDatabase(&access));
    // 45001 is one stage short of the last, so here the caller does convert, where it passed over
    // 45002 above.
    EXPECT_TRUE(RunLegacyConversionFor45201(host, 45001));
    EXPECT_EQ(stored(QStringLiteral("DATABASE")), 45002);
}

// ------------------------------------------------------------------ helpers

TEST(LegacyTextHelpers, ScrambledPasswordsAndFileTexts)
{
    // A fixture table: entry i is i + 1 (the old client's own is not known).
    QByteArray table;
    // The table has 33 entries. Byte n of a password takes entry n + 1, so byte 31 takes the last
    // one and byte 32 wraps round to the first.
    for (int i = 0; i < 33; ++i)
        table.append(char(i + 1));
    // "AB" xor entries 1 and 2: 0x41^2 = 0x43, 0x42^3 = 0x41.
    EXPECT_EQ(DescrambleLegacyPassword(QStringLiteral("4341"), table), QStringLiteral("AB"));
    // Byte 32 takes entry 0.
    QString long33 = QString(64, QLatin1Char('0')) + QStringLiteral("41");
    // The 64 zeros are 32 bytes, which makes 41 byte number 32. With entry 0, which is 1, 0x41
    // becomes 0x40, the sign @; entry 32, which is 33, would give 0x60 instead.
    EXPECT_EQ(DescrambleLegacyPassword(long33, table).right(1), QStringLiteral("@"));
    // An odd number of digits, a small hex letter, a blank and a letter beyond F: each makes the
    // whole text no password, and the answer is a single underscore.
    for (const char *bad : {"434", "4a41", "43 1", "4G"})
        EXPECT_EQ(DescrambleLegacyPassword(QLatin1String(bad), table), QStringLiteral("_")) << bad;
    // Empty input stays empty and is not answered with the underscore, so no password and a bad
    // one can be told apart.
    EXPECT_EQ(DescrambleLegacyPassword(QString(), table), QString());
    // Texts that are no password need no table.
    EXPECT_EQ(DescrambleLegacyPassword(QStringLiteral("abc")), QStringLiteral("_"));

    // The letter ё lies outside the run from а to я and needs its own handling; Latin letters are
    // raised too, and the hyphen stays.
    EXPECT_EQ(UpperCyrillic(QStringLiteral("ёлка Abc-щ")), QStringLiteral("ЁЛКА ABC-Щ"));
    // The name ends at the first semicolon or number sign, whichever comes first; the next check
    // has them the other way round.
    EXPECT_EQ(GlossBaseName(QStringLiteral("Жалобы;2#x")), QStringLiteral("Жалобы"));
    EXPECT_EQ(GlossBaseName(QStringLiteral("Жалобы#x;2")), QStringLiteral("Жалобы"));
    EXPECT_EQ(HexTextValue(QStringLiteral("fF")), 255);
    // A character that is no hex digit counts as 0 and is not an error: 1 * 16 + 0 = 16.
    EXPECT_EQ(HexTextValue(QStringLiteral("1z")), 16);
    // With fewer than two commas there is no caption and the result is empty, not the whole text.
    EXPECT_EQ(TextAfterSecondComma(QStringLiteral("a,b")), QString());
    EXPECT_EQ(TextAfterSecondComma(QStringLiteral("a,b,c,d")), QStringLiteral("c,d"));
    // The stem is going to be part of a file name, so dots alone, both kinds of slash, a drive
    // colon and the empty name are refused.
    for (const char *name : {"..", ".", "a/b", "a\\b", "C:x", ""})
        EXPECT_FALSE(IsPlainFileStem(QLatin1String(name))) << name;
    EXPECT_TRUE(IsPlainFileStem(QStringLiteral("PATIENTS")));
}

TEST(LegacyTextHelpers, NumberedListReadsCountPlusOneKeysSkippingMissing)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/T.FLD");
    writeFile(path, QStringLiteral("[F]\r\nLines=3\r\nLine0=a\r\nLine2=c\r\nLine3=d\r\nLine4=e\r\n[N]\r\nLines=-1\r\n"));
    const TIniFile ini(path);
    QStringList list{QStringLiteral("kept")};
    // Lines=3 means Line0 to Line3. Line1 is absent and adds nothing, and Line4 lies past the
    // count. Without the last argument the texts are appended, so the entry already in the list
    // stays in front.
    EXPECT_EQ(ReadNumberedIniList(ini, QStringLiteral("F"), QStringLiteral("Lines"), list, QStringLiteral("Line")), 3);
    EXPECT_EQ(list, (QStringList{QStringLiteral("kept"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}));
    // The result is the value of Lines itself, here -1, which leaves no key to read. The last
    // argument clears the list first, so the entries from the call before are gone.
    EXPECT_EQ(ReadNumberedIniList(ini, QStringLiteral("N"), QStringLiteral("Lines"), list, QStringLiteral("Line"), true), -1);
    EXPECT_TRUE(list.isEmpty());
}

} // namespace test_legacyconvert_cpp

namespace test_legacyconvert_cpp {

// A database of the oldest generation: every old table the stages read or
// change, with a few rows.
class LegacyChain : public LegacyConvert
{
protected:
    void TearDown() override
    {
        // The accessor returns a reference to a setting shared by the whole process. It is put
        // back here and not at the end of a test, so that a test left early by a fatal check does
        // not pass its own table on to the next.
        LegacyScrambleTableFile() = QStringLiteral(":/vx_setup/legacy/scramble.txt");
        LegacyConvert::TearDown();
    }
    // Builds the tables, sets the stage to 409 and only then inserts the rows. The rows are chosen
    // in pairs, one that a stage can convert and one that it must pass over.
    void oldestSchema()
    {
        // The base class has made a simpler MEDECINS with its own metadata rows. All of it goes,
        // so that oldTable can create the table with the model number and the access code.
        access.ExecSQL(QStringLiteral("delete METAFIELD where TABLE_NAME='MEDECINS' delete METATABLE where "
                                      "TABLE_NAME='MEDECINS' drop table MEDECINS"));
        // Short forms for the field tuples of oldTable; just strings need a size.
        const auto i = [](const char *n) { return std::tuple{QLatin1String(n), dtInteger, 0, QString()}; };
        const auto s = [](const char *n, int size) { return std::tuple{QLatin1String(n), dtString, size, QString()}; };
        const auto m = [](const char *n) { return std::tuple{QLatin1String(n), dtMemo, 0, QString()}; };
        const auto d = [](const char *n) { return std::tuple{QLatin1String(n), dtDateTime, 0, QString()}; };
        oldTable(QStringLiteral("MODELS"), {s("NAME", 40)});
        // The access code is 10 wide here and in PATIENTS, too short for an enciphered one, so the
        // stage must also widen the column.
        oldTable(QStringLiteral("MEDECINS"), {s("NOM", 40), i("N_MODELE"), s("ACCESS_CODE", 10)});
        oldTable(QStringLiteral("PATIENTS"), {s("NOM", 40), s("ACCESS_CODE", 10)});
        oldTable(QStringLiteral("MOTCONSU"), {i("MEDECINS_ID"), i("PATIENTS_ID"), d("DATE_CONSULTATION"),
                                              s("EV_NAME", 80), s("EV_CLOSE", 20), i("FM_BILL_ID")});
        oldTable(QStringLiteral("EXAMENS"),
                 {i("MODELS_ID"), i("EXAMEN_NUMBER"), s("EXAMEN", 40), i("NUMBER"), i("FILLCHECK")});
        oldTable(QStringLiteral("GLOSS"), {s("BASE", 100), s("CHAMP", 100), m("ELEMENTS"), i("OPTIONS"),
                                           i("ReceiptID"), s("LBase", 30), s("LChamp", 30), i("CodeBase_ID"),
                                           s("ListPrefix", 10)});
        oldTable(QStringLiteral("MEDIVALS"),
                 {i("ColOrRow"), i("KeyVal"), s("NAME", 100), i("A1"), i("A2"), i("A3"), i("A4"), i("A5"), i("A6"),
                  i("A7"), i("A8"), i("A9"), i("A10"), s("CODE", 100)});
        oldTable(QStringLiteral("VALEURS"), {i("MINVAL"), i("MAXVAL")});
        // Has a patient and a date but no MOTCONSU_ID, which a later stage must add and fill from
        // those two.
        oldTable(QStringLiteral("DATA_VISIT"), {i("PATIENTS_ID"), d("DATE_CONSULTATION"), s("NOTE", 20)});
        for (const char *t : {"TEMPLATE", "FM_DEP", "PLANNING", "FM_SERV", "FM_CLINK", "PL_EXAM", "PL_DAY",
                              "PL_PARAM", "IMPDATA", "APP_SOU", "FM_SERV_PLAN", "FM_CLINK_PATIENTS", "FM_BILLDET",
                              "FM_ORG", "FM_BILL"})
            oldTable(QLatin1String(t), {});
        // The width of 40 gives the stages something to widen; the chain test expects 255
        // afterwards.
        oldTable(QStringLiteral("PL_EXAM"), {s("NAME", 40)});
        setStage(409);

        access.ExecSQL(QStringLiteral("insert MODELS(MODELS_ID, NAME) values(7, 'Терапевт')"));
        // Doctor 1 points at model 7, which exists, and has a code. Doctor 2 points at model 99,
        // which does not, and has none.
        access.ExecSQL(QStringLiteral("insert MEDECINS(MEDECINS_ID, NOM, N_MODELE, ACCESS_CODE) values(1, 'A', 7, 'pw1') "
                                      "insert MEDECINS(MEDECINS_ID, NOM, N_MODELE, ACCESS_CODE) values(2, 'B', 99, null)"));
        access.ExecSQL(QStringLiteral("insert PATIENTS(PATIENTS_ID, NOM, ACCESS_CODE) values(5, 'P', 'pat')"));
        // The two visits differ in doctor and day: 11 can get its model through doctor 1, 12
        // cannot, and only 12 shares its day with a DATA_VISIT row.
        access.ExecSQL(QStringLiteral("insert MOTCONSU(MOTCONSU_ID, MEDECINS_ID, PATIENTS_ID, DATE_CONSULTATION) "
                                      "values(11, 1, 5, '20050301') "
                                      "insert MOTCONSU(MOTCONSU_ID, MEDECINS_ID, PATIENTS_ID, DATE_CONSULTATION) "
                                      "values(12, 2, 5, '20050302')"));
        // Row 1 has the patient and day of visit 12; row 2 has a day without any visit and must
        // stay unlinked.
        access.ExecSQL(QStringLiteral("insert DATA_VISIT(DATA_VISIT_ID, PATIENTS_ID, DATE_CONSULTATION, NOTE) "
                                      "values(1, 5, '20050302', 'x') "
                                      "insert DATA_VISIT(DATA_VISIT_ID, PATIENTS_ID, DATE_CONSULTATION, NOTE) "
                                      "values(2, 5, '20060101', 'y')"));
        access.ExecSQL(QStringLiteral("insert EXAMENS(EXAMENS_ID, MODELS_ID, EXAMEN_NUMBER, EXAMEN, NUMBER) "
                                      "values(1, 7, 1, 'Осмотр', 3)"));
        // Two glossary bases differing in letter case only, and the
        // list of the macro on the model's last form.
        access.ExecSQL(QStringLiteral(
            "insert GLOSS(GLOSS_ID, BASE, CHAMP, ELEMENTS, OPTIONS) values(1, N'жалобы', '7-1', N'боль\r\nкашель', 2) "
            "insert GLOSS(GLOSS_ID, BASE, CHAMP, ELEMENTS, OPTIONS) values(2, N'ЖАЛОБЫ', '7-2', N'кашель\r\nжар', 5) "
            "insert GLOSS(GLOSS_ID, BASE, CHAMP, ELEMENTS, OPTIONS, ListPrefix) values(3, N'Диагноз;2', '7-3', "
            "N'ОРВИ', 0, 'dx')"));
        // The stage adds its rows from 41 on, right after key 40, so the row at 2000 checks that
        // the numbering does not simply continue after the highest key.
        access.ExecSQL(QStringLiteral("insert MEDIVALS(MEDIVALS_ID, ColOrRow, KeyVal, NAME) values(1, 1, 40, 'a') "
                                      "insert MEDIVALS(MEDIVALS_ID, ColOrRow, KeyVal, NAME) values(2, 1, 2000, 'b')"));
        // Sets the last issued number to 100, above the keys inserted by hand, so numbers drawn
        // from here cannot meet them. The delete keeps one row per name.
        for (const char *t : {"MEDMODEL", "MEDDEP", "DIRTYPE", "PATDIREC", "FM_DIR_SERV", "DIM_MUL", "DIM_DATA",
                              "DIM_STRUCT", "GLOSS", "MEDIVALS"})
            access.ExecSQL(QStringLiteral("delete ID_VALUES where KEY_NAME='%1' "
                                          "insert ID_VALUES(KEY_NAME, LAST_VALUE) values('%1', 100)")
                               .arg(QLatin1String(t)));
    }
};

TEST_F(LegacyChain, OldestDatabaseGoesThroughEveryStage)
{
    oldestSchema();
    oldFolder();
    // A stored password scrambled with the fixture table (entry i = i + 1):
    // "ab" is 0x61^2, 0x62^3.
    QByteArray table;
    for (int n = 0; n < 33; ++n)
        table.append(char(n + 1));
    // The table file is hex text, 66 digits for the 33 entries.
    writeFile(folder + QStringLiteral("scramble.txt"), QString::fromLatin1(table.toHex()));
    LegacyScrambleTableFile() = folder + QStringLiteral("scramble.txt");
    // The bytes 63 and 61 are the result of the two operations in the comment above; the same
    // value stands in the client's file below, and the two are treated differently by the stages.
    writeFile(folder + QStringLiteral("VARNODEX.VER"),
              QStringLiteral("[DBKERNEL]\r\nSAPW=6361\r\n[Application]\r\nVersion=409\r\n"));
    writeFile(folder + QStringLiteral("VARNODEX.INI"), QStringLiteral("[Access]\r\nPW=6361\r\n"));
    host.ClientIniFile = folder + QStringLiteral("VARNODEX.INI");
    writeFile(folder + QStringLiteral("EDITOR.INI"), QStringLiteral("[Databases]\r\n"));
    // The file name holds the model and the form, 7 and 1, as CHAMP does in GLOSS. The second
    // button writes its glossary in small letters, so it finds its list only when case is ignored.
    writeFile(folder + QStringLiteral("e7-1.frm"),
              QStringLiteral("[Common]\r\nControls=2\r\n[Control1]\r\nClass=Bouton de macro\r\nLine1=::Macro::Жалобы\r\n"
                             "[Control2]\r\nClass=Bouton de macro\r\nLine1=::Macro::диагноз\r\n"));
    // Expected again at the end, enciphered, in the Common section of EDITOR.INI, which has no
    // such section now.
    access.Password = QStringLiteral("secret");

    bool done = false;
    try {
        done = ConvertLegacyDatabase(host, 409);
    } catch (const std::exception &e) {
        // Turns an exception into a failure that carries the progress lines, which show how far
        // the run had come.
        ADD_FAILURE() << e.what() << '\n' << log.join(u'\n').toStdString();
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(stored(QStringLiteral("DATABASE")), 45002);
    // Needed beside the version check, because a declaration that failed is logged and gone past
    // and the number still reaches 45002.
    EXPECT_FALSE(upgradeLog().contains(QStringLiteral("Warning"))) << upgradeLog().toStdString();

    // 410 to 427.
    EXPECT_FALSE(column(QStringLiteral("EXAMENS"), QStringLiteral("FILLCHECK")));
    EXPECT_TRUE(column(QStringLiteral("TEMPLATE"), QStringLiteral("EXPRSYS_ID")));
    // The model number of the doctor has become a row of its own; the count below shows that
    // doctor 2 got none.
    EXPECT_EQ(value(QStringLiteral("select count(*) from MEDMODEL where MEDECINS_ID=1 and MODELS_ID=7")), 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from MEDMODEL")), 1); // model 99 does not exist
    // Visit 11 takes model 7 through its doctor 1. Visit 12 belongs to doctor 2, whose model does
    // not exist, and stays null.
    EXPECT_EQ(value(QStringLiteral("select MODELS_ID from MOTCONSU where MOTCONSU_ID=11")), 7);
    EXPECT_EQ(value(QStringLiteral("select count(*) from MOTCONSU where MOTCONSU_ID=12 and MODELS_ID is null")), 1);
    EXPECT_TRUE(column(QStringLiteral("MEDDEP"), QStringLiteral("FM_DEP_ID")));
    EXPECT_EQ(value(QStringLiteral("select case when OBJECT_ID('DIRTYPE') is null then 1 else 0 end")), 1);
    // A false result would also fit an absent table, but the last check of this test finds another
    // column in PATDIREC, so the table is there.
    EXPECT_FALSE(column(QStringLiteral("PATDIREC"), QStringLiteral("DIRTYPE_ID")));
    EXPECT_FALSE(column(QStringLiteral("PATDIREC"), QStringLiteral("MOTCONSU_RESP_ID")));
    EXPECT_TRUE(column(QStringLiteral("PL_DAY"), QStringLiteral("PERIOD_TO")));
    EXPECT_TRUE(column(QStringLiteral("PL_PARAM"), QStringLiteral("TITLE_HEIGHT")));
    EXPECT_EQ(value(QStringLiteral("select COL_LENGTH('PL_EXAM', 'NAME')")), 255);
    EXPECT_EQ(value(QStringLiteral("select COL_LENGTH('MOTCONSU', 'EV_NAME')")), 80);
    EXPECT_TRUE(fieldCustom(QStringLiteral("MOTCONSU"), QStringLiteral("EV_CLOSE"))
                    .contains(QStringLiteral("Label=Закрыть событие")));

    // 416 and 417: access codes enciphered, padded and readable again;
    // the stored passwords converted, then the server's one removed.
    const QString code = access.SelectValue(QStringLiteral("select ACCESS_CODE from MEDECINS where MEDECINS_ID=1")).toString();
    EXPECT_EQ(DecryptPaddedFromHex(code), QStringLiteral("pw1"));
    // The code of doctor 2 was null and must read back as empty text, not as an error.
    EXPECT_EQ(DecryptPaddedFromHex(
                  access.SelectValue(QStringLiteral("select ACCESS_CODE from MEDECINS where MEDECINS_ID=2")).toString()),
              QString());
    EXPECT_EQ(value(QStringLiteral("select COL_LENGTH('PATIENTS', 'ACCESS_CODE')")), 24);
    const TIniFile ver(folder + QStringLiteral("VARNODEX.VER"));
    EXPECT_FALSE(ver.ValueExists(QStringLiteral("DBKERNEL"), QStringLiteral("SAPW")));
    // This value is read with the plain decipher function, while the access codes and the Info
    // entry need the padded one; the two forms must not be exchanged.
    EXPECT_EQ(DecryptStrFromHex(TIniFile(folder + QStringLiteral("VARNODEX.INI"))
                                    .ReadString(QStringLiteral("Access"), QStringLiteral("PW"), QString())),
              QStringLiteral("ab"));
    EXPECT_EQ(DecryptPaddedFromHex(TIniFile(folder + QStringLiteral("EDITOR.INI"))
                                       .ReadString(QStringLiteral("Common"), QStringLiteral("Info"), QString())),
              QStringLiteral("secret"));

    // 419 and 420: the macro buttons name their own glossary rows.
    EXPECT_EQ(value(QStringLiteral("select count(*) from GLOSS where CHAMP='>MACROBTN'")), 0);
    const QString caption = QStringLiteral("Жалобы (1, Осмотр)");
    // The lists of both spellings are merged under one row: боль and кашель, then жар, with the
    // repeated кашель taken once. Each entry ends with its own line break.
    EXPECT_EQ(access.SelectValue(QStringLiteral("select ELEMENTS from GLOSS where BASE=' MACROBTN>>>#P:7' and CHAMP=N'%1'")
                                     .arg(caption))
                  .toString()
                  .remove(QLatin1Char('\r')),
              QStringLiteral("боль\nкашель\nжар\n"));
    // The list of the last form keeps its number and extras.
    EXPECT_EQ(access.SelectValue(QStringLiteral("select ListPrefix from GLOSS where BASE=' MACROBTN>>>#P:7;2'")).toString(),
              QStringLiteral("dx"));
    const TIniFile frm(folder + QStringLiteral("e7-1.frm"));
    EXPECT_EQ(frm.ReadString(QStringLiteral("Control1"), QStringLiteral("Line1"), QString()),
              QStringLiteral("::Macro::") + caption);
    // The form file was written without a Lines entry, so both this count and Line5 come from the
    // stage.
    EXPECT_EQ(frm.ReadString(QStringLiteral("Control1"), QStringLiteral("Lines"), QString()), QStringLiteral("5"));
    EXPECT_EQ(frm.ReadString(QStringLiteral("Control1"), QStringLiteral("Line5"), QString()), QStringLiteral("1"));

    // 428 to 430.
    EXPECT_EQ(value(QStringLiteral("select count(*) from DIM_MUL")), 12);
    EXPECT_EQ(value(QStringLiteral("select count(*) from DIM_DATA")), 8);
    EXPECT_EQ(value(QStringLiteral("select DIM_MUL_ID from DIM_DATA where FULL_NAME=N'килограмм'")), 9);
    EXPECT_EQ(value(QStringLiteral("select count(*) from DIM_STRUCT s join DIM_DATA g on g.DIM_DATA_ID = "
                                   "s.DIM_DATA_ITEM_ID where s.DIM_DATA_ID=2 and g.FULL_NAME=N'грамм'")),
              1);
    // The keys 41 to 82 are 42 rows without a gap; the old row at 40 lies outside the range.
    EXPECT_EQ(value(QStringLiteral("select count(*) from MEDIVALS where ColOrRow=1 and KeyVal between 41 and 82")), 42);
    EXPECT_EQ(access.SelectValue(QStringLiteral("select CODE from MEDIVALS where KeyVal=82")).toString(),
              QStringLiteral("ERY#12"));
    // Linked through patient 5 and 2 March 2005, which belong to visit 12.
    EXPECT_EQ(value(QStringLiteral("select MOTCONSU_ID from DATA_VISIT where DATA_VISIT_ID=1")), 12);
    EXPECT_EQ(value(QStringLiteral("select count(*) from DATA_VISIT where DATA_VISIT_ID=2 and MOTCONSU_ID is null")), 1);
    // The table was made by oldestSchema, so its absence means that a stage dropped it.
    EXPECT_EQ(value(QStringLiteral("select case when OBJECT_ID('FM_SERV_PLAN') is null then 1 else 0 end")), 1);
    EXPECT_TRUE(column(QStringLiteral("FM_BILLDET"), QStringLiteral("DIR_SERV_ID")));
    EXPECT_TRUE(column(QStringLiteral("PATDIREC"), QStringLiteral("MOTCONSU_CANCEL_ID")));
}

// Leaves the scramble table at its default path, and the run must end in an error rather than go
// on with passwords it cannot convert.
TEST_F(LegacyChain, StoredPasswordsStopTheStageUntilTheOldTableIsKnown)
{
    oldestSchema();
    oldFolder();
    writeFile(folder + QStringLiteral("VARNODEX.VER"), QStringLiteral("[DBKERNEL]\r\nSAPW=6361\r\n"));
    // Starts right before stage 416, which converts the stored passwords, and replaces the 409 set
    // by oldestSchema.
    setStage(415);
    try {
        ConvertLegacyDatabase(host, 415);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("scramble table"))) << e.Message().toStdString();
    }
    // Neither the stage nor the stored value has changed, so the same conversion can be started
    // again later.
    EXPECT_EQ(stored(QStringLiteral("DATABASE")), 415);
    EXPECT_EQ(TIniFile(folder + QStringLiteral("VARNODEX.VER"))
                  .ReadString(QStringLiteral("DBKERNEL"), QStringLiteral("SAPW"), QString()),
              QStringLiteral("6361"));
}

} // namespace test_legacyconvert_cpp
