#pragma once
// The module "MESSAGING": the tables of internal messages, the stored
// procedures that send messages and turn rows of event views into messages,
// the Agent job that deletes dead messages, and the rows of the jobs table
// that the service runs.

#include "orv_lib/dbkernel/schema/run/modulesetup.h"

#include <functional>

class TTableStruct;

class TMessagingSetup : public TModuleSetup
{
    ORV_COMPONENT_CLASS(TMessagingSetup, TModuleSetup)
public:
    explicit TMessagingSetup(QObject *owner = nullptr);
    QString GetModuleName() const override { return QStringLiteral("MESSAGING"); }
    // The work done around the declared versions; 3, 4, 5 and 10, which
    // declare no tables, are recorded once their work is done.
    void ExecuteVersion(int version) override;

    // "TMessagingSetup.Create: Access.UserTableName not defined." for an
    // access without a user table.
    static void CheckCreation(TDBAccess *access);

    static void UpgradeTo1(TDBAccess *access) { UpgradeModule<TMessagingSetup>(access, 1); }
    static void UpgradeTo2(TDBAccess *access) { UpgradeModule<TMessagingSetup>(access, 2); }
    static void UpgradeTo3(TDBAccess *access) { UpgradeModule<TMessagingSetup>(access, 3); }
    static void UpgradeTo4(TDBAccess *access) { UpgradeModule<TMessagingSetup>(access, 4); }
    static void UpgradeTo5(TDBAccess *access) { UpgradeModule<TMessagingSetup>(access, 5); }
    static void UpgradeTo6(TDBAccess *access) { UpgradeModule<TMessagingSetup>(access, 6); }
    static void UpgradeTo7(TDBAccess *access) { UpgradeModule<TMessagingSetup>(access, 7); }
    static void UpgradeTo9(TDBAccess *access);
    static void UpgradeTo10(TDBAccess *access) { UpgradeModule<TMessagingSetup>(access, 10); }
    // Records version 10 without its work.
    static void MarkVersion10(TDBAccess *access);

    static constexpr int LastVersion = 12;

    TTableStruct *tsMessages = nullptr;  // version 1 MSG_MESSAGES
    TTableStruct *tsReceiving = nullptr; // version 1 MSG_RECEIVING

protected:
    void CreatedWithAccess() override;

private:
    void createAgentJob();
    void recordVersion(int version);
};

// The Agent job script of version 1 for a database: every "<DATABASENAME>"
// (any letter case) becomes the database name as a quoted literal.
QString MessagingJobScript(const QString &databaseName);

// The question asked when the Agent job cannot be made ("continue the
// installation?"); true goes on.  The setup program's window part installs
// the timed question; without it the factory's dialog asks (in silent mode
// the silent dialog logs it and answers Yes).
using TSetupQuestionFunc = std::function<bool(const QString &text)>;
void SetSetupQuestionFunc(TSetupQuestionFunc func);
bool AskSetupQuestion(const QString &text);
