/*
 * Adapts a TDBLookup to the small control interface of the rights library. The lookup belongs to
 * the owner widget as well as to this adapter, so it is held by a QPointer and the methods test it
 * before use.
 */
#include "orv_lib/proto/ui/lookup/rtlookupctl.h"

#include "orv_lib/proto/ui/lookup/dblookup.h"

#include <QtWidgets/QToolButton>

TRTDBLookupControl::TRTDBLookupControl(QWidget *owner, const QString &name, TDBAccess *access,
                                       const QString &table)
    : lookup_(new TDBLookup(owner))
{
    lookup_->setObjectName(name);
    lookup_->SetAccess(access);
    lookup_->SetSearchTable(table);
    lookup_->move(0, 0);
    lookup_->SetLabelVisible(false);
    // Captures this, so the destructor takes the handler off before it deletes the lookup.
    lookup_->OnSetMaster = [this](TDataSet *) {
        if (OnMasterSet)
            OnMasterSet();
    };
}

TRTDBLookupControl::~TRTDBLookupControl()
{
    if (lookup_) {
        lookup_->OnSetMaster = nullptr;
        delete lookup_;
    }
}

QWidget *TRTDBLookupControl::Control() { return lookup_; }

QVariant TRTDBLookupControl::GetKeyValue()
{
    const qint64 key = lookup_ ? lookup_->GetKeyValue() : 0;
    // Key 0 stands for no choice and becomes a null QVariant.
    return key ? QVariant(key) : QVariant();
}

void TRTDBLookupControl::ResolveKey(qint32 key)
{
    if (lookup_)
        lookup_->SetKeyValue(key);
}

QString TRTDBLookupControl::CodeText() { return lookup_ ? lookup_->Code->currentText() : QString(); }

bool TRTDBLookupControl::Choosing() { return lookup_ && lookup_->ButtonClickRunning(); }

void TRTDBLookupControl::SetWidth(int width)
{
    if (!lookup_)
        return;
    lookup_->resize(width, lookup_->height());
    // With a width of 200 and a button of 20 the code box gets 178.
    lookup_->SetCodeWidth(width - lookup_->bRun->width() - 2);
}

void TRTDBLookupControl::SetExtraCondition(const QString &condition)
{
    if (lookup_)
        lookup_->ExtraWhere() = condition;
}

IRTLookupControl *MakeRTDBLookupControl(QWidget *owner, const QString &name, TDBAccess *access,
                                        const QString &table)
{
    return new TRTDBLookupControl(owner, name, access, table);
}
