/*
 * Keeps one image list per icon size, each with a map from code to picture index.
 * GetMedIconsModule builds all three on its first call and reads MedIconSize then, so a size
 * changed later does not reach lists already made.
 */
#include "orv_lib/proto/ui/forms/medicons.h"

#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/server/imagelists.h"

#include <memory>

namespace medicons_cpp {

int sizes[3] = {16, 24, 186};

} // namespace medicons_cpp

int &MedIconSize(ImageSizeType Size) { return medicons_cpp::sizes[Size]; }

QString &MedIconsTableName()
{
    static QString name;
    return name;
}

TDBAccess *&MedIconsAccess()
{
    static TDBAccess *access = nullptr;
    return access;
}

TImageListItem::TImageListItem(ImageSizeType Size, int Width, int Height)
    : size_(Size), images_(new TSharedImageList(nullptr, Width, true))
{
    images_->Height = Height;
}

TImageListItem::~TImageListItem() { delete images_; }

void TImageListItem::AddCode(const QString &Code, int Index)
{
    // Upper-cased as in IndexOfCode, so "ab" and "AB" collide; the throw precedes the insert and
    // leaves the map unchanged. Index is stored unchecked.
    const QString key = Code.toUpper();
    if (codes_.contains(key))
        throw EStringListError(QStringLiteral("String list does not allow duplicates"));
    codes_.insert(key, Index);
}

void TImageListItem::Clear()
{
    // Pictures and codes go together, since a leftover code would still yield the index of a
    // removed picture.
    images_->Clear();
    codes_.clear();
}

TdmMedIcons::TdmMedIcons()
{
    for (int i = 0; i < 3; ++i) {
        const auto size = ImageSizeType(i);
        items_[i] = new TImageListItem(size, MedIconSize(size), MedIconSize(size));
        items_[i]->Clear();
    }
}

TdmMedIcons::~TdmMedIcons()
{
    for (TImageListItem *item : items_)
        delete item;
}

TdmMedIcons *GetMedIconsModule()
{
    static std::unique_ptr<TdmMedIcons> module;
    if (!module)
        module = std::make_unique<TdmMedIcons>();
    return module.get();
}
