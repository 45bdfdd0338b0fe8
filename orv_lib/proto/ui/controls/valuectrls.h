#pragma once
// Data-aware value controls of the record editors and dialogs:
//   TDBValuesComboBox  a combo whose list shows Items while the field
//                      stores the matching entries of Values;
//   TPMSB              a flat button whose picture comes from image lists
//                      (normal, hot and disabled);
//   TGroupButton       the check box of a button group;
// the process-wide colours of data controls switched between read-only and
// editable, and the input-language switch of controls carrying a language
// code.

#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/server/imagelists.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QToolButton>

#include <functional>
#include <memory>



// The background of a read-only data control (the light 3-D face colour
// unless changed) and of an editable one (the window colour unless
// changed).  An invalid colour goes back to the default.
QColor ReadOnlyControlColor();
void SetReadOnlyControlColor(const QColor &Color);
QColor EditableControlColor();
void SetEditableControlColor(const QColor &Color);
// Paints Control's background (and a combo's face) in the colour of its
// state.
void ApplyControlColor(QWidget *Control, bool ReadOnly);

// Makes the input language of a language code ("rus", "eng", "fra",
// "esp", any case) current.  The desktop owns the keyboard layouts here:
// the request is logged and nothing else happens; an empty code does
// nothing at all.
void SwitchKeyboardLayout(const QString &Code);

// A permission asked before a change; AllowChange := false refuses it.
using TStdOnBeforeChange = std::function<void(QObject *Sender, bool &AllowChange)>;

class TDBValuesComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(TDataSource *DataSource READ DataSource)
    Q_PROPERTY(QString DataField READ DataField)
    Q_PROPERTY(bool IntReadOnly READ IntReadOnly WRITE SetIntReadOnly)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QString Lang MEMBER Lang)
public:
    enum TStyle { csDropDown, csSimple, csDropDownList };

    explicit TDBValuesComboBox(QWidget *parent = nullptr);
    ~TDBValuesComboBox() override;

    TDataSource *DataSource() const { return link_->DataSource(); }
    void SetDataSource(TDataSource *Source);
    QString DataField() const { return link_->FieldName(); }
    void SetDataField(const QString &Name);
    TField *Field() const { return link_->Field(); }
    TFieldDataLink *DataLink() const { return link_.get(); }
    // The data link's.
    bool ReadOnly() const { return link_->ReadOnly; }
    void SetReadOnly(bool Value);
    // Read-only by program, whatever the data link allows.
    bool IntReadOnly() const { return intReadOnly_; }
    void SetIntReadOnly(bool Value);
    TStyle Style() const { return style_; }
    void SetStyle(TStyle Value);

    // The texts shown and the values stored, parallel; setting either shows
    // the field's value again.
    QStringList Items() const;
    void SetItems(const QStringList &Items);
    QStringList Values() const { return values_; }
    void SetValues(const QStringList &Values);

    // The value the control holds: the edit text of the editable styles,
    // else the entry of Values at the chosen item (empty for none).
    QString ComboValue() const;
    // Shows Value: the item whose entry of Values it is (none when it has
    // no entry); the editable styles show the text itself.
    void SetComboValue(const QString &Value);

    // Shows the field's value (nothing while SuspendDataChange).
    void DataChange();
    // The chosen value into the field (the field's value shown again under
    // IntReadOnly).
    void UpdateData();
    // Whether the control may change its field: not IntReadOnly, then
    // OnBeforeChange, then the data set goes into edit mode keeping the
    // chosen item; when allowed the value is written at once.
    bool EditCanModify();

    TStdOnBeforeChange OnBeforeChange;
    // The keyboard language switched to on entering and dropping down.
    QString Lang;
    // The shown value does not follow the field while set.
    bool SuspendDataChange = false;
    // The digit keys 1..9 do not choose items while set.
    bool NoDigitChoice = false;

    void showPopup() override;
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void chosen();
    void applyColors();
    bool canModify() const;

    std::unique_ptr<TFieldDataLink> link_;
    QStringList values_;
    TStyle style_ = csDropDownList;
    bool intReadOnly_ = false;
    bool changedInPopup_ = false;
};

// The registry's key handler of the values combo: Up and Down with the
// list closed (and the keypad Enter) move between controls; in the
// drop-down list style the digits 1..9 choose the item of that position.
bool ValuesComboKeyHandler(QWidget *Control, int &Key, Qt::KeyboardModifiers &Modifiers);

class TPMSB : public QToolButton
{
    Q_OBJECT
public:
    explicit TPMSB(QWidget *parent = nullptr);

    TSharedImageList *Images() const { return images_; }
    void SetImages(TSharedImageList *List);
    TSharedImageList *ActiveImages() const { return activeImages_; }
    void SetActiveImages(TSharedImageList *List) { activeImages_ = List; }
    TSharedImageList *DisabledImages() const { return disabledImages_; }
    void SetDisabledImages(TSharedImageList *List) { disabledImages_ = List; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int Value);

    // The glyph from List's image at ImageIndex (kept when the list lacks
    // it); with DisabledImages the disabled picture follows in the right
    // half and the button has 2 glyphs.
    void LoadGlyph(TSharedImageList *List);
    QImage Glyph() const { return glyph_; }
    int NumGlyphs() const { return numGlyphs_; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QPointer<TSharedImageList> images_, activeImages_, disabledImages_;
    int imageIndex_ = -1;
    QImage glyph_;
    int numGlyphs_ = 1;
};

class TGroupButton;

// What a group control that owns TGroupButtons gives them: whether it may
// be changed, its key handling, its buttons in order, and the removal of a
// button that goes away.
class TGroupButtonOwner
{
public:
    // The buttons that outlive the group forget it.
    virtual ~TGroupButtonOwner();
    virtual bool CanModify() const = 0;
    virtual void ButtonKeyDown(TGroupButton *Button, QKeyEvent *event) = 0;
    virtual QList<TGroupButton *> GroupButtons() const = 0;
    virtual void RemoveButton(TGroupButton *Button) = 0;
    // The group's texts, translated item by item.
    virtual QStringList GroupItems() const = 0;
    virtual void SetGroupItems(const QStringList &Items) = 0;

private:
    friend class TGroupButton;
    QList<QPointer<TGroupButton>> members_;
};

class TGroupButton : public QCheckBox
{
    Q_OBJECT
public:
    TGroupButton(TGroupButtonOwner *Group, const QString &Text, QWidget *parent);
    ~TGroupButton() override;
    TGroupButtonOwner *Group() const { return group_; }
    std::function<void(TGroupButton *Sender)> OnDblClick;

protected:
    void nextCheckState() override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class TGroupButtonOwner;
    TGroupButtonOwner *group_;
    bool inClick_ = false;
};

// The registry's key handler of the group buttons: Ctrl+Up or Up on the
// first button leaves the group backwards (from the first button),
// Ctrl+Down or Down on the last one forwards (from the last); other Up and
// Down keys stay with the group; the keypad Enter moves on.
bool GroupButtonKeyHandler(QWidget *Control, int &Key, Qt::KeyboardModifiers &Modifiers);

// Translation of a group control: its caption under its key, its hint
// under the key and "_HINT", each text of its items under the key, "_i"
// and the item's index.
class TComponentTranslator;
bool TranslateButtonGroup(TComponentTranslator *Translator);

// Registers the group's translation hook (the key handlers of these
// controls go in with the key navigation's).  Runs once.
void InitValueControls();
