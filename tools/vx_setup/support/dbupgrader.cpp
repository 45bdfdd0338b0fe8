// The custom upgraders and the clone of a table's structure.
#include "tools/vx_setup/support/dbupgrader.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "orv_lib/platform/rtl/classes.h"
#include "tools/vx_setup/support/dsutils.h"

namespace dbupgrader_cpp {

// Describes new and altered tables through callbacks, and copies the structure of an existing
// table under another name. An Execute method takes a table from NewTable, fills it with AddField,
// AddIndex and AddLink or by CloneTableFromPattern, and hands it over with TableDone, so the calls
// have to keep that order for each table. NewTable raises an error when its handler is missing;
// the other calls then do nothing. Custom lines travel in one shared list, ScratchLines.
QString replaceAll(QString text, const QString &from, const QString &to)
{
    // An empty search text matches between all characters, so Qt would insert the new text
    // everywhere; the guard returns the input instead. The match ignores case and takes parts of
    // words: replacing DOC_ID would also change OLD_DOC_ID.
    return from.isEmpty() ? text : text.replace(from, to, Qt::CaseInsensitive);
}

} // namespace dbupgrader_cpp

TCustomDBUpgrader::TCustomDBUpgrader() : ScratchLines(new TStringList) {}

TCustomDBUpgrader::~TCustomDBUpgrader()
{
    delete ScratchLines;
}

void TCustomDBUpgrader::Execute(TDBVersion *) {}

TTableStruct *TCustomDBUpgrader::NewTable(TDBVersion *Version)
{
    if (!OnNewTable)
        RaiseDBKernelError(QStringLiteral("TCustomDBUpgrader: OnNewTable is not assigned."));
    TTableStruct *table = OnNewTable(Version);
    // A table that has neither a version nor a connection of its own borrows the version's
    // connection; one that has either is left as the handler made it. A null table passes through,
    // yet the Execute methods below use the result at once, so the handler has to deliver one.
    if (table && Version && !table->DBVersion() && !table->OwnAccess)
        table->OwnAccess = Version->Access();
    return table;
}

void TCustomDBUpgrader::TableDone(TTableStruct *Table)
{
    if (OnTableDone)
        OnTableDone(Table);
}

void TCustomDBUpgrader::AddField(TTableStruct *Table, const QString &FieldName, const QString &NewName,
                                 TDataType DataType, int Size, int Precision, TFieldOptions Options,
                                 TUpgradeAction UpgradeAction, const QString &Caption, TStrings *CustomLines)
{
    if (OnAddField)
        OnAddField(Table, FieldName, NewName, DataType, Size, Precision, Options, UpgradeAction, Caption, CustomLines);
}

void TCustomDBUpgrader::AddIndex(TTableStruct *Table, const QString &Name, const QString &NewName,
                                 const QString &IndexFields, TIndexStructOptions Options, TUpgradeAction UpgradeAction,
                                 bool Primary)
{
    if (OnAddIndex)
        OnAddIndex(Table, Name, NewName, IndexFields, Options, UpgradeAction, Primary);
}

void TCustomDBUpgrader::AddLink(TTableStruct *Table, const QString &MasterTable, const QString &MasterFields,
                                const QString &NewMasterFields, const QString &MasterKeyFields,
                                TDeleteAction DeleteAction, TUpgradeAction UpgradeAction, const QString &Caption,
                                TStrings *CustomLines)
{
    if (OnAddLink)
        OnAddLink(Table, MasterTable, MasterFields, NewMasterFields, MasterKeyFields, DeleteAction, UpgradeAction,
                  Caption, CustomLines);
}

void TCustomDBUpgrader::ExecResource(const QString &ResourceName)
{
    if (OnExecResource)
        OnExecResource(ResourceName);
}

TStrings *TCustomDBUpgrader::lines(const QStringList &items)
{
    // The same list is refilled and returned on each call, so its content holds just until the
    // next call, and a handler that needs the lines for longer has to copy them. The upgrader owns
    // the list and frees it in its destructor; callers must not delete it.
    ScratchLines->Clear();
    for (const QString &s : items)
        ScratchLines->Add(s);
    return ScratchLines;
}

void TCustomDBUpgrader::CloneTableFromPattern(TTableStruct *Table, const QString &PatternTable,
                                              const QString &NewTableName, const QString &OldMasterTable,
                                              const QString &NewMasterTable)
{
    using dbupgrader_cpp::replaceAll;
    {
        // The engine is needed for the read alone, and the braces end its life before the
        // structure is changed.
        TTableStructEngine engine;
        engine.ReadTableStructure(Table, PatternTable);
    }
    // Up to here Table describes the pattern; the steps below turn the names that derive from it
    // into those of the copy.
    Table->TableName = NewTableName;
    // The old key name is taken before the field is renamed, because the indexes are searched for
    // it afterwards.
    const QString oldKey = Table->GetKeyFields();
    const QString newKey = NewTableName + QStringLiteral("_ID");
    if (!oldKey.isEmpty()) {
        if (TFieldItem *key = Table->Fields->FindField(oldKey))
            key->FieldName = newKey;
        // For ATTACHMENTS copied to ATTACHMENTS_LOG, the key ATTACHMENTS_ID becomes
        // ATTACHMENTS_LOG_ID and the index PK_ATTACHMENTS becomes PK_ATTACHMENTS_LOG. IDX_DOCS
        // does not contain the table name and keeps its own.
        for (int i = 0; i < Table->Indexes->Count(); ++i) {
            TIndexItem *index = Table->Indexes->GetItem(i);
            index->IndexFields = replaceAll(index->IndexFields, oldKey, newKey);
            index->Name = replaceAll(index->Name, PatternTable, NewTableName);
        }
    }
    // Both master names are needed to turn links round; with either one empty the copy keeps
    // pointing at the masters of its pattern.
    if (!OldMasterTable.isEmpty() && !NewMasterTable.isEmpty()) {
        const QString newField = NewMasterTable + QStringLiteral("_ID");
        for (int i = 0; i < Table->Links->Count(); ++i) {
            TLinkItem *link = Table->Links->GetItem(i);
            if (link->MasterTable.compare(OldMasterTable, Qt::CaseInsensitive) != 0)
                continue;
            // MasterFields is looked up as one field name. When no such field is found, the link
            // stays as it was read.
            TFieldItem *field = Table->Fields->FindField(link->MasterFields);
            if (!field)
                continue;
            // A copy of the name, since the field is renamed below while the indexes still have to
            // be searched for the old one. With MSG_MESSAGES turned to MSG_MESSAGES_LOG, an index
            // over MSG_MESSAGES_ID comes to cover MSG_MESSAGES_LOG_ID.
            const QString oldField = field->FieldName;
            for (int j = 0; j < Table->Indexes->Count(); ++j) {
                TIndexItem *index = Table->Indexes->GetItem(j);
                index->IndexFields = replaceAll(index->IndexFields, oldField, newField);
            }
            field->FieldName = newField;
            // Field, link and master key all take the name <new master>_ID. This rests on the new
            // master having such a key, which this method gives to the tables it clones.
            link->MasterTable = NewMasterTable;
            link->MasterKeyFields = newField;
            link->MasterFields = newField;
        }
    }
    // The structure was read from a table that exists, but the copy does not exist yet, so it has
    // to be marked for creation.
    Table->UpgradeAction = uaCreate;
}

// ------------------------------------------------------------ the upgraders

void InsertDefaultEmailParams(TObject *Sender, bool &)
{
    // A sender that is not a table structure ends the handler quietly, with no row inserted.
    auto *table = dynamic_cast<TTableStruct *>(Sender);
    if (!table)
        return;
    TDBAccess *access = table->GetAccess();
    // EMAIL_PARAMS has just been created when this handler runs, so its metadata is read afresh
    // before a cache is opened on it.
    access->ReloadTableMetadata(QStringLiteral("EMAIL_PARAMS"), true);
    std::unique_ptr<TDBCache> cache = OpenTableCache(QStringLiteral("EMAIL_PARAMS"), access);
    cache->Append();
    // SEND_TYPE is a required field, and 1 is the key of "Локальный клиент". The sender and the
    // two templates stay unset.
    cache->FieldByName(QStringLiteral("SEND_TYPE"))->SetAsInteger(1);
    cache->Post();
    // Post completes the row in the cache; ApplyUpdates is what sends it to the database.
    cache->ApplyUpdates();
}

void TLettersAttachmentsDbUpgrader::Execute(TDBVersion *Version)
{
    const TFieldOptions req{foRequired};
    TTableStruct *t = NewTable(Version);
    t->TableName = QStringLiteral("LETTERS");
    t->UpgradeAction = uaAlter;
    AddField(t, QStringLiteral("PDF_PATH"), QString(), dtString, 300, 0, {}, uaCreate,
             QStringLiteral("Путь к pdf-файлу"), nullptr);
    // Closes the description of LETTERS. The variable t is reused for the next table, so a
    // TableDone left out would lose the one before.
    TableDone(t);

    t = NewTable(Version);
    t->TableName = QStringLiteral("IMAGES");
    t->UpgradeAction = uaAlter;
    AddField(t, QStringLiteral("ECP_PATH"), QString(), dtString, 300, 0, {}, uaCreate,
             QStringLiteral("Путь к файлу c ЭЦП"), nullptr);
    TableDone(t);

    t = NewTable(Version);
    t->TableName = QStringLiteral("PATIENTS");
    t->UpgradeAction = uaAlter;
    AddField(t, QStringLiteral("SEND_AUTO_EMAIL"), QString(), dtBoolean, 0, 0, {}, uaCreate,
             QStringLiteral("Отправлять email при публикации записи"),
             lines({QStringLiteral("System=T"), QStringLiteral("CanModify=F"), QStringLiteral("CanEdit=T"),
                    QStringLiteral("IsVisible=T"), QStringLiteral("VxType=$V05")}));
    TableDone(t);

    t = NewTable(Version);
    t->TableName = QStringLiteral("ATTACHMENTS");
    t->UpgradeAction = uaCreate;
    // Put at index 0, the label stands ahead of whatever custom lines the table already has.
    t->Custom->Insert(0, QStringLiteral("Label=Вложения сообщений"));
    AddField(t, QStringLiteral("ATTACHMENTS_ID"), QString(), dtAutoinc, 0, 0, req, uaCreate, QString(), nullptr);
    AddField(t, QStringLiteral("MSG_MESSAGES_ID"), QString(), dtInteger, 0, 0, req, uaCreate,
             QStringLiteral("Сообщение"), nullptr);
    AddField(t, QStringLiteral("DOCS_ID"), QString(), dtInteger, 0, 0, req, uaCreate, QStringLiteral("Документ"),
             nullptr);
    AddField(t, QStringLiteral("DOC_TYPE"), QString(), dtInteger, 0, 0, req, uaCreate,
             QStringLiteral("Тип документа"),
             lines({QStringLiteral("LookupKeys=1,2"), QStringLiteral("LookupValues=Letter,IMAGE")}));
    AddIndex(t, QStringLiteral("IDX_MSG_MESSAGES_ID"), QString(), QStringLiteral("MSG_MESSAGES_ID"), {}, uaCreate,
             false);
    // DOCS_ID alone does not say what it refers to: number 12 may be a letter, with DOC_TYPE 1, or
    // an image, with DOC_TYPE 2. The index therefore covers the pair, and no link is added for
    // DOCS_ID.
    AddIndex(t, QStringLiteral("IDX_DOCS"), QString(), QStringLiteral("DOCS_ID,DOC_TYPE"), {}, uaCreate, false);
    // The primary key is stated twice, by idxPrimary in the options and by the final true; the
    // same goes for PK_EMAIL_PARAMS.
    AddIndex(t, QStringLiteral("PK_ATTACHMENTS"), QString(), QStringLiteral("ATTACHMENTS_ID"), {idxPrimary},
             uaCreate, true);
    AddLink(t, QStringLiteral("MSG_MESSAGES"), QStringLiteral("MSG_MESSAGES_ID"), QString(),
            QStringLiteral("MSG_MESSAGES_ID"), daSetNull, uaCreate, QStringLiteral("Сообщения"), nullptr);
    TableDone(t);

    t = NewTable(Version);
    t->TableName = QStringLiteral("EMAIL_PARAMS");
    t->UpgradeAction = uaCreate;
    t->Custom->Insert(0, QStringLiteral("Label=Настройки рассылки email"));
    AddField(t, QStringLiteral("EMAIL_PARAMS_ID"), QString(), dtAutoinc, 0, 0, req, uaCreate, QString(), nullptr);
    AddField(t, QStringLiteral("SEND_TYPE"), QString(), dtInteger, 0, 0, req, uaCreate,
             QStringLiteral("Способ рассылки"),
             lines({QStringLiteral("LookupKeys=1,2"),
                    QStringLiteral("LookupValues=\"Локальный клиент\",\"Серверная рассылка\"")}));
    AddField(t, QStringLiteral("SENDER_MEDECINE_ID"), QString(), dtInteger, 0, 0, {}, uaCreate,
             QStringLiteral("От имени кого отправлять письма"), nullptr);
    AddField(t, QStringLiteral("EMAIL_SUBJECT"), QString(), dtString, 255, 0, {}, uaCreate,
             QStringLiteral("Шаблон темы письма"), nullptr);
    AddField(t, QStringLiteral("EMAIL_BODY"), QString(), dtMemo, 0, 0, {}, uaCreate,
             QStringLiteral("Шаблон содержимого письма"), nullptr);
    AddIndex(t, QStringLiteral("PK_EMAIL_PARAMS"), QString(), QStringLiteral("EMAIL_PARAMS_ID"), {idxPrimary},
             uaCreate, true);
    // The field and the key it refers to have different names, SENDER_MEDECINE_ID and MEDECINS_ID.
    // Deleting that doctor clears the sender and keeps the settings row.
    AddLink(t, QStringLiteral("MEDECINS"), QStringLiteral("SENDER_MEDECINE_ID"), QString(),
            QStringLiteral("MEDECINS_ID"), daSetNull, uaCreate, QStringLiteral("Врач"), nullptr);
    // Assigned before TableDone, which hands the table over; set later, the handler could miss the
    // moment the table is created.
    t->OnAfterExecute2 = &InsertDefaultEmailParams;
    TableDone(t);
}

void TMessagesLoggingDbUpgrader::Execute(TDBVersion *Version)
{
    // These fields have to be in MSG_MESSAGES before TMessagesLoggingDbUpgrader2 copies its
    // structure, or the log table would lack them.
    TTableStruct *t = NewTable(Version);
    t->TableName = QStringLiteral("MSG_MESSAGES");
    t->UpgradeAction = uaAlter;
    AddField(t, QStringLiteral("SUCCESS"), QString(), dtBit, 0, 0, {}, uaCreate,
             QStringLiteral("Успешное подтверждение"), nullptr);
    AddField(t, QStringLiteral("COMMENT"), QString(), dtString, 250, 0, {}, uaCreate, QStringLiteral("Комментарий"),
             nullptr);
    AddField(t, QStringLiteral("SEND_COUNT"), QString(), dtInteger, 0, 0, {}, uaCreate,
             QStringLiteral("Количество попыток отправки"), nullptr);
    AddField(t, QStringLiteral("SENT_DATE"), QString(), dtDateTime, 0, 0, {}, uaCreate,
             QStringLiteral("Дата последней отправки"), nullptr);
    TableDone(t);
}

void TMessagesLoggingDbUpgrader2::Execute(TDBVersion *Version)
{
    // The copies are made from the structure as read, so the metadata is refreshed first to show
    // the columns MSG_MESSAGES has now.
    Version->Access()->ReloadTableMetadata(QStringLiteral("MSG_MESSAGES"), true);
    struct Clone
    {
        const char *pattern, *name, *oldMaster, *newMaster;
    };
    // MSG_MESSAGES_LOG comes first because the two copies after it link to it. It has no master to
    // exchange, hence the empty names; the others swap MSG_MESSAGES for its log. ATTACHMENTS has
    // to exist by now, and TLettersAttachmentsDbUpgrader creates it.
    for (const Clone &c : {Clone{"MSG_MESSAGES", "MSG_MESSAGES_LOG", "", ""},
                           Clone{"MSG_RECEIVING", "MSG_RECEIVING_LOG", "MSG_MESSAGES", "MSG_MESSAGES_LOG"},
                           Clone{"ATTACHMENTS", "ATTACHMENTS_LOG", "MSG_MESSAGES", "MSG_MESSAGES_LOG"}}) {
        TTableStruct *t = NewTable(Version);
        CloneTableFromPattern(t, QLatin1String(c.pattern), QLatin1String(c.name), QLatin1String(c.oldMaster),
                              QLatin1String(c.newMaster));
        TableDone(t);
    }
}

void TMessagesLoggingDbUpgrader3::Execute(TDBVersion *)
{
    // Describes no table and ignores the version; the work is left to the OnExecResource handler,
    // and without one nothing is run.
    ExecResource(QStringLiteral("dbo_spLogMsgMessagesRecord_751137"));
}
