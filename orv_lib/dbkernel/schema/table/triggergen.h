#pragma once
// The generated triggers of a described table: "tI_", "tU_" and "tD_"
// followed by the table name.  They hold referential integrity (parent
// checks on insert, cascades, restricts and reference clearing on delete),
// the audit columns with the GUID fill, replication row versions, mirror
// keys and the change trace.  The texts are built line by line in the
// description's WorkLines from what the metadata rows say (METATABLE,
// METAFIELD, TABLELINK) and installed on the description's access: an
// existing trigger is altered, a missing one created, and an empty text
// drops the trigger.  SQL Server and Oracle texts; the Oracle ones are only
// built and sent, nothing here asks an Oracle catalog but USER_TRIGGERS.
//
// Generated SQL Server triggers need, in the database, the function
// dbo.TriggersEnabled() (0 switches them all off), dbo.orv_guid(), the
// messages 51001 and 51002 (two text arguments each) and 100000, and the
// tables KRN_SYS_SESSIONS, RM_DATABASES, KRN_SYS_TRACE,
// KRN_SYS_DELETE_TRACE and REC_VERSION; they belong to the kernel objects.

#include <QtCore/QChar>
#include <QtCore/QString>

class TDBAccess;
class TLightQuery;
class TStrings;
class TTableStruct;

namespace triggergen_cpp {
struct TTriggerTextMemo;
// The table a SQL Server trigger's first line names: the word after "on"
// (and an optional "dbo.") in "[create |alter ]trigger <name> on <table> ...",
// keywords in any case, words of letters, digits and "_", blanks of space,
// tab and line-break characters; empty when the line is not of that form.
QString triggerTableOf(QStringView line);
}

// The lines of a user section, between these two marker lines.
extern const char *const TriggerUserSectionBegin; // "--------- Begin of user section -----------"
extern const char *const TriggerUserSectionEnd;   // "---------- End of user section ------------"

// Installs a trigger text on the access (server type 1 SQL Server, 2
// Oracle).  SQL Server: the trigger is looked up in sysobjects; the first
// line gets "alter " when it exists, "create " when not; no lines drop an
// existing trigger (and do nothing for a missing one).  Oracle texts begin
// with "create or replace"; no lines do nothing.  The text is sent as one
// statement without parameter parsing, every @name token upper-cased; the
// first line of lines keeps its prefix afterwards.
void CreateOrAlterTrigger(TDBAccess *access, const QString &name, int serverType, TStrings &lines);

// Builds and installs the generated triggers of one description, on the
// description's work queries (bound by the caller, else to GetAccess) in
// the dialect of its version (or of its access when the version has none).  Not reentrant: one generator works
// on one description at a time, and the description's WorkLines holds the
// text of the last trigger built.
class TTriggerGenerator
{
public:
    explicit TTriggerGenerator(TTableStruct &table);
    ~TTriggerGenerator();
    TTriggerGenerator(const TTriggerGenerator &) = delete;
    TTriggerGenerator &operator=(const TTriggerGenerator &) = delete;

    TTableStruct &Table;
    TDBAccess *Access;
    // 1 SQL Server, 2 Oracle.
    int ServerType;

    // The name the table's triggers carry: NewName when set, else the
    // upper-cased TableName.
    QString TriggerTableName() const;

    // Build the text into WorkLines without installing it; false (and
    // WorkLines untouched) when the description does not call for the
    // trigger.  An empty WorkLines after true means the trigger goes.
    bool GenerateInsertTrigger();
    bool GenerateUpdateTrigger();
    bool GenerateDeleteTrigger(const QString &table, const QString &name);

    // Build and install, when the description calls for the trigger.
    void BuildInsertTrigger();
    void BuildUpdateTrigger();
    // The delete trigger of table (the description's own or a master
    // table's); name is written into the text (callers pass table twice).
    void BuildDeleteTrigger(const QString &table, const QString &name);
    // The delete triggers that a change of the description touches: its
    // own and those of its masters.
    void RebuildDeleteTriggers();
    // One trigger of the description's table, rebuilt whether or not its
    // parts changed (ChangedTriggerParts is set for the call and restored).
    void RebuildInsertTrigger();
    void RebuildUpdateTrigger();
    void RebuildDeleteTrigger();
    // Drops the three triggers of the table (delete, insert, update).
    void DropTableTriggers();

private:
    void install(const QString &trigger);
    // The query the trigger texts and drops go on, made on first use, with
    // the work query's settings but without parameters: the work queries
    // keep their parameterised reads between two triggers, and no query
    // switches between a trigger's text and a read with parameters (the
    // switch reads the text it leaves again for parameter markers).
    TLightQuery *statementQuery();
    // The description's work queries (Table.WorkQuery...).
    TLightQuery *workQuery_;  // link rows and the existence of triggers
    TLightQuery *workQuery2_; // the second link list
    TLightQuery *workQuery3_; // the METATABLE row
    // The query for single answers while the others hold rows, made on
    // first use (most generators read nothing on it).
    TLightQuery *ownQuery();
    TLightQuery *ownQuery_ = nullptr; // owned
    TLightQuery *statementQuery_ = nullptr; // owned
    // Within a run, the memo of the text the last Generate... made or
    // found (the statement sent of it is kept there), else nullptr.
    triggergen_cpp::TTriggerTextMemo *madeText_ = nullptr;
};

// Appends to lines (a trigger part of a description) the block that writes
// one SIGEMS_EVENTS row per record of source while the parameter
// SIGEMS_CHECK_PAT of fm_params is '1': the record's key (tableName +
// "_ID"), the record type, the action type and the external code from
// extCodeField, with a key from up_get_id and the server's time.
void AddSigemsTriggerBlock(TStrings &lines, const QString &source, const QString &extCodeField,
                           const QString &tableName, QChar recordType, QChar actionType);
