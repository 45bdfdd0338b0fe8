#pragma once
// The icon module: three picture lists (small 16, medium 24 and large 186
// pixels square) with the pictures' codes, one module per process made on
// first use.  The pictures would come from the table the icon table setting
// names; no program of this system names one, so the lists stay empty.

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QMap>
#include <QtCore/QString>

class TDBAccess;
class TSharedImageList;

enum ImageSizeType { istSmall = 0, istMedium = 1, istLarge = 2 };

// The square size of each picture size (process-wide; 16, 24 and 186).
int &MedIconSize(ImageSizeType Size);
// The table of pictures (empty: none) and the database access the main form
// gives the module.
QString &MedIconsTableName();
TDBAccess *&MedIconsAccess();

class TImageListItem : public TObject
{
public:
    TImageListItem(ImageSizeType Size, int Width, int Height);
    ~TImageListItem() override;
    ImageSizeType Size() const { return size_; }
    TSharedImageList *Images() const { return images_; }
    // The picture's index in the image list, or -1.
    int IndexOfCode(const QString &Code) const { return codes_.value(Code.toUpper(), -1); }
    // Raises EStringListError on a code already present.
    void AddCode(const QString &Code, int Index);
    void Clear();

private:
    ImageSizeType size_;
    TSharedImageList *images_;
    QMap<QString, int> codes_;
};

class TdmMedIcons : public TObject
{
public:
    TdmMedIcons();
    ~TdmMedIcons() override;
    TImageListItem *GetItem(ImageSizeType Size) const { return items_[Size]; }

private:
    TImageListItem *items_[3];
};

// The module (made on first use, freed at the end of the program).
TdmMedIcons *GetMedIconsModule();
