#pragma once
// The record panel: a scroll box that shows the fields of the current
// record of a data set as rows of labelled data controls, arranged by a
// layout text (panellayout.h, datacontrols.h).
//
// BuildLayout makes every row and control again from the layout (only the
// lines of the active tab when the layout has <TAB> lines), RepositionRows
// places them again (on resize and when AutoStretch changes), and
// SetPanelReadOnly switches every control between read-only and editable.
// Ctrl+PageDown and Ctrl+PageUp on any control move to the next or
// previous tab.  A layout line naming a field the data set lacks makes no
// control; nothing in a layout raises.
//
// The panel's configurations (panelconfig.h) come from one XML file:
// LoadConfigurations reads it (or converts the older INI file once),
// chooses the configuration of the current user's role and builds;
// SaveConfigurations writes the configurations of the current link
// context back; EditConfigurations lets a database administrator change
// them in the field-layout editor (registered through
// FieldLayoutEditorHook).
//
// With a TableName the panel shows the row of that extension table which
// belongs to the current record of Cache: the row is read by the key of
// Cache's own table, inserted when one of its fields gets a value and
// deleted when all of them are emptied.

#include "orv_lib/proto/lists/panelconfig.h"
#include "orv_lib/proto/lists/panellayout.h"
#include "orv_lib/proto/ui/panels/datacontrols.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtWidgets/QScrollArea>

#include <functional>
#include <memory>

class QTabBar;
class TDBAccess;
class TDBCache;
class TDBRequest;
class TDbEvents;
class TDataSet;
class TDataSource;
class TField;

class TFormDsgnControl;

// What the field-layout editor is given and gives back.
struct TFieldLayoutEditorSetup {
    // The role lookup: the typical-users lookup file when one is set, else
    // the search table RT_ROLE.
    QString RoleLookupFile;
    QString RoleSearchTable;
    // The file the shown data set's request was loaded from (shown after
    // "Запрос: "); empty: the label is hidden.  Requests built in code
    // have none.
    QString RequestFile;
    // One text-menu item per field: display label and delimiter (after the
    // editor's own items and a separator).
    QStringList FieldItems;
    // In: the panel's configurations (display labels); out on OK: the
    // editor's.
    TConfigList Configs;
    // The code of the configuration shown.
    QString CurrentCode;
};
// The field-layout editor, shown modally: true when it closed with OK.  It
// may call TFormDsgnControl::ApplyEditorConfigurations for its Apply.
using TFieldLayoutEditorHook = std::function<bool(TFormDsgnControl *Panel, TFieldLayoutEditorSetup &Setup)>;
// Set by the editor's library at start-up; empty: EditConfigurations
// raises "TFormDsgnControl: the field layout editor is not available".
TFieldLayoutEditorHook &FieldLayoutEditorHook();

// The tab strip of a panel: lives from the build that made it until the
// layout is replaced (DropTabs) or the panel goes.
struct TTabsDsgn {
    QTabBar *TabControl = nullptr;
    TFormDsgnControl *Panel = nullptr;
    // Present, Finished, the captions and the active tab.
    TLayoutTabs State;
};

class TFormDsgnControl : public QScrollArea
{
    Q_OBJECT
public:
    explicit TFormDsgnControl(QWidget *parent = nullptr);
    ~TFormDsgnControl() override;

    // ---- settings (the defaults of a new panel)
    QChar StringDelimiter = QLatin1Char(':');
    int StartPositionX = 8;
    int StartPositionY = 8;
    int ColSpan = 20;
    int RowSpan = 10;
    // Kept for stored panels; the layout does not use it.
    int RowHeight = 30;
    int MemoHeight = 50;
    int MinControlWidth = 30;
    // Font colour of labels and check-box captions (navy).
    QColor LabelColor = QColor(0, 0, 0x80);
    bool AutoStretch() const { return autoStretch_; }
    void SetAutoStretch(bool Value);

    // ---- the data set
    // The cached data set whose current record is shown (or whose record
    // owns the extension row); setting it rebuilds.  A cache that goes
    // before the panel is set to null first.
    TDBCache *Cache() const { return cache_; }
    void SetCache(TDBCache *Value);
    // The extension table; empty: Cache itself is shown.
    QString TableName() const { return tableName_; }
    void SetTableName(const QString &Value);
    // The panel's own cache of the extension row (null without TableName).
    TDBCache *ExtCache() const { return extCache_; }

    // ---- configurations
    // Base name of the configuration file, also the older INI file.
    QString ConfigFileName;
    // Folder of the ".fields" file when not empty.
    QString ConfigFilePath;
    // A group of configurations inside the file; empty: the default group.
    QString LinkContextCode;
    QString LinkContextCaption;
    TConfigList &Configs() { return configs_; }
    // The configuration file in use (empty before the first load or save).
    QString ConfigFile() const { return configFile_; }
    // The file to read and write (see PanelConfigFileNames).
    QString GetConfigFileName() const;
    // The code of the configuration shown.
    QString CurrentConfigCode() const { return currentCode_; }
    // Reads the file (or converts the INI file), chooses the configuration
    // and builds; only when the shown data set has fields.  A damaged file
    // raises and leaves the configurations as they were.
    void LoadConfigurations(const QStringList &DefaultLayout);
    void SaveConfigurations();
    // Administrators only (the rights error otherwise, before anything
    // changes).
    void EditConfigurations();
    // The editor's Apply: its configurations and its memo's layout taken
    // over, saved when ConfigFileName is set, rebuilt read-only.
    void ApplyEditorConfigurations(const TConfigList &EditorConfigs, const QStringList &MemoLayout);
    // One row per field (label and delimiter in FieldCaption, the name in
    // FieldName when the data set has it) except
    // the link field, the key field and UPDATE_ID.
    void FillFieldsDataSet(TDataSet *DataSet);
    // "FIELD_NAME" and display label of every field of the shown data set.
    TPanelFieldNames FieldNames() const;
    // The XML document (never null).
    TPanelConfigDocument *XmlDocument() const { return xml_.get(); }
    // The RT_ROLE codes by id (made on first need; null without the server
    // data module).
    TDBCache *GetRolesCache();

    // ---- the record shown
    TDataSet *ShownDataSet() const { return shown_; }
    // Rebuilds the panel.
    void SetShownDataSet(TDataSet *DataSet);
    TDataSource *DataSource() const { return source_; }
    // The current layout text (one line per row); setting it drops the tab
    // strip and rebuilds.
    QStringList Layout() const { return layout_; }
    void SetLayout(const QStringList &Lines);
    // "FIELD_NAME=Display label" of every field the last build showed.
    QStringList ShownFields() const { return shownFields_; }

    // ---- read-only and view-only
    bool ReadOnly() const { return readOnly_; }
    // Every control read-only while AlwaysReadOnly (list forms set it).
    bool AlwaysReadOnly = false;
    // Every field shown as plain text (takes effect at the next build).
    bool ViewOnly = false;
    // Stores ReadOnly and sets every control read-only when ReadOnly or
    // AlwaysReadOnly.
    void SetPanelReadOnly(bool Value);

    // ---- layout
    void BuildLayout();
    void RepositionRows();
    const TRowsList &Rows() const { return rows_; }
    // The data control showing a field (by name, without case), or null.
    TDataControl *FindDataControl(const QString &FieldName) const;
    // The widget rows sit on.
    QWidget *Content() const { return content_; }
    // The width rows are stretched to.
    int ClientWidth() const;
    // The pixel height of the panel's font.
    int AbsFontHeight() const;

    // ---- tabs
    const TTabsDsgn *Tabs() const { return tabs_.get(); }
    int ActiveTab() const { return tabs_ ? tabs_->State.ActiveTab : 0; }
    // Makes Index the active tab and rebuilds (nothing when it is already).
    void ChangeTab(int Index);
    // To the next (+1) or previous (-1) tab when there is one.
    void MoveTab(int Delta);
    // Frees the tab strip; the next build makes it again.
    void DropTabs();

    // ---- redraw lock
    void BeginLayoutUpdate();
    void EndLayoutUpdate();

    // A data control got the focus: switches the keyboard to the field's
    // language (its metadata property Lang), then OnControlEntered.
    virtual void ControlEntered(TDataControl *Control);
    std::function<void(TDataControl *Control)> OnControlEntered;

    // Hooks the panel's key and focus handling to a control and its parts.
    void HookControl(QWidget *Control, TDataControl *Owner);

protected:
    // Whether an existing empty file is read as XML (no).
    virtual bool ForceXmlLoad() { return false; }
    virtual void LoadXmlFile(const QString &FileName);
    virtual void SaveXmlFile(const QString &FileName);

    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDataControl *createControl(TControlRow *Row, TField *Field, const TLayoutElement &Element);
    void applyEditMask(TField *Field, const QString &Mask);
    void ensureTabs();
    void finishTabs();
    void clearRows();
    void chooseConfiguration();
    void setupExtCache();
    void resolveExtKeys();
    void extBeforePost(TDataSet *DataSet);
    void postExtPending();
    QString currentRoleCode() const;
    TDBAccess *cacheAccess() const;

    TDataSet *shown_ = nullptr;
    TDataSource *source_;
    QWidget *content_;
    QStringList layout_, shownFields_;
    TRowsList rows_;
    std::unique_ptr<TTabsDsgn> tabs_;
    bool autoStretch_ = true;
    bool readOnly_ = false;
    bool building_ = false;
    int updateLock_ = 0;

    TDBCache *cache_ = nullptr;
    QString tableName_;
    TDbEvents *events_;
    TDBRequest *request_;
    TDBCache *extCache_ = nullptr;
    QString extKeyField_, linkField_;
    TConfigList configs_;
    std::unique_ptr<TPanelConfigDocument> xml_;
    QString configFile_, currentCode_;
    TDBRequest *rolesRequest_ = nullptr;
    TDBCache *rolesCache_ = nullptr;
};
