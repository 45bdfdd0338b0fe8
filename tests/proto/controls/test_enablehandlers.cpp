// SetEnabledControl on this library's controls: a lookup is locked, a
// data-aware edit or memo turns read-only with the read-only look.
#include "orv_lib/dbkernel/ui/enablecontrols.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/enablehandlers.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

namespace test_enablehandlers_cpp {

TEST(EnableHandlers, LookupLockedEditAndMemoReadOnly)
{
    InstallEnableControlHandlers();
    QWidget form;
    auto *lookup = new TDBLookup(&form);
    auto *edit = new TDBEdit(&form);
    auto *memo = new TOrvDBMemo(&form);
    const QColor normal = QApplication::palette(edit).color(QPalette::Base);
    SetEnabledControls(false, {lookup, edit, memo});
    EXPECT_TRUE(lookup->Locked());
    EXPECT_TRUE(edit->ReadOnly());
    EXPECT_TRUE(memo->ReadOnly());
    // Still enabled: the text can be read and copied.
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_NE(edit->palette().color(QPalette::Base), normal);
    SetEnabledControls(true, {lookup, edit, memo});
    EXPECT_FALSE(lookup->Locked());
    EXPECT_FALSE(edit->ReadOnly());
    EXPECT_FALSE(memo->ReadOnly());
    EXPECT_EQ(edit->palette().color(QPalette::Base), normal);
}

} // namespace test_enablehandlers_cpp
