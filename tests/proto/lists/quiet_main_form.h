#pragma once
// The main form a list sees when it is opened on its own: no pending
// document module, no menu, every table right granted, always shown.
#include "orv_lib/proto/ui/lists/listform.h"

namespace list_fixture {

class TQuietMainForm : public IListMainForm
{
public:
    TDBData *PendingDataModule() override { return nullptr; }
    QMenu *MainMenu() override { return nullptr; }
    void WindowButtonClick(TDBListForm *) override {}
    bool CheckTableRight(TDBCache *, int, TDBListForm *) override { return true; }
    bool IsVisible() const override { return true; }
};

} // namespace list_fixture
