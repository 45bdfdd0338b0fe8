// The user details window over the fake directory, and the directory data
// module's action and menu.
#include "orv_lib/proto/ui/directory/activedsres.h"
#include "orv_lib/proto/ui/directory/chooseaduser.h"

#include "tests/proto/directory/fake_directory.h"

#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

namespace test_chooseaduser {

using fake_directory::TFakeDirectory;
using fake_directory::TFakeUser;

// Builds the window with a folder node and the sample users beneath it. The window is declared
// last and so destroyed first, while the result it points to and the fake services still exist.
class ChooseUser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The scope is a member and has cleared the users by now, so those added here remain.
        fake_directory::AddSampleUsers();
        form = std::make_unique<TfmChooseUserFromActiveD>();
        // The window writes its answer through this pointer, so the result has to live as long as
        // the window.
        form->Result = &result;
        // An empty path marks a node that stands for no directory object; choosing it reads
        // nothing.
        QTreeWidgetItem *staff = form->AddUser(QStringLiteral("Staff"), QString());
        for (const TFakeUser &u : TFakeDirectory::Users())
            form->AddUser(u.Name, TFakeDirectory::PathOf(u), staff);
    }
    QTreeWidgetItem *node(const QString &name)
    {
        // Searches the whole tree by the exact name. value(0) gives a null pointer when nothing
        // matches, where first() would fail on an empty list.
        return form->tvUsers->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0);
    }
    fake_directory::TFakeDirectoryScope fakes;
    TChooseUserResult result;
    std::unique_ptr<TfmChooseUserFromActiveD> form;
};

TEST_F(ChooseUser, TheChosenUsersDataShowsAndOkHandsBackTheGuid)
{
    EXPECT_EQ(TFakeDirectory::Reads(), 0); // filling the tree reads nothing
    EXPECT_EQ(form->minimumHeight(), 330);
    // Decides the form of the GUID shown: the braced text with it, the 32 digits without it. It is
    // set before a node is chosen, because choosing fills the fields.
    form->ConvertGUIDs = true;
    form->tvUsers->setCurrentItem(node(QStringLiteral("ivanova")));
    EXPECT_EQ(form->edUserName->text(), QStringLiteral("ivanova"));
    EXPECT_EQ(form->edFullName->text(), QStringLiteral("Иванова Анна Петровна"));
    EXPECT_EQ(form->edDescription->text(), QStringLiteral("Терапевт"));
    EXPECT_FALSE(form->chbxAccountDisabled->isChecked());
    EXPECT_EQ(form->edObjectGUID->text(), QStringLiteral("{33221100-5544-7766-8899-AABBCCDDEEFF}"));
    EXPECT_TRUE(form->chbxOCSUserEnabled->isChecked());
    EXPECT_EQ(form->edOCSPrimaryUserAddress->text(), QStringLiteral("sip:ivanova@clinic.local"));
    EXPECT_TRUE(form->lbErrors->isHidden());

    // A disabled account without conversion; a folder node changes nothing.
    form->ConvertGUIDs = false;
    form->tvUsers->setCurrentItem(node(QStringLiteral("petrov")));
    EXPECT_TRUE(form->chbxAccountDisabled->isChecked());
    EXPECT_EQ(form->edObjectGUID->text(), QStringLiteral("0102030405060708090A0B0C0D0E0F10"));
    const int reads = TFakeDirectory::Reads();
    form->tvUsers->setCurrentItem(node(QStringLiteral("Staff")));
    // The folder becomes the current node, but nothing is read and the fields keep the data of the
    // user chosen before.
    EXPECT_EQ(TFakeDirectory::Reads(), reads);
    EXPECT_EQ(form->edUserName->text(), QStringLiteral("petrov"));

    form->btnOK->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // The result is the GUID of the user still shown, in the form shown, although the folder is
    // the current node.
    EXPECT_EQ(result.Text, QStringLiteral("0102030405060708090A0B0C0D0E0F10"));
}

TEST_F(ChooseUser, UnreadableFieldsStayEmptyAndDisabled)
{
    // A user with all attributes comes first to fill the fields, so the empty ones below prove
    // that old data is cleared and not just never written.
    form->tvUsers->setCurrentItem(node(QStringLiteral("ivanova")));
    form->tvUsers->setCurrentItem(node(QStringLiteral("sidorov")));
    EXPECT_FALSE(form->edDescription->isEnabled());
    EXPECT_EQ(form->edDescription->text(), QString());
    EXPECT_FALSE(form->chbxOCSUserEnabled->isEnabled());
    EXPECT_FALSE(form->chbxOCSUserEnabled->isChecked());
    EXPECT_FALSE(form->edOCSPrimaryUserAddress->isEnabled());
    EXPECT_EQ(form->edOCSPrimaryUserAddress->text(), QString());
    // The full name exists for this user, so a missing attribute disables only its own field.
    EXPECT_TRUE(form->edFullName->isEnabled());
    EXPECT_FALSE(form->lbErrors->isHidden());
    // The error label names the attribute that could not be read, after the fixed text.
    EXPECT_TRUE(form->lbErrors->text().contains(
        QStringLiteral("Ошибка чтения свойства \"msRTCSIP-PrimaryUserAddress\" : ")));

    // A node whose object is gone: the handling ends with the error.
    QTreeWidgetItem *gone = form->AddUser(QStringLiteral("gone"), QStringLiteral("LDAP://CN=gone,DC=clinic,DC=local"));
    // The handler is called directly, so that the exception reaches the test without passing
    // through a Qt signal, which does not support that.
    EXPECT_THROW(form->tvUsersChange(gone), EDirectoryError);

    QStringList errors;
    TDirectoryEntry usr;
    // Each row leaves out one of the three pointers, and the message must name exactly that one.
    // The entry usr is empty, which does not matter, as the call fails before it is read.
    const struct {
        const TDirectoryEntry *usr;
        QWidget *c;
        QStringList *list;
        const char *message;
    } refused[] = {{nullptr, form->edFullName, &errors, "UpdatePropertyData : usr is not assigned"},
                   {&usr, nullptr, &errors, "UpdatePropertyData : C is not assigned"},
                   {&usr, form->edFullName, nullptr, "UpdatePropertyData : AErrorList is not assigned"}};
    for (const auto &r : refused) {
        try {
            form->UpdatePropertyData(r.usr, r.c, QStringLiteral("displayName"), r.list);
            // Records the failure without leaving the loop, so the remaining rows are still
            // checked.
            ADD_FAILURE() << r.message;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QLatin1String(r.message));
        }
    }

    form->btnCancel->click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    // Cancel hands nothing back, although a user with a GUID had been chosen.
    EXPECT_EQ(result.Text, QString());
}

TEST(ActiveDsModule, TheMenuOffersTheConversationOnlyWithItsEvent)
{
    InitActiveDsUnit();
    TdmActiveDs *m = ActiveDsModule();
    // The lines below dereference the module, so the test stops here if it was not created.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->actOpenOCSConversation->text(), QStringLiteral("Открыть Office Communicator для общения ..."));
    EXPECT_EQ(m->LC1->GetConst(4), QStringLiteral("Ошибка запуска OCS."));
    // The menu item follows the event: hidden while none is set, shown as soon as one is, and
    // hidden again when an empty one replaces it.
    EXPECT_FALSE(m->pmiOpenOCSConversation->isVisible());
    int fired = 0;
    m->SetOnOpenOCSConversation([&](TObject *) { ++fired; });
    EXPECT_TRUE(m->pmiOpenOCSConversation->isVisible());
    m->actOpenOCSConversation->trigger();
    EXPECT_EQ(fired, 1);
    m->SetOnOpenOCSConversation({});
    EXPECT_FALSE(m->pmiOpenOCSConversation->isVisible());
    FinalizeActiveDsUnit();
    // Finalizing removes the module, and asking for it afterwards gives a null pointer, so callers
    // have to check for that.
    EXPECT_EQ(ActiveDsModule(), nullptr);
}

} // namespace test_chooseaduser
