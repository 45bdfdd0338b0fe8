#pragma once
// Replication key tables and tree levels, for the domain steps.
//
// A replication key table RM_KEYS_<suffix> (one per replica database; the
// suffix is the replica's RM_DATABASES_ID or, later, its DBNAME) maps the
// record numbers and GUIDs of the other database (EXT_REC_ID,
// EXT_KRN_GUID) to the local ones (REC_ID, KRN_GUID) per table.  The
// builders return SQL Server texts and run nothing; every name in them is
// quoted as an identifier or a string literal.
//
// The tree levels: LEVEL1..LEVEL8 of every row of a tree table hold the
// ids of its ancestors from the top down (PARENT 0 or NULL at the top).

#include <QtCore/QString>

class TDBAccess;

// "create table [<table>]" with the seven columns, one per line; with keys,
// then the clustered primary key (TABLE_NAME, EXT_REC_ID) and the indexes
// idxRec_ID, idxGUID and idxExtGUID, all on the filegroup primary.
QString GetRmKeysCreateSQL(const QString &tableName, bool withKeys);
// Copies the rows of one replica from RM_KEYS into RM_KEYS_<id>.
QString GetRmKeysCopySQL(int replicaId);
// Deletes the rows of one replica from RM_KEYS.
QString GetRmKeysDeleteSQL(int replicaId);
// Renames RM_KEYS_<id> to RM_KEYS_<name>.
QString GetRmKeysRenameSQL(int replicaId, const QString &replicaName);
// A select that gives a row when the user table has the column.
QString GetColumnExistsSQL(const QString &tableName, const QString &columnName);
// Adds a VARCHAR(36) NULL column.
QString GetAddGuidColumnSQL(const QString &tableName, const QString &columnName);

// The major version in a server's product version text: the number before
// the first "."; 7 when there is no dot or no number there.
int ServerMajorVersion(const QString &productVersion);
// The rights granted to public on a new key table: select, insert, update
// and delete, and alter on servers above version 8.
QString RmKeysGrantRights(int serverMajorVersion);

// Whether RM_KEYS_<suffix> exists on the access, or was created: an
// existing table gets the GUID columns EXT_KRN_GUID and KRN_GUID it lacks
// (whatever create says); a missing one is created with its keys and
// grants in a transaction when create is set.  A creation that fails is
// rolled back, logged with the server's message and answered false; the
// other statements' errors propagate.  False without an access.
bool EnsureRmKeysTable(TDBAccess *access, const QString &suffix, bool create);

// Recomputes LEVEL1..LEVEL8 of every row of a tree table registered in the
// metadata (its key column from there), updating only rows whose levels
// differ; rows deeper than eight levels or not reachable from the top are
// left alone.  A caption shows a wait window with one step per row.  Server
// errors propagate.
void UpdateTreeLevels(TDBAccess *access, const QString &tableName, const QString &caption);
