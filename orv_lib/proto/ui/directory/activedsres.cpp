/*
 * Builds the process-wide directory module and lends its error texts to the directory unit through
 * a callback. InitActiveDsUnit creates the module unless one exists and installs the text source;
 * FinalizeActiveDsUnit takes both down. The module's action passes its trigger on to the stored
 * event, and the same action serves as the menu item, whose visibility follows whether that event
 * is set.
 */
#include "activedsres.h"

#include "orv_lib/proto/directory/addirectory.h"

#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>

namespace activedsres_cpp {
TdmActiveDs *&module()
{
    static TdmActiveDs *m = nullptr;
    return m;
}
} // namespace activedsres_cpp

TdmActiveDs::TdmActiveDs(QObject *owner) : TDataModule(owner)
{
    setObjectName(QStringLiteral("dmActiveDs"));
    LC1 = new TLC(this);
    LC1->setObjectName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{
        QStringLiteral("1=Указан пустой адрес домена для доступа к Active Directory."),
        QStringLiteral("2=Укажите домен в настройках доступа к Active Directory."),
        QStringLiteral("3=Например, на LDAP адрес домена в виде строки \"%s\" (без кавычек)."),
        QStringLiteral("4=Ошибка запуска OCS."),
        QStringLiteral("5=Возможно OCS не запущен или не установлен"),
    });
    actOpenOCSConversation = new QAction(this);
    actOpenOCSConversation->setObjectName(QStringLiteral("actOpenOCSConversation"));
    actOpenOCSConversation->setText(QStringLiteral("Открыть Office Communicator для общения ..."));
    actOpenOCSConversation->setToolTip(QStringLiteral("Открыть Office Communicator для общения с пользователем"));
    actOpenOCSConversation->setStatusTip(actOpenOCSConversation->toolTip());
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        actOpenOCSConversation->setIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation));
    pmiOpenOCSConversation = actOpenOCSConversation;
    pmADActions = new QMenu;
    pmADActions->setObjectName(QStringLiteral("pmADActions"));
    pmADActions->addAction(actOpenOCSConversation);
    QObject::connect(actOpenOCSConversation, &QAction::triggered, this, [this] {
        if (onOpen_)
            onOpen_(this);
    });
    QObject::connect(pmADActions, &QMenu::aboutToShow, this, [this] { UpdateMenu(); });
    UpdateMenu();
}

// The menu has no parent, so it must be deleted here; the action and the texts are children of the
// module and go with it.
TdmActiveDs::~TdmActiveDs() { delete pmADActions; }

void TdmActiveDs::SetOnOpenOCSConversation(const TNotifyEvent &Event)
{
    onOpen_ = Event;
    UpdateMenu();
}

void TdmActiveDs::UpdateMenu() { pmiOpenOCSConversation->setVisible(bool(onOpen_)); }

TdmActiveDs *ActiveDsModule() { return activedsres_cpp::module(); }

void InitActiveDsUnit()
{
    if (activedsres_cpp::module())
        return;
    activedsres_cpp::module() = CreateDataModule<TdmActiveDs>();
    ActiveDsTextSource() = [](int number) {
        // The module is looked up at each call, not captured, so an absent module gives an empty
        // text.
        TdmActiveDs *m = activedsres_cpp::module();
        return m ? m->LC1->GetConst(number) : QString();
    };
}

void FinalizeActiveDsUnit()
{
    // The text source goes first, so that no text request can reach the module while it is being
    // deleted.
    ActiveDsTextSource() = nullptr;
    delete activedsres_cpp::module();
    activedsres_cpp::module() = nullptr;
}
