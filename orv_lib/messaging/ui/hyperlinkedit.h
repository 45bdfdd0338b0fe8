#pragma once
// The hyperlink dialog: the user picks a link type registered with the
// link centre, chooses or types the resource, and sets the visible text and
// the hint.  A host may put an options control on it (below the hint); the
// control hears of type and resource changes when it implements
// IHyperLinkOptions, and is always taken off the dialog before the dialog
// goes (the caller owns it).

#include "orv_lib/proto/ui/forms/lightform.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class THyperLink;
class THyperLinkEditForm;
class TLinkType;

class IHyperLinkOptions
{
public:
    virtual ~IHyperLinkOptions() = default;
    // Before the resources of the new type are filled in.
    virtual void LinkTypeChanging(THyperLinkEditForm *Form) = 0;
    virtual void LinkResourceChanged(THyperLinkEditForm *Form) = 0;
};

class THyperLinkEditForm : public TOrvLightForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(THyperLinkEditForm, TOrvLightForm)
public:
    explicit THyperLinkEditForm(QWidget *Owner = nullptr);

    // True when the user confirmed with OK; the link then holds the chosen
    // type, resource, text and hint.  PreferLast: start with the type last
    // confirmed (when it is still registered).  "No linktypes available in
    // linkcenter" when no type is registered or none can be chosen.
    static bool Execute(THyperLink *Link, bool PreferLast, QWidget *Options = nullptr);

    QLabel *lblType, *lblResource, *lblText, *Label1;
    QComboBox *cbxType, *cbxResource;
    QPushButton *btnBrowse;
    QLineEdit *edText, *edHint;
    QWidget *pnlBottom;
    QPushButton *btOK, *btCancel;
    TLC *LC;

    void FormShow();
    void cbxTypeChange();
    void cbxResourceChanged();
    void btnBrowseClick();
    void edTextChange();
    void btOKClick();

    // The type chosen in the list (nullptr when none).
    TLinkType *CurrentType() const;
    // What the resource box gives: the typed text when typing is allowed and
    // no entry is chosen, the chosen entry's resource otherwise (empty
    // without one).
    QString CurrentResource() const;

    static constexpr int FixedHeight = 278;
    static constexpr int MinWidth = 350;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void prepare(THyperLink *Link, bool PreferLast, QWidget *Options);
    void fillTypes();
    void refillResources();
    void selectResource(const QString &Value);
    int showModal();
    void layoutControls();

    THyperLink *link_ = nullptr;
    bool autoText_ = false;
    bool preferLast_ = false;
    QWidget *options_ = nullptr;
    // The chosen entry of cbxResource (-1: none; typing clears it).
    int selected_ = -1;
    bool filling_ = false;
    int modalResult_ = 0;
    int extraHeight_ = 0;
};
