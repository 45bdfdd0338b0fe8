#pragma once
// The base of the module setups: a data module that keeps the schema of one
// optional database module (its TDBVersion components and the TTableStruct
// components bound to them) and brings the module from its stored version
// to a target, one version after the other.  A setup lives for one call of
// UpgradeModule and is freed at its end.

#include "orv_lib/common/core/classreg.h"

#include <QtCore/QString>

class TDBAccess;
class TDBVersion;
class TModuleSetup;

// The class reference of a module setup: its virtual constructor
// (TModuleSetup::ClassRef<T>() gives the one of a class T).
using TModuleSetupClass = TModuleSetup *(*)(QObject *owner, TDBAccess *access);

class TModuleSetup : public TDataModule
{
    ORV_COMPONENT_CLASS(TModuleSetup, TDataModule)
public:
    // The connection of every version, description and query of the
    // module; not owned.
    TDBAccess *Access = nullptr;

    // The module's name in VERSION.MODULE.
    virtual QString GetModuleName() const = 0;
    // Executes version number N of the module: every TDBVersion of that
    // number in component order; with no TDBVersion at all a bare version N
    // (no tables) is made, executed and freed, so that N is recorded; a
    // number the module declares no version for is passed over.
    virtual void ExecuteVersion(int version);

    // The module's name and access go to the version (whatever it declared).
    void InitVersion(TDBVersion *version);
    // The module's stored version, 0 without a VERSION row.  The name is
    // compared upper-cased, as SetModuleVersion writes it.
    int GetDBVersion();
    // Executes every version above the stored one up to target, ascending;
    // the first failure ends it (the versions before it stay committed).
    void ExecuteVersions(int target);

    // The virtual constructor of class T: refuses an access whose database
    // name is empty ("Access.DatabaseName is not defined") before anything
    // is made; then builds the module through the factory (its components
    // and its creation code), stores the access and initialises every
    // TDBVersion in component order, then calls CreatedWithAccess.  A class
    // with checks of its own before the construction declares its own
    // static CheckCreation (calling this one first).
    template <class T>
    static TModuleSetup *CreateWithAccess(QObject *owner, TDBAccess *access)
    {
        T::CheckCreation(access);
        T *setup = CreateDataModule<T>(owner);
        try {
            setup->bindAccess(access);
        } catch (...) {
            delete setup;
            throw;
        }
        return setup;
    }
    template <class T>
    static TModuleSetupClass ClassRef()
    {
        return &TModuleSetup::CreateWithAccess<T>;
    }

    // Creates the setup through the class reference (no owner), executes
    // its versions up to target and frees it, also when a version fails.
    static void UpgradeModule(TModuleSetupClass setupClass, TDBAccess *access, int target);
    template <class T>
    static void UpgradeModule(TDBAccess *access, int target)
    {
        UpgradeModule(ClassRef<T>(), access, target);
    }

    static void CheckCreation(TDBAccess *access);

protected:
    explicit TModuleSetup(QObject *owner = nullptr);
    // The last step of the virtual constructor, with Access set and the
    // versions initialised; nothing by default.
    virtual void CreatedWithAccess() {}

private:
    void bindAccess(TDBAccess *access);
};

// Helpers of the module setups.

// Drops the stored procedure `name` when it exists, then executes text (the
// procedure's creation) as one statement, sent as it stands.
void RecreateProcedure(TDBAccess *access, const QString &name, const QString &text);
// A text that begins with "select" (any case) is opened and its row count
// returned; any other is executed and 0 returned.
int ExecSqlOrCount(TDBAccess *access, const QString &text);
// The key (<table>_ID) of the one row of table that meets condition (SQL as
// written; its values come quoted by the caller): -1 without a row;
// "The some records given when only one expected" with several.
int SelectSingleId(TDBAccess *access, const QString &table, const QString &condition);
