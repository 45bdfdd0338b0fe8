/*
 * Finds texts that belong to a component, such as a grid's query file key, by asking one provider
 * per slot and remembering the answers for the last component asked about. The single assistant
 * appears with the first registered provider and lasts until Free(), which drops the providers
 * too.
 */
#include "orv_lib/proto/ui/grid/configassistant.h"

#include "orv_lib/proto/lists/reassignqueries.h"

#include <memory>

namespace configassistant_cpp {

std::unique_ptr<TConfigAssistant> &instance()
{
    static std::unique_ptr<TConfigAssistant> assistant;
    return assistant;
}

} // namespace configassistant_cpp

TConfigAssistant *TConfigAssistant::Instance() { return configassistant_cpp::instance().get(); }

void TConfigAssistant::RegisterProvider(int Slot, const TProvider &Routine)
{
    if (Slot < 0 || Slot >= SlotCount)
        return;
    std::unique_ptr<TConfigAssistant> &a = configassistant_cpp::instance();
    if (!a)
        a.reset(new TConfigAssistant);
    a->slots_[Slot].Provider = Routine;
    // Texts from the replaced provider must not survive, so the next GetText() asks all providers
    // again.
    a->forget();
}

void TConfigAssistant::Free() { configassistant_cpp::instance().reset(); }

void TConfigAssistant::forget()
{
    if (watch_)
        disconnect(watch_);
    watch_ = {};
    component_ = nullptr;
    for (TIdent &i : slots_)
        i.Text.clear();
}

QString TConfigAssistant::GetText(QObject *Component, int Slot)
{
    if (Slot < 0 || Slot >= SlotCount)
        return QString();
    // A null Component reads the text remembered for the last one.
    if (!Component || Component == component_)
        return slots_[Slot].Text;
    forget();
    component_ = Component;
    // A new object can get a destroyed one's address; without this it would be answered with the
    // old object's texts.
    watch_ = connect(Component, &QObject::destroyed, this, [this] { forget(); });
    for (TIdent &i : slots_)
        if (i.Provider)
            i.Provider(Component, i.Text);
    return slots_[Slot].Text;
}

TGridListDocumentProc &GridListDocumentHook()
{
    static TGridListDocumentProc hook;
    return hook;
}

QString GetQueryFileName(QObject *Grid)
{
    if (!Grid)
        return QString();
    if (!TConfigAssistant::Instance())
        RegisterQueryFileProvider();
    return TConfigAssistant::Instance()->GetQueryFileText(Grid);
}

void RegisterQueryFileProvider()
{
    TConfigAssistant::RegisterProvider(TConfigAssistant::QueryFileSlot, [](QObject *Grid, QString &Text) {
        Text.clear();
        QString file, cls;
        // Text stays empty unless a hook is set, it succeeds, and both file and class are more
        // than blanks.
        if (GridListDocumentHook() && GridListDocumentHook()(Grid, file, cls) && !file.trimmed().isEmpty() &&
            !cls.trimmed().isEmpty())
            Text = MakeReassignKey(file, cls);
    });
}
