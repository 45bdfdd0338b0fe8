// The classifier correction of the steps (classifiers.h).
#include "tools/vx_setup/steps/engine/classifiers.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "tools/vx_setup/modules/rmkeys.h"
#include "tools/vx_setup/modules/tablebuilder.h"
#include "tools/vx_setup/steps/engine/stepengine.h"

#include <QtCore/QSet>

void CorrectClassifiers(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    const QList<QVariantList> rows = TStepHelpers::QueryRows(access, QStringLiteral("select NAME from CBTABLES"));
    QSet<QString> handled;
    TTableBuilder b(dm);
    for (const QVariantList &row : rows) {
        const QString name = row.value(0).toString();
        access->ReloadTableMetadata(name, true);
        TTableProps *props = access->FindTableProps(name);
        if (!props || handled.contains(name))
            continue;
        handled.insert(name);

        b.AlterTable(name);
        TTableStruct &table = b.Table();
        table.Custom->Assign(*props->Custom);
        table.Custom->SetValue(QStringLiteral("ItemDisplayFields"), QStringLiteral("CODE,DESCRIPTION"));
        for (int k = 1; k <= 8; ++k)
            b.AlterField(QStringLiteral("LEVEL%1").arg(k), st::Integer, "H");
        b.Idx(QStringLiteral("idxCODE"), QStringLiteral("CODE"))
            .DropIdx(QStringLiteral("idxDESC"))
            .Idx(QStringLiteral("idxPARENT"), QStringLiteral("PARENT"));
        for (int k = 1; k <= 8; ++k)
            b.Idx(QStringLiteral("idxLEVEL%1").arg(k), QStringLiteral("LEVEL%1").arg(k));
        b.Link(QStringLiteral("PARENT"), name, daCascade, "", QStringLiteral("Предок"), QString(),
               {QStringLiteral("IsFoldersTree=1")});
        for (int k = 1; k <= 8; ++k)
            b.DropLink(QStringLiteral("LEVEL%1").arg(k), name);

        UpdateTreeLevels(access, name, QStringLiteral("Processing table %1...").arg(name));
    }
}
