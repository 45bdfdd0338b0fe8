// Edit properties and control links: dynamic group children, font and
// interval texts, user-button attributes in the settings file, control
// links and the drawing of values.
#include "orv_lib/proto/config/cfgextctrls.h"
#include "orv_lib/proto/config/cfgres.h"
#include "orv_lib/proto/config/cfgxml.h"
#include "orv_lib/proto/ui/config/cfgdraw.h"
#include "orv_lib/proto/ui/config/cfglinks.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace test_cfgedit {

// Names and captions are numbered apart here: a generated name must avoid the names already taken,
// while a generated caption follows the child's place in the group.
TEST(CfgEditProps, DynamicGroupChildren)
{
    TCfgNode root(QStringLiteral("Root"));
    root.Loaded = true;
    TCfgNode *group = root.GetNode(QStringLiteral("Styles"))->DefineDynamicGroup(QString());
    // The static_cast has no run-time check, so it relies on DefineDynamicGroup giving the node
    // edit properties of exactly this kind.
    auto *dyn = static_cast<TDynamicGroupEditProps *>(group->EditProps());
    // The template is named before the first child is added, because the generated captions such
    // as "Style_2" are built from its caption.
    dyn->Template()->DefineGroup(QStringLiteral("Style"));
    for (const char *n : {"Item_1", "Item_2", "Item_4"})
        dyn->AddChild(group, QLatin1String(n), QString());
    EXPECT_EQ(group->GetNode(QStringLiteral("Item_2"))->EditProps()->Caption(), QStringLiteral("Style_2"));
    // An empty name asks the group to make one. With Item_1, Item_2 and Item_4 present the result
    // is Item_5: 4 is taken and the gap at 3 is not filled. The caption becomes Style_4 because
    // this is the fourth child.
    TCfgNode *next = dyn->AddChild(group, QString(), QString());
    EXPECT_EQ(next->Name(), QStringLiteral("Item_5"));
    EXPECT_EQ(next->EditProps()->Caption(), QStringLiteral("Style_4"));
    EXPECT_EQ(next->State(), TCfgNodeState::New);
    // Names are compared without regard to case, so "item_1" clashes with Item_1. The size check
    // after it proves that the refused child was not left behind in the list.
    EXPECT_THROW(dyn->AddChild(group, QStringLiteral("item_1"), QString()), ECfgDuplicateNodeName);
    EXPECT_EQ(group->Children().size(), 4u);

    // A clone is placed under the parent of its source, and a caption that is passed in replaces
    // the numbered one.
    TCfgNode *copy = dyn->CloneChild(next, QStringLiteral("Copy"), QStringLiteral("Copy of 5"));
    EXPECT_EQ(copy->Parent(), group);
    EXPECT_EQ(copy->EditProps()->Caption(), QStringLiteral("Copy of 5"));
    // The clone needs edit properties of its own; with a shared object a new caption on the copy
    // would show on the source too.
    EXPECT_NE(copy->EditProps(), next->EditProps());
    EXPECT_EQ(copy->State(), TCfgNodeState::New);
    EXPECT_THROW(dyn->CloneChild(next, QStringLiteral("Item_1"), QString()), ECfgDuplicateNodeName);
    try {
        dyn->CloneChild(&root, QStringLiteral("X"), QString());
        // FAIL() records the failure and returns from the test, so it does not land in the catch
        // block below.
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No parent for cfg node Root"));
    }
    // Plain has a parent but was never given edit properties, so it gets past the check that
    // stopped Root and fails on the next one. The message names the node by its path.
    TCfgNode *plain = root.GetNode(QStringLiteral("Plain"));
    try {
        dyn->CloneChild(plain, QStringLiteral("X"), QString());
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No EditProps for cfg node Root > Plain"));
    }
    // The children were added or cloned but never applied, so cancelling removes them instead of
    // restoring an earlier state.
    group->CancelChanges();
    EXPECT_TRUE(group->Children().empty());
}

// A font is stored as eight fields joined by '#': the name, the size, four style flags written as
// 1 or 0, and two closing numbers. Reading must reverse writing exactly.
TEST(CfgEditProps, FontTexts)
{
    TCfgFont f{QStringLiteral("Arial"), 10, true, false, true, false, 255, 204};
    EXPECT_EQ(FontToCfgText(f), QStringLiteral("Arial#10#1#0#1#0#255#204"));
    TCfgFont g;
    CfgTextToFont(QStringLiteral("Arial#10#1#0#1#0#255#204"), g);
    EXPECT_EQ(g, f);

    // A style field other than "1" leaves the style as it was.
    TCfgFont h;
    // Italic is switched on beforehand because a fresh font has it off, and then a field that was
    // skipped would look the same as one that was read as false.
    h.Italic = true;
    // The second flag is "x", so Italic keeps the true set above; the fourth is "1" and switches
    // its style on. The negative number must survive the reading as well.
    CfgTextToFont(QStringLiteral("Courier New#8#0#x#0#1#-16777208#0"), h);
    EXPECT_EQ(h, (TCfgFont{QStringLiteral("Courier New"), 8, false, true, false, true, -16777208, 0}));
    // Empty text is accepted without an exception and leaves the font as it was.
    CfgTextToFont(QString(), h);
    EXPECT_EQ(h.Name, QStringLiteral("Courier New"));

    // These have seven, nine and one fields. The count must be exactly eight, so surplus fields
    // are refused just like missing ones.
    for (const char *bad : {"Arial#10#1#0#1#0#255", "Arial#10#1#0#1#0#255#204#9", "Arial"}) {
        try {
            CfgTextToFont(QLatin1String(bad), h);
            // ADD_FAILURE lets the loop go on, so the remaining texts are still tried after one
            // was wrongly accepted.
            ADD_FAILURE() << bad;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("invalid font value : ") + QLatin1String(bad));
        }
    }
    // The field count is right, so this gets as far as converting "big" and fails there. The name
    // stands before the size in the text, so it must not be stored until the size has been
    // converted.
    EXPECT_THROW(CfgTextToFont(QStringLiteral("Arial#big#1#0#1#0#255#204"), h), EConvertError);
    EXPECT_EQ(h.Name, QStringLiteral("Courier New")); // unchanged by a failed read
}

// The value is kept in minutes whatever the unit. UnitIndex changes how it is shown and how typed
// text is read: 0 stands for minutes, 1 for seconds.
TEST(CfgEditProps, IntervalTexts)
{
    TIntervalEditProps minutes(QStringLiteral("Delay"));
    EXPECT_EQ(minutes.IntervalText(QStringLiteral("1.5")), QStringLiteral("1.5 min"));
    EXPECT_EQ(minutes.ValueFromTyped(QStringLiteral("2.25")), QStringLiteral("2.25"));
    TIntervalEditProps seconds(QStringLiteral("Delay"));
    seconds.UnitIndex = 1;
    // 1.5 minutes times 60 gives 90 seconds.
    EXPECT_EQ(seconds.IntervalText(QStringLiteral("1.5")), QStringLiteral("90 sec"));
    // 0.01 minute is 0.6 second; it shows as 1 and is not cut down to 0.
    EXPECT_EQ(seconds.IntervalText(QStringLiteral("0.01")), QStringLiteral("1 sec"));
    // Typed text goes the other way: 90 seconds divided by 60 is stored as 1.5 minutes.
    EXPECT_EQ(seconds.ValueFromTyped(QStringLiteral("90")), QStringLiteral("1.5"));
    EXPECT_THROW(seconds.ValueFromTyped(QStringLiteral("ninety")), EConvertError);
    // A clock notation is not a number, so showing a badly stored value throws just as typing one
    // does.
    EXPECT_THROW(seconds.IntervalText(QStringLiteral("1:30")), EConvertError);
}

TEST(CfgEditProps, ChooserComboAndFolder)
{
    TCfgNode root(QStringLiteral("Root"));
    TCfgNode *styles = root.GetNode(QStringLiteral("Styles"))->DefineGroup(QString());
    // Big gets a caption and Bare gets no edit properties at all, which gives the chooser one
    // style it can show and one it cannot.
    styles->GetNode(QStringLiteral("Big"))->DefineGroup(QStringLiteral("Big letters"));
    styles->GetNode(QStringLiteral("Bare"));
    TCfgNode *active = root.GetNode(QStringLiteral("Active"));
    active->SetDefault(QStringLiteral("Big"));
    auto *chooser = new TNodeChooserEditProps(QStringLiteral("Active style"));
    // The path starts at the node that carries the chooser: ".." climbs from Active to Root, then
    // Styles is looked up there.
    chooser->SetSourcePath(QStringLiteral("../Styles"));
    active->SetEditProps(chooser);
    TCfgControlContext *ctx = active->NeedContext();
    EXPECT_EQ(chooser->DisplayText(ctx), QStringLiteral("Big letters"));
    // Bare exists but has no caption, and Missing does not exist. Both show empty text instead of
    // the raw name. The names are set as pending text, which DisplayText prefers to the default
    // "Big".
    for (const char *v : {"Bare", "Missing"}) {
        ctx->SetPendingText(nullptr, QLatin1String(v));
        EXPECT_EQ(chooser->DisplayText(ctx), QString()) << v;
    }
    chooser->ResolveSource(active);
    EXPECT_EQ(chooser->SourceGroup, styles);
    auto *copy = static_cast<TNodeChooserEditProps *>(chooser->Clone(QStringLiteral("Other")));
    EXPECT_EQ(copy->SourcePath, QStringLiteral("../Styles"));
    // The copy was never given to a node, so the test has to delete it.
    delete copy;

    // Combo items: each change refreshes the links; clones copy them.
    TCfgNode *mode = root.GetNode(QStringLiteral("Mode"));
    auto *combo = new TComboEditProps(QStringLiteral("Mode"));
    mode->SetEditProps(combo);
    mode->SetDefault(QStringLiteral("1"));
    int refreshes = 0;
    // The link is declared after root and the counter, so it is destroyed before both of them.
    TCfgLink link(mode);
    link.OnRefresh = [&refreshes](TCfgLink *) { ++refreshes; };
    link.Attach();
    // Attaching may call OnRefresh by itself, so the count starts again and the two item changes
    // are measured alone.
    refreshes = 0;
    combo->SetItems({QStringLiteral("a"), QStringLiteral("b")});
    combo->AddItem(QStringLiteral("c"));
    EXPECT_EQ(refreshes, 2);
    // The value is a zero-based index into the items, so "1" picks "b". With three items, "-1" and
    // "3" lie just outside the range and "x" is no number; they give empty text without an
    // exception.
    EXPECT_EQ(combo->ItemText(QStringLiteral("1")), QStringLiteral("b"));
    for (const char *v : {"-1", "3", "x"})
        EXPECT_EQ(combo->ItemText(QLatin1String(v)), QString()) << v;
    std::unique_ptr<TEditProps> combo2(combo->Clone(QStringLiteral("Copy")));
    EXPECT_EQ(static_cast<TComboEditProps *>(combo2.get())->Items().size(), 3);

    // The folder's "..." button: the chosen folder becomes the pending text.
    TCfgNode *folder = root.GetNode(QStringLiteral("Folder"));
    auto *dir = new TDirPathEditProps(QStringLiteral("Folder"));
    folder->SetEditProps(dir);
    folder->SetDefault(QStringLiteral("/tmp"));
    TCfgLink flink(folder);
    flink.Attach();
    QString title, start;
    // The replacement dialog lets the test run without a window. Folder works both ways: it
    // arrives with the current value and leaves with the choice, and returning true accepts that
    // choice.
    SetCfgFolderDialog([&](const QString &Title, QString &Folder) {
        title = Title;
        start = Folder;
        Folder = QStringLiteral("/srv/data");
        return true;
    });
    dir->Execute(&flink);
    EXPECT_EQ(title, QStringLiteral("Select directory"));
    EXPECT_EQ(start, QStringLiteral("/tmp"));
    EXPECT_EQ(flink.GetText(), QStringLiteral("/srv/data"));
    // The chosen folder is a pending edit until it is applied, hence the modified state.
    EXPECT_TRUE(folder->IsModified());
    // Returning false means the user cancelled, so the text from the first run must stay.
    SetCfgFolderDialog([](const QString &, QString &) { return false; });
    dir->Execute(&flink);
    EXPECT_EQ(flink.GetText(), QStringLiteral("/srv/data"));
    // The dialog setting outlives this test, so it is cleared for the tests that run later.
    SetCfgFolderDialog(nullptr);
}

// User buttons and intervals keep their attributes in the settings file.
TEST(CfgEditProps, AttributesThroughTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("toolbar.xml"));
    // The same tree is built twice, once to write the file and once to read it into fresh nodes.
    const auto makeTree = [&file] {
        auto root = std::make_unique<TCfgNode>(QStringLiteral("Buttons"));
        root->DefineGroup(QString());
        root->SetStorer(std::make_unique<TCfgXmlStorer>(file));
        TCfgNode *b = root->GetNode(QStringLiteral("Print"));
        TCfgNode *delay = root->GetNode(QStringLiteral("Delay"));
        // Delay gets its edit properties before the button is defined, so they are in place when
        // the file is read.
        delay->SetEditProps(new TIntervalEditProps(QStringLiteral("Delay")));
        delay->SetDefault(QStringLiteral("1"));
        // Set before the load, this value shows afterwards whether reading disturbs an attribute
        // that the file does not mention.
        b->SetAttribute(QStringLiteral("ReportType"), QStringLiteral("kept"));
        b->DefineUserButton(QStringLiteral("Print"), true); // loads the file
        return root;
    };
    auto root = makeTree();
    TCfgNode *b = root->GetNode(QStringLiteral("Print"));
    b->SetAttribute(QStringLiteral("Command"), QStringLiteral("print /a=\"x\""));
    b->SetAttribute(QStringLiteral("Users"), QStringLiteral("1,2"));
    // An emptied ReportType is left out of the file, whereas Hint, Params and ExecType are written
    // even when empty. That is why the second tree can still find "kept".
    b->SetAttribute(QStringLiteral("ReportType"), QString());
    b->SetAsBoolean(false);
    static_cast<TIntervalEditProps *>(root->GetNode(QStringLiteral("Delay"))->EditProps())->UnitIndex = 1;
    root->GetNode(QStringLiteral("Delay"))->SetAsString(QStringLiteral("0.5"));
    root->Apply(false);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The comparison is byte for byte, so the order of attributes, the tabs and the CR LF line
    // ends all count. In Command the slash becomes &fwsla, the equals sign &eq and each quote
    // &quot, without a closing semicolon.
    EXPECT_EQ(f.readAll(), QByteArray("<Buttons>\r\n"
                                      "\t<Print Value=\"0\" ButtonCaption=\"Print\" ImageCode=\"0\" Hint=\"\" "
                                      "Command=\"print &fwsla&eq&quotx&quot\" Params=\"\" ExecType=\"\" "
                                      "Users=\"1,2\" Order=\"0\"/>\r\n"
                                      "\t<Delay Value=\"0.5\" UnitIndex=\"1\"/>\r\n"
                                      "</Buttons>\r\n"));

    // Read back: the file's attributes are set, the others stay as the
    // node had them (ReportType "kept").
    auto again = makeTree();
    TCfgNode *b2 = again->GetNode(QStringLiteral("Print"));
    // Reading turns the escapes back into the characters that were set.
    EXPECT_EQ(b2->GetAttribute(QStringLiteral("Command")), QStringLiteral("print /a=\"x\""));
    EXPECT_EQ(b2->GetAttribute(QStringLiteral("Users")), QStringLiteral("1,2"));
    EXPECT_EQ(b2->GetAttribute(QStringLiteral("ReportType")), QStringLiteral("kept"));
    EXPECT_FALSE(b2->GetAsBoolean());
    EXPECT_EQ(static_cast<TIntervalEditProps *>(again->GetNode(QStringLiteral("Delay"))->EditProps())->UnitIndex, 1);
}

TEST(CfgControlLinks, WritePendingTextAndHearChanges)
{
    TCfgNode node(QStringLiteral("Path"));
    node.DefineString(QString(), QStringLiteral("a"));
    auto *edit = new QLineEdit;
    auto *link = new TCfgControlLink(edit, &node);
    // This handler carries changes from the node to the control, and the textEdited connection
    // below carries typing the other way.
    link->OnValueChanged = [edit](TCfgControlLink *l) { edit->setText(l->GetText()); };
    link->SetOnNodeChanged([edit](TCfgLink *l) { edit->setProperty("modified", l->Node()->IsModified()); });
    // Qt emits textEdited for typing but not for setText, so the handler above can set the text
    // without sending it back to the node as a new edit.
    QObject::connect(edit, &QLineEdit::textEdited, [link](const QString &t) { link->SetText(t); });
    link->Attach();
    edit->setText(link->GetText());
    EXPECT_EQ(edit->text(), QStringLiteral("a"));

    // The user types: the node gets a pending edit.
    edit->setText(QStringLiteral("ab"));
    // Since setText does not emit textEdited, the test emits the signal itself to act as the user.
    Q_EMIT edit->textEdited(QStringLiteral("ab"));
    // The typed text waits in the node's context; the value stays "a" until an Apply.
    EXPECT_EQ(node.GetValue(), QStringLiteral("a"));
    EXPECT_TRUE(node.IsModified());
    EXPECT_TRUE(edit->property("modified").toBool());

    // Someone else changes the node: the control shows it.
    node.SetAsString(QStringLiteral("xyz"));
    EXPECT_EQ(edit->text(), QStringLiteral("xyz"));
    // Cancelling drops the pending text, and the link must report both the old value and the
    // cleared modified state.
    node.CancelChanges();
    EXPECT_EQ(edit->text(), QStringLiteral("a"));
    EXPECT_FALSE(edit->property("modified").toBool());

    // The link goes first: the control is disabled.
    delete link;
    EXPECT_FALSE(edit->isEnabled());
    // With its last link gone the node gives up its context.
    EXPECT_EQ(node.Context(), nullptr);

    // The control goes first: its link goes with it.
    auto *edit2 = new QLineEdit;
    auto *link2 = new TCfgControlLink(edit2, &node);
    link2->Attach();
    EXPECT_NE(node.Context(), nullptr);
    // Deleting the control also deletes link2, so the test must not delete that link again.
    delete edit2;
    EXPECT_EQ(node.Context(), nullptr);
    // This control outlived its link, so it is still the test's to delete.
    delete edit;
}

TEST(CfgDrawValue, KindsDrawTheirValues)
{
    struct Row {
        TEditProps *props;
        QString value;
    };
    auto *combo = new TComboEditProps(QStringLiteral("Combo"));
    combo->SetItems({QStringLiteral("first"), QStringLiteral("second")});
    auto *seconds = new TIntervalEditProps(QStringLiteral("Interval"));
    seconds->UnitIndex = 1;
    // The order of the rows matters: the colour must stay at index 5 and the user button must stay
    // last, because the pixel checks below find them by position.
    const std::vector<Row> rows = {
        {new TStringEditProps(QStringLiteral("String")), QStringLiteral("a rather long text that is cut at the end")},
        {new TBooleanEditProps(QStringLiteral("Boolean")), QStringLiteral("1")},
        {combo, QStringLiteral("1")},
        {new TGroupEditProps(QStringLiteral("Group")), QString()},
        {seconds, QStringLiteral("1.5")},
        {new TDialogColorEditProps(QStringLiteral("Colour")), QString::number(0x0000FF)},
        {new TDialogFontEditProps(QStringLiteral("Font")), QStringLiteral("DejaVu Sans#20#1#0#0#0#8388608#0")},
        {new TUserButtonEditProps(QStringLiteral("Button")), QStringLiteral("1")},
    };
    QImage img(240, 20 * int(rows.size()), QImage::Format_RGB32);
    // A new QImage has undefined pixels, and the last check counts every pixel that is not white
    // as drawn.
    img.fill(Qt::white);
    QPainter p(&img);
    std::vector<std::unique_ptr<TCfgNode>> nodes;
    for (size_t i = 0; i < rows.size(); ++i) {
        nodes.push_back(std::make_unique<TCfgNode>(QStringLiteral("N%1").arg(i)));
        TCfgNode *n = nodes.back().get();
        n->SetEditProps(rows[i].props);
        n->SetDefault(rows[i].value);
        // Each value gets a band of its own, 20 pixels high: row 5 covers y from 100 to 119.
        DrawCfgValue(rows[i].props, n->NeedContext(), &p, QStyle::State_Enabled, QRect(0, int(i) * 20, 240, 20));
    }
    p.end();
    // Setting ORV_SHOTS to a folder keeps the picture for viewing; the checks do not depend on it.
    if (qEnvironmentVariableIsSet("ORV_SHOTS"))
        img.save(qEnvironmentVariable("ORV_SHOTS") + QStringLiteral("/cfgdraw.png"));
    // The colour fills its cell 3 pixels in from the left and 2 elsewhere.
    const int colourRow = 5 * 20;
    // The value 0x0000FF must come out as red, so the low byte holds the red part. The filled area
    // runs from x 3 to 237 and from y 102 to 117, and the next two checks look one pixel beyond
    // its left and right edges.
    EXPECT_EQ(img.pixelColor(3, colourRow + 2), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(237, colourRow + 17), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(2, colourRow + 10), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(238, colourRow + 10), QColor(Qt::white));
    // Something is drawn in every row but the user button's.
    for (size_t i = 0; i < rows.size(); ++i) {
        bool drawn = false;
        for (int y = int(i) * 20; y < int(i) * 20 + 20 && !drawn; ++y)
            for (int x = 0; x < img.width() && !drawn; ++x)
                drawn = img.pixel(x, y) != qRgb(255, 255, 255);
        // The scan stops at the first coloured pixel. With eight rows, drawn must be true for
        // indexes 0 to 6 and false for 7.
        EXPECT_EQ(drawn, i != rows.size() - 1) << i;
    }
}

} // namespace test_cfgedit
