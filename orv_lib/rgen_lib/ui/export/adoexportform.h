#pragma once
// The export formats editor: a modal window over a working copy of an
// export format list.  The user adds, renames, retypes and deletes his own
// formats; the built-in ones are shown read-only.  OK and Apply write the
// working copy back into the calling list and into its INI file.

#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/rgen_lib/export/adoexport.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QToolButton;
class QWidget;

// A list that copies another whole, built-ins included: it adds no formats
// of its own and takes every item.
class TTempADOExportList : public TADOExportList
{
public:
    TTempADOExportList();
    void AddDefaultFormats() override {}
    bool IsFormatAvailable(const TExportItem *item) const override { return item != nullptr; }
};

class TfmADOExport : public TorvCustomForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfmADOExport, TorvCustomForm)
public:
    explicit TfmADOExport(QWidget *Owner = nullptr);
    ~TfmADOExport() override;

    // The window's own texts.
    static QString LC1(int index);

    // Target <- list, the working copy <- the list, the first line selected.
    void LoadList(TADOExportList *list);
    // The item of the selected line, or nullptr.
    TExportItem *SelectedItem() const;
    // Fills the fields from the selected item (Modified stays as it was).
    void ShowItem();
    // OK and Apply: the working copy goes back to the target (and its file).
    void ApplyChanges();

    void ReadIniSettings(TIniFileFake *Ini, const QString &Section) override;
    void WriteIniSettings(TIniFileFake *Ini, const QString &Section) override;

    bool IsModified() const { return Modified; }
    TADOExportList *Target = nullptr;
    TTempADOExportList Working;

    // The builder of the connection-string button for a builder kind (1:
    // the stylesheet file chooser); returns the new text or the current
    // one.  Kind 0 has no builder on this system: the text is edited by
    // hand.
    std::function<QString(int kind, const QString &current)> BuildConnectionString;

    QWidget *pnlItems, *pnlConnectionString, *pnlParams, *pnlCodepage;
    QSplitter *splitter;
    QListWidget *lbItems;
    QToolButton *tbAdd, *tbDelete, *btnBuild, *btnFileName, *btnFilePath;
    QLabel *lblConnectionString;
    QPlainTextEdit *mmoConnectionString;
    QLineEdit *edName, *edFilter, *edExt;
    QComboBox *cboxExporterType, *cbbCodePage;
    QPushButton *btnApply, *btnCancel, *btnOK;

private:
    void SetModified(bool value);
    void RefreshPanels(TExportItem *item);
    void AddClick();
    void DeleteClick();
    void BuildClick();
    void InsertMacro(const QString &macro);
    void ExporterTypeChange();

    bool Modified = false;
    bool showing_ = false;
};

// Opens the editor modally on the list; true when it closed with OK.
bool EditFormats(TADOExportList *list);

// The stylesheet chooser of the XSLT formats: the chosen file's full name,
// or current when the user cancels.
QString ChooseXsltFile(QWidget *parent, const QString &current);
