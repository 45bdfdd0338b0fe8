#pragma once
// The formatting toolbar of the rich-text editors.  It binds to one editor
// (SetEdit), builds its controls the first time it gets a parent, keeps
// them in step with the caret (when made with ManageState), applies the
// named styles, inserts and edits typed links, offers the letter fields and
// lends the editor its context menu.  Its commands are the actions of a
// TRVdmToolBar it makes for itself.
//
// Binding saves the editor's OnCaretMove, OnCurTextStyleChanged,
// OnCurParaStyleChanged, OnStyleConversion and OnParaStyleConversion and
// installs the toolbar's; the first three call the saved handler first (only
// while the toolbar is built and manages state), the two conversions never
// do.  Unbinding (SetEdit(nullptr), another editor, the toolbar's end)
// gives the five back and takes the toolbar's menu off the editor; an
// editor destroyed first is simply forgotten.
//
// Main thread only.

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QFont>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolBar>

#include <functional>

class QComboBox;
class QTimer;
class QMenu;
class QToolButton;
class TRVdmToolBar;
class TRichViewEdit;

// Asked before and after the hyperlink dialog (a host's options control).
using TRVLinkOptionsEvent = std::function<void(QObject *Sender, QWidget *&Control)>;

// The command entries of the style list (their item data).
constexpr int StyleListEditCommon = 1001;
constexpr int StyleListEditPrivate = 1002;

class TRVToolBar : public QToolBar
{
    Q_OBJECT
public:
    TRVToolBar(QWidget *Owner, bool AVisible, bool AManageState);
    ~TRVToolBar() override;

    TRVLinkOptionsEvent OnCreateLinkOptions, OnApplyLinkOptions;

    // The popup menu's Cut and Copy items.
    QAction *miCut = nullptr, *miCopy = nullptr;
    // The controls (null until built; the letter-field button only while
    // offered).
    QToolButton *btnFontColor = nullptr, *btnFontBackColor = nullptr, *btnUnderline = nullptr,
                *btnItalic = nullptr, *btnBold = nullptr;
    QComboBox *cmbFontSize = nullptr, *cmbFont = nullptr;
    QToolButton *btnAlignRight = nullptr, *btnAlignCenter = nullptr, *btnAlignLeft = nullptr, *btnStyle = nullptr,
                *btnPaste = nullptr, *btnCopy = nullptr, *btnCut = nullptr, *btnLink = nullptr,
                *btnInsertTable = nullptr, *btnDeleteRows = nullptr, *btnDeleteCols = nullptr,
                *btnLetterField = nullptr, *btnPrint = nullptr, *btnBullets = nullptr;
    QComboBox *cmbStyles = nullptr;

    TRichViewEdit *Edit() const { return edit_; }
    void SetEdit(TRichViewEdit *Editor);

    bool Updating = false;
    bool FontControlsVisible = true;
    QMenu *PopupMenu() const { return popup_; }
    bool Built() const { return built_; }
    bool ManageState() const { return manageState_; }
    int DefaultTextStyleNo = -1;
    TRVdmToolBar *Actions() const { return module_; }

    // Makes the font the editor's default text style (an empty editor
    // types in it); needs the bound editor and the built controls.  The
    // colour: none keeps the style's.
    bool ApplyDefaultFont(const QFont &Font, const QColor &Color = QColor());

    void RefreshStyleList();
    void UpdateFromCaret();
    void InsertOrEditLink(const QString &StyleCaption);
    void ApplyStyleByName(const QString &Caption);
    // The enabled states for the can-modify value (below).
    virtual void UpdateActionsEnabled(bool CanModify);
    // No editor: false; a data-aware editor with a data source: true when
    // the source edits automatically or its data set is in edit or insert,
    // else not read-only; any other editor: not read-only.
    bool CanModify() const;

    // The style list's choice of an entry (its index).
    void StyleListChosen(int Index);
    // Bullets on the caret's paragraphs, or off when it is in a bullet list.
    void ToggleBullets();
    // The letter-field button's click, and its menu being opened.
    void LetterFieldClick();
    void FillLetterFieldMenu();
    // The font boxes applied (not while Updating).
    void ApplyFontNameBox();
    void ApplyFontSizeBox();

protected:
    // Called while the buttons are built, after the style button.
    virtual void AddCustomButtons() {}
    // Called after the style names were put into the style list.
    virtual void AddStyleListCommands();
    bool event(QEvent *Event) override;

private:
    void buildControls();
    QToolButton *addButton(QAction *Action, bool Visible = true);
    void placeWidget(QWidget *Widget, bool Visible = true);
    void unbind();
    void updateLetterFieldButton();
    void caretMove(QObject *Sender);
    void paraStyleChanged(QObject *Sender);
    void textStyleChanged(QObject *Sender);
    void styleConversion(int StyleNo, int UserData, int &NewStyleNo);
    void paraStyleConversion(int StyleNo, int UserData, int &NewStyleNo);
    void linkCenterExecute();
    void loadFontSizes(const QString &Family);
    void setFontSizeText(double Points);
    void focusEditor();

    QPointer<TRichViewEdit> edit_;
    QMetaObject::Connection editGone_;
    std::function<void(QObject *)> savedCaretMove_, savedTextStyle_, savedParaStyle_;
    std::function<void(QObject *, int, int, int &)> savedStyleConv_, savedParaConv_;
    QPointer<QMenu> savedPopup_;
    QMenu *popup_ = nullptr;
    QMenu *letterMenu_ = nullptr;
    bool built_ = false;
    bool manageState_ = true;
    TRVdmToolBar *module_ = nullptr;
    QString sizesFont_;
    QWidget *lastPlaced_ = nullptr;
    QAction *letterPlacement_ = nullptr;
    // While a confirmed style choice takes a link's text out of its link.
    bool removingLink_ = false;
    // The idle update of the actions, and the list positions of the style
    // captions and (lower-case) font names.
    QTimer *idle_ = nullptr;
    QTimer *sizeTimer_ = nullptr;
    double pendingSize_ = 0;
    QHash<QString, int> styleIndexes_, fontIndexes_, sizeIndexes_;
    // The style names of text and paragraph style pairs shown so far.
    QHash<quint64, QString> styleNames_;
    quint64 namesRevision_ = 0;
    qsizetype namesSheetSize_ = -1;
};

// The owner-drawn entries of the style list: command entries on white,
// styles in their own font, colours and background (the size only in the
// dropped list), each framed in grey, the selected one in blue.
class TRVStyleListDelegate : public QStyledItemDelegate
{
public:
    explicit TRVStyleListDelegate(TRVToolBar *ToolBar);
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
    // The font and colours of a style entry (the editor's style built).
    bool StyleLook(const QString &Caption, QFont &Font, QColor &Color, QColor &Back) const;

private:
    TRVToolBar *bar_;
};

// The font name box's entries: each name in its own font at 12 points.
class TRVFontListDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
};

// The size box's number: a text that is not a number counts as 8.
double FontSizeFromText(const QString &Text);
