#pragma once
// The lookup control of the rights' lookup editor (TRTLookupEdit): the
// rights library lies below this one and reaches TDBLookup only through
// IRTLookupControl, whose factory InitDBLookupControls installs.

#include "orv_lib/rights/ui/rtedit.h"

#include <QtCore/QPointer>

class TDBAccess;
class TDBLookup;

class TRTDBLookupControl : public IRTLookupControl
{
public:
    // A TDBLookup named name on owner (at its origin, label hidden) over
    // the search table of access.
    TRTDBLookupControl(QWidget *owner, const QString &name, TDBAccess *access, const QString &table);
    // Frees the lookup when it is still there.
    ~TRTDBLookupControl() override;
    TRTDBLookupControl(const TRTDBLookupControl &) = delete;
    TRTDBLookupControl &operator=(const TRTDBLookupControl &) = delete;

    TDBLookup *Lookup() const { return lookup_; }

    QWidget *Control() override;
    // Null while no single row is chosen.
    QVariant GetKeyValue() override;
    void ResolveKey(qint32 key) override;
    QString CodeText() override;
    // The search button's choice is in progress.
    bool Choosing() override;
    // The lookup takes width; its code box the width less the search
    // button and the gap.
    void SetWidth(int width) override;
    // Into the lookup's extra search condition.
    void SetExtraCondition(const QString &condition) override;

private:
    QPointer<TDBLookup> lookup_;
};

// The factory that InitDBLookupControls installs with SetRTLookupFactory.
IRTLookupControl *MakeRTDBLookupControl(QWidget *owner, const QString &name, TDBAccess *access,
                                        const QString &table);
