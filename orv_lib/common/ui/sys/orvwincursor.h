#pragma once
// The process-wide wait cursor on the application's override cursor.  Start
// and Stop nest: the first Start sets the hourglass, the matching last Stop
// restores the cursor that was shown before.  Without a GUI application only
// the depth is tracked.

#include "orv_lib/common/core/orvobjects.h"

#include <QtCore/QtGlobal>

class TOrvWinCursor : public TOrvInterfacedWithoutRefCountObject, public IOrvWinCursor
{
public:
    // Created on first use.  After FinalizeInstance (run when the process
    // ends) asking for it raises ESingletonException
    // "TOrvWinCursor.Instance was destroyed".
    static IOrvWinCursor *Instance();
    // Restores the cursor, frees the instance and marks it destroyed.
    static void FinalizeInstance();

    TOrvWinCursor();
    ~TOrvWinCursor() override;

    bool Supports(const TIID &iid) const override;
    bool IsBusy() const override { return Count > 0; }
    void Start() override;
    void Reset() override;
    void Stop() override;

    int Count = 0;           // nesting depth
    int SavedCursor = -1;    // the Qt::CursorShape shown before, -1 for none

private:
    void Restore();
    bool pushed_ = false;    // whether the hourglass is on the override stack
};
