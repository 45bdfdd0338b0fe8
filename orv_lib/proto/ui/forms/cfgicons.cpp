/*
 * Wraps one list image in a QIcon; a null list or an index outside 0 to Count - 1 gives a null
 * icon.
 */
#include "orv_lib/proto/ui/forms/cfgicons.h"

#include <QtGui/QPixmap>

QIcon CfgImageListIcon(const TCfgImageList *List, int Index)
{
    if (!List || Index < 0 || Index >= List->Count)
        return QIcon();
    return QIcon(QPixmap::fromImage(List->Image(Index)));
}

QIcon CfgTreeIcon(int Index) { return CfgImageListIcon(GetCfgResources()->Images, Index); }
