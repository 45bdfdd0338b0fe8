#pragma once
// The process-wide provider of texts that belong to one component: a
// registered routine computes the text of a slot for a component, and the
// last text is kept until another component is asked.  The component the
// texts were computed for is watched; when it is destroyed the texts are
// forgotten.  Slot 1 is the statistic query file of a grid's list (its
// reassignment key "FILE:CLASS"); slot 0 is not used.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>

class TConfigAssistant : public QObject
{
    Q_OBJECT
public:
    static constexpr int SlotCount = 2;
    static constexpr int QueryFileSlot = 1;
    using TProvider = std::function<void(QObject *Component, QString &Text)>;

    // The process's assistant, made when the first provider is registered
    // (nullptr before).
    static TConfigAssistant *Instance();
    static void RegisterProvider(int Slot, const TProvider &Routine);
    // Frees the assistant (the end of the process).
    static void Free();

    // The slot's text for the component: recomputed only when the
    // component differs from the last one asked; nullptr or the last
    // component: the last text.
    QString GetText(QObject *Component, int Slot);
    QString GetQueryFileText(QObject *Component) { return GetText(Component, QueryFileSlot); }

private:
    TConfigAssistant() = default;
    struct TIdent {
        TProvider Provider;
        QString Text;
    };
    void forget();
    TIdent slots_[SlotCount];
    QPointer<QObject> component_;
    QMetaObject::Connection watch_;
};

// The document file and the class name of the list window a grid belongs
// to (registered by the list windows): false for a grid on another window.
using TGridListDocumentProc = std::function<bool(QObject *Grid, QString &DocFile, QString &ClassName)>;
TGridListDocumentProc &GridListDocumentHook();

// The statistic query file of a grid's list: its reassignment key
// (MakeReassignKey of the document file and the list window's class), asked
// of the assistant; "" without a grid or for a grid on another window.
QString GetQueryFileName(QObject *Grid);
// Registers the query-file provider (the list windows' document file
// through GridListDocumentHook).
void RegisterQueryFileProvider();
