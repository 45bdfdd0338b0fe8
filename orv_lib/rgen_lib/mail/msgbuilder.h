#pragma once
// The message builder of the internal messaging: a message with a subject
// and attached files, sent later by the messaging subsystem.  That
// subsystem installs the factory; without one the delayed sending entries
// are hidden.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class IMsgBuilder
{
public:
    virtual ~IMsgBuilder() = default;
    virtual void SetSubject(const QString &Subject) = 0;
    virtual void AddAttachment(const QString &FileName) = 0;
    // Hands the message over (shows its editor); false when dropped.
    virtual bool Execute() = 0;
};

using TMsgBuilderFactory = std::function<std::unique_ptr<IMsgBuilder>()>;
void SetMsgBuilderFactory(TMsgBuilderFactory Factory);
const TMsgBuilderFactory &MsgBuilderFactory();
