#pragma once
// The in-place controls that edit one configuration value (the value list
// puts the selected row's control into its value cell).  Every control owns
// a control link on its node: what the user enters becomes the node's
// pending text through the link, and a pending text changed elsewhere comes
// back into the control.

#include "orv_lib/proto/config/cfgextctrls.h"
#include "orv_lib/proto/ui/config/cfglinks.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QWidget>

class QDoubleSpinBox;
class QToolButton;

// Lets CreateControl of the edit properties make the controls below.
void InstallCfgValueControls();

// A control link that tells its control when it goes first.
class TCfgValueControlLink : public TCfgControlLink
{
public:
    TCfgValueControlLink(QWidget *Control, TCfgNode *Node, TCfgValueControlLink **Slot)
        : TCfgControlLink(Control, Node), slot_(Slot)
    {
    }
    ~TCfgValueControlLink() override
    {
        if (slot_)
            *slot_ = nullptr;
    }
    // The control goes first: the link must not touch it.
    void Forget() { slot_ = nullptr; }

private:
    TCfgValueControlLink **slot_;
};

class TCfgStringEditLink : public TCfgValueControlLink
{
    using TCfgValueControlLink::TCfgValueControlLink;
};
class TCfgIntegerEditLink : public TCfgValueControlLink
{
    using TCfgValueControlLink::TCfgValueControlLink;
};
class TCfgComboBoxLink : public TCfgValueControlLink
{
    using TCfgValueControlLink::TCfgValueControlLink;
};
class TCfgButtonEditLink : public TCfgValueControlLink
{
    using TCfgValueControlLink::TCfgValueControlLink;
};
class TCfgDialogEditLink : public TCfgValueControlLink
{
    using TCfgValueControlLink::TCfgValueControlLink;
};
class TCfgIntervalEditLink : public TCfgValueControlLink
{
    using TCfgValueControlLink::TCfgValueControlLink;
};

// Hears of the source group's saving (the list is filled again) and
// destruction (the source group is forgotten).
class TCfgNodeChooserLink : public TCfgValueControlLink, public ICfgNodeListener
{
public:
    using TCfgValueControlLink::TCfgValueControlLink;
    ~TCfgNodeChooserLink() override;
    void NodeNotify(TCfgNode *Node, int Kind) override;
    void SetSourceGroup(TCfgNode *Group);
    TCfgNode *SourceGroup() const { return sourceGroup_; }
    std::function<void()> OnSourceSaved;

private:
    TCfgNode *sourceGroup_ = nullptr;
};

class TCfgStringEdit : public QLineEdit
{
public:
    TCfgStringEdit(QWidget *Owner, TCfgNode *Node);
    ~TCfgStringEdit() override;
    TCfgControlLink *Link() const { return link_; }

private:
    TCfgValueControlLink *link_ = nullptr;
};

// EConvertError at creation for a pending text that is no integer.
class TCfgIntegerEdit : public QSpinBox
{
public:
    TCfgIntegerEdit(QWidget *Owner, TCfgNode *Node);
    ~TCfgIntegerEdit() override;
    TCfgControlLink *Link() const { return link_; }

private:
    TCfgValueControlLink *link_ = nullptr;
    bool showing_ = false;
};

// The pending text is an index into the edit properties' Items; a text
// that names no item shows no item and is kept.
class TCfgComboBox : public QComboBox
{
public:
    TCfgComboBox(QWidget *Owner, TCfgNode *Node);
    ~TCfgComboBox() override;
    TCfgControlLink *Link() const { return link_; }

private:
    void refresh();
    void showValue();
    TCfgValueControlLink *link_ = nullptr;
    bool showing_ = false;
};

// The children of the node chooser's source group; the pending text is the
// chosen child's name.  "SourceGroup not assigned for cfg node <name>" when
// the source group cannot be found.
class TCfgNodeChooserBox : public QComboBox
{
public:
    TCfgNodeChooserBox(QWidget *Owner, TCfgNode *Node);
    ~TCfgNodeChooserBox() override;
    TCfgControlLink *Link() const { return link_; }
    void RefreshItems();

private:
    TCfgNodeChooserLink *chooserLink() const { return static_cast<TCfgNodeChooserLink *>(link_); }
    TCfgNode *needSource();
    void showValue();
    void selectionChanged(int Index);
    TCfgValueControlLink *link_ = nullptr;
    bool showing_ = false;
};

// A line edit with a button inside its border.  Without WantReturns the
// Enter key is swallowed and a text is cut before its first line break.
class TCustomBoxEdit : public QLineEdit
{
public:
    explicit TCustomBoxEdit(QWidget *Parent = nullptr);
    QToolButton *Button() const { return button_; }
    bool ButtonFullHeight() const { return buttonFullHeight_; }
    void SetButtonFullHeight(bool Value);
    bool WantReturns = false;
    bool ButtonOnRight() const { return buttonOnRight_; }
    void SetButtonOnRight(bool Value);

protected:
    void resizeEvent(QResizeEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void placeButton();

private:
    QToolButton *button_;
    bool buttonFullHeight_ = false;
    bool buttonOnRight_ = true;
};

// The pending text with a "..." button that calls the edit properties'
// Execute; read-only unless the value is a folder path.
class TCfgButtonEdit : public TCustomBoxEdit
{
public:
    TCfgButtonEdit(QWidget *Owner, TCfgNode *Node);
    ~TCfgButtonEdit() override;
    TCfgControlLink *Link() const { return link_; }
    // The button's action (a click or Alt+Down).
    void ButtonClick();

protected:
    void keyPressEvent(QKeyEvent *Event) override;

private:
    TCfgValueControlLink *link_ = nullptr;
};

// A panel 18 pixels high in the selected colour with a "..." button at the
// right; a click, the button or Alt+Down calls ShowDialog.
class TCfgDialogEdit : public QWidget
{
public:
    TCfgDialogEdit(QWidget *Owner, TCfgNode *Node);
    ~TCfgDialogEdit() override;
    TCfgControlLink *Link() const { return link_; }
    static constexpr int ButtonSize = 18;
    // Writes the control's value into the link.
    virtual void ApplyValue() = 0;
    virtual void ShowDialog() = 0;

protected:
    // Reads the value from the link's text.
    virtual void ReadValue() = 0;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    TCfgValueControlLink *link_ = nullptr;
    QToolButton *button_;
};

// A colour swatch; the colour dialog changes it.
class TCfgDialogColorEdit : public TCfgDialogEdit
{
public:
    TCfgDialogColorEdit(QWidget *Owner, TCfgNode *Node);
    QColor Color() const { return color_; }
    void SetColor(const QColor &Color) { color_ = Color; update(); }
    void ApplyValue() override;
    void ShowDialog() override;

protected:
    void ReadValue() override;
    void paintEvent(QPaintEvent *Event) override;

private:
    QColor color_;
};

// The font's name and size drawn in the font; the font dialog changes it.
class TCfgDialogFontEdit : public TCfgDialogEdit
{
public:
    TCfgDialogFontEdit(QWidget *Owner, TCfgNode *Node);
    const TCfgFont &CfgFont() const { return font_; }
    void SetCfgFont(const TCfgFont &Font) { font_ = Font; update(); }
    void ApplyValue() override;
    void ShowDialog() override;

protected:
    void ReadValue() override;
    void paintEvent(QPaintEvent *Event) override;

private:
    TCfgFont font_;
};

// A borderless panel of ControlHeight pixels in the selected colour whose
// children edit the value; focusing it focuses its first child.
class TCfgCustomPanelEdit : public QWidget
{
public:
    explicit TCfgCustomPanelEdit(QWidget *Owner);
    static constexpr int ControlHeight = 18;
    virtual void ApplyValue() = 0;
};

// A number and its unit (minutes or seconds); the value stays in minutes.
class TCfgIntervalEdit : public TCfgCustomPanelEdit
{
public:
    TCfgIntervalEdit(QWidget *Owner, TCfgNode *Node);
    ~TCfgIntervalEdit() override;
    TCfgControlLink *Link() const { return link_; }
    QDoubleSpinBox *SpinEdit() const { return spin_; }
    QComboBox *UnitCombo() const { return combo_; }
    void ApplyValue() override;

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    TIntervalEditProps *props() const;
    void refresh();
    void showValue();
    TCfgValueControlLink *link_ = nullptr;
    QDoubleSpinBox *spin_;
    QComboBox *combo_;
    bool showing_ = false;
};
