#pragma once
// The lookup control TDBLookup: a reference field that lets the user pick
// one or several rows of a search table by typing a code, from a drop-down
// list (the parameter-list style) or through the record chooser behind the
// search button, and that stores the chosen keys in a data field.  It shows
// the chosen rows as a code text, a label (other fields of the row, "..."
// when it does not fit) and a hint.  Its data side (search source, code
// resolution, display texts, linked fields, master and dependent lookups)
// is the TDBLookupCore it owns (lookupdata.h).
//
// Layout: always 23 pixels high; the code box at the left with its own
// width, the search button (23 x 22) 2 pixels to its right, the label 2
// pixels to the right of the button up to the right edge.

#include "orv_lib/common/ui/controls/orvframe.h"
#include "orv_lib/proto/lookup/dblookup.h"
#include "orv_lib/proto/lookup/lookupconfig.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/textinsert.h"

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QComboBox>

#include <functional>

class QAction;
class QKeyEvent;
class QMenu;
class QMimeData;
class QToolButton;
class TDBLookup;

// ------------------------------------------------------------- the parts

// The code box: an editable combo box (simple style) or a drop-down list
// (parameter list).  Its key, focus and drop-down events go to the lookup.
class TLookupCodeBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TLookupCodeBox(TDBLookup *Lookup);
    void showPopup() override;
    // Sets the text without the change event reaching OnChange.
    void SetTextQuietly(const QString &Text);
    // The lookup is going away: its events stay with the box from now on.
    void Detach() { lookup_ = nullptr; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDBLookup *lookup_;
    QPoint pressPos_;
};

// The label panel: silver, navy text at the left, drawn as it is (no
// mnemonics).
class TLookupLabel : public QWidget
{
    Q_OBJECT
public:
    explicit TLookupLabel(TDBLookup *Lookup);
    QString Text() const { return text_; }
    void Detach() { lookup_ = nullptr; }
    void SetText(const QString &Text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TDBLookup *lookup_;
    QString text_;
    QPoint pressPos_;
    bool pressed_ = false;
};

// ----------------------------------------------------------- drag data

// What a dragged lookup carries: its window, the label text (the code text
// when the label is empty) and its key value as text.
struct TLookupDrugObject {
    QString FormName;
    QString Text;
    QString Key;
};
// The mime type of a dragged lookup; its data is the three texts above.
extern const char *const LookupDragMimeType;
QMimeData *LookupDragMimeData(const TLookupDrugObject &Drag);
// False when the mime data carries no lookup.
bool ReadLookupDragMimeData(const QMimeData *Data, TLookupDrugObject &Drag);

// ------------------------------------------------------------------ hooks

// The record chooser of a table (registered by the program) and of a
// document (registered by the document list); each answers True when the
// user confirmed, with the chosen keys in the lookup's SelectedKeys.
using TLookupTableChooserProc = std::function<bool(TDBLookup *Lookup, const QString &Filter, int ChooserMode)>;
using TLookupDocumentChooserProc = std::function<bool(TDBLookup *Lookup, const QString &Filter)>;
TLookupTableChooserProc &LookupTableChooser();
TLookupDocumentChooserProc &LookupDocumentChooser();

// The code box asks the code-key handler registered for (SearchTable,
// SearchCodes) (codekeys.h) while it can be typed into: the handler may
// change the key, the text, the caret and the selection.

// The code box colours: read-only (light 3D grey) and editable (window).
QColor &LookupReadOnlyColor();
QColor &LookupEditableColor();

// What LookupChooseKey hands to the chooser: a search field and its value.
struct TLookupChooserContext {
    QString Field;
    QString Value;
};

// --------------------------------------------------------------- control

class TDBLookup : public TOrvFrame, public ITextInsertion
{
    Q_OBJECT
    Q_MOC_INCLUDE("orv_lib/platform/data/datasource.h")
    Q_PROPERTY(TDataSource *DataSource READ DataSource)
    Q_PROPERTY(QString DataField READ DataField)
public:
    explicit TDBLookup(QWidget *parent = nullptr);
    ~TDBLookup() override;
    QString ClassName() const { return QStringLiteral("TDBLookup"); }

    // The data side (search, resolution, display texts).
    TDBLookupCore *Core() const { return core_; }

    // ---- parts
    TLookupCodeBox *Code = nullptr;
    QToolButton *bRun = nullptr;
    TLookupLabel *pLabel = nullptr;
    QMenu *pmButton = nullptr;
    QAction *miChangeDocName = nullptr, *miDeleteDocName = nullptr, *miMasterFilter = nullptr;

    // ---- published properties
    QString SearchTable() const { return core_->SearchTable(); }
    void SetSearchTable(const QString &Value);
    QString SearchCodes() const { return core_->SearchCodes; }
    void SetSearchCodes(const QString &Value);
    QString LabelFields() const { return core_->LabelFields; }
    void SetLabelFields(const QString &Value);
    QString HintFields() const { return core_->HintFields; }
    void SetHintFields(const QString &Value);
    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *Value);
    QString DataField() const { return core_->DataField; }
    void SetDataField(const QString &Value);
    TLookupStyle Style() const { return core_->Style; }
    void SetStyle(TLookupStyle Value);
    TLookupOptions Options() const { return core_->Options; }
    void SetOptions(TLookupOptions Value) { core_->Options = Value; }
    bool Locked() const { return locked_; }
    void SetLocked(bool Value);
    int PacketRecords() const { return core_->PacketRecords; }
    void SetPacketRecords(int Value) { core_->PacketRecords = Value; }
    TDBAccess *Access() const { return core_->Access(); }
    void SetAccess(TDBAccess *Value);
    TDBCache *SearchSource() const { return core_->SearchSource(); }
    void SetSearchSource(TDBCache *Value) { core_->SetSearchSource(Value); }
    QString ListKey, SaveTale, FilterContextCode;
    QString DataSubSetCode() const { return core_->DataSubSetCode(); }
    void SetDataSubSetCode(const QString &Value) { core_->SetDataSubSetCode(Value); }
    QString DocFileName() const { return core_->DocFileName(); }
    void SetDocFileName(const QString &Value) { core_->SetDocFileName(Value); }
    int CodeWidth() const;
    void SetCodeWidth(int Value);
    bool AllowNew = true, AllowView = true, AllowDelete = false;
    bool GetTabStop() const override;
    void SetTabStop(bool Value) override;

    // ---- public
    QString &ExtraWhere() { return core_->ExtraWhere; }
    int &LookupCacheSize() { return core_->LookupCacheSize; }
    bool LabelVisible() const { return labelVisible_; }
    void SetLabelVisible(bool Value);
    bool DocMenuEnabled() const { return docMenuEnabled_; }
    void SetDocMenuEnabled(bool Value);
    // The search button has the administrator menu (right mouse button).
    bool HasButtonMenu() const;
    // The keyboard layout of a language, applied on entering.  Layouts are
    // the desktop's business here: the switch is logged and nothing else.
    QString KeyboardLanguage;
    bool EnterOpensChooser = false;
    bool RaiseOnUnknownCode = false;
    bool CodeTypingDisabled = false;
    QPointer<QWidget> OwnerListForm;
    // The chooser's pre-filter (the typed text when a chooser opens) and
    // mode.
    QString ChooserPreFilter;
    int ChooserMode = 0;
    // ---- the record chooser (ui/lookup/lookupbutton.cpp)
    // What the last chooser answered, and how many keys it chose.
    bool ChooserResult = false;
    int ChosenKeyCount = 0;
    TLookupChooserContext ChooserContext;
    // A panel the owner hands to the next chooser (shown at its top, then
    // forgotten).
    QPointer<QWidget> ChooserPanel;
    // The chooser is asked to position on the current key.
    bool ChooserPositionOnKey = false;
    // Set by a chooser that wants the focus to move on after the choice.
    bool ChooserFocusNext = false;
    // ---- the document chooser (the document list's chooser mode)
    // The chooser's window class (nullptr: by the lookup registrations and
    // the search table).
    TOrvClass ChooserFormClass = nullptr;
    // A search source the program gave the lookup (kept as its own source
    // while a document module serves it).
    QPointer<TDBCache> PredefinedSource;
    // The document data module serving the lookup, and the chooser window
    // while one is open.
    QPointer<QObject> ChooserDataModule;
    QPointer<QWidget> ChooserForm;
    // The last choice came from Enter without modifier keys.
    bool ChosenByEnter = false;
    // The user chose in an empty chooser.
    std::function<void(TDBLookup *Lookup)> OnEmptyChoice;
    TLookupConfigFlags ConfigFlags;
    // Reads the lookup's configuration file (lookupconfig.h).
    void LoadLookupConfig();
    // The statistic query document the lookup is bound to.
    QString StatDocName() const { return statDocName_; }
    void SetStatDocName(const QString &Name);
    bool GetUseMasterFilter() const { return core_->HasOption(loMasterFilter); }
    void SetUseMasterFilter(bool Value);
    // The administrator menu.
    void miChangeDocNameClick();
    void miDeleteDocNameClick();
    void miMasterFilterClick();
    // A press on the search button: the right button without modifier keys
    // opens a conversation with the users chosen in a lookup over the users
    // table.
    void bRunMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift);
    QStringList &SelectedKeys() { return core_->SelectedKeys; }
    QStringList &ParamKeys() { return core_->ParamKeys; }

    // ---- events
    std::function<void(TDBLookup *Lookup, QString &Filter)> OnGetFilter;
    std::function<void(TDataSet *DataSet)> OnSetMaster;
    std::function<void(TDBLookup *Lookup, TDataSet *DataSet)> OnSetRecord;
    std::function<void(TDataSet *DataSet)> OnFindRecord;
    std::function<void(QWidget *Panel)> OnSetLabel;
    std::function<void(QObject *Sender, TField *Field)> OnDataChange;
    std::function<void(QObject *Sender, bool &Handled)> OnButtonClick;
    std::function<void(QObject *Sender)> OnChange;
    std::function<void(TDBCache *Value)> OnAfterChangeSearchSource;
    std::function<void(TDBLookup *Sender, TDBLookup *ALookup, bool &Allow)> OnValidateChildLookupFilter;
    std::function<void(TDBLookup *ALookup, QObject *ARequest)> OnCreateFoldersTreeRoot;
    std::function<void(TDBLookup *Lookup, QString &Value)> OnGetCaption;
    std::function<void(QObject *Sender)> OnCloseSearch, OnChooseRecord;
    // Called first by the code box's key handlers; a key set to 0 stops.
    std::function<void(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)> OnKeyDown;
    std::function<void(QObject *Sender, QChar &Key)> OnKeyPress;
    // Hooks set by code.
    std::function<void(TDBLookup *Lookup)> OnOpenRecord;
    std::function<bool(TDBCache *Source)> &OnAcceptRecord() { return core_->OnAcceptRecord; }
    std::function<void(TDBLookupCore *Master, bool &Inclusive)> &OnGetDependentMode()
    {
        return core_->OnGetDependentMode;
    }
    std::function<void(TDBLookupCore *Lookup, TDataSet *Chosen)> &OnMasterChanged() { return core_->OnMasterChanged; }
    std::function<void(TDBLookup *Lookup, TInsFieldInfo &Info)> OnGetFieldInfo;
    std::function<void(TDBLookup *Lookup)> OnEnterHook, OnExitHook;
    // The code box's undo (Ctrl+Z); answers whether it took it.
    std::function<bool(TDBLookup *Lookup)> OnUndo;

    // ---- operations
    qint64 GetKeyValue() const;
    void SetKeyValue(qint64 Value);
    void Clear(bool WithField);
    void SelectKeysFromDataSet(TDataSet *DataSet, const QString &FieldName, bool Replace);
    // Commits the typed code (Raise: an unknown code raises).
    void CommitCode(bool Raise);
    void SetMaster(TDataSet *Chosen);
    // The search button: commits the typed code and opens the chooser.
    void bRunClick();
    // Focuses the code box when it can take the focus.
    void SetFocus();
    // Applies the layout rules to a new geometry (the height stays 23).
    void SetBounds(int Left, int Top, int Width, int Height);
    bool IsReadOnlyBox() const { return readOnly_; }
    bool RefreshPending() const { return refreshPending_; }
    // The search button's choice is in progress (from its click until the
    // chosen rows are set).
    bool ButtonClickRunning() const { return buttonClickRunning_; }
    QString LabelText() const { return core_->LabelText; }
    TFieldDataLink *DataLink() const { return dataLink_; }
    TField *Field() const;

    // ---- code box events
    void CodeEnter();
    void CodeExit();
    void CodeClick(int Index, bool ByUser = true);
    void CodeDropDown();
    // true when the key was taken (the code box does nothing with it).
    bool CodeKeyDown(int &Key, Qt::KeyboardModifiers Shift);
    bool CodeKeyPress(QChar &Key);
    // A drag begins (from the label or the code box).
    void StartLookupDrag();
    TLookupDrugObject DragObject() const;

    // ---- text insertion
    void GetFieldInfo(TInsFieldInfo &Info) override;
    void InsertText(const TInsertTextSource &Source) override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class TLookupCodeBox;
    friend class TLookupLabel;
    void UpdateReadOnlyState(bool ReadOnly);
    void LayoutParts();
    void DisplayChanged();
    void UpdateLabelText();
    void RememberCommitted();
    void DataChanged();
    void EditingChanged();
    void UpdateData();
    bool BoundEditing() const;
    bool CanEdit() const;
    bool ShouldDefer() const;
    void FillItems();
    void SelectKeyItem(const QString &Key);
    int CountCodeRows(const QString &Code);
    bool RunChooser(const QString &Filter);
    void UpdateButtonMenu();
    void ApplyDropDownSetting();

    TDBLookupCore *core_;
    TFieldDataLink *dataLink_;
    bool locked_ = false, readOnly_ = false, labelVisible_ = true, docMenuEnabled_ = true;
    bool refreshPending_ = false, buttonClickRunning_ = false, chooserOpen_ = false, inF2_ = false;
    bool paramListFilled_ = false, quietText_ = false, destroying_ = false;
    // Forgets the data source / access when it goes (one connection each).
    QMetaObject::Connection sourceGone_, accessGone_;
    int codeWidth_ = 121;
    int committedIndex_ = -1;
    QString fullLabel_;
    QString statDocName_;
    // The parameter list's items come from the configuration file.
    bool itemsFromConfig_ = false;
};

// Connects the lookup control to the component helpers (a lookup holds a
// value when its key value is above 0, its field is its data link's) and
// installs it as the rights' lookup editor control (rtlookupctl.h); called
// once at program start.
void InitDBLookupControls();
