#pragma once
// The registry through which code runs a query, a command or a transaction
// on a database access object of any kind without depending on its class:
// each access class registers, once, the routines that do so on an instance
// of it, and the dispatch functions find them by the exact class of the
// object they are given (not its ancestors).

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QList>
#include <QtCore/QVariant>

#include <functional>
#include <typeinfo>

class TDataSet; // the data layer's data set

// Parameter types are the data layer's field type codes, one per value.
using TDBParamTypes = QList<int>;
using TDBOpenQueryProc =
    std::function<TDataSet *(TObject *access, const QString &sql, const QVariantList &params, const TDBParamTypes &types)>;
using TDBExecSQLProc =
    std::function<bool(TObject *access, const QString &sql, const QVariantList &params, const TDBParamTypes &types)>;
// kind: 0 begin, 1 commit, 2 roll back.
using TDBTransactionProc = std::function<void(TObject *access, int kind)>;

enum TDBTransactionKind { dbtBegin = 0, dbtCommit = 1, dbtRollback = 2 };

struct TDBComponentInfo {
    TDBOpenQueryProc OpenQuery;
    TDBExecSQLProc ExecSQL;
    TDBTransactionProc Transaction;
};

// Registers the routines for the class; a class already registered keeps
// its first routines.
void RegisterDBComponent(const std::type_info &accessClass, const TDBOpenQueryProc &openQuery,
                         const TDBExecSQLProc &execSql, const TDBTransactionProc &transaction);
template <typename T>
void RegisterDBComponent(const TDBOpenQueryProc &openQuery, const TDBExecSQLProc &execSql,
                         const TDBTransactionProc &transaction)
{
    RegisterDBComponent(typeid(T), openQuery, execSql, transaction);
}
bool IsDBComponentRegistered(const std::type_info &accessClass);
// Frees the registry (done at the end of the process).
void ClearDBComponentRegistry();

// The data set belongs to the registering side (which reuses it): read it at
// once and never free it.  Nothing / false / no action for an object whose
// class is not registered; errors of the routines pass unchanged.
TDataSet *DBOpenQueryEx(TObject *access, const QString &sql, const QVariantList &params, const TDBParamTypes &types);
TDataSet *DBOpenQuery(TObject *access, const QString &sql);
bool DBExecSQLEx(TObject *access, const QString &sql, const QVariantList &params, const TDBParamTypes &types);
bool DBExecSQL(TObject *access, const QString &sql);
void DBTransaction(TObject *access, int kind);
