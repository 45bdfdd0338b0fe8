#pragma once
// The list configuration dialog: which fields a list shows, its sort order,
// its search models, the barcode search field, the packet size and the
// cache options.  It reads and writes the list's grid property set through
// its own reader.  Every change the grid operator may refuse is asked of
// the operator's events first.  The dialog is also used without being
// shown: the filter window of document lists embeds its sort panel, and
// the operator's state saving re-saves a list's settings through it.

#include "orv_lib/proto/grid/gridopermodel.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;
class TCustomPowerDBGrid;
class TDBCache;
class TDBLookupCore;
class TDataSource;
class TField;
class TGridOperator;
class TGridPropReader;
class TOrvClientDataSet;
class TPowerDBGrid;

// The formula editor of the barcode search (registered by the formula
// tools): edits Formula over the fields of Cache, true when taken.  Unset:
// the dialog's formula button is hidden.
using TBarcodeFormulaEditProc = std::function<bool(TDBCache *Cache, QString &Formula)>;
TBarcodeFormulaEditProc &BarcodeFormulaEditHook();

// The document lookup of a document list window (registered by the
// document lists): the lookup of OwnerForm, or nullptr when it has none.
using TDocumentListLookupProc = std::function<TDBLookupCore *(QWidget *OwnerForm)>;
TDocumentListLookupProc &DocumentListLookupHook();

class TfListConfig : public QDialog
{
    Q_OBJECT
public:
    explicit TfListConfig(QWidget *parent = nullptr);
    ~TfListConfig() override;

    // The most fields a sort order holds, and a search model.
    static constexpr int MaxSortFields = 16;
    static constexpr int MaxModelFields = 4;

    // ---- what the caller sets before LoadSettings
    TCustomPowerDBGrid *Grid = nullptr;
    TDBCache *Cache = nullptr;
    // The list's operator: its veto events are asked first (may be null).
    QPointer<TGridOperator> Operator;
    // Read the global set in place of the user's.
    bool LoadGlobal = false;
    // May replace the settings name.
    std::function<void(QString &Name)> SettingsNameHook;

    // ---- components
    QTabWidget *PC = nullptr;
    QWidget *pgGen = nullptr, *pgGrid = nullptr, *pgSearch = nullptr;
    QCheckBox *cbAuto = nullptr, *cbGrid = nullptr, *cbOrder = nullptr, *cbPos = nullptr, *cbState = nullptr,
              *cbHint = nullptr;
    TPowerDBGrid *GFields = nullptr;
    QWidget *pMain = nullptr, *pSettings = nullptr, *pOrder = nullptr, *TitlesOptionsPanel = nullptr;
    QListWidget *OrdList = nullptr;
    // The field names of OrdList's entries, in the same order.
    QStringList OrdIntList;
    QToolButton *tbIn = nullptr, *tbOut = nullptr, *tbUp = nullptr, *tbDown = nullptr;
    QLabel *LFields = nullptr, *LOrder = nullptr;
    QCheckBox *fDesc = nullptr;
    TPowerDBGrid *gModels = nullptr, *gDisplay = nullptr;
    QPushButton *bNewMod = nullptr, *bDelMod = nullptr;
    QWidget *Panel4 = nullptr, *SearchOptionsPanel = nullptr;
    QCheckBox *fUsePR = nullptr;
    QLineEdit *fPR = nullptr;
    QCheckBox *cbSavePR = nullptr, *cbNoCount = nullptr, *cbLocalFilter = nullptr, *cbBriefCombo = nullptr,
              *cbMemo = nullptr;
    QLineEdit *edRInLine = nullptr;
    QCheckBox *cbSaveGl = nullptr, *cbShowArchiveRecs = nullptr, *cbEmptyOnVoidFilter = nullptr;
    QComboBox *cbSortMode = nullptr;
    QComboBox *cbBarcodeSearch = nullptr;
    QToolButton *bBarcodeFormula = nullptr;
    QPushButton *bOk = nullptr, *bCancel = nullptr, *bSave = nullptr;
    QMenu *pmFields = nullptr;

    // ---- in-memory data sets
    TOrvClientDataSet *TFields = nullptr, *TLook = nullptr, *TModels = nullptr, *TDisplay = nullptr,
                      *TBarcodeSearch = nullptr;
    TDataSource *DSFields = nullptr, *DSModels = nullptr, *DSDisplay = nullptr;
    TGridPropReader *Reader() const { return reader_.get(); }
    // The barcode search formula being edited.
    QString BarcodeExpr;
    // The document lookup whose display fields the dialog edits (found
    // while loading; nullptr when none).
    TDBLookupCore *DocLookup() const;

    // ---- operations
    virtual void OrdListClick();
    virtual void LoadSearchModels(const QString &SettingsName);
    virtual void FillFieldList(bool SkipSearchFields);
    // True when the grid's columns must be rebuilt.
    virtual bool ApplyFieldVisibility();
    virtual void LoadSettings();
    void SaveSearchAndDisplay();
    void LoadSortOrder(TDBCache *DataSet);
    // Once per dialog: the sort panel moves onto Page of another form.
    void EmbedSortPanel(TDBCache *Cache, QWidget *Page);
    void ShowAllFields();
    QString SettingsName() const;

    // ---- handlers
    virtual void bOkClick(bool Save);
    // Adds the current field to the sort order (FromGrid: no move to the
    // next row); false when refused.
    virtual bool bInClick(bool FromGrid = false);
    virtual bool bOutClick();
    virtual bool bUpClick(int Tag);
    // Toggles VISIBLE of the current field (false when refused).
    virtual bool ToggleVisible();
    void mSelectClick(bool Visible);
    void cbAutoClick();
    void fUsePRClick();
    void edRInLineExit();
    void bNewModClick();
    void bDelModClick();
    // A click on the current model's DEFAULT cell.
    void ToggleDefaultModel();
    // The Delete key on a model or display grid: clears the field behind
    // the current column.
    void ClearModelField(TPowerDBGrid *Grid);
    void bBarcodeFormulaClick();

    // The packet size of the controls (-1: no limit).
    int PacketSize() const;
    // The process-wide page of the last opening.
    static int &LastPageIndex();

protected:
    // Columns a descendant adds to the field list (TFields) while it is
    // made, after the dialog's own.
    virtual void AddFieldColumns() {}
    // The operator's veto event Event for FieldName (allowed without an
    // operator or an event).
    bool allowField(TOperateField TGridOperator::*Event, const QString &FieldName) const;
    // The field list's current field (Name, shown as Caption) appended to
    // the chosen fields (List with Names) unless Event refuses; the field
    // list then moves on to its next row unless FromGrid.
    bool chooseField(QListWidget *List, QStringList &Names, const QString &Caption, const QString &Name,
                     bool FromGrid, TOperateField TGridOperator::*Event);
    // Entry Index of the chosen fields dropped unless Event refuses.
    bool dropChosen(QListWidget *List, QStringList &Names, int Index, TOperateField TGridOperator::*Event);
    // Whether this user may write the shared set.
    virtual bool CanSaveGlobal() const;
    // A sort field that cannot be moved or removed (a key range field).
    virtual bool isPinned(const QString &fieldName) const;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createDataSets();
    void buildGridPage();
    void buildSearchPage();
    bool canAddField(TField *field, const QString &caption, const QString &name) const;
    bool allow(const std::function<void(bool &)> &ask) const;
    void fillBarcodeCombo();
    QString fieldCaption(const QString &fieldName) const;
    // The TLook title of a field (its name when TLook lacks it).
    QString lookTitle(const QString &fieldName) const;

    void loadDisplay();
    void saveDisplay(bool global);

    std::unique_ptr<TGridPropReader> reader_;
    QPointer<TDBLookupCore> docLookup_;
    int nextModelId_ = 1;
    bool embedded_ = false;

protected:
    bool closeAfterOk_ = false;
    bool globalLoaded_ = false;
};

// A sort field list (names the cache lacks dropped) to the cache's index
// field names, led by the fields of its active key range, and to its
// request's Order section (none for a client sort or a request without
// tables).
void ApplySortOrder(const QStringList &FieldNames, TDBCache *Cache);

// Writes a complete copy of a list's settings for the user: the dialog,
// never shown, reads the shared set under the operator's save key and runs
// its OK action.
void CopyListSettingsForUser(TGridOperator *Operator, TCustomPowerDBGrid *Grid, TDBCache *Cache);
// Makes CopyListSettingsForUser the operator's copy of a shared set.
void RegisterListConfigSettingsCopy();
