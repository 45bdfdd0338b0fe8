#pragma once
// The picture lists the windows share: equally sized images kept as QImage
// (the widgets make icons of them), and the pictures of the server data
// module's lists, loaded from this library's resources.

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtGui/QImage>

class TSharedImageList : public TComponent
{
    Q_OBJECT
public:
    TSharedImageList(QObject *owner, int size, bool transparent = false)
        : TComponent(owner), Width(size), Height(size), Transparent(transparent)
    {
    }
    int Width, Height;
    bool Transparent;

    int Count() const { return int(images_.size()); }
    // The image at Index; a null image outside the list.
    QImage Image(int Index) const { return images_.value(Index); }
    // Appends an image scaled to the list's size when it differs; the index.
    int Add(const QImage &Image);
    void Clear() { images_.clear(); }

private:
    QList<QImage> images_;
};

// A new 32-bit image (ARGB, the list's size) holding the list's image at
// Index over a transparent ground.  An index outside the list raises
// EListError "List index out of bounds (%d)" and makes nothing.
QImage GetImageListBitmap(const TSharedImageList *List, int Index);

// What the server data module's lists hold, in list order: the names of the
// action pictures (tool bars and menus; 1 add, 3 rename, 4 delete, 5 search,
// 10 cancel, 14 clone, 18 set default, 31 back, 32 forward, 35 move up, 36
// move down) and of the tree pictures (0 closed folder, 1 open folder,
// 2 text, 3 document, ...).
QStringList SharedActionImageNames();
QStringList SharedTreeImageNames();
// Loads the named pictures of one resource folder ("16", "24", "tree") into
// List (emptied first); with Disabled the pictures are greyed and faded.  A
// missing picture raises Exception naming it.
void LoadSharedImages(TSharedImageList *List, const QString &Folder, const QStringList &Names, bool Disabled = false);
// The same from any resource folder (":/..." without the trailing "/"),
// whose resources the caller has registered.
void LoadImageFolder(TSharedImageList *List, const QString &ResourceFolder, const QStringList &Names,
                     bool Disabled = false);
