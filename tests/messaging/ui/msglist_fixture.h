#pragma once
// The message list over the message store's database with the default
// messaging (one personal inbox folder, the test provider, the fake
// message editor of the builder's tests): the quiet list main form, a
// dialog handler that records the questions, the users' names from
// MEDECINS.NOM and helpers to open the list, pick a folder and read its
// rows.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/messaging/store/msgdata.h"
#include "orv_lib/messaging/ui/msglistform.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "tests/messaging/msgbuilder_fixture.h"
#include "tests/proto/lists/quiet_main_form.h"
#include "tests/support/forms_folders.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtWidgets/QTreeWidget>

#include <memory>
#include <optional>

namespace msglist_fixture {

// The folders in tree order.
enum TFolder { fInbox = 0, fSaved = 1, fSent = 2 };

class MsgListDb : public msgbuilder_fixture::MsgBuilderDb
{
protected:
    void SetUp() override
    {
        MsgBuilderDb::SetUp();
        // The lists' grid settings go to folders of the test's own.
        forms.emplace();
        KrnEnv().UserNameFields = QStringLiteral("NOM");
        QDir().mkpath(profile.path() + QStringLiteral("/prog"));
        SetProgramFileName(profile.path() + QStringLiteral("/prog/varnodex"));
        RegisterGridOperatorModule();
        InsertRequestDebugInfoEnabled() = false;
        SetListMainForm(&main);
        dialog = std::make_shared<test_support::RecordingDialog>();
        dialog->recordAll = true;
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
        InstallMsgListForm();
    }
    void TearDown() override
    {
        list.reset();
        UninstallMsgListForm();
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        SetListMainForm(nullptr);
        InsertRequestDebugInfoEnabled() = true;
        SetProgramFileName(QString());
        forms.reset();
        MsgBuilderDb::TearDown();
    }
    TMsgListForm *open()
    {
        list.reset(TDBListForm::CreateListOf<TMsgListForm>(
            nullptr, [](TDBListForm *Owner) -> TDBData * { return CreateDataModule<TMsgDataModule>(Owner); },
            false, false, true, QStringLiteral("Messages"), QString()));
        list->resize(900, 600);
        return list.get();
    }
    void folder(TFolder f)
    {
        list->TV->setCurrentItem(list->TV->topLevelItem(int(f)));
        ASSERT_TRUE(list->Cache()->Active());
    }
    // The subjects of the folder's rows in grid order, the current one in
    // brackets.
    QStringList rows() const
    {
        TDBCache *c = list->Cache();
        QStringList out;
        const int current = list->CurrentMessageId();
        c->DisableControls();
        const TBookmark mark = c->GetBookmark();
        for (c->First(); !c->Eof(); c->Next()) {
            const QString s = c->FieldByName(QStringLiteral("SUBJECT"))->AsString();
            out << (c->FieldByName(QStringLiteral("MSG_MESSAGES_ID"))->AsInteger() == current ? QLatin1Char('[') + s + QLatin1Char(']')
                                                                                                : s);
        }
        c->GotoBookmark(mark);
        c->EnableControls();
        return out;
    }
    void at(int id) { ASSERT_TRUE(list->Cache()->Locate(QStringLiteral("MSG_MESSAGES_ID"), id, 0)) << id; }
    void mark(int id) { list->Grid->SetKeyMarked(QString::number(id), true); }
    // The user's receiving row of a message as "R" (read), "S" (saved),
    // "D" (deleted), "M" (waiting) letters, or "-" when there is none.
    QString row(int id, int user = 2)
    {
        TLightQuery q;
        q.SetAccess(&access);
        q.SetSQL(QStringLiteral("select READED, SAVED, DELETED, MODERATION_REQUIRED from MSG_RECEIVING where "
                                "MESSAGES_ID = %1 and USER_ID = %2")
                     .arg(id)
                     .arg(user));
        q.Open();
        if (q.Eof())
            return QStringLiteral("-");
        QString s;
        for (const auto &[f, letter] : {std::pair{"READED", 'R'}, std::pair{"SAVED", 'S'}, std::pair{"DELETED", 'D'},
                                        std::pair{"MODERATION_REQUIRED", 'M'}})
            if (q.FieldByName(QLatin1String(f))->AsBoolean())
                s += QLatin1Char(letter);
        return s;
    }

    std::optional<test_support::FormsFolders> forms;
    list_fixture::TQuietMainForm main;
    std::shared_ptr<test_support::RecordingDialog> dialog;
    std::unique_ptr<TMsgListForm> list;
};

} // namespace msglist_fixture
