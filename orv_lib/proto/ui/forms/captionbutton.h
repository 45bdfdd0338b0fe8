#pragma once
// TCaptionButton: an extra button of a window's caption, with an image, a
// tooltip and a click event.  A title bar drawn by the window manager
// cannot host a button here, so the button is a small flat tool button in
// the top-right corner of the form's client area, left of the caption
// buttons placed on the form before it; the style draws its faces (normal,
// hot, pressed, disabled).  A form without a caption (frameless) shows no
// caption button.
//
// Each button takes an identifier from a process-wide counter that starts
// at 666; it is also the hit code the form answers for the button's area
// (CaptionButtonHitTest).

#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/config/cfgres.h"

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtWidgets/QToolButton>

#include <vector>


// Where caption buttons stand: the width of the window (here the form's
// client area), its frame thickness and the room of its system buttons
// (both 0 in the client area).
struct TCaptionArea {
    int WindowWidth = 0;
    int FrameThickness = 0;
    int SystemButtons = 0;
};

// The room of the system buttons, counted in the caption button's width:
// three widths + 4 with a minimise or maximise box, two widths + 4 with a
// context-help button, else one width + 2; nothing without a system menu.
int CaptionSystemButtonsRoom(int ButtonWidth, bool SystemMenu, bool MinMaxBox, bool HelpButton);

// A button's rectangle: from the right edge the frame, 2 pixels, the system
// buttons, for each visible caption button placed before it this button's
// width plus that one's spacing, then its own spacing; the button is its
// width to the left of that point, 2 pixels below the frame.
QRect CaptionButtonRect(const TCaptionArea &Area, int Width, int Height, int Spacing,
                        const std::vector<int> &SpacingsBefore);

class TCaptionButton : public QToolButton, public TObject
{
    Q_OBJECT
public:
    static constexpr quint16 FirstIdentifier = 666;

    // Takes the next identifier; placed on Form when one is given.
    explicit TCaptionButton(QWidget *Form = nullptr);
    ~TCaptionButton() override;
    QString ClassName() const override { return QStringLiteral("TCaptionButton"); }

    quint16 Identifier() const { return id_; }
    // Grows with each placing on a form: the order of a form's buttons.
    quint64 Placement() const { return placed_; }
    // Moves the button to another form (nullptr: none).
    void SetParentForm(QWidget *Form);
    QWidget *ParentForm() const { return form_; }

    // Not owned; forgotten when the list goes.
    void SetImages(TCfgImageList *Images);
    TCfgImageList *Images() const { return images_; }
    void SetImageIndex(int Index);
    int ImageIndex() const { return imageIndex_; }
    // -1: the image index is used.
    void SetThemedImageIndex(int Index);
    // -1: none.
    void SetDisabledImageIndex(int Index);
    void SetThemedDisabledImageIndex(int Index);
    // The index of the image shown now.
    int CurrentImageIndex() const;

    // Extra distance to the buttons on its right.
    int Spacing() const { return spacing_; }
    void SetSpacing(int Pixels);
    QString Hint() const { return hint_; }
    void SetHint(const QString &Hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool Value);
    // What the button's user asked for; it is on screen only when its form
    // has a caption.
    bool Visible() const { return visible_; }
    void setVisible(bool visible) override;
    void SetEnabled(bool Value);

    TNotifyEvent OnClick;

    // The button's rectangle on its form; Exception "Parent is not
    // assigned" without a form.
    QRect ButtonRect() const;
    // The size of a caption button by the form's style.
    static QSize ButtonSize(const QWidget *Form);
    // Places the button (and shows or hides it) by its form's state.
    void UpdatePosition();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateIcon();
    void updateToolTip();
    void relayoutSiblings();
    bool formHasCaption() const;

    quint16 id_;
    quint64 placed_ = 0;
    QPointer<QWidget> form_;
    QPointer<TCfgImageList> images_;
    int imageIndex_ = -1;
    int themedImageIndex_ = -1;
    int disabledImageIndex_ = -1;
    int themedDisabledImageIndex_ = -1;
    int spacing_ = 0;
    QString hint_;
    bool showHint_ = true;
    bool visible_ = true;
};

// The identifier of the visible caption button of Form at Pos (form
// coordinates), 0 when none.
int CaptionButtonHitTest(const QWidget *Form, const QPoint &Pos);
