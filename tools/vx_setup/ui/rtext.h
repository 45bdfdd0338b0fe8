#pragma once
// The relational copy of the rights (module "RT_EXT"): profile texts are
// enciphered, so the value of every right of a role or a user goes into
// RT_ROLE_EXT or RT_USER_EXT, with the distinct values in RT_VALUE, for
// SQL to read.  The rights editor runs an export after it saved a role or
// a user.

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/rights/rtvalues.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QPointer>

#include <vector>

class QWidget;
class TDBAccess;
class TLC;
class TLightQuery;
class TRTEdit;

ORV_DECLARE_EXCEPTION(ERTExt, Exception);
ORV_DECLARE_EXCEPTION(ERTExt_RightConvert, ERTExt);

class TdmRTExt : public TDataModule
{
    ORV_COMPONENT_CLASS(TdmRTExt, TDataModule)
public:
    explicit TdmRTExt(QObject *owner = nullptr);
    ~TdmRTExt() override;

    // The access every query of the module runs on.
    void SetAccess(TDBAccess *access);
    TDBAccess *Access() const { return access_; }

    TLightQuery *qClearRoleRights, *qClearUserRights;
    TLC *LC1;

    // Rewrites the rows of RT_ROLE_EXT of the role: one per node of
    // RT_NODE, with the role's value (groups without one).
    void ExportRoleRights(qint32 roleId);
    // Rewrites the rows of RT_USER_EXT of the RT_USER row: one per node
    // whose value is the user's own.
    void ExportUserRights(qint32 userRowId, qint32 roleId);

    // The RT_VALUE row of a value (made when missing; its label is the
    // value's text in its in-place editor).  ERTExt_RightConvert for a null
    // value.
    int ValueId(const IRTValuePtr &value);
    // "<нет значения>" for a null value, else the editor's text.
    QString ValueLabel(const IRTValuePtr &value);

private:
    struct RNode {
        int Id;
        QString Code, ShortName;
    };
    void loadNodesAndValues();
    void exportRights(bool user, qint32 rowId, qint32 roleId);
    // Asks Abort or Ignore about a right that failed; Abort rethrows.
    void askAboutRight(const QString &owner, const RNode &node, const std::exception &error);
    TRTEdit *editorFor(const TRTValueClass *cls);

    TDBAccess *access_ = nullptr;
    std::vector<RNode> nodes_;
    // (upper-cased class name, number) to RT_VALUE_ID.
    QHash<QPair<QString, int>, int> values_;
    QMap<QString, TRTEdit *> editors_;
    QPointer<QWidget> editorOwner_;
};
