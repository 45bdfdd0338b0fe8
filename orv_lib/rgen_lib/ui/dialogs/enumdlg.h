#pragma once
// The row-numbering panel: the levels of a column's multi-level row
// numbering, each level's settings and sample lines.  It runs on its own
// as a dialog or embedded in the column properties dialog.

#include "orv_lib/rgen_lib/ui/dialogs/modalform.h"

#include <QtCore/QRect>

#include <memory>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TEnumInfo;

class TfrmEnumRows : public TRptModalForm
{
    ORV_COMPONENT_CLASS(TfrmEnumRows, TRptModalForm)
public:
    explicit TfrmEnumRows(QWidget *parent = nullptr);
    ~TfrmEnumRows() override;

    static TfrmEnumRows *Create(QWidget *parent = nullptr);
    // The panel shown inside parent over rect, without its own buttons.
    static TfrmEnumRows *CreateEmbedded(QWidget *parent, const QRect &rect);

    QGroupBox *gbLevels;
    QLabel *lblLevel;
    QLineEdit *edLevel;
    QSpinBox *UpDown2;
    QListWidget *lbLevel;
    QGroupBox *gbLevel;
    QCheckBox *cbEnabled;
    QLabel *lblCount;
    QLineEdit *edCount;
    QSpinBox *UpDown1;
    QCheckBox *cbTrough, *cbFull;
    QLabel *lblDelimiter;
    QLineEdit *edDelimiter;
    QGroupBox *gbSample;
    QPlainTextEdit *mmSample;
    QCheckBox *cbEnumDisabled;
    QFrame *Bevel1;
    QPushButton *btnOk, *btnCancel;

    bool Embedded = false;
    std::unique_ptr<TEnumInfo> Working;
    QString LevelCaption;
    int SelectedLevel = -1;

    void Refresh();
    void ShowLevel();
    void SelectLevel(int index);
    void Store();
    // Takes the level count typed into edLevel.
    void ApplyLevelCount();
    QString BuildSample();

protected:
    void FormCreate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void changed();
    int updating_ = 0;
};
