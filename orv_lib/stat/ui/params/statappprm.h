#pragma once
// TfrmStatAppPrm: the base class of the run-parameter frame that a program
// embedding the framework may register (through the kernel's
// TStatAppPrmClassRegistry) to convert money columns into a currency at the
// rate of a date.  The parameter form places its panel pCustom above the
// filter rows and consults it while building conditions, resolving
// parameters, describing the filters, filtering result records and saving
// parameter sets.  Every virtual keeps the base answer given in its note;
// this system registers no frame.

#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/stat/params/filterrows.h"

class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class TDataSource;
class TDBLookup;
class TIniFileFake;
class TOrvClientDataSet;

class TfrmStatAppPrm : public TorvCustomForm, public IStatRunParameterFrame
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfrmStatAppPrm, TorvCustomForm)
public:
    explicit TfrmStatAppPrm(QWidget *Owner = nullptr);
    ~TfrmStatAppPrm() override;

    // ---- components
    QFrame *pCustom, *pDevise;
    QLabel *lDevise, *Label3, *Label4;
    TDBLookup *fDevise;
    // The rate date, chosen in its own drop-down calendar.
    QDateEdit *fBaseDate;
    QLineEdit *fCours;
    TOrvClientDataSet *CDSDevise;
    TDataSource *DSDevise;

    // ---- the virtual operations, in slot order
    // Nothing.
    virtual void SaveExtra(TIniFileFake &Ini);
    virtual void LoadExtra(TIniFileFake &Ini);
    // Every field of CDSDevise into section Conversion (dates as
    // dd/mm/yyyy); back field by field when the text is not empty, without
    // a rate lookup.
    virtual void SaveValues(TIniFileFake &Ini);
    virtual void LoadValues(TIniFileFake &Ini);
    // 1.0.
    virtual double LookupRate();
    // CDSDevise made again empty with its one record.
    virtual void ResetValues();
    void ApplyToForm(TStatFilterRows &Rows) override;
    void AddDescriptionLines(QStringList &Lines) override;
    // SaveValues then SaveExtra; LoadValues then LoadExtra.
    virtual void SaveToIni(TIniFileFake &Ini);
    virtual void LoadFromIni(TIniFileFake &Ini);
    // ResetValues while CDSDevise is open.
    virtual void ClearValues();
    void FilterRecord(TDataSet *DataSet, bool &Accept) override;
    // Whether the batch (any node's request) or the request converts a
    // currency; the currency panel is shown only then, with its record
    // reset.  Another source raises its class name and ": unrecognized
    // request source.".
    virtual bool BindSource(QObject *Source, TStatReport *Report, TDataSet *Filters);
    // A pending edit posted, then COURS.
    double GetRate() override;
    // Whether GetRate differs from the rate handed out last (remembered).
    bool RateChanged() override;
    bool AddConditions(TDBRequest *Target) override;
    bool ResolveFrameParam(TParam &Param) override;
    bool CountsAsFilter(TFieldProps *Field) override;
    bool NeedsRecordFilter(TDataSet *Result) override;
    // The class operations (the kernel's registry holds those of the
    // registered class).
    static bool ConvertsExpressions() { return false; }
    static int DefaultLookupMasterFilters() { return 0; }
    static bool AllowsConversion() { return true; }

    // The date chosen in fBaseDate written into BASE_DATE.
    void pckChange();

protected:
    void FormCreate() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void dataChanged(TField *Field);
    void showRecord();
    double lastRate_ = 0;
    bool keypadDecimal_ = false;
    bool loading_ = false;
};
