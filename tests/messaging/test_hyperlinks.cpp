// Typed hyperlinks: targets and their errors, the registry of the link
// centre with its built-in types, activation with its vetoes, the captions
// of resources, and the rich-text builder.
#include "tests/messaging/messaging_fixture.h"

#include "orv_lib/platform/rtl/sysutils.h"

#include <memory>
#include <stdexcept>

namespace test_hyperlinks {

using Links = messaging_fixture_h::MessagingConfig;

// Returns the message of a framework Exception, or a marker text when nothing was thrown, so that
// a missing error fails the comparison with a readable value. Exceptions of other types pass
// through to the test.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

TEST_F(Links, TargetsSplitAtTheFirstSeparatorAndFindTheirTypeIgnoringCase)
{
    struct Case {
        const char *target;
        const char *prefix; // of the type found; nullptr: the error
        const char *resourceOrError;
    };
    const Case cases[] = {
        {"HTTP://example.com/a", "http", "example.com/a"},
        {"Message://17", "message", "17"},
        {"file://C:\\docs\\a://b.txt", "file", "C:\\docs\\a://b.txt"},
        {"http://", "http", ""},
        {"httpx://example.com", nullptr, "Invalid URL, prefix 'httpx' not found"},
        {"example.com", nullptr, "Invalid URL: example.com"},
        {"://example.com", nullptr, "Invalid URL: ://example.com"},
    };
    for (const Case &c : cases) {
        const QString target = QString::fromUtf8(c.target);
        // A null prefix marks a case that must fail; its third column is then the error text and
        // not a resource.
        if (!c.prefix) {
            EXPECT_EQ(errorOf([&] { THyperLink(nullptr, target, QString(), QString()); }),
                      QString::fromUtf8(c.resourceOrError))
                << c.target;
            continue;
        }
        THyperLink link(nullptr, target, QStringLiteral("text"), QStringLiteral("hint"));
        // ASSERT and not EXPECT, because the next check dereferences the type.
        ASSERT_TRUE(link.LinkType) << c.target;
        EXPECT_EQ(link.LinkType->Prefix, QLatin1String(c.prefix)) << c.target;
        EXPECT_EQ(link.Resource, QString::fromUtf8(c.resourceOrError)) << c.target;
        EXPECT_EQ(link.GetTarget(), QLatin1String(c.prefix) + QStringLiteral("://") + link.Resource);
    }
}

TEST_F(Links, RegistryKeepsRegistrationOrderUntilSortedAndRefusesATakenPrefix)
{
    TLinkCenter *center = LinkCenter();
    ASSERT_EQ(center->LinkTypeCount(), 3);
    const auto prefixes = [&] {
        QStringList p;
        for (int i = 0; i < center->LinkTypeCount(); ++i)
            p << center->LinkTypes(i)->Prefix;
        return p.join(QLatin1Char(','));
    };
    // The types stand as they were registered and not by Order, which would put message (102)
    // first.
    EXPECT_EQ(prefixes(), QStringLiteral("http,file,message"));
    // The default target is the prefix of the first type in the list, so it changes with sorting,
    // as checked further down.
    EXPECT_EQ(center->DefaultTarget(), QStringLiteral("http://"));
    const struct {
        TLinkType *type;
        const char *caption;
        int order;
        bool typing, browse;
    } builtIns[] = {{center->WebType, "WEB site", 101, true, false},
                    {center->FileType, "File", 100, true, true},
                    {center->MessageType, "Message", 102, false, true}};
    for (const auto &b : builtIns) {
        EXPECT_EQ(b.type->Caption, QLatin1String(b.caption));
        EXPECT_EQ(b.type->Order, b.order);
        EXPECT_EQ(b.type->AllowUserResources, b.typing);
        EXPECT_EQ(b.type->CanBrowse, b.browse);
    }

    // The clash with "http" is found although the case differs. The constructor throws, so no
    // object remains to be freed, and the count below shows that nothing was added.
    EXPECT_EQ(errorOf([] { new TLinkType(nullptr, QStringLiteral("HTTP")); }),
              QStringLiteral("LinkType already registered. Prefix: HTTP"));
    EXPECT_EQ(center->LinkTypeCount(), 3);

    // A host's type joins the registry and leaves it when freed.
    auto *mail = new TLinkType(nullptr, QStringLiteral("mailto"));
    // Sorting goes from the highest Order to the lowest: message 102, http 101, file 100 and
    // mailto 5, which therefore comes last.
    mail->Order = 5;
    center->SortLinkTypes();
    EXPECT_EQ(prefixes(), QStringLiteral("message,http,file,mailto"));
    EXPECT_EQ(center->DefaultTarget(), QStringLiteral("message://"));
    // Destroying the type takes it out of the registry and leaves the order of the others as it
    // was.
    delete mail;
    EXPECT_EQ(prefixes(), QStringLiteral("message,http,file"));

    // The "Recent" / "LastLinkType" node exists, empty.
    EXPECT_EQ(TLinkCenter::LastLinkTypeNode()->GetAsString(), QString());

    // Takes away the first entry until none is left; a rising index would skip entries as the list
    // shrinks.
    while (center->LinkTypeCount() > 0)
        center->UnregisterLinkType(center->LinkTypes(0));
    EXPECT_EQ(errorOf([&] { center->DefaultTarget(); }), QStringLiteral("No linktypes in linkcenter"));
}

TEST_F(Links, JumpAsksBothVetoesThenActivates)
{
    TLinkCenter *center = LinkCenter();
    QStringList calls;
    bool centerAllows = true, typeAllows = true;
    // Each handler notes its call before it answers, so the joined list shows who was asked and in
    // what order.
    center->OnCanJump = [&](THyperLink *, bool &can) {
        calls << QStringLiteral("center");
        can = centerAllows;
    };
    center->WebType->OnCanJump = [&](THyperLink *, bool &can) {
        calls << QStringLiteral("type");
        can = typeAllows;
    };
    center->WebType->OnLinkJump = [&](THyperLink *link) { calls << QStringLiteral("jump ") + link->Resource; };

    // The centre is asked first, and its refusal ends the jump before the type is asked. A refusal
    // by the type comes after both questions but before the activation.
    const struct {
        bool center, type;
        const char *calls;
    } cases[] = {{true, true, "center,type,jump a.org"}, {false, true, "center"}, {true, false, "center,type"}};
    for (const auto &c : cases) {
        calls.clear();
        centerAllows = c.center;
        typeAllows = c.type;
        center->Jump(nullptr, QStringLiteral("http://a.org"));
        EXPECT_EQ(calls.join(QLatin1Char(',')), QLatin1String(c.calls));
    }
    // Cleared so that the last check can show that an unknown prefix raises its error before any
    // handler is called.
    calls.clear();
    EXPECT_EQ(errorOf([&] { center->Jump(nullptr, QStringLiteral("ftp://a.org")); }),
              QStringLiteral("Invalid URL, prefix 'ftp' not found"));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(Links, ResourceCaptionsAbsorbTheFrameworksErrorsOnly)
{
    TLinkCenter *center = LinkCenter();
    TLinkType *message = center->MessageType;
    // Without an initialised messaging the id itself; a resource that is no
    // number too.
    EXPECT_EQ(message->GetResourceCaption(QStringLiteral("42")), QStringLiteral("42"));
    EXPECT_EQ(message->GetResourceCaption(QStringLiteral("x1")), QStringLiteral("x1"));
    EXPECT_EQ(message->GetResourceCaption(QString()), QString());
    // From here on a numeric resource reaches the hook as an int, so "42" is described as "Lab
    // results #42".
    SetDescribeMessageHook([](int id) { return QStringLiteral("Lab results #") + QString::number(id); });
    EXPECT_EQ(message->GetResourceCaption(QStringLiteral("42")), QStringLiteral("Lab results #42"));
    EXPECT_EQ(THyperLink(nullptr, QStringLiteral("message://7"), {}, {}).GetResourceCaption(),
              QStringLiteral("Lab results #7"));

    // The caption puts the file name first and then its folder, with the closing backslash kept.
    EXPECT_EQ(center->FileType->GetResourceCaption(QStringLiteral("C:\\docs\\plan.doc")),
              QStringLiteral("plan.doc (in C:\\docs\\)"));
    EXPECT_EQ(center->FileType->GetResourceCaption(QString()), QString());
    EXPECT_EQ(center->WebType->GetResourceCaption(QStringLiteral("a.org")), QStringLiteral("a.org"));

    // std::runtime_error does not derive from the framework's Exception, so it has to reach the
    // caller instead of being replaced by a fallback caption.
    center->WebType->OnGetResourceCaption = [](TLinkType *, const QString &, QString &) {
        throw std::runtime_error("not a framework error");
    };
    EXPECT_THROW(center->WebType->GetResourceCaption(QStringLiteral("a.org")), std::runtime_error);
}

TEST_F(Links, BuilderWritesHyperlinkFields)
{
    TLinkCenter *center = LinkCenter();
    // AddLink is given no hint below, so the hint in the text has to come from this default of the
    // type.
    center->MessageType->DefaultHint = QStringLiteral("Click!");
    SetDescribeMessageHook([](int id) { return QStringLiteral("Message ") + QString::number(id); });
    THyperRtfBuilder rtf;
    rtf.AddText(QStringLiteral("See "));
    rtf.AddLink(center->MessageType, QStringLiteral("12"));
    const QString text = rtf.RtfText();
    // Looks for fragments and not the whole text, so the surrounding RTF may change. The target
    // holds the id 12, while the visible text is the caption from the hook, "Message 12".
    for (const char *part : {"See {\\field{\\*\\fldinst HYPERLINK \"message://12\"", "\"Click!\"",
                             "{\\fldrslt\\plain\\ul\\chcbpat8 Message 12}"})
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part << "\n" << text.toStdString();
}

} // namespace test_hyperlinks
