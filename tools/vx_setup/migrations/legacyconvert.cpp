// Migration of the oldest clinic databases: declaration operations over the
// setup form's version and description, the stages 410 to 45002, their data
// conversions and the rewrites of the old client's settings files.

#include "tools/vx_setup/migrations/legacyconvert.h"

#include "orv_lib/common/sys/logfile.h"
#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/inifile.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "tools/vx_setup/support/dsutils.h"
#include "tools/vx_setup/support/setupsilence.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QVariant>

#include <climits>
#include <memory>

namespace legacyconvert_cpp {

// The two alphabets run in step: the letter at an index of kLower has its capital at the same
// index of kUpper, so "ж" at index 7 becomes "Ж". UpperCyrillic relies on this, so a letter added
// to one string must be added at the same place in the other.
const QString kLower = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
const QString kUpper = QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");

// Lets a waiting window repaint between long steps. Without an application object there is no
// event loop to serve, and the call does nothing. Handlers of pending events run inside this call,
// so they can run in the middle of a migration.
void processMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// The program's own Exception carries its text as a QString and gives it unchanged. Another
// standard exception has just the bytes of what(), which are read in the system's 8-bit encoding.
// The stage log and the warnings both take their text from here.
QString messageOf(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// A local path for a Windows or local folder, with a trailing "/".
QString localFolder(const QString &folder)
{
    // File names are appended to the result without a separator, as in folder + "varnodex.ver", so
    // the closing slash is part of the contract.
    QString local = orvwin::LocalPath(folder);
    if (!local.endsWith(QLatin1Char('/')))
        local += QLatin1Char('/');
    return local;
}

// A settings file opened for the migration: refuses, naming it, a file that
// exists and cannot be read.
TIniFile openIni(const QString &path)
{
    // The migration asks for the same files in different letter case (varnodex.ver and
    // VARNODEX.VER, editor.ini and Editor.Ini), so the path is resolved before the file is tested
    // or opened.
    const QString local = orvwin::ResolvePathCase(path);
    const QFileInfo info(local);
    // A missing file passes: callers then get the defaults they name, or create the file by
    // writing. A directory of that name or a file without read access stops here, so that
    // unreadable settings are not mistaken for absent ones and overwritten with converted
    // defaults.
    if (info.exists() && (!info.isFile() || !info.isReadable()))
        throw Exception(QStringLiteral("Cannot read the file %1").arg(local));
    return TIniFile(local);
}

// The first %s takes the program's name and the second the version reached; finish() passes them
// in that order. A CompletionText supplied by the host is formatted with the same two arguments.
QString defaultCompletion() { return QStringLiteral("База данных модудя %s была обновлена до версии %s"); }

// A migration run: the host's tools and the stage being run.
class TLegacyRun
{
public:
    // The run keeps a reference to the host, which must outlive it. The folder is worked out once
    // here, so a later change of DatabaseFolder in the host has no effect on this run.
    TLegacyRun(TLegacyConvertHost &host, int version) : h(host), version_(version)
    {
        folder = localFolder(h.DatabaseFolder);
    }

    TLegacyConvertHost &h;
    QString folder; // local, with "/"
    // Set by runStages before a stage starts and read by warn, which puts it in the warning line.
    // It stays 0 until the first stage runs.
    int stage = 0;

    // ---- declaration operations
    void createTable(const QString &table, int version, const QString &caption, bool execute);
    void addField(const QString &table, const QString &field, int size, bool execute, const QString &caption,
                  bool canModify, bool isVisible, bool system, int version, TDataType type, int precision = 0);
    void alterField(const QString &table, const QString &field, int size, bool execute, int version, TDataType type,
                    int precision = 0);
    void alterFieldFromProps(const QString &table, int version, const TFieldProps *field, bool execute,
                             const QStringList &customLines);
    void alterFieldKeepSize(const QString &table, const QString &field, int version, bool execute,
                            const QString &caption, bool canModify, bool isVisible, bool system);
    void dropField(const QString &table, const QString &field, int version, bool execute);
    void addLink(const QString &table, const QString &masterKeyFields, const QString &masterTable, bool execute,
                 const QString &caption, int version, TDeleteAction deleteAction, const QString &masterFields,
                 TUpgradeAction action = uaCreate);
    void dropTable(const QString &table, int version, bool execute);
    void setTableLabel(const QString &table, int version, const QString &caption, bool execute);

    // The stage notation: a field with the default flags, a link whose
    // master key is the master's name + "_ID" unless named.
    void F(const QString &table, const QString &field, TDataType type, int size = 0, const QString &caption = {},
           int apply = 0, int precision = 0)
    {
        // The argument apply is both a switch and a version. With 0 the field just waits in the
        // shared description; with another number the waiting group is executed under that
        // version. So F(t, f, dtInteger) queues, while F(t, f, dtInteger, 0, {}, 410) queues and
        // then applies everything waiting. The flags passed on mean not modifiable, not visible,
        // and a system field.
        addField(table, field, size, apply != 0, caption, false, false, true, apply, type, precision);
    }
    void L(const QString &table, const QString &field, const QString &master, TDeleteAction da, int apply = 0,
           const QString &masterKey = {}, const QString &caption = {})
    {
        // The order of the names changes here: L takes the table's own field second, whereas
        // addLink takes the master's key second and the own field near the end. With no masterKey,
        // a link to MODELS points at MODELS_ID.
        addLink(table, masterKey.isEmpty() ? master + QStringLiteral("_ID") : masterKey, master, apply != 0, caption,
                apply, da, field);
    }
    // The table is not created yet. It waits in the shared description until a following F or L
    // with a nonzero apply, or the end of the stage, executes it together with the fields and
    // links queued after it.
    void T(const QString &table, const QString &caption = {}) { createTable(table, 0, caption, false); }

    void execute(int version);
    void reload(const QString &table) { h.Access->ReloadTableMetadata(table, false); }
    void incMetaCaches()
    {
        // Called after a stage has changed the schema and before its data steps, mostly together
        // with reload, so that the new columns are known to the metadata when rows are written.
        h.Access->IncCacheVersion(QStringLiteral("META_Tables,META_Fields,META_Links"));
    }
    void warn(const QString &table, const QString &text);
    void log(const QString &line)
    {
        if (h.AddLog)
            h.AddLog(line);
    }

    // ---- stages
    void runStages();
    void stage411Models();
    void encryptAccessCodes(const QString &table, bool reencode);
    std::function<void()> stage416Passwords();
    void stage417();
    void stage419Glossary();
    void stage420Macros();
    void convertModelMacroButtons(const QVariantMap &examen, int maxNumber);
    void stage428();
    void stage429();
    void stage430GramKilogram();
    void stage45002();
    void finish();

private:
    // The version the database had when the run began. runStages skips the stages up to and
    // including it, and the value does not change while stages are run.
    int version_;
    // Runs a declaration whose failures the migration goes past: the
    // failure is logged as a warning and the half-made declaration dropped,
    // so that it does not fail the next group too.
    template <class Fn> void tolerant(const QString &table, Fn &&fn)
    {
        // A group is applied by its last declaration, so a failure there drops the fields and
        // links queued before it as well, not just the last one. Declarations made through
        // createTable, dropTable and setTableLabel are not wrapped: an error raised directly in
        // them ends the stage. A queued T is covered nevertheless, because it is executed by the F
        // or L that closes its group.
        try {
            fn();
        } catch (const std::exception &e) {
            warn(table, messageOf(e));
            h.TS->Clear();
        }
    }
    TFieldItem *fieldItem(const QString &table, const QString &field, TUpgradeAction tableAction,
                          TUpgradeAction itemAction, bool alterWhenEmpty);
    void customFlags(TFieldItem *item, const QString &caption, bool canModify, bool isVisible, bool system);
    void finishDecl(const QString &table, int version, bool execute, bool reloadAfter);
    QVariantList rows(const QString &sql, const QVariantList &params = {});
    std::unique_ptr<TLightQuery> query(const QString &sql, const QVariantList &params = {})
    {
        // The parameters are a flat list of alternating names and values, such as {"B", base, "E",
        // text}. The returned object owns the open query, so it must be kept alive as long as its
        // data set is read.
        return OpenQueryWithParams(sql, params, h.Access);
    }
    void exec(const QString &sql, const QVariantList &params = {}) { ExecSQLWithParams(sql, params, h.Access); }
};

void TLegacyRun::warn(const QString &table, const QString &text)
{
    const QString line =
        QStringLiteral("Warning: stage %1, table %2: %3").arg(QString::number(stage), table, text);
    // The warning is written to the upgrade log directly when the host has no log of its own, or
    // has one that does not end up in that file. Otherwise the call to log() below gets it there,
    // and writing it here too would give the line twice.
    if (!h.AddLog || !h.AddLogReachesUpgradeLog)
        WriteLogLine(UpgradeLogFileName(folder), line, UpgradeLogMaxSize);
    log(line);
}

// Applies what is waiting in the description under the given version, then empties the description
// so that the next group starts clean. If Execute raises, the emptying is skipped; tolerant does
// it for the declarations it wraps. runStages also calls this at the end of a stage, which applies
// groups left open, such as the PL_DAY fields of stage 422.
void TLegacyRun::execute(int version)
{
    h.DBV->Version = version;
    h.DBV->Execute();
    h.TS->Clear();
}

void TLegacyRun::finishDecl(const QString &table, int version, bool execute, bool reloadAfter)
{
    // Without execute the declaration stays in the description and later calls add to it. The
    // description holds one table name, so a waiting group must be applied before a declaration
    // for another table is begun.
    if (!execute)
        return;
    // The parameter execute hides the method of the same name, hence the explicit this. The reload
    // afterwards lets the next FindTableProps see the column just made or changed.
    this->execute(version);
    if (reloadAfter)
        reload(table);
}

TFieldItem *TLegacyRun::fieldItem(const QString &table, const QString &field, TUpgradeAction tableAction,
                                  TUpgradeAction itemAction, bool alterWhenEmpty)
{
    // With alterWhenEmpty the table's action is set just for the first field of a group. This is
    // what lets F follow T: createTable has already queued the key field, so the count is 1 and
    // the table's uaCreate stays. Setting uaAlter there would turn the creation of a new table
    // into a change of one that does not exist.
    if (!alterWhenEmpty || h.TS->Fields->Count() == 0)
        h.TS->UpgradeAction = tableAction;
    h.TS->TableName = table;
    TFieldItem *item = h.TS->Fields->Add();
    item->UpgradeAction = itemAction;
    item->FieldName = field;
    return item;
}

// The flags are kept as text lines in the field's custom properties, with T or F as the value. An
// empty caption adds no Label line at all rather than an empty one.
void TLegacyRun::customFlags(TFieldItem *item, const QString &caption, bool canModify, bool isVisible, bool system)
{
    const auto tf = [](bool b) { return b ? QStringLiteral("T") : QStringLiteral("F"); };
    item->Custom->Add(QStringLiteral("System=") + tf(system));
    item->Custom->Add(QStringLiteral("IsVisible=") + tf(isVisible));
    item->Custom->Add(QStringLiteral("CanModify=") + tf(canModify));
    if (!caption.isEmpty())
        item->Custom->Add(QStringLiteral("Label=") + caption);
}

// Queues the table with its key: DIM_MUL gets a required autoincrement column DIM_MUL_ID and the
// primary unique index PK_DIM_MUL. Other steps build the key's name by the same rule
// (alterFieldKeepSize, encryptAccessCodes, stage429), so the naming must stay the same everywhere.
void TLegacyRun::createTable(const QString &table, int version, const QString &caption, bool execute)
{
    h.TS->TableName = table;
    if (!caption.isEmpty())
        h.TS->Custom->Add(QStringLiteral("Label=") + caption);
    h.TS->UpgradeAction = uaCreate;
    TFieldItem *key = h.TS->Fields->Add();
    key->FieldName = table + QStringLiteral("_ID");
    key->DataType = dtAutoinc;
    key->Options.Include(foRequired);
    key->Custom->Add(QStringLiteral("System=T"));
    key->UpgradeAction = uaCreate;
    TIndexItem *pk = h.TS->Indexes->Add();
    pk->Name = QStringLiteral("PK_") + table;
    pk->IndexFields = key->FieldName;
    pk->Options = TIndexStructOptions{idxPrimary, idxUnique};
    finishDecl(table, version, execute, true);
}

void TLegacyRun::addField(const QString &table, const QString &field, int size, bool execute, const QString &caption,
                          bool canModify, bool isVisible, bool system, int version, TDataType type, int precision)
{
    tolerant(table, [&] {
        // The table's action is left alone when fields are already waiting, so the same call
        // serves a new table and an existing one. With an existing table the first field makes it
        // an alteration.
        TFieldItem *item = fieldItem(table, field, uaAlter, uaCreate, true);
        item->DataType = type;
        item->Size = size;
        item->Precision = precision;
        customFlags(item, caption, canModify, isVisible, system);
        finishDecl(table, version, execute, true);
    });
}

void TLegacyRun::alterField(const QString &table, const QString &field, int size, bool execute, int version,
                            TDataType type, int precision)
{
    tolerant(table, [&] {
        // Sets type, size and precision and adds no custom lines, unlike addField. The table's
        // action becomes uaAlter even when a group is already waiting, so this must not be mixed
        // into a group that begins with T.
        TFieldItem *item = fieldItem(table, field, uaAlter, uaAlter, false);
        item->DataType = type;
        item->Size = size;
        item->Precision = precision;
        finishDecl(table, version, execute, true);
    });
}

// Declares the column with its present type, size and precision and replaces its custom lines by
// customLines. The list is assigned whole, so the caller must include the old lines it wants to
// keep. When executed, the table is reloaded at the end; the caller should look the field up again
// rather than go on using the pointer it passed in.
void TLegacyRun::alterFieldFromProps(const QString &table, int version, const TFieldProps *field, bool execute,
                                     const QStringList &customLines)
{
    tolerant(table, [&] {
        TFieldItem *item = fieldItem(table, field->FieldName, uaAlter, uaAlter, false);
        item->DataType = field->DataType;
        item->Size = field->Size;
        item->Precision = field->Precision;
        item->Custom->Assign(customLines);
        finishDecl(table, version, execute, true);
    });
}

void TLegacyRun::alterFieldKeepSize(const QString &table, const QString &field, int version, bool execute,
                                    const QString &caption, bool canModify, bool isVisible, bool system)
{
    tolerant(table, [&] {
        TFieldItem *item = fieldItem(table, field, uaAlter, uaAlter, true);
        // The structure engine needs the column's type to alter it: the
        // metadata's one; the size is the live column's.
        const TTableProps *props = h.Access->FindTableProps(table);
        const TFieldProps *meta = props ? props->FindField(field) : nullptr;
        if (meta)
            item->DataType = meta->DataType;
        // The condition 1=0 returns no rows; the query serves to describe the live column. A size
        // of 0, as for types without a length, leaves the item's size as it was.
        auto live = query(QStringLiteral("select %1, %2 from %3 where 1=0")
                              .arg(SqlName(table + QStringLiteral("_ID")), SqlName(field), SqlName(table)));
        const int size = live->GetDataSet()->FieldByName(field)->Size();
        if (size > 0)
            item->Size = size;
        customFlags(item, caption, canModify, isVisible, system);
        finishDecl(table, version, execute, true);
    });
}

void TLegacyRun::dropField(const QString &table, const QString &field, int version, bool execute)
{
    // A drop needs nothing but the name and the action. Queued with execute false, several drops
    // can share one declaration with new fields, as stage 430 does for PATDIREC.
    tolerant(table, [&] {
        fieldItem(table, field, uaAlter, uaDrop, false);
        finishDecl(table, version, execute, true);
    });
}

void TLegacyRun::addLink(const QString &table, const QString &masterKeyFields, const QString &masterTable,
                         bool execute, const QString &caption, int version, TDeleteAction deleteAction,
                         const QString &masterFields, TUpgradeAction action)
{
    tolerant(table, [&] {
        // A group may consist of links alone, so the table's action has to be set here when no
        // field has done it. With fields waiting it is kept, so that a link queued after T still
        // belongs to the creation of the table.
        if (h.TS->Fields->Count() == 0)
            h.TS->UpgradeAction = uaAlter;
        h.TS->TableName = table;
        TLinkItem *link = h.TS->Links->Add();
        // The action is uaCreate unless the caller says otherwise; stage 427 passes uaDrop to take
        // a link away before its column goes.
        link->UpgradeAction = action;
        link->MasterTable = masterTable;
        link->MasterFields = masterFields;
        link->MasterKeyFields = masterKeyFields;
        link->DeleteAction = deleteAction;
        if (!caption.isEmpty())
            link->Custom->Add(QStringLiteral("Label=") + caption);
        finishDecl(table, version, execute, true);
    });
}

// The metadata of the table is not reloaded afterwards, since the table is gone. There is no
// tolerant around it, so an error while dropping ends the stage.
void TLegacyRun::dropTable(const QString &table, int version, bool execute)
{
    h.TS->TableName = table;
    h.TS->UpgradeAction = uaDrop;
    finishDecl(table, version, execute, false);
}

void TLegacyRun::setTableLabel(const QString &table, int version, const QString &caption, bool execute)
{
    h.TS->TableName = table;
    h.TS->UpgradeAction = uaAlter;
    // A Label line already waiting in the description is replaced, so that the table never gets
    // two of them from this call.
    const int i = h.TS->Custom->IndexOfName(QStringLiteral("Label"));
    const QString line = QStringLiteral("Label=") + caption;
    if (i >= 0)
        h.TS->Custom->Put(i, line);
    else
        h.TS->Custom->Add(line);
    finishDecl(table, version, execute, false);
}

// Copies the whole result into memory and closes the query before returning, so callers can update
// or insert into the same table while they walk the list. The keys are the column names in upper
// case: a column read as "Lines" must be asked for as "LINES". No rows give an empty list.
QVariantList TLegacyRun::rows(const QString &sql, const QVariantList &params)
{
    QVariantList out;
    auto q = query(sql, params);
    TDataSet *ds = q->GetDataSet();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        QVariantMap row;
        for (int i = 0; i < ds->FieldCount(); ++i)
            row.insert(ds->Fields().Fields(i)->FieldName().toUpper(), ds->Fields().Fields(i)->Value());
        out << row;
    }
    return out;
}

// --------------------------------------------------------------- stages

void TLegacyRun::runStages()
{
    struct TStage
    {
        int Number;
        std::function<void()> Run;
    };
    // The stages run in the order of this list and are skipped by comparing numbers, so the list
    // must stay in ascending order. The five-digit numbers come after 435: a database at 435 goes
    // on with 43001, 43002, 45001 and 45002. The closures capture the run by reference and are
    // used within this method.
    const QList<TStage> stages = {
        {410,
         [&] {
             T(QStringLiteral("EXPRSYS"));
             F(QStringLiteral("EXPRSYS"), QStringLiteral("EXPRESSION"), dtMemo, 0, {}, 410);
             F(QStringLiteral("TEMPLATE"), QStringLiteral("EXPRSYS_ID"), dtInteger, 0, {}, 410);
             dropField(QStringLiteral("EXAMENS"), QStringLiteral("FILLCHECK"), 410, true);
         }},
        {411,
         [&] {
             F(QStringLiteral("MOTCONSU"), QStringLiteral("MODELS_ID"), dtInteger, 0, {}, 411);
             T(QStringLiteral("MEDMODEL"));
             F(QStringLiteral("MEDMODEL"), QStringLiteral("MEDECINS_ID"), dtInteger);
             F(QStringLiteral("MEDMODEL"), QStringLiteral("MODELS_ID"), dtInteger);
             L(QStringLiteral("MEDMODEL"), QStringLiteral("MEDECINS_ID"), QStringLiteral("MEDECINS"), daCascade);
             L(QStringLiteral("MEDMODEL"), QStringLiteral("MODELS_ID"), QStringLiteral("MODELS"), daCascade, 411);
             // Fills MEDMODEL and MOTCONSU.MODELS_ID, so it has to come after the declarations
             // above have been applied with version 411.
             stage411Models();
             // FM_DEP is not present in every database. MEDDEP links to it, so the table is
             // created just where FM_DEP is known to the metadata.
             if (h.Access->FindTableProps(QStringLiteral("FM_DEP"))) {
                 T(QStringLiteral("MEDDEP"));
                 F(QStringLiteral("MEDDEP"), QStringLiteral("MEDECINS_ID"), dtInteger);
                 F(QStringLiteral("MEDDEP"), QStringLiteral("FM_DEP_ID"), dtInteger);
                 L(QStringLiteral("MEDDEP"), QStringLiteral("MEDECINS_ID"), QStringLiteral("MEDECINS"), daCascade);
                 L(QStringLiteral("MEDDEP"), QStringLiteral("FM_DEP_ID"), QStringLiteral("FM_DEP"), daCascade, 411);
             }
         }},
        {412,
         [&] {
             const QString d = QStringLiteral("DIRTYPE"), p = QStringLiteral("PATDIREC");
             T(d);
             F(d, QStringLiteral("CODE"), dtString, 32);
             F(d, QStringLiteral("MODELS_ID"), dtInteger);
             F(d, QStringLiteral("DESCRIPTION"), dtString, 255);
             F(d, QStringLiteral("DURATION"), dtInteger);
             F(d, QStringLiteral("CONTROL_EXPR"), dtMemo);
             F(d, QStringLiteral("TYPE"), dtInteger, 0, {}, 412);
             T(p);
             for (const char *f : {"PATIENTS_ID", "MEDECINS_CREATOR_ID", "MOTCONSU_ID", "MOTCONSU_RESP_ID",
                                   "DIRTYPE_ID", "PLANNING_ID"})
                 F(p, QLatin1String(f), dtInteger);
             F(p, QStringLiteral("CONTROL_EXPR"), dtMemo);
             L(p, QStringLiteral("PATIENTS_ID"), QStringLiteral("PATIENTS"), daCascade);
             L(p, QStringLiteral("MOTCONSU_ID"), QStringLiteral("MOTCONSU"), daCascade);
             // The old release declared here a second MOTCONSU link naming
             // MOTCONSU_RESP_ID as the master key; stage 413 declares the
             // link of MOTCONSU_RESP_ID itself, so it is left out.
             L(p, QStringLiteral("DIRTYPE_ID"), d, daNone);
             L(p, QStringLiteral("PLANNING_ID"), QStringLiteral("PLANNING"), daSetNull, 412);
             // Queued with version 0 and not executed; the EV_CLOSE call that follows applies both
             // columns in one declaration. The flags at the end mean modifiable, visible and not a
             // system field.
             alterFieldKeepSize(QStringLiteral("MOTCONSU"), QStringLiteral("EV_NAME"), 0, false,
                                QStringLiteral("Событие"), true, true, false);
             alterFieldKeepSize(QStringLiteral("MOTCONSU"), QStringLiteral("EV_CLOSE"), 412, true,
                                QStringLiteral("Закрыть событие"), true, true, false);
         }},
        {413,
         [&] {
             const QString p = QStringLiteral("PATDIREC");
             L(p, QStringLiteral("MEDECINS_CREATOR_ID"), QStringLiteral("MEDECINS"), daNone, 0,
               QStringLiteral("MEDECINS_ID"));
             L(p, QStringLiteral("MOTCONSU_RESP_ID"), QStringLiteral("MOTCONSU"), daSetNull, 413,
               QStringLiteral("MOTCONSU_ID"));
             addField(QStringLiteral("MOTCONSU"), QStringLiteral("EV_GOSP"), 0, true, QStringLiteral("Госпитализация"),
                      true, true, false, 413, dtBoolean);
         }},
        {414,
         [&] {
             const QString t = QStringLiteral("FM_DIR_SERV");
             T(t);
             F(t, QStringLiteral("DIRTYPE_ID"), dtInteger);
             F(t, QStringLiteral("FM_SERV_ID"), dtInteger);
             L(t, QStringLiteral("DIRTYPE_ID"), QStringLiteral("DIRTYPE"), daCascade);
             L(t, QStringLiteral("FM_SERV_ID"), QStringLiteral("FM_SERV"), daCascade, 414);
         }},
        {415,
         [&] {
             F(QStringLiteral("PATDIREC"), QStringLiteral("FM_CLINK_ID"), dtInteger);
             L(QStringLiteral("PATDIREC"), QStringLiteral("FM_CLINK_ID"), QStringLiteral("FM_CLINK"), daCascade, 415);
         }},
        {416,
         [&] {
             // The stored passwords are read first: a password that cannot
             // be descrambled stops the stage before it records anything.
             const auto write = stage416Passwords();
             // The columns are widened before the codes are enciphered, because hex text takes two
             // characters for a byte: 24 characters hold 12 bytes.
             alterField(QStringLiteral("MEDECINS"), QStringLiteral("ACCESS_CODE"), 24, true, 416, dtString);
             alterField(QStringLiteral("PATIENTS"), QStringLiteral("ACCESS_CODE"), 24, true, 416, dtString);
             encryptAccessCodes(QStringLiteral("MEDECINS"), false);
             encryptAccessCodes(QStringLiteral("PATIENTS"), false);
             // The settings files are written last, when both tables have been enciphered. If an
             // update above raises, the files still hold the old passwords.
             write();
         }},
        {417, [&] { stage417(); }},
        {418,
         [&] {
             F(QStringLiteral("DIRTYPE"), QStringLiteral("PL_EXAM_ID"), dtInteger);
             L(QStringLiteral("DIRTYPE"), QStringLiteral("PL_EXAM_ID"), QStringLiteral("PL_EXAM"), daSetNull, 418);
         }},
        {419, [&] { stage419Glossary(); }},
        {420, [&] { stage420Macros(); }},
        {421,
         [&] {
             F(QStringLiteral("PLANNING"), QStringLiteral("MEDECINS_CREATOR_ID"), dtInteger);
             L(QStringLiteral("PLANNING"), QStringLiteral("MEDECINS_CREATOR_ID"), QStringLiteral("MEDECINS"),
               daSetNull, 421, QStringLiteral("MEDECINS_ID"));
         }},
        {422,
         [&] {
             F(QStringLiteral("PL_DAY"), QStringLiteral("PERIOD_FROM"), dtDateTime);
             F(QStringLiteral("PL_DAY"), QStringLiteral("PERIOD_TO"), dtDateTime);
         }},
        {423, [&] { F(QStringLiteral("PL_PARAM"), QStringLiteral("SHOW_WORKDAYS"), dtBoolean); }},
        {424,
         [&] {
             for (const char *f : {"SHOW_PLACE", "TUNE_MANUAL", "TITLE_VERTICAL"})
                 F(QStringLiteral("PL_PARAM"), QLatin1String(f), dtBoolean);
             F(QStringLiteral("PL_PARAM"), QStringLiteral("TITLE_MINWIDTH"), dtInteger);
         }},
        {425, [&] { F(QStringLiteral("PL_PARAM"), QStringLiteral("TITLE_HEIGHT"), dtInteger); }},
        {426,
         [&] {
             const QString e = QStringLiteral("PL_EXAM");
             alterField(e, QStringLiteral("NAME"), 255, true, 426, dtString);
             F(e, QStringLiteral("CONTROL_EXPR"), dtMemo);
             F(e, QStringLiteral("CODE"), dtString, 32);
             F(e, QStringLiteral("MODELS_ID"), dtInteger);
             L(e, QStringLiteral("MODELS_ID"), QStringLiteral("MODELS"), daCascade, 426);
             F(QStringLiteral("PATDIREC"), QStringLiteral("PL_EXAM_ID"), dtInteger, 0, {}, 426);
             L(QStringLiteral("PATDIREC"), QStringLiteral("PL_EXAM_ID"), e, daNone, 426);
             F(QStringLiteral("FM_DIR_SERV"), QStringLiteral("PL_EXAM_ID"), dtInteger, 0, {}, 426);
             L(QStringLiteral("FM_DIR_SERV"), QStringLiteral("PL_EXAM_ID"), e, daCascade, 426);
         }},
        {427,
         [&] {
             for (const char *t : {"FM_DIR_SERV", "PATDIREC"}) {
                 // The link is queued, and dropField in the next statement applies it together
                 // with the column, so that the column is no longer bound by the link when it
                 // goes. DIRTYPE itself is dropped after the loop, when neither of the two tables
                 // refers to it through this column any more.
                 addLink(QLatin1String(t), QStringLiteral("DIRTYPE_ID"), QStringLiteral("DIRTYPE"), false, {}, 0,
                         daNone, QStringLiteral("DIRTYPE_ID"), uaDrop);
                 dropField(QLatin1String(t), QStringLiteral("DIRTYPE_ID"), 427, true);
             }
             dropTable(QStringLiteral("DIRTYPE"), 427, true);
         }},
        {428, [&] { stage428(); }},
        {429, [&] { stage429(); }},
        {430, [&] { stage430GramKilogram(); }},
        {431,
         [&] {
             F(QStringLiteral("PATDIREC"), QStringLiteral("FM_ORG_ID"), dtInteger, 0,
               QStringLiteral("Внешняя организация"));
             // From here on the declarations inside a stage carry the number of the stage before
             // (430 within stage 431, 435 within 43001). The stage's own number is set by the
             // execute call at its end in runStages, after its steps have succeeded.
             L(QStringLiteral("PATDIREC"), QStringLiteral("FM_ORG_ID"), QStringLiteral("FM_ORG"), daSetNull, 430);
         }},
        {432,
         [&] {
             F(QStringLiteral("MOTCONSU"), QStringLiteral("FM_DEP_ID"), dtInteger, 0, QStringLiteral("Отделение"));
             L(QStringLiteral("MOTCONSU"), QStringLiteral("FM_DEP_ID"), QStringLiteral("FM_DEP"), daSetNull, 431);
         }},
        {433,
         [&] {
             L(QStringLiteral("MOTCONSU"), QStringLiteral("FM_BILL_ID"), QStringLiteral("FM_BILL"), daNoDelete, 432);
             F(QStringLiteral("PATIENTS"), QStringLiteral("MEDECINS_MODIFY_ID"), dtInteger, 0,
               QStringLiteral("Запись изменена пользователем"));
             F(QStringLiteral("PATIENTS"), QStringLiteral("MODIFY_DATE_TIME"), dtDateTime, 0,
               QStringLiteral("Дата и время последнего изменения"));
             L(QStringLiteral("PATIENTS"), QStringLiteral("MEDECINS_MODIFY_ID"), QStringLiteral("MEDECINS"),
               daSetNull, 432, QStringLiteral("MEDECINS_ID"));
         }},
        {434,
         [&] {
             F(QStringLiteral("PL_EX_GR"), QStringLiteral("BASE"), dtString, 30, QStringLiteral("Таблица"));
             F(QStringLiteral("PL_EX_GR"), QStringLiteral("CHAMP"), dtString, 150, QStringLiteral("Поле"), 433);
         }},
        {435,
         [&] {
             F(QStringLiteral("PL_EXAM"), QStringLiteral("CODE_AK"), dtString, 20, QStringLiteral("Аналитический код"),
               434);
         }},
        {43001,
         [&] {
             F(QStringLiteral("APP_SOU"), QStringLiteral("MODELS_ID"), dtInteger, 0, QStringLiteral("Тип записи"));
             L(QStringLiteral("APP_SOU"), QStringLiteral("MODELS_ID"), QStringLiteral("MODELS"), daSetNull, 435, {},
               QStringLiteral("Тип записи"));
         }},
        {43002,
         [&] {
             F(QStringLiteral("DIR_SERV"), QStringLiteral("FM_ORG_ID"), dtInteger, 0,
               QStringLiteral("Внешняя организация"));
             L(QStringLiteral("DIR_SERV"), QStringLiteral("FM_ORG_ID"), QStringLiteral("FM_ORG"), daSetNull, 43001);
         }},
        {45001, [] {}},
        {45002, [&] { stage45002(); }},
    };
    for (const TStage &s : stages) {
        // A stored version of 429 skips the stages through 429 and begins with 430. The comparison
        // uses the version from the start of the run, so a stage run here does not influence
        // whether the next one runs.
        if (version_ >= s.Number)
            continue;
        stage = s.Number;
        if (s.Number != 45001 && s.Number != 45002)
            processMessages();
        try {
            s.Run();
            // Applies declarations the stage left waiting and sets the stage's number. These are
            // outside tolerant: a column queued without an apply number, such as SHOW_WORKDAYS in
            // stage 423, ends the migration if it cannot be added.
            execute(s.Number);
        } catch (const std::exception &e) {
            // The error is logged with the stage's number and passed on, so the later stages do
            // not run. Each relies on the tables and data of those before it.
            log(QStringLiteral("Stage %1 failed: %2").arg(QString::number(s.Number), messageOf(e)));
            throw;
        }
        if (s.Number == 45002)
            h.Access->IncCacheVersion(QStringLiteral("UPG_45002"));
    }
}

// Doctors' models: a MEDMODEL row per doctor whose N_MODELE names a model,
// and that model on the doctor's consultations.
void TLegacyRun::stage411Models()
{
    // MEDMODEL and MOTCONSU.MODELS_ID have just been made by the stage, so the metadata is
    // refreshed before rows are inserted through it.
    incMetaCaches();
    for (const char *t : {"MEDMODEL", "MEDECINS", "MODELS"})
        reload(QLatin1String(t));
    // Doctors whose N_MODELE names no existing model are left out, since the new MEDMODEL row is
    // linked to MODELS and could not be stored. The key range keeps to the non-negative 32-bit
    // numbers.
    const QVariantList doctors = rows(QStringLiteral(
        "select m.MEDECINS_ID, m.N_MODELE from MEDECINS m where m.MEDECINS_ID between 0 and 2147483647 "
        "and m.N_MODELE is not null and exists(select 1 from MODELS x where x.MODELS_ID = m.N_MODELE) "
        "order by m.MEDECINS_ID"));
    for (const QVariant &v : doctors) {
        const QVariantMap r = v.toMap();
        exec(QStringLiteral("insert MEDMODEL(MEDMODEL_ID, MEDECINS_ID, MODELS_ID) values(:ID, :MEDECINS_ID, :MODELS_ID)"),
             {QStringLiteral("ID"), h.Access->GetID(QStringLiteral("MEDMODEL")), QStringLiteral("MEDECINS_ID"),
              r.value(QStringLiteral("MEDECINS_ID")), QStringLiteral("MODELS_ID"), r.value(QStringLiteral("N_MODELE"))});
        // Sets the model on the doctor's consultations whatever they held before. For doctor 7
        // with N_MODELE 3, MEDMODEL gets the pair (7, 3) and the MOTCONSU rows with MEDECINS_ID 7
        // get MODELS_ID 3.
        exec(QStringLiteral("update MOTCONSU set MODELS_ID=:MODELS_ID where MEDECINS_ID=:MEDECINS_ID"),
             {QStringLiteral("MODELS_ID"), r.value(QStringLiteral("N_MODELE")), QStringLiteral("MEDECINS_ID"),
              r.value(QStringLiteral("MEDECINS_ID"))});
    }
}

// Has two modes. Without reencode the column holds plain text, which is enciphered to hex (stage
// 416). With reencode it holds that hex, which is deciphered and enciphered again in the padded
// form (stage 417). The modes are not interchangeable: the first applied to hex text would
// encipher it a second time.
void TLegacyRun::encryptAccessCodes(const QString &table, bool reencode)
{
    reload(table);
    const TTableProps *props = h.Access->FindTableProps(table);
    // A database without the table or the column is passed over without a message.
    if (!props || !props->FindField(QStringLiteral("ACCESS_CODE")))
        return;
    const QString key = table + QStringLiteral("_ID");
    const QVariantList all = rows(QStringLiteral("select %1 K, ACCESS_CODE from %2 where %1 between 0 and 2147483647")
                                      .arg(SqlName(key), SqlName(table)));
    for (const QVariant &v : all) {
        const QVariantMap r = v.toMap();
        const QVariant code = r.value(QStringLiteral("ACCESS_CODE"));
        // A null code stays null in the first mode. In the second it is not skipped: it is
        // converted as an empty text, so the row gets a value.
        if (!reencode && code.isNull())
            continue;
        const QString value = reencode ? EncryptPaddedToHex(DecryptStrFromHex(code.toString()), 12)
                                       : EncryptStrToHex(code.toString());
        exec(QStringLiteral("update %1 set ACCESS_CODE=:C where %2=:K").arg(SqlName(table), SqlName(key)),
             {QStringLiteral("C"), value, QStringLiteral("K"), r.value(QStringLiteral("K"))});
    }
}

// The two stored passwords of the old client, descrambled and enciphered
// with the installation's key.
std::function<void()> TLegacyRun::stage416Passwords()
{
    const QString verFile = folder + QStringLiteral("varnodex.ver");
    // Everything that can fail on a bad password happens now, before the caller changes a column:
    // reading the files, descrambling and enciphering. The results are carried into the returned
    // function, which just writes them.
    const QString sapw = EncryptStrToHex(DescrambleLegacyPassword(
        openIni(verFile).ReadString(QStringLiteral("DBKERNEL"), QStringLiteral("SAPW"), QString())));
    // Without a client settings file there is no stored PW to convert.
    const QString clientFile = h.ClientIniFile.isEmpty() ? QString() : orvwin::LocalPath(h.ClientIniFile);
    // A missing PW entry is read as "_". That text has an odd length, so DescrambleLegacyPassword
    // answers "_" again without needing the scramble table, and the enciphered form of "_" is
    // stored.
    const QString pw = clientFile.isEmpty()
                           ? QString()
                           : EncryptStrToHex(DescrambleLegacyPassword(openIni(clientFile).ReadString(
                                 QStringLiteral("Access"), QStringLiteral("PW"), QStringLiteral("_"))));
    // The closure keeps copies of the paths and values, since the local variables are gone by the
    // time stage 416 calls it. The files are opened afresh for writing.
    return [verFile, sapw, clientFile, pw] {
        openIni(verFile).WriteString(QStringLiteral("DBKERNEL"), QStringLiteral("SAPW"), sapw);
        if (!clientFile.isEmpty())
            openIni(clientFile).WriteString(QStringLiteral("Access"), QStringLiteral("PW"), pw);
    };
}

void TLegacyRun::stage417()
{
    // Relies on stage 416 having enciphered the codes; they are deciphered and stored again in the
    // padded form.
    encryptAccessCodes(QStringLiteral("MEDECINS"), true);
    encryptAccessCodes(QStringLiteral("PATIENTS"), true);
    TIniFile ver = openIni(folder + QStringLiteral("varnodex.ver"));
    // The SAPW entry that stage 416 rewrote is removed here. What goes into editor.ini is the
    // password of the open connection, not the value from the deleted entry.
    ver.DeleteKey(QStringLiteral("DBKERNEL"), QStringLiteral("SAPW"));
    const QString password = h.Access->Password;
    TIniFile editor = openIni(folder + QStringLiteral("editor.ini"));
    editor.WriteString(QStringLiteral("Common"), QStringLiteral("Info"), EncryptPaddedToHex(password, 10));
}

// Glossary merge: the elements of all glossary rows of one base (letter
// case ignored) gathered into its ">MACROBTN" row.
void TLegacyRun::stage419Glossary()
{
    // The range on CHAMP is a coarse filter; the loop keeps the rows whose CHAMP contains "-",
    // such as "12-3". The order by BASE is essential: groups are recognised by a change of base
    // from one row to the next, so the rows of a base must be neighbours.
    const QVariantList all = rows(QStringLiteral("select GLOSS_ID, BASE, CHAMP, ELEMENTS, OPTIONS from GLOSS "
                                                 "where CHAMP between '1' and 'a' order by BASE"));
    QString base;
    QVariant options = 0;
    QStringList lines;
    // Writes the gathered lines to the base's ">MACROBTN" row, updating it if there is one and
    // inserting it otherwise. A nonempty text ends with a line break after its last line too. It
    // reads base, options and lines as they stand, so it must be called before they are reset for
    // the next group.
    const auto writeGroup = [&] {
        const QVariantList found =
            rows(QStringLiteral("select GLOSS_ID from GLOSS where BASE=:B and CHAMP='>MACROBTN'"), {QStringLiteral("B"), base});
        const QString text = lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        if (!found.isEmpty())
            exec(QStringLiteral("update GLOSS set BASE=:B, CHAMP='>MACROBTN', ELEMENTS=:E, OPTIONS=:O where GLOSS_ID=:ID"),
                 {QStringLiteral("B"), base, QStringLiteral("E"), text, QStringLiteral("O"), options, QStringLiteral("ID"),
                  found.first().toMap().value(QStringLiteral("GLOSS_ID"))});
        else
            exec(QStringLiteral("insert GLOSS(GLOSS_ID, BASE, CHAMP, ELEMENTS, OPTIONS) values(:ID, :B, '>MACROBTN', :E, :O)"),
                 {QStringLiteral("ID"), h.Access->GetID(QStringLiteral("GLOSS")), QStringLiteral("B"), base,
                  QStringLiteral("E"), text, QStringLiteral("O"), options});
    };
    for (const QVariant &v : all) {
        const QVariantMap r = v.toMap();
        const QVariant elements = r.value(QStringLiteral("ELEMENTS"));
        // Rows without a "-" in CHAMP or without elements are passed over before the base is
        // compared, so they neither start a group nor give it their options.
        if (!r.value(QStringLiteral("CHAMP")).toString().contains(QLatin1Char('-')) || elements.isNull())
            continue;
        const QString rowBase = r.value(QStringLiteral("BASE")).toString();
        // Bases that differ just in letter case form one group, under the spelling of its first
        // row. The options also come from that first row. At the very first row nothing has been
        // gathered, so nothing is written.
        if (UpperCyrillic(rowBase) != UpperCyrillic(base)) {
            if (!lines.isEmpty())
                writeGroup();
            base = rowBase;
            options = r.value(QStringLiteral("OPTIONS"));
            lines.clear();
        }
        // Lists may use any of the three line breaks. Lines are kept in the order they first
        // appear and compared exactly, so "a", "b" from one row and "b", "c" from the next give
        // "a", "b", "c", while "A" and "a" would both stay.
        for (const QString &l : elements.toString().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")),
                                                        Qt::SkipEmptyParts))
            if (!lines.contains(l))
                lines << l;
    }
    // The loop writes a group when the next one begins, so the last group has to be written here.
    writeGroup();
}

// Macro buttons of the clinical forms: their glossary lists move to rows of
// their own and the buttons name those rows.
void TLegacyRun::stage420Macros()
{
    const QVariantList models = rows(QStringLiteral("select MODELS_ID from MODELS order by MODELS_ID"));
    for (const QVariant &m : models) {
        const QVariant modelId = m.toMap().value(QStringLiteral("MODELS_ID"));
        const QVariantList exams = rows(QStringLiteral("select MODELS_ID, EXAMEN_NUMBER, EXAMEN, NUMBER from EXAMENS "
                                                       "where MODELS_ID=:M order by EXAMEN_NUMBER"),
                                        {QStringLiteral("M"), modelId});
        if (exams.isEmpty())
            continue;
        // Finds the highest NUMBER among the model's examinations. The flag first makes the first
        // value count even if it is negative. With model 12 and numbers 1, 4 and 2 the result is
        // 4, and convertModelMacroButtons looks first for glossary rows named "12-4".
        int maxNumber = 0;
        bool first = true;
        for (const QVariant &e : exams) {
            const int n = e.toMap().value(QStringLiteral("NUMBER")).toInt();
            if (first || n > maxNumber)
                maxNumber = n;
            first = false;
        }
        for (const QVariant &e : exams)
            convertModelMacroButtons(e.toMap(), maxNumber);
    }
    // The merged rows of stage 419 go when the buttons of every model have been converted. The
    // rows made for the buttons are named by their captions and are not touched by this.
    exec(QStringLiteral("delete GLOSS where CHAMP='>MACROBTN'"));
}

// Handles one form file: for model 12 and examination number 3 it is e12-3.frm in the database
// folder. For a macro button it first copies the glossary rows of the model's highest number, then
// falls back to merging the lists of the model's other rows, and at last renames the button to the
// caption under which the new rows are stored.
void TLegacyRun::convertModelMacroButtons(const QVariantMap &examen, int maxNumber)
{
    const QString modelId = examen.value(QStringLiteral("MODELS_ID")).toString();
    const QString number = examen.value(QStringLiteral("EXAMEN_NUMBER")).toString();
    const QString formKey = modelId + QLatin1Char('-') + number;
    const QString glossChamp = modelId + QLatin1Char('-') + QString::number(maxNumber);
    TIniFile form = openIni(folder + QStringLiteral("e") + formKey + QStringLiteral(".frm"));
    const QString extras[] = {QStringLiteral("ReceiptID"), QStringLiteral("LBase"), QStringLiteral("LChamp"),
                              QStringLiteral("CodeBase_ID"), QStringLiteral("Options"), QStringLiteral("ListPrefix")};
    const auto append = [&](const QString &base, const QString &caption, const QVariant &elements,
                            const QVariantMap &from) {
        QString cols = QStringLiteral("GLOSS_ID, BASE, CHAMP, ELEMENTS"), vals = QStringLiteral(":ID, :B, :C, :E");
        QVariantList params = {QStringLiteral("ID"), h.Access->GetID(QStringLiteral("GLOSS")), QStringLiteral("B"), base,
                               QStringLiteral("C"), caption, QStringLiteral("E"), elements};
        // These columns are copied when the source row has them and they are not null, so a GLOSS
        // table without one of them still gets a valid insert. The source comes from rows(), hence
        // the upper-case keys. The X before the parameter name keeps it apart from ID, B, C and E.
        for (const QString &x : extras) {
            const QVariant v = from.value(x.toUpper());
            if (v.isNull() || !from.contains(x.toUpper()))
                continue;
            cols += QStringLiteral(", ") + SqlName(x);
            vals += QStringLiteral(", :X") + x.toUpper();
            params << QStringLiteral("X") + x.toUpper() << v;
        }
        exec(QStringLiteral("insert GLOSS(%1) values(%2)").arg(cols, vals), params);
    };
    // A form file that is missing or names no controls gives 0, and the examination is passed
    // over. The sections are numbered from 1: Control1, Control2 and so on.
    const int controls = form.ReadInteger(QStringLiteral("Common"), QStringLiteral("Controls"), 0);
    for (int k = 1; k <= controls; ++k) {
        const QString section = QStringLiteral("Control") + QString::number(k);
        const QString line1 = form.ReadString(section, QStringLiteral("Line1"), QString());
        if (form.ReadString(section, QStringLiteral("Class"), QString()).toUpper() != QStringLiteral("BOUTON DE MACRO") ||
            !line1.startsWith(QStringLiteral("::Macro::")))
            continue;
        // The prefix "::Macro::" is nine characters long; the rest is the macro's name. For the
        // name "Pain" in examination 3 called "Visit" the caption becomes "Pain (3, Visit)", which
        // tells apart buttons of the same macro in different examinations.
        const QString macro = line1.mid(9);
        const QString caption = macro + QStringLiteral(" (") + number + QStringLiteral(", ") +
                                examen.value(QStringLiteral("EXAMEN")).toString() + QLatin1Char(')');
        const QString macroKey = UpperCyrillic(macro);
        const QString ownBase = QStringLiteral(" MACROBTN>>>#P:") + modelId;
        bool matched = false;
        // The range from the name to the name with "zzzz" catches bases that begin with the
        // macro's name, but also longer names. The comparison of GlossBaseName in the loop keeps
        // the exact ones, ignoring letter case.
        const QVariantList same = rows(QStringLiteral("select * from GLOSS where BASE between :A and :Z and CHAMP=:C"),
                                       {QStringLiteral("A"), macro, QStringLiteral("Z"), macro + QStringLiteral("zzzz"),
                                        QStringLiteral("C"), glossChamp});
        for (const QVariant &v : same) {
            const QVariantMap r = v.toMap();
            const QString oldBase = r.value(QStringLiteral("BASE")).toString();
            if (UpperCyrillic(GlossBaseName(oldBase)) != macroKey)
                continue;
            matched = true;
            QString base = ownBase;
            // A number after ";" in the old base is carried over: "Pain;2#P:5" for model 12
            // becomes " MACROBTN>>>#P:12;2". The text is cut at "#" before it is read. A part that
            // is not a number reads as 0 and is dropped like a real 0.
            const int semi = oldBase.indexOf(QLatin1Char(';'));
            if (semi >= 0) {
                const int n = oldBase.mid(semi + 1).section(QLatin1Char('#'), 0, 0).trimmed().toInt();
                if (n != 0)
                    base += QLatin1Char(';') + QString::number(n);
            }
            append(base, caption, r.value(QStringLiteral("ELEMENTS")), r);
        }
        // No row of the highest number belongs to this macro, so the lists in the model's other
        // rows are merged into one. The CHAMP range for model 12 runs from "12-" to "12-999999".
        if (!matched) {
            const QVariantList near = rows(
                QStringLiteral("select * from GLOSS where BASE between :A and :Z and CHAMP between :C1 and :C2 order by GLOSS_ID"),
                {QStringLiteral("A"), macro, QStringLiteral("Z"), macro + QStringLiteral("zzzz"), QStringLiteral("C1"),
                 modelId + QLatin1Char('-'), QStringLiteral("C2"), modelId + QStringLiteral("-999999")});
            QStringList lines;
            QVariantMap found;
            for (const QVariant &v : near) {
                const QVariantMap r = v.toMap();
                const QString elements = r.value(QStringLiteral("ELEMENTS")).toString();
                if (elements.trimmed().isEmpty() ||
                    UpperCyrillic(GlossBaseName(r.value(QStringLiteral("BASE")).toString())) != macroKey)
                    continue;
                // The first matching row, the one with the lowest GLOSS_ID, supplies the extra
                // columns of the merged row; later rows add just their lines.
                if (found.isEmpty())
                    found = r;
                for (const QString &l :
                     elements.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts))
                    if (!lines.contains(l))
                        lines << l;
            }
            // With nothing gathered no glossary row is inserted, but the button is still renamed
            // below.
            if (!lines.isEmpty())
                append(ownBase, caption, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), found);
        }
        // The button now names the caption that the new rows carry in CHAMP. The caption replaces
        // the macro's name in the file, so running this step again on the same form would take the
        // whole caption for the name and extend it once more.
        form.WriteString(section, QStringLiteral("Line1"), QStringLiteral("::Macro::") + caption);
        form.WriteString(section, QStringLiteral("Lines"), QStringLiteral("5"));
        form.WriteString(section, QStringLiteral("Line5"), QStringLiteral("1"));
    }
}

// Units of measure, norms and analytes.
void TLegacyRun::stage428()
{
    const int v = 428;
    F(QStringLiteral("IMPDATA"), QStringLiteral("KEYCODE"), dtString, 24, QStringLiteral("Код анализа"), v);
    F(QStringLiteral("APP_SOU"), QStringLiteral("KEYCODEFIELD"), dtString, 50, QStringLiteral("Поле кода анализа"), v);
    // A typical group: T and the first two fields wait, and the field VALUE, given the version,
    // creates the table with its key and three columns at once. In that call 24 is the size and
    // the last argument, 10, the precision.
    T(QStringLiteral("DIM_MUL"), QStringLiteral("Множители"));
    F(QStringLiteral("DIM_MUL"), QStringLiteral("FULL_NAME"), dtString, 64, QStringLiteral("Полное наименование"));
    F(QStringLiteral("DIM_MUL"), QStringLiteral("SHORT_NAME"), dtString, 32, QStringLiteral("Сокращённое наименование"));
    F(QStringLiteral("DIM_MUL"), QStringLiteral("VALUE"), dtNumeric, 24, QStringLiteral("Значение"), v, 10);
    const QString dd = QStringLiteral("DIM_DATA");
    T(dd, QStringLiteral("Единицы измерения"));
    F(dd, QStringLiteral("CONTENT"), dtString, 64, QStringLiteral("Содержание"));
    F(dd, QStringLiteral("FULL_NAME"), dtString, 64, QStringLiteral("Полное наименование"));
    F(dd, QStringLiteral("SHORT_NAME"), dtString, 32, QStringLiteral("Сокращённое наименование"));
    F(dd, QStringLiteral("INTL_NAME"), dtString, 32, QStringLiteral("Международное обозначение"));
    F(dd, QStringLiteral("DESCR"), dtMemo, 0, QStringLiteral("Описание"));
    F(dd, QStringLiteral("DIM_MUL_ID"), dtInteger, 0, QStringLiteral("Множитель"));
    F(dd, QStringLiteral("DEF"), dtBoolean, 0, QStringLiteral("Признак системной единицы измерения"));
    L(dd, QStringLiteral("DIM_MUL_ID"), QStringLiteral("DIM_MUL"), daNoDelete, v);
    const QString ds = QStringLiteral("DIM_STRUCT");
    T(ds, QStringLiteral("Структура единиц измерения"));
    F(ds, QStringLiteral("DIM_DATA_ID"), dtInteger, 0, QStringLiteral("Единица измерения"));
    F(ds, QStringLiteral("EXP"), dtInteger, 0, QStringLiteral("Степень"));
    F(ds, QStringLiteral("ORD"), dtInteger, 0, QStringLiteral("Порядковый номер"));
    L(ds, QStringLiteral("DIM_DATA_ID"), dd, daCascade, v);
    // The metadata must know the two new tables before rows are inserted into them.
    incMetaCaches();
    reload(QStringLiteral("DIM_MUL"));
    reload(dd);
    struct TMul { const char *Full, *Short, *Value; };
    const TMul muls[] = {{"деци", "д", "0.1"},         {"санти", "с", "0.01"},     {"мили", "м", "0.001"},
                         {"микро", "мк", "0.000001"}, {"нано", "н", "0.000000001"}, {"пико", "п", "0.000000000001"},
                         {"дека", "да", "10"},         {"гекто", "г", "100"},       {"кило", "к", "1000"},
                         {"мега", "М", "1000000"},     {"гига", "Г", "1000000000"}, {"тера", "Т", "1000000000000"}};
    // The keys are given directly, counting from 1 in the order of the list, since the table has
    // just been made. The value goes into the statement as a literal from the constant table,
    // which keeps small fractions such as 0.000000000001 from passing through a floating-point
    // number.
    int id = 0;
    for (const TMul &m : muls)
        exec(QStringLiteral("insert DIM_MUL(DIM_MUL_ID, FULL_NAME, SHORT_NAME, VALUE) values(:ID, :F, :S, %1)")
                 .arg(QLatin1String(m.Value)),
             {QStringLiteral("ID"), ++id, QStringLiteral("F"), QString::fromUtf8(m.Full), QStringLiteral("S"),
              QString::fromUtf8(m.Short)});
    // Stage 430 finds the kilogram here and the kilo multiplier above by their FULL_NAME, so these
    // spellings must agree with the ones it searches for.
    const char *const data[][3] = {{"Длина", "метр", "м"},
                                   {"Масса", "килограмм", "кг"},
                                   {"Время", "секунда", "с"},
                                   {"Сила электрического тока", "ампер", "А"},
                                   {"Термодинамическая температура", "кельвин", "К"},
                                   {"Количество вещества", "моль", "моль"},
                                   {"Сила света", "кандела", "кд"}};
    id = 0;
    for (const auto &d : data)
        exec(QStringLiteral("insert DIM_DATA(DIM_DATA_ID, CONTENT, FULL_NAME, SHORT_NAME, INTL_NAME, DESCR, DIM_MUL_ID, DEF) "
                            "values(:ID, :C, :F, :S, '', null, null, 1)"),
             {QStringLiteral("ID"), ++id, QStringLiteral("C"), QString::fromUtf8(d[0]), QStringLiteral("F"),
              QString::fromUtf8(d[1]), QStringLiteral("S"), QString::fromUtf8(d[2])});
    T(QStringLiteral("NORMS"), QStringLiteral("Нормы"));
    F(QStringLiteral("NORMS"), QStringLiteral("NAME"), dtString, 64, QStringLiteral("Наименование нормы"));
    F(QStringLiteral("NORMS"), QStringLiteral("DESCR"), dtMemo, 0, QStringLiteral("Описание нормы"));
    F(QStringLiteral("NORMS"), QStringLiteral("DATE_FROM"), dtDateTime, 0, QStringLiteral("Дата начала действия нормы"));
    F(QStringLiteral("NORMS"), QStringLiteral("DATE_TO"), dtDateTime, 0, QStringLiteral("Дата окончания действия нормы"), v);
    const QString va = QStringLiteral("VALEURS");
    F(va, QStringLiteral("MEDIVALS_COL_ID"), dtInteger, 0, QStringLiteral("Колонка нормируемого элемента динамической структуры"));
    F(va, QStringLiteral("MEDIVALS_ROW_ID"), dtInteger, 0, QStringLiteral("Строка нормируемого элемента динамической структуры"));
    F(va, QStringLiteral("DIM_DATA_ID"), dtInteger, 0, QStringLiteral("Единица измерения"));
    F(va, QStringLiteral("MIN_REC_EXPR"), dtMemo, 0, QStringLiteral("Выражение для нижней границы рекомендуемого диапазона"));
    F(va, QStringLiteral("MAX_REC_EXPR"), dtMemo, 0, QStringLiteral("Выражение для верхней границы рекомендуемого диапазона"));
    F(va, QStringLiteral("MIN_LIM_EXPR"), dtMemo, 0, QStringLiteral("Выражение для нижней границы предельного диапазона"));
    F(va, QStringLiteral("MAX_LIM_EXPR"), dtMemo, 0, QStringLiteral("Выражение для верхней границы предельного диапазона"));
    // Both alterations are queued and go out with the new VALEURS columns when the second MEDIVALS
    // link below is declared with the version.
    alterField(va, QStringLiteral("MINVAL"), 24, false, 0, dtNumeric, 10);
    alterField(va, QStringLiteral("MAXVAL"), 24, false, 0, dtNumeric, 10);
    L(va, QStringLiteral("MEDIVALS_COL_ID"), QStringLiteral("MEDIVALS"), daSetNull, 0, QStringLiteral("MEDIVALS_ID"));
    L(va, QStringLiteral("MEDIVALS_ROW_ID"), QStringLiteral("MEDIVALS"), daSetNull, v, QStringLiteral("MEDIVALS_ID"));
    const QString np = QStringLiteral("NORM_PRM");
    T(np, QStringLiteral("Параметры измерений"));
    F(np, QStringLiteral("NAME"), dtString, 64, QStringLiteral("Наименование параметра измерения"));
    F(np, QStringLiteral("EXPR"), dtMemo, 0, QStringLiteral("Наименование параметра измерения"));
    F(np, QStringLiteral("ORD"), dtInteger, 0, QStringLiteral("Порядковый номер параметра измерения"), v);
    const QString nr = QStringLiteral("NORM_RNG");
    T(nr, QStringLiteral("Интервалы параметров измерений"));
    F(nr, QStringLiteral("VALEURS_ID"), dtInteger, 0, QStringLiteral("Измерение"));
    F(nr, QStringLiteral("NORMS_ID"), dtInteger, 0, QStringLiteral("Норма"));
    F(nr, QStringLiteral("NORM_PRM_ID"), dtInteger, 0, QStringLiteral("Параметр измерения"));
    F(nr, QStringLiteral("NAME"), dtString, 64, QStringLiteral("Наименование интервала"));
    F(nr, QStringLiteral("RNG_BEGIN"), dtNumeric, 24, QStringLiteral("Нижняя граница интервала"), 0, 10);
    F(nr, QStringLiteral("RNG_END"), dtNumeric, 24, QStringLiteral("Верхняя граница интервала"), 0, 10);
    L(nr, QStringLiteral("VALEURS_ID"), va, daCascade);
    L(nr, QStringLiteral("NORMS_ID"), QStringLiteral("NORMS"), daCascade);
    L(nr, QStringLiteral("NORM_PRM_ID"), np, daCascade, v);
    const QString nv = QStringLiteral("NORM_VALS");
    T(nv, QStringLiteral("Значения норм"));
    F(nv, QStringLiteral("NORMS_ID"), dtInteger, 0, QStringLiteral("Норма"));
    F(nv, QStringLiteral("VALEURS_ID"), dtInteger, 0, QStringLiteral("Измерение"));
    for (int i = 1; i <= 5; ++i)
        F(nv, QStringLiteral("NORM_RNG_%1_ID").arg(i), dtInteger, 0,
          QStringLiteral("Интервал параметра измерения №%1").arg(i));
    F(nv, QStringLiteral("MIN_REC"), dtNumeric, 24, QStringLiteral("Минимальное рекомендуемое значение"), 0, 10);
    F(nv, QStringLiteral("MAX_REC"), dtNumeric, 24, QStringLiteral("Минимальное рекомендуемое значение"), 0, 10);
    F(nv, QStringLiteral("MIN_LIM"), dtNumeric, 24, QStringLiteral("Минимальное предельное значение"), 0, 10);
    F(nv, QStringLiteral("MAX_LIM"), dtNumeric, 24, QStringLiteral("Минимальное предельное значение"), 0, 10);
    L(nv, QStringLiteral("NORMS_ID"), QStringLiteral("NORMS"), daCascade);
    L(nv, QStringLiteral("VALEURS_ID"), va, daCascade);
    // Just the fifth link carries the version, so the table is created once, with its five
    // interval columns and the links to them together.
    for (int i = 1; i <= 5; ++i)
        L(nv, QStringLiteral("NORM_RNG_%1_ID").arg(i), nr, daCascade, i == 5 ? v : 0, QStringLiteral("NORM_RNG_ID"));
    F(QStringLiteral("FM_DIR_SERV"), QStringLiteral("CNT"), dtNumeric, 20, QStringLiteral("Количество услуг"), v, 6);
    incMetaCaches();
    reload(QStringLiteral("FM_DIR_SERV"));
    // Rows that existed before the column was added would otherwise have no quantity; they count
    // as one service.
    exec(QStringLiteral("update FM_DIR_SERV set CNT=1"));

    // Analytes, appended after the last of the first thousand columns.
    QVariant base;
    // An aggregate without matching rows yields null, which counts as 0. With a highest key of 57
    // the first analyte gets 58, the next 59 and so on.
    QuerySingleValue(QStringLiteral("select max(KeyVal) from MEDIVALS where ColOrRow=1 and KeyVal<1000"), h.Access, base);
    const int first = base.isNull() ? 0 : base.toInt();
    // The insert below fills the columns by position, so their names are taken from the live table
    // in its own order. The first 15 are needed, and a narrower table stops the stage before any
    // analyte is written.
    auto shape = query(QStringLiteral("select * from MEDIVALS where 1=0"));
    QStringList columns;
    for (int i = 0; i < shape->GetDataSet()->FieldCount() && i < 15; ++i)
        columns << shape->GetDataSet()->Fields().Fields(i)->FieldName();
    if (columns.size() < 15)
        throw Exception(QStringLiteral("MEDIVALS has fewer than 15 columns"));
    static const char *const analytes[][2] = {
        {"Общий белок (г/л)", "TP#10"}, {"Альбумин (г/л)", "ALB#10"}, {"Глюкоза (Ммоль/л)", "GLU#10"},
        {"Мочевина (Ммоль/л)", "BUN#10"}, {"Креатинин (Мкмоль/л)", "CRE#10"}, {"Мочевая кислота (Мкмоль/л)", "UA#10"},
        {"Билирубин общий (Мкмоль/л)", "TBI#10"}, {"Билирубин прямой (Мкмоль/л)", "DBI#10"},
        {"Холестерин (Ммоль/л)", "CHO#10"}, {"Триглицериды (Ммоль/л)", "TG#10"}, {"Холестерин ЛПВП (Ммоль/л)", "HDL#10"},
        {"Холестерин ЛПНП (Ммоль/л)", "Холестерин ЛПНП (Ммоль/л)#10"},
        {"Холестерин ЛПОНП (Ммоль/л)", "Холестерин ЛПОНП (Ммоль/л)#10"}, {"Железо (Ммоль/л)", "FE#10"},
        {"Кальций (Ммоль/л)", "CA#10"}, {"Аланинаминотрансфераза (Ед/л)", "GPT#10"},
        {"Аспартатаминотрансфераза (Ед/л)", "GOT#10"}, {"Альфа-амилаза (Ед/л)", "AMY#10"},
        {"Гаммаглутаминтрансфераза (Ед/л)", "GGT#10"}, {"Лактатдегидрогеназа (Ед/л)", "LDG#10"},
        {"Щелочная фосфатаза (Ед/л)", "ALP#10"}, {"Лейкоциты", "WBC#11"}, {"Эритроциты (*10^12/л)", "RBC#11"},
        {"Гемоглобин (г/л)", "HGB#11"}, {"Гематокрит (%)", "HTC#11"}, {"Среднее объем эритроцита (пг/клетку)", "MCV#11"},
        {"Среднее объемное содержание гемоглобина в эритроците (пг/клетку)", "MCH#11"},
        {"Средняя концентрация гемоглобина в эритроците (г/л)", "MCHC#11"}, {"Анизоцитоз эритроцитов (%)", "RDW#11"},
        {"Тромбоциты (10^9/л)", "PLT#11"}, {"Средний объем тромбоцита (фл)", "MPV#11"}, {"СОЭ (мм в ч)", "СОЭ (мм в ч)"},
        {"Плотность (г/см^3)", "SG#12"}, {"рН", "pH#12"}, {"Лейкоциты (в мкл)", "LEU#12"},
        {"Нитриты (мкмоль/л)", "NIT#12"}, {"Белок (г/л)", "PRO#12"}, {"Глюкоза (ммоль/л)", "GLU#12"},
        {"Кетоны (ммоль/л)", "KET#12"}, {"Уробилиноген (мкмоль/л)", "UBG#12"}, {"Билирубин (мкмоль/л)", "BIL#12"},
        {"Эритроциты (в мкл)", "ERY#12"}};
    QStringList names;
    for (const QString &c : columns)
        names << SqlName(c);
    // The 15 places are V0 to V4, nine nulls and V14. They match the 15 names collected above; a
    // change to one side needs the same change to the other.
    const QString insert = QStringLiteral("insert MEDIVALS(%1) values(:V0, :V1, :V2, :V3, :V4, null, null, null, null, "
                                          "null, null, null, null, null, :V14)")
                               .arg(names.join(QStringLiteral(", ")));
    int n = 0;
    for (const auto &a : analytes) {
        ++n;
        // The key column (the first) takes a new key where the old rows
        // were appended with 0.
        const bool keyFirst = columns.first().compare(QStringLiteral("MEDIVALS_ID"), Qt::CaseInsensitive) == 0;
        exec(insert, {QStringLiteral("V0"), keyFirst ? h.Access->GetID(QStringLiteral("MEDIVALS")) : 0,
                      QStringLiteral("V1"), 1, QStringLiteral("V2"), first + n, QStringLiteral("V3"),
                      QString::fromUtf8(a[0]), QStringLiteral("V4"), 0, QStringLiteral("V14"), QString::fromUtf8(a[1])});
    }
}

// The consultation of every data-table row that has a patient and a date
// but no consultation link yet.
void TLegacyRun::stage429()
{
    // Every table whose name begins with DATA, whatever the server's
    // collation makes of the characters after it.
    const QVariantList tables = rows(QStringLiteral("select TABLE_NAME from METATABLE where TABLE_NAME like 'DATA%' "
                                                    "order by TABLE_NAME"));
    for (const QVariant &tv : tables) {
        const QString t = tv.toMap().value(QStringLiteral("TABLE_NAME")).toString();
        reload(t);
        const TTableProps *props = h.Access->FindTableProps(t);
        // A table needs both a date and a patient to be matched with a consultation. One that
        // already has MOTCONSU_ID is left as it is, including the values in it.
        if (!props || !props->FindField(QStringLiteral("DATE_CONSULTATION")) ||
            !props->FindField(QStringLiteral("PATIENTS_ID")) || props->FindField(QStringLiteral("MOTCONSU_ID")))
            continue;
        F(t, QStringLiteral("MOTCONSU_ID"), dtInteger, 0, QStringLiteral("Номер записи"), 428);
        L(t, QStringLiteral("MOTCONSU_ID"), QStringLiteral("MOTCONSU"), daCascade, 428);
        // The column was just added, so the caches and the table's metadata are refreshed before
        // the update names it.
        incMetaCaches();
        reload(t);
        // Every row takes the first consultation of its patient and date,
        // in one statement.
        const QString key = t + QStringLiteral("_ID");
        processMessages();
        // If patient 5 has consultations 40 and 42 on the row's date, the row gets 40, the smaller
        // key. The exists condition leaves rows without a matching consultation untouched. The key
        // range begins at -1, so a row with that key is filled too.
        exec(QStringLiteral("update %1 set MOTCONSU_ID = (select min(m.MOTCONSU_ID) from MOTCONSU m where "
                            "m.PATIENTS_ID = %1.PATIENTS_ID and m.DATE_CONSULTATION = %1.DATE_CONSULTATION) "
                            "where %2 between -1 and 2147483647 and exists(select 1 from MOTCONSU m where "
                            "m.PATIENTS_ID = %1.PATIENTS_ID and m.DATE_CONSULTATION = %1.DATE_CONSULTATION)")
                 .arg(SqlName(t), SqlName(key)));
    }
}

void TLegacyRun::stage430GramKilogram()
{
    const int v = 429;
    const QString ds = QStringLiteral("DIM_STRUCT");
    F(ds, QStringLiteral("DIM_DATA_ITEM_ID"), dtInteger, 0, QStringLiteral("Составляющая единицы измерения"), v);
    L(ds, QStringLiteral("DIM_DATA_ITEM_ID"), QStringLiteral("DIM_DATA"), daRestrict, v, QStringLiteral("DIM_DATA_ID"));
    F(ds, QStringLiteral("COEF"), dtNumeric, 24, QStringLiteral("Коэффициент"), v, 10);
    incMetaCaches();
    reload(ds);
    // The gram's key is kept because it is used twice: for its own DIM_DATA row and as the
    // component of the kilogram in DIM_STRUCT.
    const int gram = h.Access->GetID(QStringLiteral("DIM_DATA"));
    reload(QStringLiteral("DIM_DATA"));
    exec(QStringLiteral("insert DIM_DATA(DIM_DATA_ID, CONTENT, FULL_NAME, SHORT_NAME, INTL_NAME, DESCR, DIM_MUL_ID, DEF) "
                        "values(:ID, :C, :F, :S, '', null, null, 1)"),
         {QStringLiteral("ID"), gram, QStringLiteral("C"), QStringLiteral("Масса"), QStringLiteral("F"),
          QStringLiteral("грамм"), QStringLiteral("S"), QStringLiteral("гр")});
    // Both lookups use min(), which returns one row in any case, with null if the name is not
    // found. The lowest key wins where a name occurs more than once.
    QVariant kg, kilo;
    QuerySingleValueWithParams(QStringLiteral("select min(DIM_DATA_ID) from DIM_DATA where FULL_NAME=:F"),
                               {QStringLiteral("F"), QStringLiteral("килограмм")}, kg, h.Access);
    QuerySingleValueWithParams(QStringLiteral("select min(DIM_MUL_ID) from DIM_MUL where FULL_NAME=:F"),
                               {QStringLiteral("F"), QStringLiteral("кило")}, kilo, h.Access);
    // The kilogram is described as kilo times gram: its row gets the kilo multiplier, and a
    // DIM_STRUCT row names the gram with exponent 1. With the keys given in stage 428 the kilogram
    // is 2 and kilo is 9. If either row has been removed or renamed, the gram is still added but
    // the relation is left out.
    if (!kg.isNull() && kg.isValid() && !kilo.isNull() && kilo.isValid()) {
        exec(QStringLiteral("update DIM_DATA set DIM_MUL_ID=:M where DIM_DATA_ID=:K"),
             {QStringLiteral("M"), kilo, QStringLiteral("K"), kg});
        exec(QStringLiteral("insert DIM_STRUCT(DIM_STRUCT_ID, DIM_DATA_ID, EXP, ORD, DIM_DATA_ITEM_ID) "
                            "values(:ID, :K, 1, 1, :G)"),
             {QStringLiteral("ID"), h.Access->GetID(ds), QStringLiteral("K"), kg, QStringLiteral("G"), gram});
    }
    dropTable(QStringLiteral("FM_SERV_PLAN"), v, true);
    const QString gr = QStringLiteral("PL_EX_GR");
    T(gr, QStringLiteral("Группы направлений"));
    F(gr, QStringLiteral("CODE"), dtString, 20, QStringLiteral("Код"));
    F(gr, QStringLiteral("NAME"), dtString, 150, QStringLiteral("Наименование"), v);
    const QString ex = QStringLiteral("PL_EXAM");
    F(ex, QStringLiteral("NEED_CONFIRM"), dtBoolean, 0, QStringLiteral("Требуется ли подтверждение?"));
    F(ex, QStringLiteral("NEED_MATERIAL"), dtBoolean, 0, QStringLiteral("Требуется ли забор биоматериала?"));
    F(ex, QStringLiteral("PL_EX_GR_ID"), dtInteger, 0, QStringLiteral("Группа типов направлений"));
    F(ex, QStringLiteral("TEMPLATE_ID"), dtInteger, 0, QStringLiteral("Макет"));
    F(ex, QStringLiteral("PRINT_SEP"), dtBoolean, 0, QStringLiteral("Признак печати направления на отдельном листе"));
    F(ex, QStringLiteral("BIO_ID_EXPR"), dtString, 255, QStringLiteral("Выражение для вычисления номера анализа"));
    L(ex, QStringLiteral("TEMPLATE_ID"), QStringLiteral("TEMPLATE"), daSetNull);
    L(ex, QStringLiteral("PL_EX_GR_ID"), gr, daSetNull, v);
    // PATDIREC loses its MOTCONSU_RESP_ID column further down; the answering record is now held in
    // rows of this table, so one referral can have several.
    const QString da = QStringLiteral("DIR_ANSW");
    T(da, QStringLiteral("Ответы на направления"));
    F(da, QStringLiteral("PATDIREC_ID"), dtInteger, 0, QStringLiteral("Направление"));
    F(da, QStringLiteral("MOTCONSU_RESP_ID"), dtInteger, 0, QStringLiteral("Запись, ответившая на направление"));
    L(da, QStringLiteral("MOTCONSU_RESP_ID"), QStringLiteral("MOTCONSU"), daCascade, 0, QStringLiteral("MOTCONSU_ID"));
    L(da, QStringLiteral("PATDIREC_ID"), QStringLiteral("PATDIREC"), daCascade, v);
    const QString dsv = QStringLiteral("DIR_SERV");
    T(dsv, QStringLiteral("Назначенные услуги"));
    F(dsv, QStringLiteral("PATDIREC_ID"), dtInteger, 0, QStringLiteral("Исходное направление"));
    F(dsv, QStringLiteral("PATIENTS_ID"), dtInteger, 0, QStringLiteral("Пациент"));
    F(dsv, QStringLiteral("FM_SERV_ID"), dtInteger, 0, QStringLiteral("Услуга"));
    F(dsv, QStringLiteral("CNT"), dtNumeric, 20, QStringLiteral("Количество услуг"), 0, 6);
    F(dsv, QStringLiteral("PAYER"), dtString, 1, QStringLiteral("Оплата за услугу"));
    F(dsv, QStringLiteral("FM_CLINK_PATIENTS_ID"), dtInteger, 0, QStringLiteral("Услуга"));
    L(dsv, QStringLiteral("PATIENTS_ID"), QStringLiteral("PATIENTS"), daCascade);
    L(dsv, QStringLiteral("FM_SERV_ID"), QStringLiteral("FM_SERV"), daRestrict);
    L(dsv, QStringLiteral("FM_CLINK_PATIENTS_ID"), QStringLiteral("FM_CLINK_PATIENTS"), daRestrict);
    L(dsv, QStringLiteral("PATDIREC_ID"), QStringLiteral("PATDIREC"), daCascade, v);
    F(QStringLiteral("FM_BILLDET"), QStringLiteral("DIR_SERV_ID"), dtInteger, 0, QStringLiteral("Назначенная услуга"));
    L(QStringLiteral("FM_BILLDET"), QStringLiteral("DIR_SERV_ID"), dsv, daRestrict, v, {},
      QStringLiteral("Назначенная услуга"));
    const QString p = QStringLiteral("PATDIREC");
    // The three drops are queued and leave together with the new PATDIREC columns below, in the
    // declaration that the last link applies. If that declaration fails, the drops are given up
    // with it.
    for (const char *f : {"MOTCONSU_RESP_ID", "CONTROL_EXPR", "FM_CLINK_ID"})
        dropField(p, QLatin1String(f), 0, false);
    F(p, QStringLiteral("QUANTITY"), dtInteger, 0, QStringLiteral("Количество сеансов"));
    F(p, QStringLiteral("QUANTITY_DONE"), dtInteger, 0, QStringLiteral("Количество выполненных сеансов"));
    F(p, QStringLiteral("DESCRIPTION"), dtMemo, 0, QStringLiteral("Описание направления"));
    F(p, QStringLiteral("COMMENTAIRE"), dtMemo, 0, QStringLiteral("Комментарий к направлению"));
    F(p, QStringLiteral("CANCELLED"), dtBoolean, 0, QStringLiteral("Направление отменено"));
    F(p, QStringLiteral("BIO_CODE"), dtString, 10, QStringLiteral("Идентификатор биоматериала"));
    F(p, QStringLiteral("MEDECINS_BIO_ID"), dtInteger, 0, QStringLiteral("Врач, сделавший забор биоматериала"));
    F(p, QStringLiteral("DATE_BIO"), dtDateTime, 0, QStringLiteral("Дата и время забора биоматериала"));
    F(p, QStringLiteral("COMMENT_BIO"), dtMemo, 0, QStringLiteral("Комментарий по биоматериалу"));
    F(p, QStringLiteral("MOTCONSU_CANCEL_ID"), dtInteger, 0, QStringLiteral("Отменяющая запись"));
    L(p, QStringLiteral("MEDECINS_BIO_ID"), QStringLiteral("MEDECINS"), daSetNull, 0, QStringLiteral("MEDECINS_ID"));
    L(p, QStringLiteral("MOTCONSU_CANCEL_ID"), QStringLiteral("MOTCONSU"), daRestrict, v, QStringLiteral("MOTCONSU_ID"));
}

// Table captions and field lookup lists of the old editor's files.
void TLegacyRun::stage45002()
{
    const TIniFile editor = openIni(folder + QStringLiteral("Editor.Ini"));
    for (const QString &t : editor.ReadSection(QStringLiteral("Databases"))) {
        // The name becomes part of a file path below, so one that could lead to another folder is
        // passed over with a warning and the next table is taken. A well-formed name the metadata
        // does not know is treated more strictly and ends the stage.
        if (!IsPlainFileStem(t)) {
            warn(t, QStringLiteral("the name leaves the database folder; its lookup file is refused"));
            continue;
        }
        const TTableProps *props = h.Access->FindTableProps(t);
        if (!props)
            throw EDBKernelError(QStringLiteral("Properties for table '%1' not found.").arg(t));
        const QString caption = TextAfterSecondComma(editor.ReadString(QStringLiteral("Databases"), t, QString()));
        // A label is declared when the file has a caption that differs from the stored one. An
        // empty caption leaves the existing label alone.
        if (!caption.isEmpty() && caption != props->GetCustomProp(QStringLiteral("Label")))
            setTableLabel(t, 45001, caption, true);
        const TIniFile fld = openIni(folder + t + QStringLiteral(".FLD"));
        // The label declaration may have run in between, so the properties are looked up again
        // instead of being used across it.
        props = h.Access->FindTableProps(t);
        // The names are copied first, because the loop below declares changes that reload the
        // table's metadata. Holding on to the property objects while that happens would leave the
        // loop with pointers to replaced data.
        QStringList fields;
        for (int i = 0; props && i < props->GetFieldCount(); ++i)
            fields << props->GetField(i)->FieldName;
        for (const QString &name : fields) {
            const auto field = [&]() -> const TFieldProps * {
                const TTableProps *p = h.Access->FindTableProps(t);
                return p ? p->FindField(name) : nullptr;
            };
            const TFieldProps *f = field();
            if (!f)
                continue;
            // A field the lookup file has no list for keeps the lines it has.
            if (f->GetCustomProp(QStringLiteral("VxType")) == QStringLiteral("$V11") && fld.SectionExists(name)) {
                QStringList list;
                // The count comes from the "Lines" entry and need not equal the number of values
                // read. The keys are numbered by this count: with Lines=3 they are "0,1,2".
                const int count = ReadNumberedIniList(fld, name, QStringLiteral("Lines"), list, QStringLiteral("Line"), true);
                QStringList lines;
                for (int i = 0; i < f->Custom->Count(); ++i) {
                    const QString l = f->Custom->Get(i);
                    // The lengths are those of the two words, so a line is recognised by its
                    // beginning, whatever follows and in any letter case. The old lookup lines are
                    // left out and new ones appended, which avoids having two of each; the other
                    // custom lines are kept.
                    if (l.left(10).compare(QStringLiteral("LookupKeys"), Qt::CaseInsensitive) == 0 ||
                        l.left(12).compare(QStringLiteral("LookupValues"), Qt::CaseInsensitive) == 0)
                        continue;
                    lines << l;
                }
                TStringList values, keys;
                values.Assign(list);
                for (int i = 0; i < count; ++i)
                    keys.Add(QString::number(i));
                lines << QStringLiteral("LookupValues=") + values.CommaText();
                lines << QStringLiteral("LookupKeys=") + keys.CommaText();
                alterFieldFromProps(t, 45001, f, true, lines);
                // The declaration has reloaded the table, so the field is fetched again before its
                // custom lines are tested below.
                f = field();
                if (!f)
                    continue;
            }
            // A field that has lookup keys but no VxType gets the type line. The existing lines
            // are copied first because alterFieldFromProps replaces the whole list.
            if (f->Custom->IndexOfName(QStringLiteral("LookupKeys")) >= 0 &&
                f->Custom->IndexOfName(QStringLiteral("VxType")) < 0) {
                QStringList lines;
                for (int i = 0; i < f->Custom->Count(); ++i)
                    lines << f->Custom->Get(i);
                lines << QStringLiteral("VxType=$V11");
                alterFieldFromProps(t, 45001, f, true, lines);
            }
        }
    }
}

// Reached when runStages has returned without an error, so the version file shows 45002 just for a
// completed run. The busy state is ended here, before the closing lines are logged.
void TLegacyRun::finish()
{
    incMetaCaches();
    h.Access->ReloadTableMetadata(QString(), false);
    TIniFile ver = openIni(folder + QStringLiteral("VARNODEX.VER"));
    ver.WriteString(QStringLiteral("Application"), QStringLiteral("Version"), QStringLiteral("45002"));
    if (h.SetBusy)
        h.SetBusy(false);
    const QString rule(55, QLatin1Char('='));
    log(rule);
    log(Format(h.CompletionText.isEmpty() ? defaultCompletion() : h.CompletionText, h.ProgName,
               QStringLiteral("45002")));
    log(rule);
}

} // namespace legacyconvert_cpp

// ------------------------------------------------------------------ entry

bool ConvertLegacyDatabase(TLegacyConvertHost &Host, int Version)
{
    if (!Host.DBV || !Host.TS || !Host.Access)
        throw Exception(QStringLiteral("The old-database migration needs the setup form's version, description and access"));
    // The stages ask the metadata which tables and fields exist, so it is loaded before anything
    // else.
    Host.Access->LoadMetadata();
    legacyconvert_cpp::processMessages();
    // The machine-wide folder, else the one of the database folder.
    QString shown = Host.MachineUpgradeFolder;
    // Two forms of the folder are kept: shown is the Windows spelling for the message, upgrade the
    // local path that is tested. For the database folder C:\BASE the second attempt shows
    // C:\BASE\UPGRADE.
    QFileInfo upgrade(orvwin::LocalPath(shown));
    // Without a database folder there is no second place to look (an empty
    // folder would name a folder of the working directory).
    if (!upgrade.isDir() && !Host.DatabaseFolder.trimmed().isEmpty()) {
        QString db = Host.DatabaseFolder;
        if (!db.endsWith(QLatin1Char('\\')) && !db.endsWith(QLatin1Char('/')))
            db += QLatin1Char('\\');
        shown = db + QStringLiteral("UPGRADE");
        upgrade = QFileInfo(legacyconvert_cpp::localFolder(Host.DatabaseFolder) + QStringLiteral("UPGRADE"));
        upgrade = QFileInfo(orvwin::ResolvePathCase(upgrade.filePath()));
    }
    // Without an upgrade folder the conversion is refused before the first stage, so the schema
    // and the settings files are still as they were. The caller learns of it through false, not
    // through an exception.
    if (!upgrade.isDir()) {
        ShowErrorMessage(QStringLiteral("Impossible de trouver le répertoire ") + shown);
        return false;
    }
    if (Host.SetBusy)
        Host.SetBusy(true);
    if (Host.BindVersionStart)
        Host.BindVersionStart(true);
    legacyconvert_cpp::TLegacyRun run(Host, Version);
    // On failure the stages recorded so far stay; the cursor does not stay
    // busy (after the version start is unbound).
    auto idle = OnScopeExit([&Host] {
        if (Host.SetBusy)
            Host.SetBusy(false);
    });
    const auto unbound = OnScopeExit([&Host] {
        if (Host.BindVersionStart)
            Host.BindVersionStart(false);
    });
    run.runStages();
    run.finish();
    idle.Dismiss();
    return true;
}

// A database counts as new when it has neither a VERSION row for the module DATABASE nor any of
// the six tables below. One that has lost its version row but still holds, say, PATIENTS is
// therefore treated as an existing database.
bool IsNewDatabase(TDBAccess *Access)
{
    QVariant rowsOf;
    QuerySingleValue(QStringLiteral("select count(*) from VERSION where upper(MODULE)='DATABASE'"), Access, rowsOf);
    if (rowsOf.toInt() > 0)
        return false;
    for (const char *t : {"MEDECINS", "PATIENTS", "MOTCONSU", "MODELS", "EXAMENS", "GLOSS"}) {
        QVariant id;
        QuerySingleValueWithParams(QStringLiteral("select OBJECT_ID(:T)"), {QStringLiteral("T"), QLatin1String(t)}, id,
                                   Access);
        // OBJECT_ID gives null for a name the server does not know, so a value means that the
        // table exists.
        if (id.isValid() && !id.isNull())
            return false;
    }
    return true;
}

// Accepts stored versions from 410 to 45001. For others it returns false without touching the
// database; false can also mean that the upgrade folder was not found.
bool RunLegacyConversionFor45201(TLegacyConvertHost &Host, int StoredVersion)
{
    if (StoredVersion < 410 || StoredVersion >= 45002)
        return false;
    return ConvertLegacyDatabase(Host, StoredVersion);
}

bool RunLegacyConversionForFinance50(TLegacyConvertHost &Host, int StoredVersion)
{
    // The version is tested first, so the database is not queried when it is 439 or higher. A
    // lower version, including 0, is also what an empty database may report, and IsNewDatabase
    // keeps the old stages from being run on one.
    if (StoredVersion >= 439 || IsNewDatabase(Host.Access))
        return false;
    return ConvertLegacyDatabase(Host, StoredVersion);
}

// ----------------------------------------------------------------- helpers

QString &LegacyScrambleTableFile()
{
    static QString file = QStringLiteral(":/vx_setup/legacy/scramble.txt");
    return file;
}

QByteArray LegacyScrambleTable()
{
    static bool loaded = false;
    if (!loaded) {
        // Registers the embedded file by hand, which Qt needs when resources are linked from a
        // static library. The macro may not be used inside a namespace, so this function has to
        // stay at global scope.
        Q_INIT_RESOURCE(legacy);
        loaded = true;
    }
    QFile f(LegacyScrambleTableFile());
    QString hex;
    // Lines that begin with ";" are remarks; the others are joined into one hex text, so the
    // entries may be spread over lines freely. 33 bytes need 66 digits. A file that cannot be
    // opened gives an empty table and ends in the same exception as an incomplete one.
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.trimmed().startsWith(';'))
                hex += QString::fromLatin1(line.trimmed());
    const QByteArray table = QByteArray::fromHex(hex.toLatin1());
    if (table.size() != 33)
        throw Exception(QStringLiteral("The old client's password scramble table (legacy/scramble.txt) is not filled "
                                       "in: the stored passwords cannot be converted"));
    return table;
}

// An empty text stays empty, and a text that cannot be a scrambled password gives "_". Otherwise
// two characters make one byte of the result. The checks of the text come before the check of the
// table, and the one-argument form depends on that order.
QString DescrambleLegacyPassword(const QString &Text, const QByteArray &Table)
{
    if (Text.isEmpty())
        return QString();
    if (Text.size() % 2 != 0)
        return QStringLiteral("_");
    // The codes run from "0" to "F". Lower-case hex letters lie above and are refused. The seven
    // characters between "9" and "A" are let through and count as 0 in HexTextValue.
    for (QChar c : Text)
        if (c.unicode() < 48 || c.unicode() > 70)
            return QStringLiteral("_");
    if (Table.size() != 33)
        throw Exception(QStringLiteral("The password scramble table must hold 33 entries"));
    QByteArray bytes;
    for (qsizetype i = 0; i < Text.size(); i += 2) {
        const qsizetype n = i / 2;
        // The first pair uses entry 1 of the table, not entry 0; entry 0 has its turn at the 33rd
        // pair, after which the sequence repeats. If entry 1 were 3, the pair "41" (65) would give
        // 66, the letter "B".
        bytes.append(char(HexTextValue(Text.mid(i, 2)) ^ quint8(Table.at((n + 1) % 33))));
    }
    return Cp1251::decode(bytes);
}

QString DescrambleLegacyPassword(const QString &Text)
{
    // Texts that are no scrambled password need no table.
    bool plain = Text.isEmpty() || Text.size() % 2 != 0;
    for (QChar c : Text)
        plain = plain || c.unicode() < 48 || c.unicode() > 70;
    // The other form answers these texts before it uses the table, so any table of the right size
    // will do here. A database without scrambled passwords can thus be converted even if the
    // scramble file is not filled in.
    if (plain)
        return DescrambleLegacyPassword(Text, QByteArray(33, '\0'));
    return DescrambleLegacyPassword(Text, LegacyScrambleTable());
}

// Used to compare names without regard to letter case. Letters of kLower are replaced through the
// table, others by Qt's own rule, so "ёж1" becomes "ЁЖ1". A character is replaced by one
// character, so the length does not change.
QString UpperCyrillic(const QString &Text)
{
    QString out = Text;
    for (QChar &c : out) {
        const int i = legacyconvert_cpp::kLower.indexOf(c);
        c = i >= 0 ? legacyconvert_cpp::kUpper.at(i) : c.toUpper();
    }
    return out;
}

// Cuts at the first ";" and then at the first "#", so the parts may come in either order:
// "Pain;2#P:5" and "Pain#P:5;2" both give "Pain". A text with neither mark is returned whole.
QString GlossBaseName(const QString &Text)
{
    return Text.section(QLatin1Char(';'), 0, 0).section(QLatin1Char('#'), 0, 0);
}

// Works digit by digit: "1F" gives 1 * 16 + 15 = 31. Lower-case digits are accepted, and a
// character that is no hex digit counts as 0. The value is an int, so eight digits can exceed it;
// the caller here passes two.
int HexTextValue(const QString &Text)
{
    static const QString digits = QStringLiteral("0123456789ABCDEF");
    int value = 0;
    for (QChar c : Text)
        value = value * 16 + qMax(0, int(digits.indexOf(c.toUpper())));
    return value;
}

// Returns the number stored under CountKey, which can differ from the number of entries added to
// List. Absent keys are skipped and leave no gap. With ClearFirst false the entries are added
// after those already in List.
int ReadNumberedIniList(const TIniFile &File, const QString &Section, const QString &CountKey, QStringList &List,
                        const QString &ItemPrefix, bool ClearFirst)
{
    if (ClearFirst)
        List.clear();
    const int count = File.ReadInteger(Section, CountKey, 0);
    // The loop runs from 0 to count inclusive, which suits lists numbered from 0 or from 1. With a
    // count of 2 and the keys Line1 and Line2, Line0 is passed over and two entries result.
    for (int i = 0; i <= count; ++i) {
        const QString key = ItemPrefix + QString::number(i);
        if (File.ValueExists(Section, key))
            List << File.ReadString(Section, key, QString());
    }
    return count;
}

// Further commas belong to the result: "1,2,A,B" gives "A,B". With fewer than two commas the
// result is empty, which stage45002 takes as having no caption.
QString TextAfterSecondComma(const QString &Text)
{
    const int first = Text.indexOf(QLatin1Char(','));
    const int second = first < 0 ? -1 : Text.indexOf(QLatin1Char(','), first + 1);
    return second < 0 ? QString() : Text.mid(second + 1);
}

// Tells whether a name can be joined to a folder and stay in it: path separators, a colon as in a
// drive letter, "." and ".." are refused, and so is a blank name. The spaces are trimmed for the
// test alone; the caller goes on with the name as it was.
bool IsPlainFileStem(const QString &Name)
{
    const QString n = Name.trimmed();
    return !n.isEmpty() && n != QStringLiteral(".") && n != QStringLiteral("..") && !n.contains(QLatin1Char('/')) &&
           !n.contains(QLatin1Char('\\')) && !n.contains(QLatin1Char(':'));
}
