// The field-property helpers of the steps: the standard custom lines of a
// field (alone and through the builder into METAFIELD), one key of a stored
// field's custom lines, and the lookup sections of a <TABLE>.FLD file.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "tests/support/query_rows.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"
#include "tests/tools/vx_setup/steps/stepdb_fixture.h"
#include "tools/vx_setup/steps/engine/stephost.h"
#include "tools/vx_setup/steps/engine/steps.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace test_fieldprops_cpp {

// ---- the standard custom lines

QStringList Flags(int mask, int typeCode)
{
    // The ints are narrowed to one byte each, so a test may pass masks from 0 to 255; 64 | 128 is
    // 192 and still fits.
    TStringList list;
    BuildFieldCustomFlags(list, quint8(mask), quint8(typeCode));
    return list.ToStringList();
}

// The six lines of a mask: "T" where the letter says so.
QStringList Six(const char *tf)
{
    // Position in this array is the bit number in the mask, and tf is read at the same position,
    // so the order must not change. Mask 21 is 1 + 4 + 16, bits 0, 2 and 4: System, CanEdit and
    // IsVisible, written "TFTFTF". The string must hold at least six characters, since the loop
    // does not check its length.
    const char *names[] = {"System", "CanModify", "CanEdit", "LockFormula", "IsVisible", "MdGloss"};
    QStringList lines;
    for (int i = 0; i < 6; ++i)
        lines << QLatin1String(names[i]) + QLatin1Char('=') + QLatin1Char(tf[i]);
    return lines;
}

// The single-bit masks tie each bit to its own line, so two swapped names would fail here. Type
// codes 1 to 7 add a seventh line after the six; 0, 8 and 255 add none.
TEST(FieldCustomFlags, SixLinesFromTheMaskThenTheTypeLine)
{
    struct Case
    {
        int mask, type;
        const char *six;
        const char *vxType; // nullptr: no line
    };
    // Example for the combined masks: 52 is 4 + 16 + 32, which sets the third, fifth and sixth
    // letters, "FFTFTT". The row with 128 | 21 must give the same letters as 21 alone.
    const Case cases[] = {
        {0, 0, "FFFFFF", nullptr},
        {255, 0, "TTTTTT", nullptr},
        {1, 0, "TFFFFF", nullptr},
        {2, 0, "FTFFFF", nullptr},
        {4, 0, "FFTFFF", nullptr},
        {8, 0, "FFFTFF", nullptr},
        {16, 0, "FFFFTF", nullptr},
        {32, 0, "FFFFFT", nullptr},
        // Bits 6 and 7 are ignored.
        {64 | 128, 0, "FFFFFF", nullptr},
        {128 | 21, 7, "TFTFTF", "VxType=$V16"},
        // Masks the steps pass, with each type code.
        {9, 1, "TFFTFF", "VxType=$V01"},
        {11, 2, "TTFTFF", "VxType=$V0F"},
        {18, 3, "FTFFTF", "VxType=$V06"},
        {20, 4, "FFTFTF", "VxType=$V05"},
        {23, 5, "TTTFTF", "VxType=$V11"},
        {25, 6, "TFFTTF", "VxType=$V09"},
        {29, 7, "TFTTTF", "VxType=$V16"},
        {52, 8, "FFTFTT", nullptr},
        {21, 255, "TFTFTF", nullptr},
    };
    for (const Case &c : cases) {
        QStringList expected = Six(c.six);
        if (c.vxType)
            expected << QLatin1String(c.vxType);
        // A list comparison also checks the order and the number of lines. The streamed mask and
        // type name the failing row, as the loop goes on after a failure.
        EXPECT_EQ(Flags(c.mask, c.type), expected) << c.mask << "/" << c.type;
    }
}

// The first call leaves seven lines, the second needs only six. An implementation that appended,
// or that overwrote keys one by one, would leave the old label or the type line behind.
TEST(FieldCustomFlags, ASecondCallReplacesTheList)
{
    TStringList list;
    list.Add(QStringLiteral("Label=Old"));
    BuildFieldCustomFlags(list, 255, 7);
    BuildFieldCustomFlags(list, 16, 0);
    EXPECT_EQ(list.ToStringList(), Six("FFFFTF"));
}

// ---- through the builder and the real engine into METAFIELD

// Two fields share one list of flags, the third has lines of its own.
void SetVersion90001(TdmMedicine &dm)
{
    // Mask 21 with type 7 gives the lines that both fields between SharedCustom and
    // EndSharedCustom must end up with. The key field is added before the sharing starts and so
    // gets none.
    BuildFieldCustomFlags(*dm.StepCustom, 21, 7);
    TTableBuilder b(dm);
    b.CreateTable(QStringLiteral("ST_FLAGS"))
        .AddField(QStringLiteral("ST_FLAGS_ID"), st::Integer, "R")
        .SharedCustom(*dm.StepCustom)
        .AddField(QStringLiteral("MEDECINS_ID"), st::Integer, "", QStringLiteral("Врач"))
        .AddField(QStringLiteral("OWNER_ID"), st::Integer, "", QStringLiteral("Owner"))
        .EndSharedCustom();
    // The same list is refilled only after EndSharedCustom. The test below expects the two earlier
    // fields to keep the lines of mask 21, and EMAIL alone to carry those of mask 52.
    BuildFieldCustomFlags(*dm.StepCustom, 52, 1);
    b.AddField(QStringLiteral("EMAIL"), st::String(60), "", QStringLiteral("E-mail"), dm.StepCustom->ToStringList())
        .Pk(QStringLiteral("ST_FLAGS_ID"));
    dm.StepCustom->Clear();
}

// The catalogue of this fixture holds this single step, so a run from stored version 90000 has
// exactly one version to apply.
const TStepEntry Entries[] = {{"SetVersion90001", &SetVersion90001}};
const TStepTable FixtureTable = StepTable("test_fieldprops.cpp", Entries);

// Runs the step above through a real data module, host and catalogue on the fixture's database.
// The module is given plain pointers to the host and the catalogue, so both must outlive it.
class FieldFlagsThroughTheBuilder : public setupmods_fixture::SetupModsDb
{
protected:
    FieldFlagsThroughTheBuilder() : SetupModsDb(QStringLiteral("fieldprops")) {}
    void SetUp() override
    {
        // The base set-up comes first because the host below is built on its database access.
        SetupModsDb::SetUp();
        InitSchemaEngine();
        CurrentStepVersion = 0;
        host = std::make_unique<TStepRunHost>(&access, &log);
        dm.reset(CreateDataModule<TdmMedicine>());
        dm->SetHost(host.get());
        // The list type is spelled out because make_unique cannot deduce a braced list as a
        // constructor argument.
        catalog = std::make_unique<TStepCatalog>(std::initializer_list<const TStepTable *>{&FixtureTable});
        dm->SetCatalog(catalog.get());
    }
    void TearDown() override
    {
        // The module goes before the host it points to, and the host before the base class takes
        // down the database access it was built on. The catalogue is released later, with the
        // fixture object.
        dm.reset();
        host.reset();
        SetupModsDb::TearDown();
    }
    TStringList log;
    std::unique_ptr<TStepRunHost> host;
    std::unique_ptr<TStepCatalog> catalog;
    std::unique_ptr<TdmMedicine> dm;
};

TEST_F(FieldFlagsThroughTheBuilder, TheFieldGetsTheSevenLinesThenItsLabel)
{
    // The stored version stands one below the step, which makes 90001 pending.
    access.ExecSQL(QStringLiteral("insert VERSION(MODULE, VERSION) values('DATABASE', 90000)"));
    bool cont = true;
    ASSERT_NO_THROW(dm->MainVersionBeforeExecute(cont)) << log.Text().toStdString();
    ASSERT_EQ(stored(QStringLiteral("DATABASE")), 90001);
    const auto custom = [&](const char *field) {
        return access
            .SelectValue(QStringLiteral("select CUSTOM from METAFIELD where TABLE_NAME = 'ST_FLAGS' and "
                                        "FIELD_NAME = '%1'")
                             .arg(QLatin1String(field)))
            .toString();
    };
    // The shared part is seven lines joined by CR LF. Each field's own label follows as the
    // eighth, without a line break after it.
    const QString shared = (Six("TFTFTF") << QStringLiteral("VxType=$V16")).join(QStringLiteral("\r\n"));
    EXPECT_EQ(custom("MEDECINS_ID"), shared + QStringLiteral("\r\nLabel=Врач"));
    EXPECT_EQ(custom("OWNER_ID"), shared + QStringLiteral("\r\nLabel=Owner"));
    // Mask 52 gives "FFTFTT" and type 1 the $V01 line; the label again comes last.
    EXPECT_EQ(custom("EMAIL"), (Six("FFTFTT") << QStringLiteral("VxType=$V01") << QStringLiteral("Label=E-mail"))
                                   .join(QStringLiteral("\r\n")));
    // A field without custom lines or label may hold null or an empty text: both read back as an
    // empty string, and QString compares them as equal.
    EXPECT_EQ(custom("ST_FLAGS_ID"), QString());
}

// ---- one key of a stored field, and the lookup file, on a step database

class FieldPropsOnAStepDatabase : public stepdb::StepDatabase
{
protected:
    QString stored(const QString &table, const QString &field)
    {
        return access
            .SelectValue(QStringLiteral("select CUSTOM from METAFIELD where TABLE_NAME = %1 and FIELD_NAME = %2")
                             .arg(SqlStr(table), SqlStr(field)))
            .toString();
    }
    // Writes the row by SQL alone, past the loaded metadata, so that a test can make the two
    // differ.
    void store(const QString &table, const QString &field, const QString &custom)
    {
        access.ExecSQL(QStringLiteral("update METAFIELD set CUSTOM = %1 where TABLE_NAME = %2 and FIELD_NAME = %3")
                           .arg(SqlStr(custom), SqlStr(table), SqlStr(field)));
    }
    // Turns the outcome of a call into text that can be compared. Only the library's Exception is
    // caught; another type leaves the helper and fails the test.
    QString message(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const Exception &e) {
            return e.Message();
        }
        // This marker equals none of the expected messages, so a call that raises nothing shows up
        // as a plain mismatch.
        return QStringLiteral("(nothing raised)");
    }
};

TEST_F(FieldPropsOnAStepDatabase, OneKeyIsSetAndTheRowWrittenOnEveryCall)
{
    OpenAt(66040);
    const QString t = QStringLiteral("MOTCONSU"), f = QStringLiteral("MOTCONSU_EVENT_TYPES_ID");
    const QString loaded = QStringLiteral("System=F\r\nCanEdit=F\r\nLabel=Тип события");
    store(t, f, loaded);
    // The load must follow the store above: the calls below build their result from these three
    // loaded lines.
    access.LoadMetadata();
    struct Case
    {
        const char *key, *value, *expected;
    };
    // Each case starts from the loaded lines, not from the previous result: System=T of the first
    // case is gone in the second. A new key goes to the end, an empty value removes the line, and
    // removing an absent key changes nothing. Every line, the last included, ends with CR LF.
    const Case cases[] = {
        {"System", "T", "System=T\r\nCanEdit=F\r\nLabel=Тип события\r\n"},
        // The same value: the row is written all the same.
        {"CanEdit", "F", "System=F\r\nCanEdit=F\r\nLabel=Тип события\r\n"},
        {"IsVisible", "T", "System=F\r\nCanEdit=F\r\nLabel=Тип события\r\nIsVisible=T\r\n"},
        {"CanEdit", "", "System=F\r\nLabel=Тип события\r\n"},
        // The name is found ignoring case; the line takes the caller's spelling.
        {"canedit", "T", "System=F\r\ncanedit=T\r\nLabel=Тип события\r\n"},
        {"Hint", "O'Neil; \"x\", 1", "System=F\r\nCanEdit=F\r\nLabel=Тип события\r\nHint=O'Neil; \"x\", 1\r\n"},
        {"Absent", "", "System=F\r\nCanEdit=F\r\nLabel=Тип события\r\n"},
    };
    for (const Case &c : cases) {
        // The row is spoiled before each call. If the helper skipped an unchanged value, or worked
        // from the stored text, "stale" would still be there.
        store(t, f, QStringLiteral("stale"));
        UpdateFieldPropsKey(&access, t, f, QString::fromUtf8(c.key), QString::fromUtf8(c.value));
        EXPECT_EQ(stored(t, f), QString::fromUtf8(c.expected)) << c.key << "=" << c.value;
    }
    // The loaded metadata stays as it was loaded.
    EXPECT_EQ(access.FindTableProps(t)->FindField(f)->Custom->Text(), loaded + QStringLiteral("\r\n"));
}

TEST_F(FieldPropsOnAStepDatabase, ATableOrFieldTheLoadedMetadataLacksIsAnError)
{
    OpenAt(66040);
    access.LoadMetadata();
    // A table of the database whose metadata came after the load.
    access.ExecSQL(QStringLiteral("create table ST_LATE(ST_LATE_ID int not null primary key)"));
    // With its metadata rows in place, ST_LATE is missing only from what was loaded earlier. The
    // expected error therefore shows that the lookup uses the loaded metadata and does not query
    // the database.
    access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('ST_LATE', 'ST_LATE_ID')"));
    access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, CUSTOM) values('ST_LATE', 'ST_LATE_ID', "
                                  "'System=T')"));
    const QString before = stored(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID"));
    struct Case
    {
        const char *table, *field, *error;
    };
    const Case cases[] = {
        {"NO_SUCH_TABLE", "X", "UpdateFieldPropsKey: Table not found by name [NO_SUCH_TABLE]"},
        {"ST_LATE", "ST_LATE_ID", "UpdateFieldPropsKey: Table not found by name [ST_LATE]"},
        {"MOTCONSU", "NO_SUCH_FIELD", "UpdateFieldPropsKey: Field not found by name [MOTCONSU.NO_SUCH_FIELD]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(message([&] {
                      UpdateFieldPropsKey(&access, QLatin1String(c.table), QLatin1String(c.field),
                                          QStringLiteral("System"), QStringLiteral("F"));
                  }),
                  QLatin1String(c.error));
    // The failed calls passed System=F, so a row written before the error would show here.
    EXPECT_EQ(stored(QStringLiteral("ST_LATE"), QStringLiteral("ST_LATE_ID")), QStringLiteral("System=T"));
    EXPECT_EQ(stored(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID")), before);
}

// The file as the client reads it: a fresh INI object on it.
QStringList Section(const QString &file, const QString &section)
{
    // Cached INI contents are dropped first, so that the values come from the file on disk.
    FreeIniFileCash();
    TIniFileFake ini(file);
    TStringList values;
    ini.ReadSectionValues(section, &values);
    return values.ToStringList();
}

TEST_F(FieldPropsOnAStepDatabase, LookupSectionsGoIntoTheTablesFileBesideItsOtherSections)
{
    OpenAt(66040);
    const QString file = QDir(DatabaseFolder()).filePath(QStringLiteral("MOTCONSU.FLD"));
    {
        // The inner block closes the file, and so flushes it, before anything else opens it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The seed holds one section that must survive untouched, and one whose SearchCodes and
        // DocFileName must be cleared by the empty arguments below.
        f.write("[Fields]\r\nMOTCONSU_EVENT_TYPES_ID=Event\r\n[MOTCONSU_EVENT_TYPES_ID]\r\nSearchTable=X\r\n"
                "[CIM10_ID]\r\nSearchCodes=OLD\r\nDocFileName=old.ini\r\n");
    }
    FreeIniFileCash();
    auto dm = std::unique_ptr<TdmMedicine>(CreateDataModule<TdmMedicine>());
    TStringList log;
    TStepRunHost host(&access, &log);
    // This call makes the difference to the last test, where OpenClientIni returns null.
    host.SetDatabaseFolder(DatabaseFolder());
    dm->SetHost(&host);
    {
        // The INI object lives only in this block, so it is gone before the file is read back.
        std::unique_ptr<TIniFileFake> fld = dm->OpenClientIni(QStringLiteral("MOTCONSU.FLD"));
        ASSERT_NE(fld, nullptr);
        // The second argument becomes the label under [Fields]; the others fill the field's own
        // section. The flag picks the mode: true gives Mode=Table, false Mode=Tree.
        WriteFieldLookupSection(*fld, QStringLiteral("MEDDEP_ID"), QStringLiteral("Отделение"),
                                QStringLiteral("MEDDEP"), QStringLiteral("MEDDEP_ID"), QStringLiteral("CODE"),
                                QStringLiteral("NOM,PRENOM"), 60, true, QStringLiteral("MEDDEP_QUERY.ini"));
        WriteFieldLookupSection(*fld, QStringLiteral("CIM10_ID"), QStringLiteral("Диагноз"), QStringLiteral("CIM10"),
                                QStringLiteral("CIM10_ID"), QString(), QString(), 100, false, QString());
    }
    EXPECT_EQ(Section(file, QStringLiteral("Flags")), QStringList({"MEDDEP_ID=0", "CIM10_ID=0"}));
    // The entry that was there keeps its place and the new fields follow in the order of the
    // calls.
    EXPECT_EQ(Section(file, QStringLiteral("Fields")),
              QStringList({"MOTCONSU_EVENT_TYPES_ID=Event", "MEDDEP_ID=Отделение", "CIM10_ID=Диагноз"}));
    EXPECT_EQ(Section(file, QStringLiteral("MOTCONSU_EVENT_TYPES_ID")), QStringList{"SearchTable=X"});
    EXPECT_EQ(Section(file, QStringLiteral("MEDDEP_ID")),
              QStringList({"SearchTable=MEDDEP", "SearchKey=MEDDEP_ID", "SearchCodes=CODE", "LabelFields=NOM,PRENOM",
                           "DocFileName=MEDDEP_QUERY.ini", "Mode=Table", "CodeWidth=60"}));
    // Empty values leave no key, also where the file held one (they read
    // back empty); the tree mode.
    EXPECT_EQ(Section(file, QStringLiteral("CIM10_ID")),
              QStringList({"SearchTable=CIM10", "SearchKey=CIM10_ID", "Mode=Tree", "CodeWidth=100"}));
    {
        FreeIniFileCash();
        TIniFileFake ini(file);
        EXPECT_EQ(ini.ReadString(QStringLiteral("CIM10_ID"), QStringLiteral("SearchCodes"), QString()), QString());
    }
    // Windows-1251 text and CR LF line ends, as the other client files.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The escapes are the nine letters of the label at one byte each; UTF-8 would take eighteen.
    // The raw bytes are checked because reading through the INI class would not show the encoding
    // on disk.
    EXPECT_TRUE(bytes.contains("MEDDEP_ID=\xCE\xF2\xE4\xE5\xEB\xE5\xED\xE8\xE5\r\n")) << bytes.toStdString();
    EXPECT_EQ(log.Count(), 0) << log.Text().toStdString();
}

TEST_F(FieldPropsOnAStepDatabase, WithoutADatabaseFolderNothingIsWritten)
{
    OpenAt(66040);
    auto dm = std::unique_ptr<TdmMedicine>(CreateDataModule<TdmMedicine>());
    TStringList log;
    // The host gets no database folder here, though the fixture has one.
    TStepRunHost host(&access, &log);
    dm->SetHost(&host);
    QStringList lines;
    dm->Log = [&](const QString &line) { lines << line; };
    EXPECT_EQ(dm->OpenClientIni(QStringLiteral("MOTCONSU.FLD")), nullptr);
    // This one is an ASSERT because the next check reads lines[0].
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("Warning:")) && lines[0].contains(QLatin1String("MOTCONSU.FLD")))
        << lines[0].toStdString();
    EXPECT_FALSE(QFile::exists(QDir(DatabaseFolder()).filePath(QStringLiteral("MOTCONSU.FLD"))));
}

} // namespace test_fieldprops_cpp
