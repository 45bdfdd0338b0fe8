#pragma once
// TDBEditStickerForm: the dockable "additional fields" window of a record
// editor.  A record panel shows further fields of the editor's current
// record in a layout the user sets up; the layout is kept per editor
// class in the configuration folder's "DBEditStickers" subfolder, in a
// file named after the class (two editors of one class share it).  A
// gradient title bar shows the editor's setting Docking/StickerTitle and
// is hidden while that is empty.
//
// The window exists only in the dock factory of a record editor: the dock
// class refuses any other owner before a window is made.

#include "orv_lib/proto/ui/dock/dockforms.h"

class TDBEditForm;
class TFormDsgnControl;
class TGradientLabel;
class TLC;

class TDBEditStickerForm : public TDockableForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TDBEditStickerForm, TDockableForm)
public:
    // The dock class to register: its constructor raises "DBEditStickerForm
    // can't be created in the DockFactory with no a TDBEditForm owner" when
    // the factory's owner is not a record editor.
    static TDockWindowClass DockClass();
    // Registers the class with the editor's factory under ConfigKey.
    static TDockClassInfo *Register(TFormDockFactory *Factory, const QString &ConfigKey, const QString &Caption);
    // The record editor the factory of Factory belongs to (nullptr: none).
    static TDBEditForm *EditorOf(TFormDockFactory *Factory);
    // The layout folder, with a final delimiter.
    static QString LayoutFolder();

    TDBEditForm *Editor() const { return editor_; }
    // The panel's field setup, then read-only by the editor's mode.
    void SetupFields();
    // The title from the editor's settings.
    void UpdateTitle();
    // Binds the panel to the editor's current data again and rebuilds it
    // from the class's layout file.
    void Rebind();

    TGradientLabel *TitleLabel;
    TFormDsgnControl *Designer;
    TLC *LC1;

private:
    TDBEditStickerForm(TFormDockFactory *Factory, TDockClassInfo *Info, TDBEditForm *Editor);
    TDBEditForm *editor_;
};
