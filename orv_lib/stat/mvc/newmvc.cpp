// The model/view registry.
#include "orv_lib/stat/mvc/newmvc.h"

#include <QtCore/QDebug>

#include <atomic>
#include <memory>

namespace newmvc_cpp {

std::unique_ptr<TMvcRegistry> &registry()
{
    // Built on first use, so it does not depend on the order of static initialisation; the pointer
    // stays empty until CreateMvcRegistry.
    static std::unique_ptr<TMvcRegistry> r;
    return r;
}

} // namespace newmvc_cpp

int NextMvcId()
{
    // Atomic, so concurrent callers get different ids; the first one is 1.
    static std::atomic<int> last{0};
    return ++last;
}

// The pointer leads into the list's own storage: do not keep it across Register or Unregister,
// which may move the elements.
TMvcModel *TMvcRegistry::Find(int Id)
{
    for (TMvcModel &m : models_)
        if (m.Id == Id)
            return &m;
    return nullptr;
}

TMvcModel &TMvcRegistry::Register(int Id, const QString &Name)
{
    // An id already present keeps its Views and its place; only the name changes.
    if (TMvcModel *m = Find(Id)) {
        m->Name = Name;
        return *m;
    }
    models_.append(TMvcModel{Id, Name, {}});
    return models_.last();
}

void TMvcRegistry::Unregister(int Id)
{
    for (qsizetype i = 0; i < models_.size(); ++i)
        if (models_.at(i).Id == Id) {
            models_.removeAt(i);
            return;
        }
}

QString TMvcRegistry::LeftoversText() const
{
    if (models_.isEmpty())
        return QString();
    QString text = QStringLiteral("Objects did not released from MVC:\r\n");
    for (const TMvcModel &m : models_)
        text += QStringLiteral("Views of ") + m.Name + QStringLiteral(":\r\n") + m.Views.join(QStringLiteral("\r\n")) +
                QStringLiteral("\r\n");
    return text;
}

TMvcRegistry *MvcRegistry() { return newmvc_cpp::registry().get(); }

void CreateMvcRegistry()
{
    // A second call keeps the existing registry and its models.
    if (!newmvc_cpp::registry())
        newmvc_cpp::registry() = std::make_unique<TMvcRegistry>();
}

void FreeMvcRegistry()
{
    std::unique_ptr<TMvcRegistry> &r = newmvc_cpp::registry();
    // The text has to be taken before reset destroys the models; an empty registry goes silently.
    if (r && r->Count() > 0)
        qDebug().noquote() << r->LeftoversText();
    r.reset();
}

bool IsMvcRegistered(int ObjectId)
{
    TMvcRegistry *r = MvcRegistry();
    return r && r->Find(ObjectId) != nullptr;
}
