#pragma once
// The name and scope of a saved parameter set.  The parameter form gives
// the dialog what it knows of the saved sets (TStatSaveAsData) and takes
// its answer on OK (TStatSaveAsResult); the dialog decides from the data
// which of its options it shows: the shared/private choice only when
// sharing is offered, the global default box only for a shared report.

#include "orv_lib/stat/params/paramsets.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TfStatSaveAs : public QDialog
{
    Q_OBJECT
public:
    explicit TfStatSaveAs(QWidget *parent = nullptr);

    QWidget *pShare, *pOwner, *pDefault, *pBottom;
    QLabel *lName, *lOwner;
    QComboBox *cbName, *cmbOwner;
    QRadioButton *rbCommon, *rbPrivate;
    QCheckBox *fDefault, *cbDefaultGlobal;
    QPushButton *bOk, *bCancel;

    // The values of the saved sets; sets the controls from them.
    void SetData(const TStatSaveAsData &data);
    const TStatSaveAsData &Data() const { return data_; }

    // 0 for a shared set, else the owner chosen, else the current user.
    int GetOwner() const;
    // Whether the global default must be rewritten.
    bool GlobalDefaultChanged() const;
    TStatSaveAsResult Result() const;

    // The steps of the dialog (also run by its controls).
    void UpdateControls();
    void ScopeChanged();
    void NameChanged();
    void fDefaultClick();
    void cbDefaultGlobalClick();

    // Fills cmbOwner for the private scope (empty for the shared one).
    void RebuildOwners();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TStatSaveAsData data_;
    QString shownGlobal_;
    int currentOwner_ = 0;
    bool updating_ = false;
    bool rebuilding_ = false;
    bool nameKnown(const QString &name) const;
};
