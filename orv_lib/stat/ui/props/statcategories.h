#pragma once
// The protected data categories in a check list: one checkable item per
// category (its number kept in the item), ticked from a bit mask and read
// back into one.  Category n is bit n - 1 of the mask.

#include <QtCore/QtGlobal>

class QListWidget;
class TStrings;

// Fills the list with the categories as LoadProtectedDataCategories gives
// them (caption with the number as the item's object), all unticked.
void FillCategoryCheckList(QListWidget *List, const TStrings &Categories);
// The number of the category that an item of the list stands for.
int CategoryOfListItem(const QListWidget *List, int Row);
// Ticks exactly the categories whose bits the mask holds.
void CheckCategoriesFromMask(QListWidget *List, quint32 Mask);
// The mask of the ticked categories (numbers outside 1..32 add nothing).
quint32 CheckedCategoriesToMask(const QListWidget *List);
