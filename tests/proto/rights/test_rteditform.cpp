// The rights editor of roles over a stand-in database with a small rights
// schema: editing each kind of value in place and saving (the stored
// profile and its trace row), the default value and the branch reset,
// the marks of a user's own values, the search that does not wrap, the
// widths kept in forms.ini, a user who is no administrator getting the
// role view-only, and the role editor opened by table name.
#include "tests/proto/rights/rights_fixture.h"

#include <QtWidgets/QPushButton>

namespace test_rteditform_cpp {

using rights_fixture::u;
// A user's rights over the role's: the seam a user editor fills.
class TUserRightsEditor : public TfrmRTEdit
{
    ORV_COMPONENT_CLASS(TUserRightsEditor, TfrmRTEdit)
public:
    explicit TUserRightsEditor(QWidget *Owner = nullptr) : TfrmRTEdit(Owner) {}
    // Does nothing, so the editor opens without event formulas.
    void LoadFormulas() override {}
    // The first call puts a user profile into the pointer that ProfileRef refers to, which then
    // owns it; later calls reuse that object and load it again. The static_cast relies on this: a
    // profile already there must be a TRTUserProfile.
    void CreateProfile() override
    {
        std::unique_ptr<TRTProfile> &p = ProfileRef();
        if (!p)
            p = std::make_unique<TRTUserProfile>(QStringLiteral("RT_ROLE"));
        auto *user = static_cast<TRTUserProfile *>(p.get());
        const int role = FieldByName(QStringLiteral("RT_ROLE_ID"))->AsInteger();
        user->SetRoleId(role);
        user->SetId(FieldByName(QStringLiteral("RT_USER_ID"))->AsInteger());
        // Takes two texts, the user's own and the role's. A right missing from the first is looked
        // up in the second, and one missing from both has the schema's default.
        user->LoadFromText(StoredProfileText(),
                           ReadRightsData(EditRequest->DBAccess(), QStringLiteral("RT_ROLE"), role,
                                          QStringLiteral("RT_ROLE_ID")));
    }
};

// Names the database of this suite and adds the user editor to the registered forms.
class RightsEditor : public rights_fixture::RightsFixture
{
protected:
    RightsEditor() : RightsFixture(QStringLiteral("rteditform")) {}
    // Hides the base's function of the same name, so the base's registrations have to be called
    // from here.
    static void SetUpTestSuite()
    {
        RightsFixture::SetUpTestSuite();
        RegisterFormClass<TUserRightsEditor>();
    }
};

// Edits one right of each kind through its own control, then follows the values through three
// places: the profile, the stored role and the trace row. Only the save may move them from the
// first to the other two.
TEST_F(RightsEditor, EachKindIsEditedInPlaceAndSavedWithItsTraceRow)
{
    TfrmRTEdit *e = open(1);
    ASSERT_TRUE(e);
    ASSERT_EQ(e->Mode(), dsEdit);
    EXPECT_EQ(value(e, "rCount")->AsInteger(), 5);

    const TDateTime date = QDateTimeToDateTime(QDate(2026, 3, 14).startOfDay());
    // The date's text comes from the editor itself, so the expected trace line holds whatever the
    // date format is.
    TRTEdit *texts = e->EditorFor(TRTDateTimeVal::ClassType());
    const QString dateText = texts->TextOf(TRTDateTimeVal::Create(date));
    // Each kind through its own control, with what the profile then holds.
    const struct {
        const char *right;
        std::function<void(TRTEdit *)> edit;
        IRTValuePtr expected;
        // The trace line the change should give; null for the date, whose line is put together
        // from dateText.
        const char *line;
    } cases[] = {
        {"rView", [](TRTEdit *ed) { static_cast<TEnumEdit *>(ed)->ComboBox->setCurrentIndex(1); },
         TRTBoolVal::Create(true), "Просмотр отчётов: Нет => Да"},
        {"rLevel", [](TRTEdit *ed) { static_cast<TEnumEdit *>(ed)->ComboBox->setCurrentIndex(3); },
         TRTEnumVal::Create(3), "Доступ к пациентам: Просмотр => Создание + изменение"},
        {"rCount", [](TRTEdit *ed) { static_cast<TRTMaskEdit *>(ed)->MaskEdit->setText(QStringLiteral("42")); },
         TRTIntVal::Create(42), "Число записей: 5 => 42"},
        {"rDate",
         [](TRTEdit *ed) {
             auto *d = static_cast<TRTDateEdit *>(ed);
             // The right starts at 0, which shows as an empty text, so the box is ticked before a
             // date is chosen.
             d->CheckBox->setChecked(true);
             d->DatePicker->setDate(QDate(2026, 3, 14));
         },
         TRTDateTimeVal::Create(date), nullptr},
    };
    // Each pass moves to another row and so leaves the one before. The values are compared after
    // the loop, when the last row has been left too.
    for (const auto &c : cases) {
        TRTEdit *ed = editorAt<TRTEdit>(e, c.right);
        ASSERT_TRUE(ed) << c.right;
        c.edit(ed);
    }
    // Leaving the number's row applies the number.
    e->GotoRight(QStringLiteral("rLast"));
    for (const auto &c : cases)
        EXPECT_EQ(value(e, c.right)->Data(), c.expected->Data()) << c.right;
    // The edits have reached the profile, but the record is still being edited and nothing is
    // saved.
    EXPECT_EQ(e->CurrentCache()->State(), dsEdit);

    ASSERT_TRUE(e->SaveRecord());
    for (const auto &c : cases)
        EXPECT_EQ(storedRight(1, c.right), c.expected->Data()) << c.right;
    // One row is expected for the whole save: a header with the role's CODE, then a line per
    // changed right in the order of the cases, joined by CR LF. For rCount the line goes from the
    // stored 5 to 42, not from the default 10.
    QStringList lines{QStringLiteral("RoleName = Admins")};
    for (const auto &c : cases)
        lines << (c.line ? u(c.line) : u("Дата начала:  => ") + dateText);
    EXPECT_EQ(traceLogs(), QStringList{lines.join(QStringLiteral("\r\n"))});

    // A second save without changes: the header alone.
    ASSERT_TRUE(e->SaveRecord());
    // value(1) gives an empty string when there is no second row, so a missing row fails the check
    // without reading past the list.
    EXPECT_EQ(traceLogs().value(1), QStringLiteral("RoleName = Admins"));
}

// The first save meets the injected error and the second goes through. The log must then hold the
// change once, with the old text taken from the stored record.
TEST_F(RightsEditor, AFailedSaveLogsNothingAndTheNextSaveLogsTheChange)
{
    TfrmRTEdit *e = open(1);
    value(e, "rView")->SetAsBoolean(true);
    db->InjectError(547, 1, QStringLiteral("update RT_ROLE"));
    EXPECT_ANY_THROW(e->SaveRecord());
    // The lines gathered for the failed save must not stay in the editor, or they could turn up
    // again in the next one.
    EXPECT_TRUE(e->ChangeLog.isEmpty());
    EXPECT_TRUE(traceLogs().isEmpty());
    // The change is still told against the stored record.
    ASSERT_TRUE(e->SaveRecord());
    EXPECT_EQ(traceLogs(), QStringList{u("RoleName = Admins\r\nПросмотр отчётов: Нет => Да")});
    EXPECT_EQ(storedRight(1, "rView"), TRTBoolVal::Create(true)->Data());
}

// The 77 lives in the profile alone. Cancelling loads the stored 5 again and leaves edit mode, and
// the table has held 5 throughout.
TEST_F(RightsEditor, CancelGoesBackToTheStoredProfile)
{
    TfrmRTEdit *e = open(1);
    value(e, "rCount")->SetAsInteger(77);
    EXPECT_EQ(e->ValueTextOf(pos("rCount")), QStringLiteral("77"));
    e->tbCancelClick();
    EXPECT_EQ(e->Mode(), dsBrowse);
    EXPECT_EQ(value(e, "rCount")->AsInteger(), 5);
    EXPECT_EQ(storedRight(1, "rCount"), TRTIntVal::Create(5)->Data());
}

// A text that is no number blocks both ways out of the row: moving away leaves the position where
// it was, and SaveRecord returns false and does not throw. The profile keeps 5 and no trace row
// appears.
TEST_F(RightsEditor, AValueTheEditorCannotTakeKeepsTheRowAndStopsTheSave)
{
    TfrmRTEdit *e = open(1);
    auto *ed = editorAt<TRTMaskEdit>(e, "rCount");
    ASSERT_TRUE(ed);
    ed->MaskEdit->setText(QStringLiteral("abc"));
    e->GotoRight(QStringLiteral("rLast"));
    EXPECT_EQ(e->CurrentPosition(), pos("rCount"));
    // Asserted before last(), which must not be called on an empty list.
    ASSERT_FALSE(dialogs->messages.isEmpty());
    EXPECT_EQ(dialogs->messages.last(), u("Некорректное значение 'abc' для 'Число записей'"));
    EXPECT_FALSE(e->SaveRecord());
    EXPECT_EQ(value(e, "rCount")->AsInteger(), 5);
    EXPECT_TRUE(traceLogs().isEmpty());
}

TEST_F(RightsEditor, SpaceAndDoubleClickCycleValuesAndOpenGroups)
{
    TfrmRTEdit *e = open(1);
    e->GotoRight(QStringLiteral("rLevel"));
    e->Grid->setFocus();
    QTest::keyClick(e->Grid, Qt::Key_Space);
    // Space moves an enumeration to its next value, here from the default 1 to 2.
    EXPECT_EQ(value(e, "rLevel")->AsEnum(), 2);
    // The combo shows the new value.
    EXPECT_EQ(static_cast<TEnumEdit *>(e->ActiveEditor())->ComboBox->currentIndex(), 2);
    e->GotoRight(QStringLiteral("rView"));
    // The signal is emitted directly, with no mouse event; for a boolean the cycle turns false
    // into true.
    Q_EMIT e->Grid->cellDoubleClicked(e->Grid->currentRow(), 0);
    EXPECT_TRUE(value(e, "rView")->AsBoolean());
    // A group row opens its node at the first child.
    e->GotoRight(QStringLiteral("rView"));
    // The grid row is the schema position less CurrentGroup().
    Q_EMIT e->Grid->cellDoubleClicked(pos("gSub") - e->CurrentGroup(), 0);
    EXPECT_EQ(e->CurrentPosition(), pos("rCount"));
    EXPECT_TRUE(e->NodeOf(pos("gSub"))->isExpanded());
    // The three rights of gSub: rCount, rDate and rFlag.
    EXPECT_EQ(e->Grid->rowCount(), 3);
}

TEST_F(RightsEditor, DefaultsForARightAndForEveryRightBelowABranch)
{
    TfrmRTEdit *e = open(1);
    // Moves rView, outside gSub, and two rights inside it off their defaults. The third one
    // inside, rCount, already differs through role 1's own 5.
    value(e, "rView")->SetAsBoolean(true);
    value(e, "rFlag")->SetAsBoolean(false);
    value(e, "rDate")->SetAsDateTime(46000);
    // Called on the spot. GotoRight has to come first, because the rectangle is taken from the row
    // that is then current.
    const QPoint rowOf = [&] {
        e->GotoRight(QStringLiteral("gSub"));
        return e->Grid->visualRect(e->Grid->model()->index(e->Grid->currentRow(), 0)).center();
    }();
    // The first argument goes with the point: false for one in the grid, as here, and true for one
    // in the tree.
    e->PrepareMenu(false, rowOf, false);
    ASSERT_EQ(e->MenuPosition, pos("gSub"));
    // A group has no value of its own to reset, so the single default is disabled and the branch
    // menu is offered instead.
    EXPECT_FALSE(e->NDef->isEnabled());
    EXPECT_TRUE(e->NTree->menuAction()->isEnabled());
    e->NDef2->trigger();
    // Every right below the branch has its default; the others keep theirs.
    EXPECT_EQ(value(e, "rCount")->AsInteger(), 10);
    // The default of rFlag is true, so this reset turns the right on, while rView outside the
    // branch keeps its changed value.
    EXPECT_TRUE(value(e, "rFlag")->AsBoolean());
    EXPECT_EQ(value(e, "rDate")->AsDateTime(), 0);
    EXPECT_TRUE(value(e, "rView")->AsBoolean());

    // One right through "Значение по умолчанию".
    e->GotoRight(QStringLiteral("rView"));
    e->PrepareMenu(false, e->Grid->visualRect(e->Grid->model()->index(e->Grid->currentRow(), 1)).center(), false);
    ASSERT_EQ(e->MenuPosition, pos("rView"));
    EXPECT_TRUE(e->NDef->isEnabled());
    // The values of the right's editor follow "N3".
    QStringList offered;
    bool after = false;
    for (QAction *a : e->mnu->actions()) {
        if (after)
            offered << a->text();
        // Set after the test above, so N3 itself is not collected, only the actions that follow
        // it.
        after = after || a == e->N3;
    }
    EXPECT_EQ(offered, (QStringList{u("Нет"), u("Да")}));
    e->NDef->trigger();
    EXPECT_FALSE(value(e, "rView")->AsBoolean());

    // A group of one kind offers its values for the whole branch.
    e->GotoRight(QStringLiteral("gOther"));
    e->PrepareMenu(true, e->treeV->visualItemRect(e->NodeOf(pos("gOther"))).center(), false);
    ASSERT_EQ(e->MenuPosition, pos("gOther"));
    // Both rights of gOther are booleans, so the branch menu can end with their shared values, and
    // the last of these is the one for true.
    QAction *yes = e->NTree->actions().last();
    EXPECT_EQ(yes->text(), u("Да"));
    yes->trigger();
    EXPECT_TRUE(value(e, "rLast")->AsBoolean());
    EXPECT_TRUE(value(e, "rNext")->AsBoolean());
}

TEST_F(RightsEditor, AUsersOwnValuesAreMarkedAndGoBackToTheRole)
{
    // Three layers are set up: the schema's defaults, role 2 with rView true, and user 7 with
    // rLevel 4. Each later layer overrides the earlier ones for the rights it names.
    access.ExecSQL("insert into RT_ROLE(RT_ROLE_ID, CODE) values (2, 'Nurses')");
    insertRow(QStringLiteral("update RT_ROLE set DATA = :DATA where RT_ROLE_ID = 2"),
              {{QStringLiteral("DATA"), text(2, {{"rView", TRTBoolVal::Create(true)}})}});
    insertRow(QStringLiteral("insert into RT_USER(RT_USER_ID, RT_ROLE_ID, MEDECINS_ID, DATA) values (7, 2, 3, :DATA)"),
              {{QStringLiteral("DATA"), text(7, {{"rLevel", TRTEnumVal::Create(4)}})}});
    // Has to be set before the record is opened, as it decides which class edits the RT_USER row.
    SetPendingEditorClass(TUserRightsEditor::ClassInfo());
    auto *e = dynamic_cast<TfrmRTEdit *>(
        OpenRecordEditor(QStringLiteral("RT_USER"), 7, false, nullptr, nullptr, true));
    ASSERT_TRUE(e);
    e->show();
    EXPECT_TRUE(value(e, "rView")->AsBoolean());
    const struct {
        const char *right;
        // 1 marks a value of the user's own; -1 is no mark, for a value from the role, a default
        // or a group.
        int state;
    } marks[] = {{"rLevel", 1}, {"rView", -1}, {"rCount", -1}, {"gMain", -1}};
    for (const auto &m : marks)
        EXPECT_EQ(e->GetStateImage(pos(m.right)), m.state) << m.right;
    value(e, "rCount")->SetAsInteger(3);
    // The mark follows the profile at once, without a save.
    EXPECT_EQ(e->GetStateImage(pos("rCount")), 1);
    e->GotoRight(QStringLiteral("rLevel"));
    e->PrepareMenu(true, e->treeV->visualItemRect(e->NodeOf(pos("rLevel"))).center(), false);
    e->NDef->trigger();
    EXPECT_EQ(e->GetStateImage(pos("rLevel")), -1);
    // Dropping the user's 4 gives 1: role 2 holds no rLevel, so the schema's default shows
    // through.
    EXPECT_EQ(value(e, "rLevel")->AsEnum(), 1);
}

TEST_F(RightsEditor, OverriddenRightsListTheUsersOwnValues)
{
    // Runs the function and returns the message of the Exception it throws, or an empty string if
    // it throws none, so that a refusal can be compared like a value.
    const auto message = [](const std::function<void()> &fn) {
        try {
            fn();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    };
    access.ExecSQL("insert into RT_ROLE(RT_ROLE_ID, CODE) values (2, 'Nurses')");
    // Both users belong to role 2, but only user 7 has a value of its own; the bytes for user 8
    // are empty.
    for (int id : {7, 8})
        insertRow(QStringLiteral("insert into RT_USER(RT_USER_ID, RT_ROLE_ID, MEDECINS_ID, DATA) values (:ID, 2, :ID, "
                                 ":DATA)"),
                  {{QStringLiteral("ID"), id},
                   {QStringLiteral("DATA"), id == 7 ? text(7, {{"rLevel", TRTEnumVal::Create(4)}}) : QByteArray()}});
    TfrmRTEdit *e = open(1);
    EXPECT_EQ(message([&] { e->ShowOverriddenRights(true); }), QStringLiteral("Not assigned event to make users request."));
    // The added condition is true for no row, so the two users counted further down show that it
    // was replaced and not joined to the role's own.
    RTEditHooks().UsersRequest = [](TDBRequest *r) {
        FillUsersRequest(r);
        // Replaced by the role's condition.
        r->Where().Add()->SetText(QStringLiteral("1 = 0"));
    };
    QStringList shown;
    RTEditHooks().ShowOverriddenView = [&](TDataSet *Rows, TDBCache *Users, TRTProfile *) {
        // Both users are handed over, while Rows holds a line just for the right that one of them
        // overrides.
        EXPECT_EQ(Users->RecordCount(), 2);
        for (Rows->First(); !Rows->Eof(); Rows->Next())
            shown << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(Rows->FieldByName(QStringLiteral("ROW_ID"))->AsString(),
                              Rows->FieldByName(QStringLiteral("RT_USER_ID"))->AsString(),
                              Rows->FieldByName(QStringLiteral("RIGHT_ID"))->AsString(),
                              Rows->FieldByName(QStringLiteral("RIGHT_CAP"))->AsString(),
                              Rows->FieldByName(QStringLiteral("RIGHT_VAL"))->AsString());
    };
    // The hooks outlive the test and one of them writes to shown. This guard is declared after
    // that list, so it clears the hooks before the list is gone.
    const auto reset = OnScopeExit([] { RTEditHooks() = TRTEditHooks(); });
    // Users 7 and 8 have role 2, so role 1 has none to list.
    EXPECT_EQ(message([&] { e->ShowOverriddenRights(true); }), u("В данной роле нет пользователей"));
    delete e;

    e = open(2);
    e->ShowOverriddenRights(true);
    EXPECT_EQ(shown, QStringList{u("1 7 rLevel Доступ к пациентам Создание + изменение + удаление")});
    // With false the command looks only at the current branch: gOther holds no overridden right
    // and is refused with a message, while gMain holds rLevel.
    e->GotoRight(QStringLiteral("gOther"));
    EXPECT_EQ(message([&] { e->ShowOverriddenRights(false); }), u("Нет перекрытых прав в данной ветке дерева прав"));
    e->GotoRight(QStringLiteral("gMain"));
    // The hook appends, so the row from the first call has to go before the new ones are counted.
    shown.clear();
    e->miBranch->trigger();
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(RightsEditor, SearchMatchesCaptionsAndStopsAtTheEnd)
{
    TfrmRTEdit *e = open(1);
    QTreeWidgetItem *first = e->NodeOf(0);
    const struct {
        const char *text;
        bool substring, ignoreCase;
        const char *found; // nullptr: none
    } cases[] = {
        // A whole caption matches without regard to case either way.
        {"ПРОЧЕЕ", false, false, "gOther"},
        {"ПРОЧЕЕ", false, true, "gOther"},
        {"Прочее", false, false, "gOther"},
        // A substring honours the case switch.
        {"ОТЧЁТ", true, true, "rView"},
        {"ОТЧЁТ", true, false, nullptr},
        {"отчёт", true, false, "rView"},
        {"Прочее ", false, true, nullptr},
    };
    for (const auto &c : cases) {
        // Each search starts at the first node and goes down. The last case fails on its trailing
        // space, since a whole caption has to match to the end.
        QTreeWidgetItem *found = e->FindItem(first, u(c.text), true, c.substring, c.ignoreCase);
        EXPECT_EQ(found, c.found ? e->NodeOf(pos(c.found)) : nullptr) << c.text;
    }
    // Downwards from the last node: nothing, and no wrap to the first.
    QTreeWidgetItem *last = e->NodeOf(schema->Count() - 1);
    EXPECT_EQ(e->FindItem(last, u("Основные"), true, false, true), nullptr);
    // The same search upwards does reach the first node, so the miss above is due to the
    // direction.
    EXPECT_EQ(e->FindItem(last, u("Основные"), false, false, true), first);

    // Find next walks the matches and warns at the end.
    e->SearchParams.Text = u("отчёт");
    e->GotoRight(QStringLiteral("gMain"));
    e->acFindNextExecute();
    EXPECT_EQ(e->CurrentPosition(), pos("rView"));
    e->acFindNextExecute();
    EXPECT_EQ(e->CurrentPosition(), pos("rNext"));
    EXPECT_TRUE(dialogs->messages.isEmpty());
    e->acFindNextExecute();
    EXPECT_EQ(e->CurrentPosition(), pos("rNext"));
    EXPECT_EQ(dialogs->messages, QStringList{u("\"отчёт\" не найден")});

    // The dialog: its controls show and give back the parameters.
    std::unique_ptr<TfrmRTSearch> dialog(CreateForm<TfrmRTSearch>(nullptr));
    TRTSearchParams params;
    params.Text = u("Число");
    params.Options = TRTSearchParams::soIgnoreCase | TRTSearchParams::soSubString;
    dialog->Bind(e, params);
    // The parameters lack soDown, which the dialog shows as the upward choice.
    EXPECT_TRUE(dialog->rbUp->isChecked());
    dialog->rbDown->setChecked(true);
    dialog->btnFindNextClick();
    // The editor stood on rNext, which comes after rCount, so this downward search did not begin
    // at the current row.
    EXPECT_EQ(e->CurrentPosition(), pos("rCount"));
    // The node found becomes the next start. No other caption below it holds the text, so the
    // second click ends in the message.
    EXPECT_EQ(dialog->Params().StartNode, e->NodeOf(pos("rCount")));
    dialog->btnFindNextClick();
    EXPECT_EQ(dialogs->messages.last(), u("\"Число\" не найден"));
    dialog->chkIgnoreCase->setChecked(false);
    dialog->close();
    // Read after closing: the cleared box took soIgnoreCase away and the chosen direction added
    // soDown.
    EXPECT_EQ(dialog->Params().Options, TRTSearchParams::soSubString | TRTSearchParams::soDown);

    // The editor's command runs the dialog modally and keeps what it left.
    QTimer::singleShot(0, [] {
        // Runs inside the modal dialog's own event loop, so it is queued before the command that
        // blocks. The visibility check skips the dialog used above, which is closed but still
        // alive.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = dynamic_cast<TfrmRTSearch *>(w); d && d->isVisible()) {
                d->edSearchText->setText(u("Прочее"));
                d->chkSubString->setChecked(false);
                d->btnFindNextClick();
                // Ends the modal loop; without this click acShowSearchExecute would not return.
                d->btnCancel->click();
            }
    });
    e->acShowSearchExecute();
    EXPECT_EQ(e->SearchParams.Text, u("Прочее"));
    // Unticking the substring box in the dialog took that option from the editor's parameters and
    // left the other two.
    EXPECT_EQ(e->SearchParams.Options, TRTSearchParams::soIgnoreCase | TRTSearchParams::soDown);
    EXPECT_EQ(e->CurrentPosition(), pos("gOther"));
    EXPECT_EQ(e->SearchParams.StartNode, e->NodeOf(pos("gOther")));
}

TEST_F(RightsEditor, WidthsAreKeptWithTheirMinimums)
{
    const struct {
        // Three sources of widths are tried: the user's 180 and 120 come back unchanged, 40 and 20
        // from the file are raised to 100 and 50, and with neither the design widths apply.
        int tree, column;       // set by the user (0: written to forms.ini instead)
        int iniTree, iniColumn; // written to forms.ini
        int expectedTree, expectedColumn;
    } cases[] = {
        {180, 120, 0, 0, 180, 120},
        {0, 0, 40, 20, 100, 50},
        {0, 0, 0, 0, TfrmRTEdit::DesignTreeWidth, TfrmRTEdit::DesignColWidth},
    };
    for (const auto &c : cases) {
        // Both the file and its cached copy must go, or the widths of the case before would still
        // be found.
        QFile::remove(KrnEnv().UserFormsPath + QStringLiteral("forms.ini"));
        FreeIniFileCash();
        if (c.tree) {
            TfrmRTEdit *e = open(-1);
            // The holder is wider than the tree by its border, so the border is added here and
            // taken off again in the checks below.
            e->TreeHolder->setFixedWidth(c.tree + TRTDragObj::BorderWidth);
            e->Grid->horizontalHeader()->resizeSection(0, c.column);
            // Closed before it is deleted, so that the widths are kept for the editor opened next.
            e->close();
            delete e;
        } else if (c.iniTree) {
            QDir().mkpath(KrnEnv().UserFormsPath);
            TIniFileFake ini(KrnEnv().UserFormsPath + QStringLiteral("forms.ini"));
            ini.WriteInteger(QStringLiteral("RT_edit"), QStringLiteral("Splitter"), c.iniTree);
            ini.WriteInteger(QStringLiteral("RT_edit"), QStringLiteral("GridColWidth"), c.iniColumn);
            // Writes the values out before the editor is opened to read them.
            ini.UpdateFile();
        }
        TfrmRTEdit *e = open(-1);
        EXPECT_EQ(e->TreeHolder->width() - TRTDragObj::BorderWidth, c.expectedTree) << c.tree << c.iniTree;
        EXPECT_EQ(e->treeV->width(), c.expectedTree);
        EXPECT_EQ(e->Grid->horizontalHeader()->sectionSize(0), c.expectedColumn) << c.tree << c.iniTree;
        delete e;
    }
}

TEST_F(RightsEditor, TheTreesRightBorderIsDraggedNotBelowItsMinimum)
{
    TfrmRTEdit *e = open(-1);
    TRTDragObj *holder = e->TreeHolder;
    // A press at half the width falls inside the tree, and the holder keeps its size although the
    // mouse moves 40 to the right.
    const int start = holder->width();
    // Inside the tree nothing is sized.
    QTest::mousePress(holder, Qt::LeftButton, {}, QPoint(start / 2, 20));
    QTest::mouseMove(holder, QPoint(start / 2 + 40, 20));
    QTest::mouseRelease(holder, Qt::LeftButton, {}, QPoint(start / 2 + 40, 20));
    EXPECT_EQ(holder->width(), start);
    const struct {
        int dx, width;
    } moves[] = {{60, start + 60}, {-400, TRTDragObj::MinWidth}};
    for (const auto &m : moves) {
        // Taken anew in each pass, because the first drag has moved the border. The point is one
        // pixel inside the right edge, where dragging sizes the holder.
        const QPoint border(holder->width() - 1, 20);
        QTest::mousePress(holder, Qt::LeftButton, {}, border);
        QTest::mouseMove(holder, border + QPoint(m.dx, 0));
        QTest::mouseRelease(holder, Qt::LeftButton, {}, border + QPoint(m.dx, 0));
        // The first move adds its 60 in full; the second, by -400, stops at MinWidth.
        EXPECT_EQ(holder->width(), m.width) << m.dx;
        EXPECT_EQ(e->treeV->width(), m.width - TRTDragObj::BorderWidth);
    }
}

TEST_F(RightsEditor, ANonAdministratorGetsTheRoleViewOnly)
{
    main->Admin = false;
    // Noted before the editor opens, so the check for writes covers the opening as well as the
    // attempts that follow.
    const qsizetype from = mark();
    TfrmRTEdit *e = open(1);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Mode(), dsBrowse);
    EXPECT_TRUE(e->ReadOnlyRecord);
    e->GotoRight(QStringLiteral("rView"));
    EXPECT_EQ(e->ActiveEditor(), nullptr);
    // The ways to change a value are called directly, past the disabled controls, and each has to
    // leave rView false. The menu finds no right to work on, which MenuPosition shows as -1.
    e->CycleCurrentValue();
    e->PrepareMenu(false, e->Grid->visualRect(e->Grid->model()->index(e->Grid->currentRow(), 1)).center(), false);
    EXPECT_EQ(e->MenuPosition, -1);
    e->ValMenuClick(-1, true);
    EXPECT_FALSE(value(e, "rView")->AsBoolean());
    EXPECT_FALSE(e->tbEdit->isEnabled());
    EXPECT_TRUE(writes(from).isEmpty()) << writes(from).join(QLatin1Char('\n')).toStdString();
    delete e;

    main->Admin = true;
    e = open(1);
    // The same role opens for editing once the flag is true again, so the view-only mode came from
    // the flag and not from the record.
    EXPECT_EQ(e->Mode(), dsEdit);
}

TEST_F(RightsEditor, TheRoleEditorIsFoundByTableNameAndShowsTheFirstBranch)
{
    // Asked for in small letters, so the lookup by table name must not depend on case.
    EXPECT_EQ(FindTableEditorClass(QStringLiteral("rt_role")), TfrmRTRole::ClassInfo());
    TfrmRTEdit *e = open(1);
    ASSERT_TRUE(dynamic_cast<TfrmRTRole *>(e));
    EXPECT_EQ(e->treeV->topLevelItemCount(), 2);
    EXPECT_EQ(e->treeV->currentItem(), e->NodeOf(pos("gMain")));
    EXPECT_EQ(e->Grid->rowCount(), 2);
    EXPECT_EQ(e->CurrentGroup(), pos("gMain"));
    EXPECT_EQ(e->ValueTextOf(pos("rCount")), QStringLiteral("5"));
    // A group carries no value and shows a fixed text in its place.
    EXPECT_EQ(e->ValueTextOf(pos("gSub")), u("<Нет значения>"));
    // A new role gets its key and the schema's defaults.
    delete e;
    // Id 0 asks for a new record.
    e = dynamic_cast<TfrmRTEdit *>(OpenRecordEditor(QStringLiteral("RT_ROLE"), 0, false, nullptr, nullptr, true));
    ASSERT_TRUE(e);
    // The schema's default, not the 5 that role 1 keeps.
    EXPECT_EQ(value(e, "rCount")->AsInteger(), 10);
    e->FieldByName(QStringLiteral("CODE"))->SetAsString(QStringLiteral("New"));
    ASSERT_TRUE(e->SaveRecord());
    // The key is 101, one past the 100 in ID_VALUES. All seven rights are stored, though none was
    // changed; the three groups are not counted among them.
    EXPECT_EQ(RTReadProfileText(stored("RT_ROLE", 101), QStringLiteral("TRTProfile"), 101).Rights.size(), 7);
}

} // namespace test_rteditform_cpp
