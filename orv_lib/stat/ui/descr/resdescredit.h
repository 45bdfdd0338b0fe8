#pragma once
// The resource description editor: a tab per description type, each a
// rich-text editor with its formatting bar; the attributes a caller offers
// (inserted at the caret); a search over the tabs; the last change of the
// active tab's text and its history (TfResDescrHistory).
//
// In the maker's own database (registry code prefix "ORV", any case) all
// four types are shown and editable.  In any other database the maker's
// description (type 1) is read-only and the internal one (type 0) is
// neither shown, read nor saved.
//
// The texts are kept as RTF, as the editors read and write it.  A type
// counts as changed when the editor's RTF differs from the RTF the editor
// gave right after loading; the changed types are saved in one
// transaction, so a failure saves none of them.

#include "orv_lib/messaging/ui/dbrichedit2.h"
#include "orv_lib/proto/ui/panels/withgloss.h"
#include "orv_lib/stat/ui/descr/resdescr.h"

#include <QtCore/QPointer>
#include <QtGui/QFont>
#include <QtGui/QIcon>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class TDataSource;
class TDBAccess;
class TFindTableDlg;
class TLC;
class TLightQuery;
class TPowerDBGrid;
class TRichEdit2;
class TRVToolBar;
class TStringList;
class TfResDescrHistory;

class TformResDescriptionEdit : public TWithGlossForm, public IGlossTarget
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TformResDescriptionEdit, TWithGlossForm)
public:
    explicit TformResDescriptionEdit(QWidget *Owner = nullptr);
    ~TformResDescriptionEdit() override;

    static constexpr int TypeCount = 4;
    static constexpr int mrOK = 1, mrCancel = 2;

    TLC *LC1;
    QWidget *panelAttributes, *pSearch, *pResDescription, *pModifyInfo;
    QToolBar *ToolBarResDescr;
    QToolButton *tbAddAttr, *tbFindAttr, *tbAllHistory;
    QMenu *pmAdd, *pmAttributes;
    QAction *miAddToDescr, *miAddToFind, *miFind, *ActionSearch;
    TPowerDBGrid *gridAttributes;
    TDataSource *sourceAttributes, *DSInfo;
    QPushButton *bSearch, *bSearchNext, *bCancelSearch, *bHistory, *buttonOK, *buttonCancel;
    QLineEdit *edSearch, *fModifyDate, *fModifyUser;
    QLabel *lModify;
    QSplitter *splitterAttributes;
    QTabWidget *PageControl;
    QWidget *tabORV, *tabClient, *tabNote, *tabORVInternal;
    TRichEdit2 *editORV, *editClient, *editNote, *editORVInternal;

    // The database (the default access unless set before Execute).
    TDBAccess *Access = nullptr;

    // The refusal of the editing right (ShowRightsError unless replaced).
    using TRightsErrorDialog = std::function<void(const QString &Right)>;
    static TRightsErrorDialog &RightsErrorDialog();

    // ---- opening: setup, loading, modification data, attributes
    void SetResource(TResourceInfo *Resource);
    TResourceInfo *Resource() const { return resource_; }
    bool IsMaker() const { return maker_; }
    void SetupWindow();
    void LoadDescriptions();
    void OpenModificationData();
    void SetAttributes(const IResDescriptionAttributesPtr &Attributes);

    // ---- types and tabs
    // The editor of a type (nullptr outside 0..3, and for type 0 outside a
    // maker database).
    TRichEdit2 *EditorOf(int Type) const;
    QWidget *TabOf(int Type) const;
    // The type of an editor: its tag minus one (-1 for no editor).
    static int EditorType(const QWidget *Editor);
    int ActiveType() const;
    TRichEdit2 *ActiveEditor() const;
    TRVToolBar *ToolBarOf(int Type) const { return Type >= 0 && Type < TypeCount ? bars_[Type] : nullptr; }
    QString LoadedText(int Type) const { return loaded_.at(Type); }
    bool IsEmptyType(int Type) const { return empty_.at(Type); }
    bool TypeChanged(int Type) const;
    bool AnyTypeChanged() const;
    // -1 no image, 0 a stored description, 1 a search hit.
    int TabImage(int Type) const { return images_.at(Type); }
    // Shows the tab of the type (ignored for a hidden tab).
    void SetActiveType(int Type);

    // ---- saving: the changed types in one transaction
    void SaveDescriptions();

    // ---- closing: OK, or the question when texts changed
    void buttonOKClick();
    // The closing question (changed texts and a result other than OK):
    // true when the window may close.
    bool ConfirmClose();

    // ---- search
    bool SearchAllTabs(const QString &Text);
    void bSearchClick();
    void bSearchNextClick();
    void CancelSearch();
    QString SearchText() const { return searchText_; }

    // ---- attributes
    void InsertAttribute(bool NewLine);
    void miAddToFindClick();
    void tbFindAttrClick();
    void PrepareAttributesMenu();
    TFindTableDlg *AttributePicker() const;

    // ---- history and user names
    void ShowHistory(bool All);
    TfResDescrHistory *History() const;
    QString GetCachedUserName(int UserId);

    // ---- glossary
    void GetGlossaryInfo(TGlossaryControlInfo &Info) override;
    void InsertGlossaryText(const IGlossEntry &Entry, quint8 Options) override;
    void ApplyGlossaryItem(const QString &Text);

    void KeyDown(QWidget *Control, int &Key, Qt::KeyboardModifiers Modifiers) override;

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void buildLeftPanel(QWidget *Parent);
    void buildRightPanel(QWidget *Parent);
    TRichEdit2 *makeTab(int Type, const char *TabName, const char *EditName);
    void activeTabChanged();
    void leavingTab(int Index);
    void markChange(QObject *Sender);
    void resetTabMarks();
    void setTabImage(int Type, int Image);
    void insertAtCaret(const QString &Text);
    TDataSet *attributeData() const;
    QString selectedAttributeText() const;
    void placeModifyControls();

    TResourceInfo *resource_ = nullptr;
    bool maker_ = false;
    std::array<QString, TypeCount> loaded_;
    std::array<bool, TypeCount> empty_{{true, true, true, true}};
    std::array<int, TypeCount> images_{{-1, -1, -1, -1}};
    std::array<TRichEdit2 *, TypeCount> editors_{};
    std::array<TRVToolBar *, TypeCount> bars_{};
    IResDescriptionAttributesPtr attributes_;
    TLightQuery *modifyQuery_ = nullptr;
    std::unique_ptr<TStringList> userNames_;
    QString searchText_;
    bool tabChanged_ = false;
    int currentTab_ = -1;
    QPointer<TfResDescrHistory> history_;
    QPointer<TFindTableDlg> picker_;
    std::unique_ptr<QFont> barFont_;
    std::array<QIcon, 2> tabIcons_;
};
