#pragma once
// A new link of the table under edit to a master table: the master's key
// columns paired with the referencing columns of this table, the link kind,
// the delete action and whether new referencing columns are required.  On
// acceptance the referencing columns that are missing are added to the
// structure engine's working model (typed like the master's key) and the
// link row is appended.  The "New link" window shows this; this class holds
// what it does.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class TTableStructEngine;
class TTableStruct;

// One key pair: KEY the master's key column, REFERENCE the column of the
// edited table; STORED the row came from the master's key, EXISTS the
// referencing column exists already.
struct TNewLinkKeyRow
{
    QString KEY, REFERENCE;
    bool STORED = false, EXISTS = false;
};

class TNewLinkModel
{
public:
    // Binds to the editor: a table being created presets Required.
    explicit TNewLinkModel(TTableStructEngine *editor);

    // The master tables offered, with the description of a table that the
    // program creates itself (null for a table read from the database).
    void AddTable(const QString &name, TTableStruct *description = nullptr);
    QStringList Tables() const { return tables_; }

    // The master chosen: the key rows are rebuilt from its key (the first
    // primary index of its description, else METATABLE.KEY_FIELDS); a name
    // that is not offered leaves no key rows.
    void ChooseMaster(const QString &name);
    QString Master() const { return master_; }

    // Key rows may be added or removed only with a master named and the
    // current row (-1: none) not one of the master's own.
    bool CanInsertOrDelete(int current) const;
    bool AddKeyRow();
    bool DeleteKeyRow(int at);
    // The KEY of a stored row cannot change (false); REFERENCE follows KEY
    // while it is empty.
    bool SetKey(int at, const QString &key);
    void SetReference(int at, const QString &reference) { Keys[at].REFERENCE = reference; }

    // 0 reference, 1 parent, 2 base, 3 join.  Every kind but reference makes
    // the columns required and fixes that choice; parent and base links
    // cascade their deletes and fix that too.
    void SetKind(int kind);
    int Kind() const { return kind_; }

    bool OkEnabled() const { return !Keys.isEmpty(); }
    // Adds the referencing columns that are missing and the link to the
    // editor's model.  EDBKernelError "Master fields is required" without
    // key rows.
    void Accept();

    QList<TNewLinkKeyRow> Keys;
    bool Required = true, RequiredEnabled = true;
    int DeleteAction = 0; // None, Cascade, Restrict, Set Null, No delete
    bool DeleteActionEnabled = true;

private:
    TTableStructEngine *editor_;
    QStringList tables_;
    QHash<QString, TTableStruct *> descriptions_; // by upper-case name
    QString master_;
    int kind_ = 0;
};

// Asked before a resource (kind 1 a table, 3 a batch report; name its code)
// may be changed.  The statistic-report registry whose access check could
// refuse holds no resources in this program, so every resource may be
// changed.
bool ConfirmResourceAccess(int kind, const QString &name);
