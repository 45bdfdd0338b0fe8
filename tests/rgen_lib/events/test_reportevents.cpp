/*
 * Checks the global hook for report events and the search for a report name along an object's
 * owners. The first test installs a hook that collects events in a vector and compares them with
 * what the notify functions were given. The second builds small owner trees and asks from various
 * starting points for the nearest object that implements IReportNameSource. The first test expects
 * no hook at its start and removes its own at the end.
 */
#include "orv_lib/rgen_lib/events/reportevents.h"

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct TEvent {
    int kind;
    QString name, text;
    // EXPECT_EQ on two vectors compares their elements, so the type needs this operator.
    bool operator==(const TEvent &o) const { return kind == o.kind && name == o.name && text == o.text; }
};

class TNamedComponent : public TComponent, public IReportNameSource
{
public:
    TNamedComponent(QObject *owner, const QString &reportName) : TComponent(owner), name_(reportName) {}
    QString GetReportName() const override { return name_; }

private:
    QString name_;
};

// A source that is a Qt object but not a component; it serves below as the owner of one.
class TNamedObject : public QObject, public IReportNameSource
{
public:
    using QObject::QObject;
    QString GetReportName() const override { return QStringLiteral("object"); }
};

class TNamedTObject : public TObject, public IReportNameSource
{
public:
    QString GetReportName() const override { return QStringLiteral("plain"); }
};

// Returns the name found from o, or a marker text. The pointer starts as a non-null dummy, so a
// failed search that leaves it untouched shows as "<not cleared>"; it is dereferenced only after a
// hit.
QString nameFound(QObject *o)
{
    IReportNameSource *s = reinterpret_cast<IReportNameSource *>(1);
    if (!FindReportNameSource(o, s))
        return s ? QStringLiteral("<not cleared>") : QStringLiteral("<none>");
    return s->GetReportName();
}

} // namespace

TEST(ReportEvents, NotificationsReachTheHookWithTheirKind)
{
    // Nothing is installed at start: the notifications go nowhere.
    EXPECT_FALSE(ReportEventHook());
    NotifyReportPrinted(QStringLiteral("r"), QStringLiteral("p"));

    std::vector<TEvent> events;
    // The hook holds a reference to the local vector, so it must be removed before this test
    // returns.
    SetReportEventHook([&](int kind, const QString &name, const QString &text) { events.push_back({kind, name, text}); });
    NotifyReportPrinted(QStringLiteral("Sales"), QStringLiteral("Office printer"));
    NotifyReportExported(QStringLiteral("Sales [B]"), QStringLiteral("/tmp/sales.xls"), false);
    // The last argument selects the kind: true announces a mailed report, false an exported one.
    NotifyReportExported(QStringLiteral("Sales"), QStringLiteral("a.pdf,\"b c.xls\""), true);
    // A report without a name is not announced.
    NotifyReportPrinted(QString(), QStringLiteral("Office printer"));
    NotifyReportExported(QString(), QStringLiteral("x"), true);
    const std::vector<TEvent> expected = {
        {rekPrinted, QStringLiteral("Sales"), QStringLiteral("Office printer")},
        {rekExported, QStringLiteral("Sales [B]"), QStringLiteral("/tmp/sales.xls")},
        {rekMailed, QStringLiteral("Sales"), QStringLiteral("a.pdf,\"b c.xls\"")},
    };
    EXPECT_EQ(events, expected);
    // The hook receives the kind as a plain int, so receivers depend on these exact numbers.
    EXPECT_EQ(rekPrinted, 1);
    EXPECT_EQ(rekExported, 2);
    EXPECT_EQ(rekMailed, 3);

    SetReportEventHook({});
    NotifyReportPrinted(QStringLiteral("Sales"), QStringLiteral("p"));
    // Still the three events from before: the call after the removal reached nobody.
    EXPECT_EQ(events.size(), 3u);
}

TEST(ReportEvents, OwnerWalkFindsTheNearestSource)
{
    // The tree is form > frame > panel > button, with other directly under form. Only form and
    // frame carry names, so button has to climb past panel to frame, while other goes straight to
    // form.
    auto form = std::make_unique<TNamedComponent>(nullptr, QStringLiteral("form"));
    auto *frame = new TNamedComponent(form.get(), QStringLiteral("frame"));
    auto *panel = new TComponent(frame);
    auto *button = new TComponent(panel);
    auto *other = new TComponent(form.get());

    EXPECT_EQ(nameFound(nullptr), QStringLiteral("<none>"));
    EXPECT_EQ(nameFound(form.get()), QStringLiteral("form"));
    EXPECT_EQ(nameFound(frame), QStringLiteral("frame"));
    EXPECT_EQ(nameFound(button), QStringLiteral("frame"));
    EXPECT_EQ(nameFound(other), QStringLiteral("form"));

    // No source anywhere up the chain.
    TComponent lone;
    auto *child = new TComponent(&lone);
    EXPECT_EQ(nameFound(child), QStringLiteral("<none>"));

    // The owner of a component may be any object.
    TNamedObject owner;
    auto *owned = new TComponent(&owner);
    EXPECT_EQ(nameFound(owned), QStringLiteral("object"));
    EXPECT_EQ(nameFound(&owner), QStringLiteral("object"));
    // A plain object that is neither a component nor a widget has no owner
    // chain: only its own interface counts.
    QObject plain(&owner);
    EXPECT_EQ(nameFound(&plain), QStringLiteral("<none>"));

    // Objects that are not Qt objects: their own interface or none.
    TNamedTObject t;
    TObject none;
    IReportNameSource *s = nullptr;
    EXPECT_TRUE(FindReportNameSource(static_cast<TObject *>(&t), s));
    EXPECT_EQ(s->GetReportName(), QStringLiteral("plain"));
    EXPECT_FALSE(FindReportNameSource(&none, s));
    // At this point s still holds the source of the previous hit, so null shows that a failed
    // search clears it.
    EXPECT_EQ(s, nullptr);
    // A component through either base.
    EXPECT_TRUE(FindReportNameSource(static_cast<TObject *>(button), s));
    EXPECT_EQ(s->GetReportName(), QStringLiteral("frame"));
    EXPECT_TRUE(FindReportNameSource(button, s));
    EXPECT_EQ(s->GetReportName(), QStringLiteral("frame"));
}
