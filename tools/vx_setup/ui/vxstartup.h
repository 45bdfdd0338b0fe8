#pragma once
// The setup program's start-up and its silent run, shared by the program
// and by whatever runs the program's chain in process: the layers'
// initialisers, the process-wide modules, the objects of one run (the main
// form, the connection form, the step data module bound to the form) and
// the run of -silence on a database folder.

#include <QtCore/QString>

#include <memory>

class TAppDialogSilence;
class TdmMedicine;
class TfKernCon;
class TfVxVer;
class TDataModule1;
class TdmVer1;
class TStepCatalog;
class TVxVerSteps;

// Once per process, after the application object: the initialisers of the
// layers the program uses, the setup's own, the server module (the program's
// access, user table MEDECINS) and the web-planning statements, which live
// as long as the program.
void InitVxSetupProgram(bool ReadSettings);
// Frees what InitVxSetupProgram made, at the program's end.
void FinalizeVxSetupProgram();

// The objects of one run, created as the program creates them: the main
// form, the finance module's first data module, the connection form, its
// second data module, then the step data module (the program's catalogue
// unless one is given) bound to the form.  The upgrade run collects the
// versions in the order of the data modules, so the finance module's come
// before the domain versions.  Freed in the reverse order.
class TVxSetupRun
{
public:
    explicit TVxSetupRun(const TStepCatalog *Catalog = nullptr);
    ~TVxSetupRun();
    TVxSetupRun(const TVxSetupRun &) = delete;
    TVxSetupRun &operator=(const TVxSetupRun &) = delete;

    TfVxVer *Form() const { return form_.get(); }
    TdmMedicine *Steps() const { return steps_.get(); }
    TdmVer1 *FinanceVersions() const { return finance1_.get(); }
    TDataModule1 *FinanceStock() const { return finance2_.get(); }

private:
    std::unique_ptr<TfVxVer> form_;
    std::unique_ptr<TdmVer1> finance1_;
    std::unique_ptr<TfKernCon> kernCon_;
    std::unique_ptr<TDataModule1> finance2_;
    std::unique_ptr<TdmMedicine> steps_;
    std::unique_ptr<TVxVerSteps> binding_;
};

// What the command line of -silence gives.
struct TSilentRunOptions
{
    QString Folder; // -config: the database folder
    QString User;
    QString Password;
    bool UseWinNTAuth = false;
};

// The silent run on the setup form: checks the options and the folder's
// version file, reads the folder's information and runs the upgrade with
// the progress on the console.  Raises Exception on a bad option, a folder
// that names no usable database, a failure or a refusal of the run.
void RunSilentUpgrade(TfVxVer *Form, TAppDialogSilence &Dialog, const TSilentRunOptions &Options);
