/*
 * Rebuilds the rows of RT_ROLE_EXT or RT_USER_EXT for one role or user. Each export reloads the
 * nodes and known values into memory, deletes the owner's old rows, builds a profile from the
 * stored rights data and then walks the nodes, turning each value into an RT_VALUE id and
 * inserting a row. RT_VALUE rows that don't exist yet are made on the way, labelled by the value's
 * editor. Both public exports run through exportRights, which needs SetAccess to have been called
 * first.
 */
#include "tools/vx_setup/ui/rtext.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/ui/rtedit.h"

#include <QtWidgets/QWidget>

#include <memory>

namespace rtext_cpp {

// RT_VALUE.LABEL holds 50 characters.
constexpr int kLabelSize = 50;

// Makes a one-off query on the given access, owned by the caller. Macro handling is turned off
// before the SQL is set, so the text is taken as written, with only its :NAME parameters.
std::unique_ptr<TLightQuery> query(TDBAccess *access, const QString &sql)
{
    auto q = std::make_unique<TLightQuery>();
    q->SetAccess(access);
    q->MacroCheck = false;
    q->SetSQL(sql);
    return q;
}

// The type is set apart from the value because the value may be an empty QVariant: a group's VALUE
// then still goes to the database as an integer parameter, holding NULL.
void setInt(TLightQuery &q, const char *name, const QVariant &value)
{
    TParam *p = q.ParamByName(QLatin1String(name));
    p->DataType = ftInteger;
    p->SetValue(value);
}

} // namespace rtext_cpp

TdmRTExt::TdmRTExt(QObject *owner) : TDataModule(owner), LC1(new TLC(this))
{
    SetName(QStringLiteral("dmRTExt"));
    LC1->SetName(QStringLiteral("LC1"));
    // The numbered texts are read by GetConst: 0 is the title of the progress window, 7 the label
    // of a null value. cErrVal takes the owner first and the right second, the order askAboutRight
    // passes them in.
    LC1->SetConsts(QStringList{QStringLiteral("0=Обновление прав"), QStringLiteral("7=<нет значения>"),
                               QStringLiteral("cErrVal=[%s] Ошибка при выгрузке права '%s':")});
    qClearRoleRights = new TLightQuery(this);
    qClearRoleRights->setObjectName(QStringLiteral("qClearRoleRights"));
    qClearRoleRights->SetSQL(QStringLiteral("DELETE RT_ROLE_EXT \r\nWHERE RT_ROLE_ID=:RT_ROLE_ID"));
    qClearUserRights = new TLightQuery(this);
    qClearUserRights->setObjectName(QStringLiteral("qClearUserRights"));
    qClearUserRights->SetSQL(QStringLiteral("DELETE RT_USER_EXT \r\nWHERE RT_USER_ID=:RT_USER_ID"));
}

TdmRTExt::~TdmRTExt()
{
    // The editors go with their hidden owner.
    delete editorOwner_.data();
}

// The two delete queries live as long as the module, so they are switched here; the others are
// made anew in each export and take access_ at that moment.
void TdmRTExt::SetAccess(TDBAccess *access)
{
    access_ = access;
    qClearRoleRights->SetAccess(access);
    qClearUserRights->SetAccess(access);
}

// Fills both caches from the database, so ids that were added or removed since the last export are
// seen. The class name is upper-cased here and in ValueId, which makes the lookup independent of
// case. If two rows share class and number, the one read last supplies the id.
void TdmRTExt::loadNodesAndValues()
{
    nodes_.clear();
    auto n = rtext_cpp::query(access_, QStringLiteral("select RT_NODE_ID, RIGHT_CODE, SHORT_NAME from RT_NODE "
                                                      "order by PARENT_NODE_ID, RT_NODE_ID"));
    for (n->Open(); !n->Eof(); n->Next())
        nodes_.push_back({n->GetField(0)->AsInteger(), n->GetField(1)->AsString(), n->GetField(2)->AsString()});
    values_.clear();
    auto v = rtext_cpp::query(access_, QStringLiteral("select RT_VALUE_ID, RTVALUE_CLASS, VALUE from RT_VALUE"));
    for (v->Open(); !v->Eof(); v->Next())
        values_.insert({v->GetField(1)->AsString().toUpper(), v->GetField(2)->AsInteger()}, v->GetField(0)->AsInteger());
}

// Editors are made on first use and kept per editor class, so value classes that share an editor
// class share one widget. They sit on a parent that is never shown, since only their TextOf is
// wanted.
TRTEdit *TdmRTExt::editorFor(const TRTValueClass *cls)
{
    const TRTEditClass *editorClass = TRTEdit::FindEditorClass(cls);
    if (TRTEdit *e = editors_.value(editorClass->Name))
        return e;
    if (!editorOwner_) {
        editorOwner_ = new QWidget;
        editorOwner_->setObjectName(QStringLiteral("RTExtEditors"));
    }
    TRTEdit *e = editorClass->Create(editorOwner_);
    editors_.insert(editorClass->Name, e);
    return e;
}

QString TdmRTExt::ValueLabel(const IRTValuePtr &value)
{
    if (!value || value->IsNull())
        return LC1->GetConst(7);
    return editorFor(value->ValueClass())->TextOf(value);
}

// Finds a value's row by class and number, or inserts one. Relies on values_ having been loaded:
// with an empty cache each first use of a value would insert a row, even where the table already
// holds it.
int TdmRTExt::ValueId(const IRTValuePtr &value)
{
    if (!value || value->IsNull())
        throw ERTExt_RightConvert(QStringLiteral("Can't convert TRTNULLVal to integer."));
    const QString cls = value->ValueClass()->ClassName();
    int number = 0;
    // Integer values and their descendants give their number directly; other classes are told
    // apart by the first byte of their data. The cast to quint8 keeps that byte in 0 to 255: 0xFF
    // gives 255, not -1. Empty data counts as 0.
    if (value->ValueClass()->InheritsFrom(TRTIntVal::ClassType())) {
        number = value->AsInteger();
    } else {
        const QByteArray data = value->Data();
        number = data.isEmpty() ? 0 : quint8(data[0]);
    }
    const QPair<QString, int> key{cls.toUpper(), number};
    if (const auto it = values_.constFind(key); it != values_.constEnd())
        return it.value();
    // New ids from the key pool: other writers of the table get theirs
    // from the same pool.
    const int id = access_->GetID(QStringLiteral("RT_VALUE"));
    auto q = rtext_cpp::query(access_, QStringLiteral("insert into RT_VALUE(RT_VALUE_ID, RTVALUE_CLASS, VALUE, LABEL) "
                                                      "values(:ID, :CLS, :VALUE, :LABEL)"));
    rtext_cpp::setInt(*q, "ID", id);
    q->ParamByName(QStringLiteral("CLS"))->SetAsString(cls);
    rtext_cpp::setInt(*q, "VALUE", number);
    // The label is cut to the column's size, so a long editor text doesn't make the insert fail.
    q->ParamByName(QStringLiteral("LABEL"))->SetAsString(ValueLabel(value).left(rtext_cpp::kLabelSize));
    q->ExecSQL();
    // Remembered only after the insert succeeded; a failed one leaves no id in the cache that has
    // no row behind it. Later nodes with the same value reuse this id.
    values_.insert(key, id);
    return id;
}

// Must be called from inside a catch block: the bare throw passes on the exception being handled,
// with its original type. Any answer but Ignore counts as Abort.
void TdmRTExt::askAboutRight(const QString &owner, const RNode &node, const std::exception &error)
{
    const auto *ex = dynamic_cast<const Exception *>(&error);
    const QString message = ex ? ex->Message() : QString::fromUtf8(error.what());
    const QString right = QLatin1Char('[') + node.Code + QStringLiteral("] ") + node.ShortName;
    const QString text = Format(LC1->GetConstByName(QStringLiteral("cErrVal")), owner, right) +
                         QStringLiteral("\r\n") + message;
    if (OrvMessageDlgBtns(text, mtWarning, {mbAbort, mbIgnore}, 0) != MsgDlgBtnModalResult(mbIgnore))
        throw;
}

// rowId is the owner whose rows are rewritten, roleId the role whose values lie beneath. For a
// role export both are the same.
void TdmRTExt::exportRights(bool user, qint32 rowId, qint32 roleId)
{
    std::unique_ptr<TfRun> wait(TfRun::Create());
    wait->Start(LC1->GetConst(0), 0, 0);
    loadNodesAndValues();
    wait->SetMax(int(nodes_.size()));

    // The old rows go before any insert, so a right that no longer has a row of its own leaves
    // nothing behind.
    TLightQuery *clear = user ? qClearUserRights : qClearRoleRights;
    clear->ParamByName(user ? QStringLiteral("RT_USER_ID") : QStringLiteral("RT_ROLE_ID"))->SetAsInteger(rowId);
    clear->ExecSQL();

    // The effective values: the defaults with the role's stored values
    // over them (and the user's over those).
    TRTUserProfile profile(QStringLiteral("RT_ROLE"));
    profile.SetId(rowId);
    profile.SetRoleId(roleId);
    const QByteArray roleData = ReadRightsData(access_, QStringLiteral("RT_ROLE"), roleId, QStringLiteral("RT_ROLE_ID"));
    if (user)
        profile.LoadFromText(ReadRightsData(access_, QStringLiteral("RT_USER"), rowId, QStringLiteral("RT_USER_ID")),
                             roleData);
    else
        profile.LoadFromText(roleData, QByteArray());

    const QString table = user ? QStringLiteral("RT_USER_EXT") : QStringLiteral("RT_ROLE_EXT");
    const QString owner = (user ? QStringLiteral("RT_USER  ID = ") : QStringLiteral("RT_ROLE  ID = ")) +
                          QString::number(rowId);
    // One insert statement serves the whole loop; all four parameters are set again for each row.
    auto insert = rtext_cpp::query(
        access_, user ? QStringLiteral("insert into RT_USER_EXT(RT_USER_EXT_ID, RT_USER_ID, RT_NODE_ID, RT_VALUE_ID) "
                                       "values(:ID, :OWNER, :NODE, :VALUE)")
                      : QStringLiteral("insert into RT_ROLE_EXT(RT_ROLE_EXT_ID, RT_ROLE_ID, RT_NODE_ID, RT_VALUE_ID) "
                                       "values(:ID, :OWNER, :NODE, :VALUE)"));
    for (const RNode &node : nodes_) {
        try {
            const IRTValuePtr value = profile.GetValue(node.Code);
            const bool hasValue = value && !value->IsNull();
            // A role gets a row for every node, with NULL where there is no value. A user gets one
            // only for a value of his own: if a right comes from the role, the user's table has no
            // row for it.
            if (!user || (hasValue && value->IsOwn())) {
                // ValueId throws on a null value, so it is asked only when there is one.
                const QVariant valueId = hasValue ? QVariant(ValueId(value)) : QVariant();
                rtext_cpp::setInt(*insert, "ID", access_->GetID(table));
                rtext_cpp::setInt(*insert, "OWNER", rowId);
                rtext_cpp::setInt(*insert, "NODE", node.Id);
                rtext_cpp::setInt(*insert, "VALUE", valueId);
                insert->ExecSQL();
            }
        } catch (const std::exception &e) {
            // After Ignore the loop goes on with the next node, and the progress still moves a
            // step for the failed one.
            askAboutRight(owner, node, e);
        }
        wait->StepIt();
    }
    wait->Close();
}

void TdmRTExt::ExportRoleRights(qint32 roleId) { exportRights(false, roleId, roleId); }

void TdmRTExt::ExportUserRights(qint32 userRowId, qint32 roleId) { exportRights(true, userRowId, roleId); }
