#pragma once
// The shared constant tables: TLC components on two process-wide data
// modules, translated like any form.  TLCC holds the general tables of the
// framework (reached by table name through LCText / LCTextByKey) and hands a
// set of its texts to process-wide text variables when it is created;
// TOrvLocalData holds further tables (reached through GetOrvLocalData).

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/common/lang/lc.h"

ORV_DECLARE_EXCEPTION(ELCTableError, EOrvException);

class TLCC : public TDataModule
{
    ORV_COMPONENT_CLASS(TLCC, TDataModule)
public:
    // Raises "Instance of TLCC is already created. Only one can be" while
    // another instance exists.
    explicit TLCC(QObject *owner = nullptr);
    ~TLCC() override;

    TLC *LC1, *db_list, *db_edit, *sys_msg, *db_sql, *month, *day, *grid_const, *btn_cap, *rep_proc, *batch_rep,
        *ado_export, *lcMAPI, *lcPMMenu, *lcExcelImport, *go_flt, *lcHeConvert, *lcSpellCheck, *lcPdfCreator,
        *lcLinkTableKind;

    static TLCC *Instance();

protected:
    // Fills the text variables in the language chosen at this moment.
    void FormCreate() override;
};

// The TLC of that name on the TLCC module (created first when needed);
// ELCTableError "LC component %s not found." when there is none.
TLC *FindLCCTable(const QString &name);
QString LCText(const QString &tableName, int index);
QString LCTextByKey(const QString &tableName, const QString &key);
// Frees the module and empties the text variables.
void FreeLCC();

class TOrvLocalData : public TDataModule
{
    ORV_COMPONENT_CLASS(TOrvLocalData, TDataModule)
public:
    explicit TOrvLocalData(QObject *owner = nullptr);
    ~TOrvLocalData() override;
    TLC *Config, *IntervalKindFormats, *Lookup, *CurePlansControl, *ReportViewer, *HyperViews, *Common, *System, *Year,
        *DBAccess, *HelpLC, *LCRights, *lcUser, *Macro, *Devers2, *RtParams, *lcRep;
};

TOrvLocalData *GetOrvLocalData();
void FreeOrvLocalData();

// The sentence for a failed start of a program or document: Code is the
// start result of OpenFileViaShellExecute (0 to 32 are failures, as the
// Windows shell numbers its start errors; here a missing file
// gives 2, a missing folder 3 and a file no program opens 31), Name the
// file, folder or program concerned.  Codes without a sentence of their own
// give "Ошибка вызова OnHelp : Результат = <code>"; above 32 (success) the
// text is empty.
QString GetErrorCodeMessage(int Code, const QString &Name);

// Registers the classes of this library with the class registry.
void RegisterLocalizationClasses(TTranslator *translator);

// Text variables, filled when TLCC is created.
extern QString lccDeleteRecordQuestion, lccFieldRequiredFmt, lccDeleteUsedInTableFmt, lccRecordUsedInTableFmt,
    lccOkCaption, lccCancelCaption, lccFieldFormatFmt, lccEmptySelection, lccSavingData, lccDbVersionMismatchFmt,
    lccDbNeedsUpgrade, lccDeleteSelectionFmt, lccDeleting, lccCannotDeleteRecord, lccStartImpossible,
    lccRunDbUpgradeQuestion, lccCurrentRecord, lccEmptySetContinue, lccRecordEditing, lccIgnoreCaption,
    lccIgnoreAllCaption, lccAbortCaption, lccLookupButtonHint, lccMergeStage, lccGenerationStage,
    lccFormulaOneLoadErrorFmt, lccReportsCaption, lccDuplicateId, lccCachingData, lccMergingTemplates,
    lccLastRecordCode;
// Lines 1 to 37 of grid_const (index 0 unused).
extern QString lccGridTexts[38];
