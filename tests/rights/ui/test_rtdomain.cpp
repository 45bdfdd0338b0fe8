// The domain rights: the schema "RT_ROLE" from the rights text, the
// enumeration and lookup kinds with their editors, the defaults, faulty
// lines, the menu captions and the record-type value's stored text.
#include "orv_lib/rights/ui/rtdomain.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/rights/rttree.h"

#include <QtGui/QAction>
#include <QtWidgets/QComboBox>

#include <gtest/gtest.h>

#include <memory>

namespace test_rtdomain_cpp {

class DomainRights : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Registration fills global editors, schemas and domain kinds. All three are emptied,
        // because the exact counts and the duplicate checks in these tests hold only from a clean
        // start.
        TRTEdit::FinalizeEditors();
        FinalizeRightsUnit();
        FinalizeDomainRights();
    }
    // Turns the default's stored bytes back into a live value of the right's class, so the checks
    // also cover the reading of that data.
    static IRTValuePtr defaultOf(TRTSchema *schema, const char *code)
    {
        IRTItemPtr item = schema->FindItem(QLatin1String(code));
        return TRTValue::Init(item->ValueClass(), item->GetDefault(), false, item->Position(), {});
    }
    // Gives the message of the exception raised by fn, or an empty string if none was raised.
    // Exceptions of other types are not caught and fail the test.
    static QString error(const std::function<void()> &fn)
    {
        try {
            fn();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    }
    // Builds the expected message for a faulty line. The line number counts from one, and the
    // parts are separated by carriage returns.
    static QString invalid(int line, const QString &text)
    {
        return QStringLiteral("Invalid right definition: \rline :") + QString::number(line) + QLatin1Char('\r') +
               text;
    }
};

TEST_F(DomainRights, RegistrationBuildsTheRoleSchemaWithItsFigures)
{
    TRTMMedicine::RegisterDomainRights();
    TRTSchema *schema = FindRightsSchema(QStringLiteral("RT_ROLE"));
    // The total is the sum of the three figures below: 10 + 33 + 663 = 706.
    ASSERT_EQ(schema->Count(), 706);
    int top = 0, groups = 0, rights = 0;
    for (int pos = 0; pos < schema->Count(); ++pos) {
        IRTItemPtr item = schema->ItemAt(pos);
        // The level is tested first, so a root entry is never counted as a group. An entry that
        // has both a value and children counts as a right.
        if (item->Level() == 0)
            ++top;
        else if (item->HasValue())
            ++rights;
        else
            ++groups;
    }
    EXPECT_EQ(top, 10);
    EXPECT_EQ(groups, 33);
    EXPECT_EQ(rights, 663);
    EXPECT_EQ(DomainEnumKinds().size(), 45);
    EXPECT_EQ(DomainValueTypeNames().size(), 62);
    // Each lookup kind carries the name of the table its ids refer to, and the editor needs that
    // name to build its lookup.
    EXPECT_EQ(GetLookupTable(DomainValueClass(QStringLiteral("TRTDBLookIDMedProf"))), QStringLiteral("MODELS"));
    EXPECT_EQ(GetLookupTable(DomainValueClass(QStringLiteral("TRTDBLookIDSourceFin"))),
              QStringLiteral("FM_SOURCE_FIN"));
    EXPECT_EQ(schema->FindItem(QStringLiteral("fmParamsClosedPeriodDocEdit"))->Caption(),
              QStringLiteral("Создание\\редактирование\\удаление документов в закрытом периоде"));
    // A right with a value that is also a parent.
    EXPECT_TRUE(schema->FindItem(QStringLiteral("fmOrgDog"))->HasValue());
    EXPECT_TRUE(schema->FindItem(QStringLiteral("fmOrgDog"))->HasChildren());

    // Defaults of a sample of rights, one or more per value type.
    const struct {
        const char *code, *cls;
        int value;
        const char *text;
    } cases[] = {
        {"emkPatients", "TRTEnumVal", 4, "Создание + изменение + удаление"},
        {"umTovarRecalcMeasureUnits", "TRTEnumVal", 1, "Просмотр"},
        {"dskCfgUser", "TRTBoolVal", 0, "Нет"},
        {"dskStatAccess", "TRTBoolVal", 1, "Да"},
        {"emkNDay", "TRTIntVal", 1, "1"},
        {"emkCheckingDayAlert", "TRTIntVal", 15, "15"},
        {"dskCfgStat", "TRTStatEnum", 0, "Нет доступа"},
        {"emkEdit", "TRTBaseEmkEditEnum", 0, "Нет доступа"},
        {"emkEditOrg", "TRTExtEmkEditEnum", 6, "Использовать права доступа к ЭМК пациентов своего филиала"},
        {"emkView", "TRTMedRecEnum1", 3, "Все записи"},
        {"dskCfgRubric", "TRTDictsEnum", 3, "Создание+Изменение+Удаление"},
        {"fmDocBillAmountLimit", "TRTOverdraftLimitEnum", 2, "Предупреждать"},
        {"planAllowToAllInModel", "TRTPlanFilial", 2, "Все филиалы"},
        {"umPrixodByContractControlQntSum", "TRTEnumWarnDeny", 0, "Предупреждать"},
        {"planPatCLink", "TRTBillPatEnum", 1, "Предупреждать"},
        {"umTrebovUseAlterMU", "TRTEnumAlterMU", 0, "Разрешить"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        IRTValuePtr v = defaultOf(schema, c.code);
        EXPECT_EQ(v->ValueClass()->ClassName(), QLatin1String(c.cls));
        // The editor is found through the value's class and is used here only to turn the value
        // into text; nothing is bound to it.
        std::unique_ptr<TRTEdit> e(TRTEdit::CreateEditor(v->ValueClass(), nullptr));
        // The accessor follows the class: numbers and booleans have their own, and the remaining
        // kinds in the table are enumerations.
        if (v->ValueClass() == TRTIntVal::ClassType())
            EXPECT_EQ(v->AsInteger(), c.value);
        else if (v->ValueClass() == TRTBoolVal::ClassType())
            EXPECT_EQ(int(v->AsBoolean()), c.value);
        else
            EXPECT_EQ(v->AsEnum(), c.value);
        EXPECT_EQ(e->TextOf(v), QString::fromUtf8(c.text));
    }
    IRTValuePtr model = defaultOf(schema, "dskModel");
    EXPECT_EQ(model->ValueClass(), TRTDBLookIDMedProf::ClassType());
    // The default is the bare marker "A" with no alias after it, which reads as id 0.
    EXPECT_EQ(model->Data(), QByteArray("A"));
    EXPECT_EQ(model->AsInteger(), 0);
    EXPECT_EQ(defaultOf(schema, "umSourceFinDefault")->ValueClass()->ClassName(),
              QStringLiteral("TRTDBLookIDSourceFin"));

    // Editors by class: the base kinds, the composite, the lookups, a kind.
    const struct {
        const TRTValueClass *cls;
        const char *editor;
    } editors[] = {
        {TRTBoolVal::ClassType(), "TEnumEdit"},
        {TRTCompListVal::ClassType(), "TRTCompList"},
        {TRTDBLookIDMedProf::ClassType(), "TRTLookupEditMedProf"},
        {TRTDBLookIDSourceFin::ClassType(), "TRTLookupEditSourceFin"},
        {DomainValueClass(QStringLiteral("TRTMedRecEnum2")), "TRTMedEnumEdit2"},
    };
    for (const auto &c : editors)
        EXPECT_EQ(TRTEdit::FindEditorClass(c.cls)->Name, QLatin1String(c.editor));

    // A second call changes nothing (and registers no editor twice).
    const int count = schema->Count();
    // Registering a second editor for a class raises an error, so a repeated registration would
    // show up here. The pointer comparison then proves that the schema was not rebuilt.
    EXPECT_NO_THROW(TRTMMedicine::RegisterDomainRights());
    EXPECT_EQ(FindRightsSchema(QStringLiteral("RT_ROLE")), schema);
    EXPECT_EQ(schema->Count(), count);
}

TEST_F(DomainRights, KindsShowTheirOwnCaptions)
{
    TRTMMedicine::RegisterDomainRights();
    const TRTValueClass *base = DomainValueClass(QStringLiteral("TRTBaseEmkEditEnum"));
    const TRTValueClass *ext = DomainValueClass(QStringLiteral("TRTExtEmkEditEnum"));
    // The highest value is an index counted from zero, so 5 means six captions and 6 means seven,
    // as the combo counts below confirm.
    EXPECT_EQ(base->MaxValue(), 5);
    EXPECT_EQ(ext->MaxValue(), 6);
    std::unique_ptr<TEnumEdit> e(static_cast<TEnumEdit *>(TRTEdit::CreateEditor(base, nullptr)));
    e->SetValue(TRTEnumVal::Create(base, 0));
    EXPECT_EQ(e->ComboBox->count(), 6);
    // The editor was made for the base kind but is bound to a value of the other one. The combo
    // has to follow the value's class, not the class the editor was created for.
    e->SetValue(TRTEnumVal::Create(ext, 0));
    EXPECT_EQ(e->ComboBox->count(), 7);
    std::unique_ptr<TRTEdit> be(TRTEdit::CreateEditor(base, nullptr));
    // 6 is the other kind's highest value and lies outside this kind's range of 0 to 5, so the
    // text stays empty.
    EXPECT_EQ(be->TextOf(TRTEnumVal::Create(base, 6)), QString()); // stored beyond the base kind
    // A byte beyond a kind's captions shows nothing and does not fail.
    const TRTValueClass *access = DomainValueClass(QStringLiteral("TRTAccessEnum"));
    std::unique_ptr<TRTEdit> ae(TRTEdit::CreateEditor(access, nullptr));
    EXPECT_EQ(ae->TextOf(TRTEnumVal::Create(access, 9)), QString());
    EXPECT_EQ(ae->TextOf(TRTEnumVal::Create(access, 1)), QStringLiteral("Разрешено"));
    // Every kind's highest value follows its caption list.
    for (const auto &[cls, editor] : DomainEnumKinds()) {
        // The cast holds only while each kind in this list is registered with an editor derived
        // from TEnumEdit. A kind with another sort of editor would need its own check.
        std::unique_ptr<TEnumEdit> ke(static_cast<TEnumEdit *>(TRTEdit::CreateEditor(cls, nullptr)));
        const QStringList texts = ke->ChoiceTexts(cls);
        EXPECT_EQ(texts.size(), cls->MaxValue() + 1) << editor.toStdString();
        // An empty text is what a value out of range shows, so an empty caption inside the list
        // could not be told apart from one.
        EXPECT_FALSE(texts.contains(QString())) << editor.toStdString();
    }
}

TEST_F(DomainRights, HiddenUserSettingsRightIsDroppedByItsExactCode)
{
    // Set before the registration because a second registration changes nothing: once the schema
    // is built, setting the flag and registering again would not drop the right.
    SetHideCfgUserRight(true);
    TRTMMedicine::RegisterDomainRights();
    TRTSchema *schema = FindRightsSchema(QStringLiteral("RT_ROLE"));
    int pos = 0;
    EXPECT_FALSE(schema->FindNode(QStringLiteral("dskCfgUser"), pos));
    // A similar code with its parts swapped must survive, so exactly one entry is missing: 706 - 1
    // = 705.
    EXPECT_TRUE(schema->FindNode(QStringLiteral("dskUserCfg"), pos));
    EXPECT_EQ(schema->Count(), 705);

    TRTSchema *other = RegisterRightsSchema(QStringLiteral("RT_TEST"));
    // This code differs from the hidden one only in the case of one letter. It is kept, so the
    // comparison is case-sensitive.
    AddDomainRightLines(other, {QStringLiteral("dsk=Общие"), QStringLiteral("dsk.dskcfgUser=Другой*IdsblBoolVal")});
    EXPECT_TRUE(other->FindNode(QStringLiteral("dskcfgUser"), pos));
}

TEST_F(DomainRights, FaultyLinesNameTheirPosition)
{
    // The real text serves as the base, and each case below spoils one line of a copy. The size
    // check guards the indexes used.
    QStringList text = DomainRightsText();
    ASSERT_EQ(text.size(), 706);
    const struct {
        int index;
        QString line;
        QString message;
    } cases[] = {
        // No "=".
        {3, QStringLiteral("vip.vipAccess"), invalid(4, QStringLiteral("vip.vipAccess"))},
        // A value type in other letter case: its own text, wrapped.
        {11, QStringLiteral("dsk.dskX=Caption*idsblboolval"),
         invalid(12, QStringLiteral("dsk.dskX=Caption*idsblboolval\r") + invalid(12, QStringLiteral("idsblboolval")))},
        // A top-level line with "." in its caption: garbled parent.
        {0, QStringLiteral("dsk=Общие права. И настройки"),
         invalid(1, QStringLiteral("dsk=Общие права. И настройки\rValue \"dsk=Общие права\" is not found in class "
                                   "\"TRTSchema\""))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        // Drops the schema of the previous case. Otherwise the count below would include rights
        // left over from it.
        FinalizeRightsUnit();
        QStringList broken = text;
        broken[c.index] = c.line;
        TRTSchema *schema = RegisterRightsSchema(QStringLiteral("RT_ROLE"));
        EXPECT_EQ(error([&] { AddDomainRightLines(schema, broken); }), c.message);
        // The rights before the faulty line stay.
        EXPECT_EQ(schema->Count(), c.index);
    }

    // A line without a value type and one ending in "*" are groups.
    FinalizeRightsUnit();
    TRTSchema *schema = RegisterRightsSchema(QStringLiteral("RT_ROLE"));
    // Only "c" names a value type after the "*". An empty type counts as none and raises no error.
    AddDomainRightLines(schema, {QStringLiteral("g=G"), QStringLiteral("g.a=A"), QStringLiteral("g.b=B*"),
                                 QStringLiteral("g.c=C*IdsblBoolVal")});
    EXPECT_FALSE(schema->FindItem(QStringLiteral("a"))->HasValue());
    EXPECT_FALSE(schema->FindItem(QStringLiteral("b"))->HasValue());
    EXPECT_TRUE(schema->FindItem(QStringLiteral("c"))->HasValue());
}

TEST_F(DomainRights, MenuRightsTakeTheMenuItemsCaption)
{
    QObject owner;
    auto *open = new QAction(QStringLiteral("&Open && close"), &owner);
    // The menu item is found by its object name, which is the right's code without the leading
    // "mmi": mmiOpen looks for "Open".
    open->setObjectName(QStringLiteral("Open"));
    auto *plain = new QObject(&owner);
    plain->setObjectName(QStringLiteral("Plain"));
    SetDomainRightsMenuOwner(&owner);
    TRTSchema *schema = RegisterRightsSchema(QStringLiteral("RT_ROLE"));
    // A caption that is only a blank counts as missing and is taken from the menu. A right with
    // its own caption keeps it, and no object called "Kept" has to exist.
    AddDomainRightLines(schema, {QStringLiteral("g=G"), QStringLiteral("g.mmiOpen= *IdsblBoolVal"),
                                 QStringLiteral("g.mmiKept=Own caption*IdsblBoolVal")});
    // Each ampersand is removed, the doubled one included, so "&Open && close" ends up with two
    // spaces in the middle.
    EXPECT_EQ(schema->FindItem(QStringLiteral("mmiOpen"))->Caption(), QStringLiteral("Open  close"));
    EXPECT_EQ(schema->FindItem(QStringLiteral("mmiKept"))->Caption(), QStringLiteral("Own caption"));
    // The line number refers to the list passed in this call and not to the schema, so it is 1
    // although three lines were added before.
    EXPECT_EQ(error([&] { AddDomainRightLines(schema, {QStringLiteral("g.mmiMissing=*IdsblBoolVal")}); }),
              invalid(1, QStringLiteral("g.mmiMissing=*IdsblBoolVal")));
    // The object exists but is not an action. The cast error comes through as it is, without the
    // line number and text that wrap a faulty definition.
    EXPECT_EQ(error([&] { AddDomainRightLines(schema, {QStringLiteral("g.mmiPlain=*IdsblBoolVal")}); }),
              QStringLiteral("Invalid class typecast"));
}

TEST_F(DomainRights, RecordTypeValueStoresItsAlias)
{
    const TRTValueClass *cls = TRTDBLookIDMedProf::ClassType();
    int changes = 0;
    // Counts the change signals. The total runs on through the whole test, so each expectation
    // below includes the changes before it.
    auto count = [&](const IRTValuePtr &, int) { ++changes; };
    // "A" alone: the same text as a fresh value's, nothing changes.
    IRTValuePtr v = TRTValue::Init(cls, QByteArray("A"), true, 0, count);
    v->SetData(QByteArray("A"));
    EXPECT_EQ(changes, 0);
    // The id's four bytes, even when they begin with "A".
    v->SetData(QByteArray("A\0\0\0", 4));
    EXPECT_EQ(v->AsInteger(), 0x41);
    EXPECT_EQ(changes, 1);
    // An alias with no resource behind it keeps the id.
    v->SetData(QByteArray("ACARD01"));
    EXPECT_EQ(v->AsInteger(), 0x41);
    // The alias text is handed back as it was stored, while the id stays at 65. As the id did not
    // move, no change is signalled.
    EXPECT_EQ(v->Data(), QByteArray("ACARD01"));
    EXPECT_EQ(changes, 1);
    // Setting the id: signalled once, an equal id not at all.
    v->SetAsInteger(7);
    v->SetAsInteger(7);
    EXPECT_EQ(v->AsInteger(), 7);
    EXPECT_EQ(changes, 2);
    // Two bytes are neither an id of four bytes nor a text starting with "A", so the data is
    // refused with an error that names the class.
    EXPECT_EQ(error([&] { v->SetData(QByteArray("xy")); }),
              QStringLiteral("Invald value \"xy\" for class \"TRTDBLookIDMedProf\""));
}

} // namespace test_rtdomain_cpp
