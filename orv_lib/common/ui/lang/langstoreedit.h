#pragma once
// The translator's window: every translatable form class of the program in a
// list or a class tree, the translatable items of the selected form (or of
// all forms) in a grid with one column per language, each cell coloured by
// its translation state, editing tools (reset, restore, "[AsIs]",
// exclusion, cut, copy, paste of tab-separated text, search), the form's
// help-context id, moving a form to another language-file module, adding a
// language, saving, and the exchange with text files (export, form list,
// import) and with another program copy's language files (transfer).
// A process has at most one editor window; closing it only hides it.

#include "orv_lib/common/lang/langstore.h"
#include "orv_lib/common/ui/forms/superlightform.h"

#include <QtCore/QList>
#include <QtGui/QColor>
#include <QtGui/QFont>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QTimer;
class QVBoxLayout;
class QWidget;
class TLC;
class TIniFileFake;
namespace langstoreedit_cpp {
class TWait;
}

// Remembered widths of the grid's columns.
class TLSEColumnInfo : public TObject
{
public:
    int FormName = 100;
    int ItemName = 100;
    int DefValue = 100;
    int FirstLangValue = 233;
};

// One legend entry's look.
struct TLegendItem {
    TLegendItem(QColor brush, bool strikeOut, QColor font) : BrushColor(brush), FontColor(font), StrikeOut(strikeOut) {}
    TLegendItem(QColor brush, QColor font) : BrushColor(brush), FontColor(font) {}
    QColor BrushColor;
    QColor FontColor;
    bool StrikeOut = false;
};

// The colours of the translation states (legend entries 1 to 6); an invalid
// colour means the system's window or window-text colour.
enum TLangCellState {
    lcsTranslated = 1,
    lcsUntranslated = 2,
    lcsUnused = 3,
    lcsDictionary = 4,
    lcsInherited = 5,
    lcsExcluded = 6
};
TLegendItem LangLegendLook(TLangCellState state);

class TLangStoreEditForm : public TSuperOrvLightForm
{
    ORV_COMPONENT_CLASS(TLangStoreEditForm, TSuperOrvLightForm)
public:
    explicit TLangStoreEditForm(QWidget *parent = nullptr);
    ~TLangStoreEditForm() override;

    // Opens (creating when needed) the process's editor for a language code
    // (empty or "???": no language is added).
    static TLangStoreEditForm *ShowForLanguage(const QString &LangCode);
    // The process's editor, nullptr before the first ShowForLanguage.
    static TLangStoreEditForm *Instance();
    // Frees the process's editor (tests, end of the application).
    static void FreeInstance();

    void AddLanguage(const QString &LangCode);
    void RebuildColumns();
    void RebuildFormList();
    void RefreshItems(bool Collect);
    void SelectForm(TLangFormStore *Form);
    void LocateItem(TLangItem *Item);
    bool FormPassesFilter(TLangFormStore *Form);
    bool ItemPassesFilter(TLangItem *Item);
    TLangFormStore *SelectedForm() const;
    void RestoreSettings();
    void StoreSettings();
    QString SettingsFileName() const;

    // Grid geometry of the current layout.
    bool ByCurrentForm() const { return filterByCurrentForm_; }
    int FormColumn() const { return filterByCurrentForm_ ? -1 : 1; }
    int ItemColumn() const { return filterByCurrentForm_ ? 1 : 2; }
    int DefaultColumn() const { return ItemColumn() + 1; }
    int FirstLangColumn() const { return ItemColumn() + 2; }
    // The language of a grid column (nullptr outside language columns).
    TKeyLanguage *LanguageOfColumn(int Col) const;
    // The item of a data row (rows counted from 1 as in the row numbers).
    TLangItem *ItemOfRow(int Row) const;
    int RowOfItem(TLangItem *Item) const;
    QList<TLangItem *> ShownItems() const { return shown_; }
    // The state the cell is drawn in (0: no state colour).
    TLangCellState CellState(int Row, int Col);

    // Editing (current cell of the grid).
    void MarkAsIs();
    void ResetToDefault();
    void RestoreSavedValue();
    void ToggleExcluded();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void PasteText(const QString &Text);
    void SaveAll();
    // True when the window may close (asks about unsaved changes).
    bool CloseQuery();
    // Moves the selected form to a module (empty: the main language file).
    void MoveSelectedForm(const QString &Module);
    bool SearchNext(bool Forward);
    bool CellMatches(const QString &Text) const;
    void SetHelpContextText(const QString &Text);

    // Exchange.
    void ExportAllItems(const QString &FileName);
    void ExportFormList(const QString &FileName);
    // The transfer from the alternate folder for the current row's form;
    // the folder is asked once per showing unless already confirmed.
    void TransferFromAlternateVersion();
    QString AlternateFolder;
    bool AlternateFolderConfirmed = false;
    // Asks for the alternate folder (replaceable for tests); empty: cancelled.
    std::function<QString(const QString &Start)> AskFolder;
    // Asks for a text (language code, module name); false: cancelled.
    std::function<bool(const QString &Prompt, QString &Value)> AskText;

    int GridRowCount() const; // data rows
    QString CellText(int Row, int Col) const;
    QTableWidgetItem *Cell(int Row, int Col) const;
    void SetCurrentCell(int Row, int Col);
    void SelectRange(int Top, int Left, int Bottom, int Right);

    QString Text(int Number) const;
    QString Text(const QString &Name) const;

    TLC *LC;
    TLC *lcLegend;
    QWidget *ToolBar;
    QSplitter *Splitter;
    QWidget *FormTreePanel;
    QLabel *FormNameFilterLabel;
    QLineEdit *FormNameFilterEdit;
    QTreeWidget *FormTree = nullptr;
    QTabWidget *Pages;
    QWidget *tsTranslate;
    QWidget *tsPreview;
    QWidget *tsFormHelp;
    QTabWidget *PreviewPages;
    QCheckBox *ShowInheritedCheckBox;
    QCheckBox *ShowTranslatedCheckBox;
    QCheckBox *ShowEmptiesCheckBox;
    QCheckBox *chkShowExcluded;
    QCheckBox *FilterByCurrentFormCheckBox;
    QToolButton *ParentFormLabel;
    QTableWidget *Grid = nullptr; // (the event filter runs before every part is made)
    QWidget *SearchPanel;
    QLineEdit *edSearchString;
    QLineEdit *edFormHelpContextID = nullptr;
    QLabel *lblFormHelpContextID;
    QStatusBar *StatusBar;
    QLabel *StatusPanel1;
    QLabel *StatusPanel2;
    QMenu *LegendMenu;
    QMenu *MoveToMenu;

    QAction *acAddLanguage, *acSaveAll, *acExportAll, *acExportWithHelpContext, *acImportFromFile,
        *acExportFormList, *acClose, *FilterFormListAction, *TreeFormListAction, *acFilterByCurrentForm,
        *acViewFormHelpInfo, *acShowStatusBar, *acIsAutoUpdateFilter, *acUpdateFilter,
        *acTransferTranslationFromAlternateVersion, *MarkAsIsAction, *ResetToDefaultAction,
        *RestoreSavedValueAction, *acIncludeOrExcludeFromEdit, *acGridCutValueToClipboard,
        *acGridCopyValueToClipboard, *acGridPasteValueFromClipboard, *acFormTreeCopyToClipboard,
        *acShowSearchStringPanel, *acHideSearchStringPanel, *acSearchNextString, *acSearchPrevString,
        *acSearchHighLightAllString, *acSearchStringIgnoreAmpersand, *acSearchStringCaseSensitive;

    bool Initialized() const { return initialized_; }
    TKeyLanguage *CurrentLanguage() const { return currentLanguage_; }
    TLSEColumnInfo ColumnWidths;
    bool KeepSettings = true;

protected:
    void Loaded() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildActions();
    void buildMenus(QWidget *menuHost);
    void buildLegend();
    void buildToolBar(QVBoxLayout *root);
    void buildSplitter(QVBoxLayout *root);
    void buildFormTreePanel();
    void buildPages();
    void buildTranslatePage();
    void buildGridToolBar(QVBoxLayout *gl);
    void buildPathPanel(QVBoxLayout *gl);
    void buildGrid(QVBoxLayout *gl);
    void buildSearchPanel(QVBoxLayout *gl);
    void buildPreviewPage();
    void buildFormHelpPage();
    void buildStatusBar(QVBoxLayout *root);
    void connectFormTree();
    void takeColumnWidths();
    void fillGrid(bool Collect);
    void paintCell(int Row, int Col);
    void paintRow(int Row);
    void repaintGrid();
    void updateItemActions();
    void updateStatusBar();
    void updateParentLink();
    void updateHelpContextBox();
    void rebuildPreviews();
    void buildFlatList(langstoreedit_cpp::TWait &Wait);
    void buildTree(langstoreedit_cpp::TWait &Wait);
    void fillMoveToMenu();
    void filterChanged();
    void gridCellChanged(int row, int column);
    void treeSelectionChanged();
    void setValueAt(int Row, int Col, const QString &Text);
    void armFlash();
    bool gridEditing() const;
    void exportAllAction();
    void exportFormListAction();
    void importAction();
    void addLanguageAction();
    void parentLinkClicked();

    QList<TLangItem *> shown_;
    TKeyLanguage *currentLanguage_ = nullptr;
    bool treeBuilt_ = false;
    bool initialized_ = false;
    bool filterByCurrentForm_ = true;
    bool filling_ = false;
    bool highlightAll_ = false;
    bool treeSignalsBlocked_ = false;
    TLangFormStore *previousForm_ = nullptr;
    QList<TLegendItem *> legend_;
    QList<QWidget *> previewForms_;
    QString exportFileName_;
};

// Opens the editor for the current language code; installs itself as the
// localization's editor hook (see InstallLangStoreEditor).
void ShowLangStoreEditorWindow();
// Makes ShowLangStoreEditor of the interface language open this window and
// registers the editor's window classes.  Programs with windows call it once.
void InstallLangStoreEditor();
