#pragma once
// A process-wide registry of models and their views (used by the batch
// report containers): each model has an id from NextMvcId, a name and the
// names of its views.  The host that wants one creates it; without it no
// object is registered.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

// 1, 2, 3 ... for the life of the process.
int NextMvcId();

struct TMvcModel {
    int Id = 0;
    QString Name;
    QStringList Views;
};

class TMvcRegistry
{
public:
    int Count() const { return int(models_.size()); }
    const TMvcModel &Items(int Index) const { return models_.at(Index); }
    // Nil when no model has the id.
    TMvcModel *Find(int Id);
    // A model of the id is added, or the one there renamed.
    TMvcModel &Register(int Id, const QString &Name);
    void Unregister(int Id);
    // What a registry that still holds models says when it ends:
    // "Objects did not released from MVC:\r\n" and, for every model,
    // "Views of <name>:\r\n<views>\r\n"; empty when it holds none.
    QString LeftoversText() const;

private:
    QList<TMvcModel> models_;
};

// The registry (nil until created).
TMvcRegistry *MvcRegistry();
void CreateMvcRegistry();
// Frees the registry; models left in it are reported to the debug output
// only.
void FreeMvcRegistry();
// Whether a registry exists and holds a model of the id.
bool IsMvcRegistered(int ObjectId);
