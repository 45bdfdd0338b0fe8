#pragma once
// Icons of the configuration tree's image lists, for the widgets.

#include "orv_lib/proto/config/cfgres.h"

#include <QtGui/QIcon>

// The icon of one image of a list; a null icon for an index outside it.
QIcon CfgImageListIcon(const TCfgImageList *List, int Index);
// The icon of one image of the tree's 16x16 list.
QIcon CfgTreeIcon(int Index);
