#pragma once
// The import of translation items from a tab-separated text file: the file
// is shown as it is, the user says which column holds the form class, the
// item name and which language (other kinds are recognised but not
// applied), and the language columns go into the language store.  Nothing
// is saved here: the editor's Save all writes the changes.

#include "orv_lib/common/lang/langexchange.h"
#include "orv_lib/common/ui/forms/superlightform.h"

#include <QtCore/QStringList>

class QAction;
class QComboBox;
class QSplitter;
class QTableWidget;
class QWidget;
class TGradientLabel;
class TLC;

class TfmLangItemsImportByTXT : public TSuperOrvLightForm
{
    ORV_COMPONENT_CLASS(TfmLangItemsImportByTXT, TSuperOrvLightForm)
public:
    explicit TfmLangItemsImportByTXT(QWidget *parent = nullptr);

    // The data types offered for a column: ids 1 to 5 and one per language
    // of the store when the window was made (id 6 + language index).
    int DataTypeCount() const { return int(dataTypeNames_.size()); }
    QString DataTypeName(int Id) const;
    static TLangImportKind GetDataTypeKind(int Id) { return LangImportKindOf(Id); }
    TKeyLanguage *GetDataTypeLanguage(int Id) const;

    // Reads the file (empty: no file) and makes one configuration row per
    // field of its first line.  A read error leaves the configuration empty
    // and propagates.
    void LoadFile(const QString &FileName);
    // The chosen data type of a file column (from 1); -1 for none.  An
    // unknown column raises "<class>.GetDataTypeIDBySL : AColNumber [n] not find!".
    int GetDataTypeIDBySL(int AColNumber) const;
    void SetColumnDataType(int AColNumber, int DataTypeId);
    int GetColNumberByKind(TLangImportKind Kind) const;
    int ConfigRowCount() const;
    // Raises the configuration error texts; the import does not start.
    void CheckConfig();
    // Checks and applies the loaded lines.  Lines that do not fit the columns
    // are skipped and listed in Problems.
    void ImportItems();
    // The import action: question, import, outcome message.
    void RunImportAction();

    QString Text(int Number) const;
    QString LoadedFileName() const { return fileName_; }
    QStringList Lines() const { return lines_; }
    bool Imported = false;
    bool Stopped = false;
    QList<TLangImportProblem> Problems;
    // Closing the window (modal loop end).
    std::function<void()> OnClosed;

    // The window's place and the configuration panel's height, in the
    // section named after the class of LangEditorSettingsFileName(); read
    // each time the window is shown and written each time it is hidden
    // while KeepSettings is set (from creation).
    virtual void RestoreSettings();
    virtual void StoreSettings();
    bool KeepSettings = true;

    TLC *LC;
    QAction *acOpenFile, *acImport, *acClose, *acClearColDataType;
    QWidget *pnlConfig;
    QWidget *pnlFileContent;
    TGradientLabel *lblConfigTitle;
    TGradientLabel *lblFileTitle;
    QTableWidget *CfgGrid;
    QTableWidget *Grid;
    QSplitter *Splitter;

protected:
    void Loaded() override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<int> columnTypes() const;
    void addConfigRow(int colNumber);
    void updateActions();
    void openFileAction();

    QStringList dataTypeNames_; // index = id - 1
    QString fileName_;
    QStringList lines_;
};

// The settings file of the translation windows: VARNODEX.INI in the
// program's folder when the upper-cased program path holds "VARNODEX", else
// the program's path with the extension ".ini".
QString LangEditorSettingsFileName();

// Shows the import window modally; true when an import was run (the editor
// then rebuilds its lists).
bool ShowLangItemsImportByTXT();
