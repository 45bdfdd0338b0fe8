#pragma once
// The custom upgraders: classes that declare the table changes of one
// domain step through callbacks, so that whoever runs them binds the
// declarations to a buffer of its own (the step engine binds its running
// step).  Also the clone of a live table's structure under a new name.

#include "orv_lib/dbkernel/schema/table/tablestruct.h"

#include <functional>
#include <memory>

class TStringList;
class TStrings;

class TCustomDBUpgrader
{
public:
    using TNewTableEvent = std::function<TTableStruct *(TDBVersion *Version)>;
    using TTableDoneEvent = std::function<void(TTableStruct *Table)>;
    using TAddFieldEvent = std::function<void(TTableStruct *Table, const QString &FieldName, const QString &NewName,
                                              TDataType DataType, int Size, int Precision, TFieldOptions Options,
                                              TUpgradeAction UpgradeAction, const QString &Caption,
                                              TStrings *CustomLines)>;
    using TAddIndexEvent = std::function<void(TTableStruct *Table, const QString &Name, const QString &NewName,
                                              const QString &IndexFields, TIndexStructOptions Options,
                                              TUpgradeAction UpgradeAction, bool Primary)>;
    using TAddLinkEvent = std::function<void(TTableStruct *Table, const QString &MasterTable,
                                             const QString &MasterFields, const QString &NewMasterFields,
                                             const QString &MasterKeyFields, TDeleteAction DeleteAction,
                                             TUpgradeAction UpgradeAction, const QString &Caption,
                                             TStrings *CustomLines)>;
    using TExecResourceEvent = std::function<void(const QString &ResourceName)>;

    TCustomDBUpgrader();
    virtual ~TCustomDBUpgrader();
    TCustomDBUpgrader(const TCustomDBUpgrader &) = delete;
    TCustomDBUpgrader &operator=(const TCustomDBUpgrader &) = delete;

    TNewTableEvent OnNewTable;
    TTableDoneEvent OnTableDone;
    TAddFieldEvent OnAddField;
    TAddIndexEvent OnAddIndex;
    TAddLinkEvent OnAddLink;
    TExecResourceEvent OnExecResource;
    // The custom lines a declaration passes on; the callback copies them.
    TStringList *ScratchLines;

    // Declares the step's changes; nothing in the base.
    virtual void Execute(TDBVersion *Version);

    // The forwarding operations: each calls its bound method and does
    // nothing unbound, except NewTable, which needs OnNewTable (an
    // EDBKernelError without it).  The new table takes the version's access.
    TTableStruct *NewTable(TDBVersion *Version);
    void TableDone(TTableStruct *Table);
    void AddField(TTableStruct *Table, const QString &FieldName, const QString &NewName, TDataType DataType, int Size,
                  int Precision, TFieldOptions Options, TUpgradeAction UpgradeAction, const QString &Caption,
                  TStrings *CustomLines);
    void AddIndex(TTableStruct *Table, const QString &Name, const QString &NewName, const QString &IndexFields,
                  TIndexStructOptions Options, TUpgradeAction UpgradeAction, bool Primary);
    void AddLink(TTableStruct *Table, const QString &MasterTable, const QString &MasterFields,
                 const QString &NewMasterFields, const QString &MasterKeyFields, TDeleteAction DeleteAction,
                 TUpgradeAction UpgradeAction, const QString &Caption, TStrings *CustomLines);
    void ExecResource(const QString &ResourceName);

    // Declares in Table a new table NewTableName with the live structure
    // of PatternTable: the key becomes NewTableName + "_ID" (also in the
    // indexes, whose names take the new table's name for the pattern's);
    // with both masters given, the links to OldMasterTable move to
    // NewMasterTable with their field renamed NewMasterTable + "_ID".
    void CloneTableFromPattern(TTableStruct *Table, const QString &PatternTable, const QString &NewTableName,
                               const QString &OldMasterTable, const QString &NewMasterTable);

protected:
    // ScratchLines filled with the lines, for a custom-lines argument.
    TStrings *lines(const QStringList &items);
};

// The class reference of an upgrader.
using TCustomDBUpgraderClass = std::unique_ptr<TCustomDBUpgrader> (*)();
template <class T> std::unique_ptr<TCustomDBUpgrader> CreateDBUpgrader()
{
    return std::make_unique<T>();
}

// Step 751111: letters' PDF, images' signature file, the patients' e-mail
// flag, the attachments of messages and the e-mail settings (one default
// row added after the table is made).
class TLettersAttachmentsDbUpgrader : public TCustomDBUpgrader
{
public:
    void Execute(TDBVersion *Version) override;
};

// Step 751167: the delivery columns of MSG_MESSAGES.
class TMessagesLoggingDbUpgrader : public TCustomDBUpgrader
{
public:
    void Execute(TDBVersion *Version) override;
};

// Step 751168: the log tables of messages, receivers and attachments.
class TMessagesLoggingDbUpgrader2 : public TCustomDBUpgrader
{
public:
    void Execute(TDBVersion *Version) override;
};

// Step 751169: the procedure that moves a message into the log tables.
class TMessagesLoggingDbUpgrader3 : public TCustomDBUpgrader
{
public:
    void Execute(TDBVersion *Version) override;
};

// The after-execute handler of EMAIL_PARAMS: one row with SEND_TYPE 1.
void InsertDefaultEmailParams(TObject *Sender, bool &Continue);
