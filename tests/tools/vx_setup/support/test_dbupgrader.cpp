// The custom upgraders bound to a version as a step binds them: what they
// declare is applied by the version; the clone of a live table's structure.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/rtl/classes.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"
#include "tools/vx_setup/support/dbupgrader.h"
#include "tools/vx_setup/modules/msgsetup.h"
#include "tools/vx_setup/support/resloader.h"

#include <gtest/gtest.h>

namespace test_dbupgrader_cpp {

// Runs upgrader classes against a test database that already holds the messaging tables, then
// checks the schema, metadata and rows they leave. An upgrader only calls callbacks; run()
// supplies ones that turn each declaration into table, field, index and link items of a version,
// and executing that version brings them into the database. The clone test stops at the in-memory
// structure and executes nothing. The long test applies four upgraders in rising version order,
// since the later ones build on tables and columns set up before them, and ends by moving a
// message through the installed procedure.
class Upgraders : public setupmods_fixture::SetupModsDb
{
protected:
    Upgraders() : SetupModsDb(QStringLiteral("dbupgrader")) {}
    // The base set-up comes first because the module upgrade works through its connection. The
    // tests need the messaging schema in place: one clones MSG_RECEIVING, another alters
    // MSG_MESSAGES and calls SendMessage.
    void SetUp() override
    {
        SetupModsDb::SetUp();
        TModuleSetup::UpgradeModule<TMessagingSetup>(&access, TMessagingSetup::LastVersion);
    }

    // Binds the upgrader to a fresh version of module "STEP" as the step
    // engine does, runs it and executes the version.
    void run(TCustomDBUpgrader &up, int number)
    {
        // Owner of the version and of each table struct made below, so they all go when run()
        // returns. The callbacks bound to the upgrader refer to these objects and outlive them, so
        // an upgrader must not be executed again except through another run(), which rebinds them.
        TComponent module;
        auto *version = new TDBVersion(&module);
        version->ModuleName = QStringLiteral("STEP");
        version->Version = number;
        version->SetAccess(&access);
        up.OnNewTable = [&module](TDBVersion *v) {
            auto *ts = new TTableStruct(&module);
            ts->SetDBVersion(v);
            return ts;
        };
        up.OnAddField = [](TTableStruct *t, const QString &name, const QString &newName, TDataType type, int size,
                           int precision, TFieldOptions options, TUpgradeAction action, const QString &caption,
                           TStrings *custom) {
            TFieldItem *f = t->Fields->Add();
            f->FieldName = name;
            f->NewName = newName;
            f->DataType = type;
            f->Size = size;
            f->Precision = precision;
            f->Options = options;
            f->UpgradeAction = action;
            // The caption is stored as the first Custom line, ahead of the caller's own lines; an
            // empty caption adds no Label line at all.
            if (!caption.isEmpty())
                f->Custom->Add(QStringLiteral("Label=") + caption);
            if (custom) {
                for (int i = 0; i < custom->Count(); ++i)
                    f->Custom->Add((*custom)[i]);
                // The list stays the caller's but comes back empty, so a caller that fills one
                // list for field after field does not carry the lines of one into the next.
                custom->Clear();
            }
        };
        up.OnAddIndex = [](TTableStruct *t, const QString &name, const QString &, const QString &fields,
                           TIndexStructOptions options, TUpgradeAction action, bool) {
            TIndexItem *i = t->Indexes->Add();
            i->Name = name;
            i->IndexFields = fields;
            i->Options = options;
            i->UpgradeAction = action;
        };
        up.OnAddLink = [](TTableStruct *t, const QString &master, const QString &fields, const QString &,
                          const QString &, TDeleteAction del, TUpgradeAction action, const QString &, TStrings *) {
            TLinkItem *l = t->Links->Add();
            l->MasterTable = master;
            l->MasterFields = fields;
            l->DeleteAction = del;
            l->UpgradeAction = action;
        };
        up.OnExecResource = [version](const QString &name) {
            TStringList lines;
            LoadResourceText(&lines, name);
            version->ExecuteScript(lines, name);
        };
        // The order matters: the upgrader first fills the version through the callbacks, then the
        // version applies what it holds. Swapped, the version would execute before anything was
        // declared.
        up.Execute(version);
        version->Execute();
    }
    void table(const char *name)
    {
        // The key is named after the table: LETTERS gets LETTERS_ID. The METATABLE row below
        // registers the same name as the key.
        access.ExecSQL(QStringLiteral("create table %1(%1_ID int not null primary key)").arg(QLatin1String(name)));
        access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('%1', '%1_ID')").arg(QLatin1String(name)));
    }
    QString custom(const QString &table, const QString &field)
    {
        return access.SelectValue(QStringLiteral("select CUSTOM from METAFIELD where TABLE_NAME = '%1' and "
                                                 "FIELD_NAME = '%2'").arg(table, field)).toString();
    }
};

TEST_F(Upgraders, CloneTableFromPatternMovesTheKeyAndTheLinkedField)
{
    TComponent module;
    auto *version = new TDBVersion(&module);
    version->SetAccess(&access);
    auto *ts = new TTableStruct(&module);
    ts->SetDBVersion(version);
    TCustomDBUpgrader up;
    // The linked table is passed in lower case while the checks expect upper case names, so
    // matching it must ignore case.
    up.CloneTableFromPattern(ts, QStringLiteral("MSG_RECEIVING"), QStringLiteral("MSG_RECEIVING_LOG"),
                             QStringLiteral("msg_messages"), QStringLiteral("MSG_MESSAGES_LOG"));
    EXPECT_EQ(ts->TableName, QStringLiteral("MSG_RECEIVING_LOG"));
    EXPECT_EQ(ts->UpgradeAction, uaCreate);
    EXPECT_EQ(ts->GetKeyFields(), QStringLiteral("MSG_RECEIVING_LOG_ID"));
    EXPECT_TRUE(ts->Fields->FindField(QStringLiteral("MSG_MESSAGES_LOG_ID")));
    EXPECT_FALSE(ts->Fields->FindField(QStringLiteral("MESSAGES_ID")));
    EXPECT_FALSE(ts->Fields->FindField(QStringLiteral("MSG_RECEIVING_ID")));
    // Without this flag the loop would also pass on a clone that has lost its links.
    bool movedLink = false;
    for (int i = 0; i < ts->Links->Count(); ++i) {
        const TLinkItem *l = ts->Links->GetItem(i);
        EXPECT_NE(l->MasterTable.toUpper(), QStringLiteral("MSG_MESSAGES"));
        if (l->MasterTable == QLatin1String("MSG_MESSAGES_LOG")) {
            movedLink = true;
            EXPECT_EQ(l->MasterFields, QStringLiteral("MSG_MESSAGES_LOG_ID"));
        }
    }
    EXPECT_TRUE(movedLink);
    // The new key does not trip this check: MSG_RECEIVING_LOG_ID does not contain the text
    // MSG_RECEIVING_ID. Only an index still on the old key fails.
    for (int i = 0; i < ts->Indexes->Count(); ++i)
        EXPECT_FALSE(ts->Indexes->GetItem(i)->IndexFields.contains(QStringLiteral("MSG_RECEIVING_ID"), Qt::CaseInsensitive));
}

TEST_F(Upgraders, TheFourStepsDeclareTheirTablesAndTheLogProcedureMovesAMessage)
{
    // The first upgrader adds fields to these three tables, so they must exist before it runs.
    for (const char *t : {"LETTERS", "IMAGES", "PATIENTS"})
        table(t);
    TLettersAttachmentsDbUpgrader letters;
    run(letters, 751111);
    EXPECT_TRUE(FieldExistsInDatabase(QStringLiteral("LETTERS"), QStringLiteral("PDF_PATH"), &access));
    EXPECT_TRUE(FieldExistsInDatabase(QStringLiteral("IMAGES"), QStringLiteral("ECP_PATH"), &access));
    EXPECT_EQ(custom(QStringLiteral("PATIENTS"), QStringLiteral("SEND_AUTO_EMAIL")).trimmed(),
              QStringLiteral("Label=Отправлять email при публикации записи\r\nSystem=T\r\nCanModify=F\r\nCanEdit=T\r\n"
                             "IsVisible=T\r\nVxType=$V05"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from EMAIL_PARAMS where SEND_TYPE = 1")), 1);
    EXPECT_TRUE(access.SelectValue(QStringLiteral("select CUSTOM from METATABLE where TABLE_NAME = 'ATTACHMENTS'"))
                    .toString()
                    .startsWith(QStringLiteral("Label=Вложения сообщений")));

    TMessagesLoggingDbUpgrader logging;
    run(logging, 751167);
    TMessagesLoggingDbUpgrader2 logTables;
    // The log procedure copies columns later steps add to the messages.
    for (const char *c : {"SENDER_TYPE int", "SENDER_ADDRESS varchar(100)", "ATTACHMENT_FILES text", "DELETED bit"})
        access.ExecSQL(QStringLiteral("alter table MSG_MESSAGES add %1 null").arg(QLatin1String(c)));
    // These columns, like those of MSG_MESSAGES above, go in before version 751168 runs, so that
    // both the log table step and the procedure find them.
    for (const char *c : {"MODERATION_REQUIRED bit", "USER_TYPE int", "USER_ADDERSS varchar(100)",
                          "EXTERNAL_SEND_STATUS int", "EXTERNAL_SEND_MESSAGE varchar(255)"})
        access.ExecSQL(QStringLiteral("alter table MSG_RECEIVING add %1 null").arg(QLatin1String(c)));
    run(logTables, 751168);
    for (const char *t : {"MSG_MESSAGES_LOG", "MSG_RECEIVING_LOG", "ATTACHMENTS_LOG"})
        EXPECT_TRUE(TableExistsInDatabase(QLatin1String(t), &access)) << t;
    EXPECT_TRUE(FieldExistsInDatabase(QStringLiteral("ATTACHMENTS_LOG"), QStringLiteral("MSG_MESSAGES_LOG_ID"), &access));
    TMessagesLoggingDbUpgrader3 procedure;
    run(procedure, 751169);

    // As the checks below show, 1 is the sender and 2 the recipient; the call writes the message
    // and its receiving row. The date has no separators, so the server reads it the same under
    // every language setting.
    access.ExecSQL(QStringLiteral("exec SendMessage 1, 0, null, 2, 'Moved', 'Body', 0, '20300101'"));
    const int id = value(QStringLiteral("select MSG_MESSAGES_ID from MSG_MESSAGES where SUBJECT = 'Moved'"));
    // DOCS_ID 9 marks the attachment, so its copy can be found in the log without knowing the key
    // it gets there.
    access.ExecSQL(QStringLiteral("insert ATTACHMENTS(ATTACHMENTS_ID, MSG_MESSAGES_ID, DOCS_ID, DOC_TYPE) values(1, %1, 9, 1)").arg(id));
    access.ExecSQL(QStringLiteral("exec MoveMsgMessagesRecordToLog %1").arg(id));
    EXPECT_EQ(value(QStringLiteral("select count(*) from MSG_MESSAGES where SUBJECT = 'Moved'")), 0);
    EXPECT_EQ(value(QStringLiteral("select count(*) from MSG_MESSAGES_LOG where SUBJECT = 'Moved' and SENDER_ID = 1")), 1);
    // The join proves more than a copied row: the recipient's log row must point to the key of the
    // logged message.
    EXPECT_EQ(value(QStringLiteral("select count(*) from MSG_RECEIVING_LOG r join MSG_MESSAGES_LOG m on "
                                   "m.MSG_MESSAGES_LOG_ID = r.MSG_MESSAGES_LOG_ID where r.USER_ID = 2")),
              1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from ATTACHMENTS_LOG where DOCS_ID = 9")), 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from ATTACHMENTS")), 0);
}

// The null arguments show that a call without its callback returns before touching them. NewTable
// differs because it has to hand back a struct, which only the callback can make, so it throws
// instead.
TEST_F(Upgraders, UnboundCallbacksDoNothingButANewTableNeedsItsCallback)
{
    TCustomDBUpgrader up;
    up.TableDone(nullptr);
    up.AddField(nullptr, QStringLiteral("F"), QString(), dtInteger, 0, 0, {}, uaCreate, QString(), nullptr);
    up.ExecResource(QStringLiteral("x"));
    EXPECT_THROW(up.NewTable(nullptr), std::exception);
}

} // namespace test_dbupgrader_cpp
