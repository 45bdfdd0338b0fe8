// The table descriptions the module setups declare, item by item, against
// the record of them kept beside this test: a change of the declaring
// code must leave every description as it was.
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/rtl/classes.h"
#include "tools/vx_setup/finance/findecl.h"
#include "tools/vx_setup/finance/finmodules.h"
#include "tools/vx_setup/modules/jobsetup.h"
#include "tools/vx_setup/modules/msgsetup.h"
#include "tools/vx_setup/modules/qelsetup.h"
#include "tools/vx_setup/modules/replsetup.h"
#include "tools/vx_setup/modules/ressetup.h"
#include "tools/vx_setup/modules/rtsetup.h"
#include "tools/vx_setup/modules/tablebuilder.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace test_setupdecls_cpp {

// Turns the versions and tables that a setup module owns into plain text lines, so that two sets
// of declarations can be compared line by line. dump prints one module, dumpOf creates the module
// for it, and allDeclarations joins the modules in a fixed order for comparison with the record.
// The later tests use the same dump to hold declaration text against TTableBuilder, and check
// which input the builder and tabledecl accept or refuse and what they make of it.
QString custom(const TStrings *lines)
{
    QStringList out;
    for (int i = 0; i < lines->Count(); ++i)
        out << lines->Get(i);
    // Custom lines stay readable in the dump, unlike the trigger texts: the two lines A=1 and B=2
    // print as [A=1|B=2].
    return QLatin1Char('[') + out.join(QLatin1Char('|')) + QLatin1Char(']');
}

// Shortens a trigger text to the first 12 hex digits of its SHA-1, enough to show that a line or
// the order of lines has changed, though not which. An empty list gives "-", so a table without
// the text differs from one whose text is a single empty line, which still gets a hash.
QString hashOf(const TStrings *lines)
{
    if (lines->Count() == 0)
        return QStringLiteral("-");
    QStringList all;
    for (int i = 0; i < lines->Count(); ++i)
        all << lines->Get(i);
    return QString::fromLatin1(
        QCryptographicHash::hash(all.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

// One line per version, description and item, every declared property.
QStringList dump(const QObject *module)
{
    QStringList out;
    // Lines come out in the order OwnedComponents gives, so moving a declaration changes the dump
    // even when the declaration itself stays the same.
    for (TComponent *c : OwnedComponents(module)) {
        if (auto *v = qobject_cast<TDBVersion *>(c)) {
            // Handlers are functions and cannot be compared or printed, so the dump says only
            // whether one is set.
            out << QStringLiteral("version %1 %2 module=%3 alter=%4 before=%5 after=%6")
                       .arg(v->Name())
                       .arg(v->Version)
                       .arg(v->ModuleName, v->AlterVersions)
                       .arg(bool(v->BeforeExecute))
                       .arg(bool(v->AfterExecute));
            continue;
        }
        // Components of other kinds are passed over and leave no line.
        auto *t = qobject_cast<TTableStruct *>(c);
        if (!t)
            continue;
        // A table may have no version, which prints as "-". Enums are printed as their numbers
        // throughout, so renumbering an enum's values shows up as a difference from the record.
        out << QStringLiteral("table %1 of %2: %3 new=%4 action=%5 system=%6 repl=%7 trace=%8 aux=%9")
                   .arg(t->Name(), t->DBVersion() ? t->DBVersion()->Name() : QStringLiteral("-"), t->TableName,
                        t->NewName)
                   .arg(int(t->UpgradeAction))
                   .arg(t->System)
                   .arg(t->Replication)
                   .arg(int(t->TraceLogAction))
                   .arg(int(t->AuxFlagAction));
        // Sets are printed as bit masks. The custom text is filled in last, together with the
        // field order, because a later arg call would take a percent sign and digit inside it for
        // a marker of its own.
        out << QStringLiteral("  sync=%1/%2 droptrig=%3 before=%4 after=%5 order=%6 custom=%7")
                   .arg(int(t->Synchronization))
                   .arg(t->SynchronizeObjects.Bits())
                   .arg(t->DropTriggers.Bits())
                   .arg(bool(t->BeforeExecute))
                   .arg(bool(t->AfterExecute))
                   .arg(t->FieldsOrder, custom(t->Custom));
        // Head and body for insert, update and delete, in that order; a table with no trigger text
        // prints six dashes.
        out << QStringLiteral("  triggers=%1 %2 %3 %4 %5 %6")
                   .arg(hashOf(t->InsertHead), hashOf(t->InsertBody), hashOf(t->UpdateHead), hashOf(t->UpdateBody),
                        hashOf(t->DeleteHead), hashOf(t->DeleteBody));
        for (int i = 0; i < t->Fields->Count(); ++i) {
            const TFieldItem *f = t->Fields->GetItem(i);
            // QString reads %10 and %11 as two-digit markers, not as %1 followed by a digit. The
            // two numbers after "size=" are Size and Precision.
            out << QStringLiteral("  field %1 new=%2 action=%3 type=%4 size=%5,%6 options=%7 meta=%8 sync=%9 "
                                  "metaonly=%10 custom=%11")
                       .arg(f->FieldName, f->NewName)
                       .arg(int(f->UpgradeAction))
                       .arg(int(f->DataType))
                       .arg(f->Size)
                       .arg(f->Precision)
                       .arg(f->Options.Bits())
                       .arg(f->MetaType)
                       .arg(int(f->Synchronization))
                       .arg(f->MetaOnly)
                       .arg(custom(f->Custom));
        }
        for (int i = 0; i < t->Indexes->Count(); ++i) {
            const TIndexItem *x = t->Indexes->GetItem(i);
            out << QStringLiteral("  index %1 (%2) new=%3 action=%4 options=%5 custom=%6")
                       .arg(x->Name, x->IndexFields, x->NewName)
                       .arg(int(x->UpgradeAction))
                       .arg(x->Options.Bits())
                       .arg(custom(x->Custom));
        }
        for (int i = 0; i < t->Links->Count(); ++i) {
            const TLinkItem *l = t->Links->GetItem(i);
            out << QStringLiteral("  link %1 to %2 new=%3 key=%4 action=%5 delete=%6 required=%7 kind=%8 custom=%9")
                       .arg(l->MasterFields, l->MasterTable, l->NewMasterFields, l->MasterKeyFields)
                       .arg(int(l->UpgradeAction))
                       .arg(int(l->DeleteAction))
                       .arg(l->Required)
                       .arg(int(l->Kind))
                       .arg(custom(l->Custom));
        }
    }
    return out;
}

// Creates a T, dumps it and destroys it on return; the lines are copies and outlive the module.
// The title line keeps the modules apart in the text, so a difference can be traced to its module.
template <class T> QStringList dumpOf(const char *title)
{
    std::unique_ptr<T> module(CreateDataModule<T>());
    return QStringList{QStringLiteral("== %1").arg(QLatin1String(title))} + dump(module.get());
}

// The order of the modules is part of the record, since the comparison goes by position: a module
// added here needs its lines at the same place in the recorded text.
QStringList allDeclarations()
{
    QStringList out;
    out << dumpOf<TReplicationSetup>("REPLICATION") << dumpOf<TdmQelServiceSetup>("QEL_SERVICE_SETUP")
        << dumpOf<TDBResourcesSetup>("QEL_SETUP") << dumpOf<TResourcesSetup>("RESOURCES")
        << dumpOf<TdmActionTraceSetup>("ActionTrace") << dumpOf<TdmKrnCustomErrMsgSetup>("KRN_CUSTOM_ERR_MSG")
        << dumpOf<TdmJobSetup>("JOBS") << dumpOf<TMessagingSetup>("MESSAGING") << dumpOf<TdmRTStruct>("rights")
        << dumpOf<TdmRTEXTSetup>("RT_EXT") << dumpOf<TdmVer1>("TESSAFIN TdmVer1")
        << dumpOf<TDataModule1>("TESSAFIN TDataModule1");
    return out;
}

} // namespace test_setupdecls_cpp

TEST(SetupDeclarations, EveryModuleSetupDeclaresItsTablesAsRecorded)
{
    // The leading colon makes this a Qt resource path, so the test does not depend on the current
    // directory.
    QFile f(QStringLiteral(":/tests/vx_setup/setup_declarations.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Splitting after the last newline leaves an empty part, which is dropped here; the file
    // written below ends in a newline too and so reads back as the same list.
    const QStringList expected = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList actual = test_setupdecls_cpp::allDeclarations();
    if (actual != expected) {
        // The whole text, to compare with the record.
        QFile out(QDir::temp().filePath(QStringLiteral("setup_declarations.txt")));
        // Failing to write the file is passed over: the comparison below fails the test in any
        // case.
        if (out.open(QIODevice::WriteOnly))
            out.write(actual.join(QLatin1Char('\n')).toUtf8() + '\n');
        // Stops at the first line that differs, since one inserted line would shift all that
        // follow. The smaller size keeps both indexes in range.
        for (qsizetype i = 0; i < qMin(actual.size(), expected.size()); ++i)
            ASSERT_EQ(actual[i].toStdString(), expected[i].toStdString()) << "line " << i + 1;
        // Reached when one list is the beginning of the other, so that only the lengths differ.
        ASSERT_EQ(actual.size(), expected.size());
    }
}

// The two forms of a declaration, the builder in code and the declaration
// text, speak one vocabulary: the same table declared in both is the same
// description.
TEST(SetupDeclarations, TheTextAndTheBuilderDeclareATableAlike)
{
    // Each owner holds the version and table of one form, so that dump can print the two forms
    // separately.
    TComponent fromText, fromCode;
    auto *textVersion = new TDBVersion(&fromText);
    // dump prints the version's name, so this has to be the name that the builder gives to its own
    // version 3.
    textVersion->SetName(QStringLiteral("DBVersion3"));
    textVersion->Version = 3;
    findecl::Declare(QStringLiteral("table 3 create T \"Caption\"\n"
                                    "  custom StatHidden=1\n"
                                    "  order T_ID,A,B\n"
                                    "  field T_ID Autoinc RH\n"
                                    "  field A String 40 R \"Name\"\n"
                                    "    custom LookupKeys=V,S\n"
                                    "  field B Numeric 20,6\n"
                                    "  field change C renamed D LangString 100\n"
                                    "  field drop E\n"
                                    "  audit\n"
                                    "  index \"PRIMARY KEY\" (T_ID) PUC\n"
                                    "  index \"idxA\" (A,B) U\n"
                                    "  index drop \"idxOld\" ()\n"
                                    "  link M_ID to M (cascade) R \"Master\"\n"
                                    "  link alter N_ID to N (set null)\n"),
                     {{3, textVersion}}, {});

    // The calls follow the lines of the text one for one and in the same order, because dump
    // prints fields, indexes and links in the order they were declared. The component name T_3 is
    // given by hand here, while the text has no line for it and must arrive at the same name.
    TTableBuilder b(&fromCode);
    b.Version(3);
    b.CreateTable("T", "Caption")
        .Named("T_3")
        .Custom("StatHidden=1")
        .Order("T_ID,A,B")
        .AddField("T_ID", st::Autoinc, "RH")
        .AddField("A", st::String(40), "R", "Name", {"LookupKeys=V,S"})
        .AddField("B", st::Numeric(20, 6))
        .RenameField("C", "D", st::LangString(100))
        .DropField("E")
        .Audit()
        .Pk("T_ID")
        .Idx("idxA", "A,B", "U")
        .DropIdx("idxOld")
        .Link("M_ID", "M", daCascade, "R", "Master")
        .AlterLink("N_ID", "N", daSetNull);

    const QStringList text = test_setupdecls_cpp::dump(&fromText), code = test_setupdecls_cpp::dump(&fromCode);
    EXPECT_EQ(text.join(QLatin1Char('\n')).toStdString(), code.join(QLatin1Char('\n')).toStdString());
    // Keeps two empty dumps from passing as equal. The lines are 1 for the version, 3 for the
    // table, 5 for the named fields, 3 for indexes and 2 for links, which leaves 4 for Audit.
    EXPECT_EQ(code.size(), 18);
}

TEST(SetupDeclarations, AnOptionLetterOutsideTheVocabularyIsRefused)
{
    TComponent owner;
    TTableBuilder b(&owner);
    EXPECT_THROW(b.CreateTable("T"), EDBKernelError); // before a version
    b.Version(1);
    b.CreateTable("T");
    // Letters are case-sensitive: "R" is accepted further down, "r" is not.
    EXPECT_THROW(b.AddField("A", st::Integer, "r"), EDBKernelError);
    // One unknown letter is enough to refuse the whole option string, although P is a valid index
    // option.
    EXPECT_THROW(b.Idx("idxA", "A", "PX"), EDBKernelError);
    // Each kind of item has its own letters: U is good for an index but not for a link.
    EXPECT_THROW(b.Link("A", "M", daCascade, "U"), EDBKernelError);
    b.AddField("A", st::Integer, "RH").Idx("idxA", "A", "PUC").Link("A", "M", daCascade, "R");
    // One field, not two: the refused AddField above has left nothing behind in the table.
    EXPECT_EQ(b.Table().Fields->Count(), 1);
    // Item 0 is the link declared with "R", so the refused link has not been left in front of it.
    EXPECT_TRUE(b.Table().Links->GetItem(0)->Required);
}

// Version lines, tables named by component, a description without a table
// name, system/replication/droptriggers and blank or empty custom lines.
TEST(SetupDeclarations, VersionLinesAndTheTablesOfTwoComponentsOfOneNumber)
{
    // One text holds both version and table lines; DeclareVersions and Declare are each given all
    // of it and take their own kind. Both versions have the number 7, so only their names tell
    // them apart.
    const QString text = QStringLiteral("version 7 dbv7\n"
                                        "  after markDone\n"
                                        "version 7 dbv27 \"5,6\"\n"
                                        "table 7 alter A \"First\"\n"
                                        "  system no\n"
                                        "  replication yes\n"
                                        "  droptriggers update,delete\n"
                                        "  field X Integer\n"
                                        "  blank\n"
                                        "  field Y Integer\n"
                                        "  empty\n"
                                        "  field change Z renamed W Unknown\n"
                                        "table dbv27 alter - \"No name\"\n"
                                        "table dbv27 alter B\n");
    TComponent owner;
    int marked = 0;
    // An empty function means that the name is unknown, which the declaring code must refuse, as
    // the last check of this test shows.
    const tabledecl::THandlerLookup handlers = [&marked](const QString &name) -> TExecuteNotifyEvent {
        if (name != QLatin1String("markDone"))
            return {};
        return [&marked](TObject *, bool &) { ++marked; };
    };
    const tabledecl::TDeclSource source{QStringLiteral("Test"), QStringLiteral("t_")};
    const QList<TDBVersion *> versions = tabledecl::DeclareVersions(text, &owner, QStringLiteral("DATABASE"),
                                                                    handlers, source);
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(versions[0]->Name(), QStringLiteral("dbv7"));
    EXPECT_EQ(versions[1]->AlterVersions, QStringLiteral("5,6"));
    EXPECT_EQ(versions[1]->Version, 7);
    EXPECT_EQ(versions[0]->ModuleName, QStringLiteral("DATABASE"));
    bool go = true;
    // Called by hand, without running an upgrade, to show that the stored handler is the one found
    // under "markDone".
    versions[0]->AfterExecute(versions[0], go);
    EXPECT_EQ(marked, 1);
    // The "after" line belongs to the version it stands under, so the second version has no
    // handler.
    EXPECT_FALSE(versions[1]->AfterExecute);

    // The number map resolves "table 7" to the first version; the name map is what lets "table
    // dbv27" reach the second one, which shares that number.
    const QList<TTableStruct *> tables = tabledecl::Declare(text, {{7, versions[0]}}, handlers, source,
                                                            {{"dbv7", versions[0]}, {"dbv27", versions[1]}});
    ASSERT_EQ(tables.size(), 3);
    const TTableStruct *a = tables[0];
    EXPECT_EQ(a->DBVersion(), versions[0]);
    EXPECT_FALSE(a->System);
    EXPECT_TRUE(a->Replication);
    EXPECT_TRUE(a->DropTriggers.Contains(dtUpdate) && a->DropTriggers.Contains(dtDelete) &&
                !a->DropTriggers.Contains(dtInsert));
    // "blank" gives the field above it, X, a custom line of a single space.
    ASSERT_EQ(a->Fields->GetItem(0)->Custom->Count(), 1);
    EXPECT_EQ(a->Fields->GetItem(0)->Custom->Strings(0), QStringLiteral(" "));
    // "empty" leaves one line with no text, which is not the same as having no custom lines. The
    // comparison with QString() holds because Qt treats null and empty strings as equal.
    EXPECT_EQ(a->Fields->GetItem(1)->Custom->Count(), 1);
    EXPECT_EQ(a->Fields->GetItem(1)->Custom->Strings(0), QString());
    // A field can be renamed without stating its type, which then stays dtUnknown.
    EXPECT_EQ(a->Fields->GetItem(2)->DataType, dtUnknown);
    EXPECT_EQ(a->Fields->GetItem(2)->NewName, QStringLiteral("W"));
    // A dash in place of the table name leaves TableName empty.
    EXPECT_TRUE(tables[1]->TableName.isEmpty());
    EXPECT_EQ(tables[1]->DBVersion(), versions[1]);
    EXPECT_EQ(tables[2]->DBVersion(), versions[1]);

    // dbv99 is in neither map, so the table has no version to belong to.
    EXPECT_THROW(tabledecl::Declare(QStringLiteral("table dbv99 alter A\n"), {}, handlers, source), EDBKernelError);
    TComponent other;
    // Its own Version is never set: the key 7 in the map below is what "table 7" is looked up by.
    auto *otherVersion = new TDBVersion(&other);
    const QHash<int, TDBVersion *> seven{{7, otherVersion}};
    try {
        tabledecl::Declare(QStringLiteral("table 7 alter A\n  droptriggers all\n"), seven, handlers, source);
        ADD_FAILURE() << "an unknown trigger kind is read";
    } catch (const EDBKernelError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("line 2"))) << e.Message().toStdString();
    }
    EXPECT_THROW(tabledecl::DeclareVersions(QStringLiteral("version 8 dbv8\n  before nothing\n"), &owner,
                                            QStringLiteral("DATABASE"), handlers, source),
                 EDBKernelError);
}
