/*
 * Turns a 32-bit category mask into ticks of a list and back, going by the category number stored
 * in each item rather than by its row or caption.
 */
#include "orv_lib/stat/ui/props/statcategories.h"

#include "orv_lib/expr/rtparams.h"
#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QList>
#include <QtWidgets/QListWidget>

namespace statcategories_cpp {
constexpr int kCategoryRole = Qt::UserRole + 1;
}

void FillCategoryCheckList(QListWidget *List, const TStrings &Categories)
{
    List->clear();
    for (int i = 0; i < Categories.Count(); ++i) {
        auto *item = new QListWidgetItem(Categories[i], List);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // The number is kept with the item, so the list can be read back later without the
        // Categories strings.
        item->setData(statcategories_cpp::kCategoryRole, CategoryOfItem(Categories, i));
    }
}

int CategoryOfListItem(const QListWidget *List, int Row)
{
    const QListWidgetItem *item = List->item(Row);
    return item ? item->data(statcategories_cpp::kCategoryRole).toInt() : 0;
}

void CheckCategoriesFromMask(QListWidget *List, quint32 Mask)
{
    for (int i = 0; i < List->count(); ++i)
        List->item(i)->setCheckState(IsCategoryInMask(CategoryOfListItem(List, i), Mask) ? Qt::Checked
                                                                                         : Qt::Unchecked);
}

quint32 CheckedCategoriesToMask(const QListWidget *List)
{
    QList<bool> bits(32, false);
    for (int i = 0; i < List->count(); ++i) {
        const int category = CategoryOfListItem(List, i);
        // Category 1 sets bits[0] and category 32 sets bits[31]. The range test also stops the 0
        // that CategoryOfListItem gives for a missing item from indexing at -1.
        if (category >= 1 && category <= 32 && List->item(i)->checkState() == Qt::Checked)
            bits[category - 1] = true;
    }
    return quint32(BooleansToMask(bits));
}
