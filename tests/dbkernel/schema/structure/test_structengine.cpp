// The structure engine against the stand-in: the live table and its
// metadata rows loaded with a description laid over them, the change marks
// that decide what is created, altered, dropped or changed in the metadata
// only, and the model written back into a description.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"

#include "tests/support/struct_engine_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_structengine_cpp {

// A live table ORDERS with its metadata rows, a master table CLIENTS, and a
// version bound to the access.
class StructEngine : public struct_engine_fixture::StructEngineTest
{
protected:
    StructEngine() : StructEngineTest(QStringLiteral("structengine")) {}
    // The live tables and their metadata rows come first, then the description bound to them. The
    // journal position is taken last, so that the statements of this setup do not count as work of
    // the engine.
    void SetUp() override
    {
        StructEngineTest::SetUp();
        sql("create table CLIENTS(CLIENTS_ID int not null primary key, NAME varchar(40))");
        sql("insert METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, REPL, TRACE_LOG, IS_AUX) "
            "values('CLIENTS', 'CLIENTS_ID', '', 0, 'F', 'F')");
        sql("create table ORDERS(ORDERS_ID int identity not null, CODE varchar(20) not null, "
            "CLIENTS_ID int null, AMOUNT numeric(12, 2) null, NOTE text null, "
            "constraint PK_ORDERS primary key clustered (ORDERS_ID))");
        sql("create unique index idxCODE on ORDERS(CODE)");
        sql("create index idxCLIENT on ORDERS(CLIENTS_ID, CODE)");
        // CUSTOM ends with a line break here, while the descriptions below give the label without
        // one.
        sql("insert METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, INSERT_BODY, UPDATE_BODY, REPL, TRACE_LOG, IS_AUX, "
            "MIRROR_KEY_FIELDS) values('ORDERS', 'ORDERS_ID', 'Label=Orders' + char(13) + char(10), "
            "'set @x = 1', '', 0, 'T', 'F', '')");
        // The column is an identity, but its metadata row says Integer, and that is the type the
        // engine must show.
        meta("ORDERS_ID", 1, 0, 0, true, true);
        meta("CODE", 3, 20, 0, true, true, "Label=Code\r\n");
        meta("CLIENTS_ID", 1, 0, 0, false, false);
        meta("AMOUNT", 8, 12, 2, false, true);
        meta("NOTE", 9, 0, 0, false, true);
        // The N is expected back as the action "Set null", and the R as the kind shown in
        // KIND_LIB.
        sql("insert TABLELINK values('CLIENTS', 'ORDERS', 'CLIENTS_ID', 'CLIENTS_ID', 'N', 'Label=Client', 'R')");

        version.Version = 2;
        version.ModuleName = QStringLiteral("TEST");
        describe(QStringLiteral("ORDERS"), QStringLiteral("ORDERS_2"), uaAlter);
        start = mark();
    }

    void sql(const char *text) { access.ExecSQL(QString::fromUtf8(text)); }
    // Writes the metadata row alone and creates no column, which lets a test make the two
    // disagree. The values are placed between quotes as they are, so they must not contain a quote
    // themselves.
    void meta(const char *field, int type, int size, int prec, bool required, bool visible, const char *custom = "")
    {
        access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, METATYPE, "
                                      "DATATYPE, FSIZE, FPREC, CUSTOM) values('ORDERS', '%1', %2, %3, '', %4, %5, "
                                      "%6, '%7')")
                           .arg(QString::fromLatin1(field))
                           .arg(required ? 1 : 0)
                           .arg(visible ? 1 : 0)
                           .arg(type)
                           .arg(size)
                           .arg(prec)
                           .arg(QString::fromLatin1(custom)));
    }
    // Repeats a live column exactly as an alter item.
    TFieldItem *field(const char *name, TDataType type, int size = 0, int prec = 0, TFieldOptions options = {},
                      TUpgradeAction action = uaAlter)
    {
        TFieldItem *f = desc.Fields->Add();
        f->FieldName = QString::fromLatin1(name);
        f->DataType = type;
        f->Size = size;
        f->Precision = prec;
        f->Options = options;
        // Columns default to alter while index() defaults to create. The returned item lets a
        // caller add a new name or a custom text before the description is loaded.
        f->UpgradeAction = action;
        return f;
    }
    TIndexItem *index(const char *name, const char *fields, TIndexStructOptions options = {},
                      TUpgradeAction action = uaCreate)
    {
        TIndexItem *i = desc.Indexes->Add();
        i->Name = QString::fromLatin1(name);
        i->IndexFields = QString::fromLatin1(fields);
        i->Options = options;
        i->UpgradeAction = action;
        return i;
    }
    // The whole live table repeated: every column as an alter item, every
    // index and link as a create item.
    void describeAsIs()
    {
        field("ORDERS_ID", dtInteger, 0, 0, {foRequired});
        field("CODE", dtString, 20, 0, {foRequired})->Custom->SetText(QStringLiteral("Label=Code"));
        // Hidden stands for the 0 in VISIBLE of this column's metadata row.
        field("CLIENTS_ID", dtInteger, 0, 0, {foHidden});
        field("AMOUNT", dtNumeric, 12, 2);
        field("NOTE", dtMemo);
        index("PRIMARY KEY", "ORDERS_ID", {idxPrimary, idxUnique, idxClastered});
        index("idxCODE", "CODE", {idxUnique});
        index("idxCLIENT", "CLIENTS_ID,CODE");
        TLinkItem *l = desc.Links->Add();
        l->MasterTable = QStringLiteral("CLIENTS");
        // MasterFields names the referencing column of ORDERS, not the key of the master.
        l->MasterFields = QStringLiteral("CLIENTS_ID");
        l->DeleteAction = daSetNull;
    }
    // Loads the description and writes the model back into the engine's TS.
    TTableStruct *compare()
    {
        // Each call reads the live table again, so a test can change desc and compare once more.
        // The result is engine.TS itself: a later AssignStructure shows through a pointer kept
        // from before.
        engine.LoadTableStruct(&desc);
        engine.AssignStructure(false, true);
        return engine.TS;
    }
    // Searches by the live name, ignoring case, so a renamed column is still found under its old
    // name. Throws when there is no such row.
    const TStructFieldRow &row(const char *name)
    {
        for (const TStructFieldRow &r : engine.FieldRows)
            if (r.FIELD_NAME.compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0)
                return r;
        throw std::runtime_error(name);
    }
    // Turns a section into short texts that a test can compare as a list: a letter for the action,
    // the display name and, after an arrow, the new name. A memo column renamed from NOTE gives "A
    // NOTE->REMARK".
    static QStringList items(const TStructSection &s)
    {
        QStringList out;
        for (int i = 0; i < s.Count(); ++i) {
            const TStructItem *it = s.Items(i);
            // The action is used as an index into "CAD", which needs the enum order create, alter,
            // drop.
            const char mark = "CAD"[it->UpgradeAction];
            QString name = it->GetDisplayName();
            if (!it->NewName.isEmpty())
                name += QStringLiteral("->") + it->NewName;
            out << QString(QLatin1Char(mark)) + QLatin1Char(' ') + name;
        }
        return out;
    }

    TTableStructEngine engine;
    // Journal position after which statements are counted; tests that write to the database
    // themselves move it.
    qsizetype start = 0;
};

} // namespace test_structengine_cpp

using test_structengine_cpp::StructEngine;

TEST_F(StructEngine, LiveTableLoadsFromCatalogAndMetadata)
{
    engine.LoadTableStruct(&desc);
    ASSERT_FALSE(engine.WrongTableName());
    QStringList cols;
    // One text per column: order, name, type, size and precision, then the flags. AMOUNT gives
    // "4:AMOUNT Numeric 12,2".
    for (const TStructFieldRow &r : engine.FieldRows)
        cols << QStringLiteral("%1:%2 %3 %4,%5").arg(r.ORDER).arg(r.FIELD_NAME, r.DT).arg(r.SIZE).arg(r.PREC) +
                    (r.REQUIRED ? QStringLiteral(" req") : QString()) + (r.HIDDEN ? QStringLiteral(" hid") : QString());
    EXPECT_EQ(cols, QStringList({"1:ORDERS_ID Integer 0,0 req", "2:CODE String 20,0 req", "3:CLIENTS_ID Integer 0,0 hid",
                                 "4:AMOUNT Numeric 12,2", "5:NOTE Memo 0,0"}));
    ASSERT_EQ(engine.IndexRows.size(), 3);
    const TStructIndexRow &pk = engine.IndexRows[0];
    // The key is listed under this fixed name and not under its constraint name PK_ORDERS.
    EXPECT_EQ(pk.NAME, QStringLiteral("PRIMARY KEY"));
    EXPECT_EQ(pk.FIELDS, QStringLiteral("ORDERS_ID"));
    EXPECT_TRUE(pk.PK && pk.UNIQUE && pk.CLASTERED);
    EXPECT_EQ(engine.IndexRows[1].NAME, QStringLiteral("idxCODE"));
    EXPECT_TRUE(engine.IndexRows[1].UNIQUE && !engine.IndexRows[1].CLASTERED && !engine.IndexRows[1].PK);
    EXPECT_EQ(engine.IndexRows[2].FIELDS, QStringLiteral("CLIENTS_ID,CODE"));
    ASSERT_EQ(engine.LinkRows.size(), 1);
    const TStructLinkRow &l = engine.LinkRows[0];
    // Four fields are joined into one text: master, its key, the referencing column and the
    // action.
    EXPECT_EQ(l.MASTER + l.KEY + l.REFERENCE + l.ACT, QStringLiteral("CLIENTSCLIENTS_IDCLIENTS_IDSet null"));
    EXPECT_EQ(l.KIND_LIB, QStringLiteral("Справочник"));
    // The referencing column holds the id of its link; other tests follow links through it.
    EXPECT_EQ(row("CLIENTS_ID").LINK_ID, l.LINK_ID);
    EXPECT_EQ(engine.TableRow.INSERT_BODY, QStringLiteral("set @x = 1"));
    EXPECT_TRUE(engine.AuxOffered);
    EXPECT_EQ(engine.GetCaptionPrefix(), QStringLiteral("Alter table"));
    // Loading only reads.
    EXPECT_EQ(writes(start), QStringList());
    // Besides metadata writes, no statement that changes the schema or runs a procedure may appear
    // in the journal.
    EXPECT_EQ(kernel_db::JournalStarting(*db, {"create", "alter", "drop", "exec"}, start), QStringList());
}

// A description equal to the live table must produce nothing to do. If one comparison took equal
// values for different, an upgrade would alter things on each run.
TEST_F(StructEngine, UnchangedDescriptionYieldsNoChange)
{
    describeAsIs();
    // The live text has a line break at its end and this one has not; the two must still count as
    // equal.
    desc.Custom->SetText(QStringLiteral("Label=Orders"));
    desc.InsertBody->SetText(QStringLiteral("set @x = 1"));
    desc.TraceLogAction = tlaEnable; // already on
    TTableStruct *ts = compare();
    for (const TStructFieldRow &r : engine.FieldRows)
        EXPECT_EQ(r.UA, TStructMark::None) << r.FIELD_NAME.toStdString();
    // The three lists are joined, so an item in one of them is enough to fail and shows up in the
    // message.
    EXPECT_EQ(items(*ts->Fields) + items(*ts->Indexes) + items(*ts->Links), QStringList());
    EXPECT_EQ(ts->UpgradeAction, uaAlter);
    EXPECT_EQ(ts->FieldsOrder, QString());
    EXPECT_EQ(ts->ChangedTriggerParts, 0);
    EXPECT_TRUE(ts->DropTriggers.IsEmpty());
    EXPECT_FALSE(ts->CustomChanged);
    // Texts equal to the live ones are not carried over, even though the description gives both.
    EXPECT_EQ(ts->Custom->Count() + ts->InsertBody->Count(), 0);
    EXPECT_EQ(ts->ReplicationChange, 0);
    EXPECT_EQ(ts->TraceLogAction, tlaDefault);
    EXPECT_EQ(ts->NewName, QString());
    EXPECT_EQ(writes(start), QStringList());

    // Laying the description over the same live read again asks nothing.
    const qsizetype before = mark();
    // Repeats the overlay without a new load. The unchanged journal position shows that the live
    // rows already read are enough for it.
    engine.OverlayDescription();
    engine.AssignStructure(false, true);
    EXPECT_EQ(items(*ts->Fields) + items(*ts->Indexes) + items(*ts->Links), QStringList());
    EXPECT_EQ(mark(), before);
}

TEST_F(StructEngine, ColumnChangesAndTheIndexesTheyRebuild)
{
    struct Case
    {
        const char *what;
        std::function<void()> change;
        const char *column;
        // True when the live column can stay as it is and just its metadata row changes. The test
        // also expects REBUILD_INDEX to be the opposite of this.
        bool metaOnly;
        QStringList indexes; // the index items written back
    };
    // An index is rebuilt wherever the changed column stands in it: CODE is second in idxCLIENT,
    // yet a longer CODE rebuilds that index as well as idxCODE. AMOUNT is in no index, so its
    // change lists none although the column itself is altered.
    const QList<Case> cases = {
        {"Integer to Autoinc is metadata only", [this] { field("CLIENTS_ID", dtAutoinc, 0, 0, {foHidden}); },
         "CLIENTS_ID", true, {}},
        {"a label is metadata only",
         [this] { field("CODE", dtString, 20, 0, {foRequired})->Custom->SetText("Label=Number"); }, "CODE",
         true, {}},
        {"a longer string rebuilds its indexes", [this] { field("CODE", dtString, 40, 0, {foRequired}); },
         "CODE", false, {"A idxCODE(CODE)", "A idxCLIENT(CLIENTS_ID,CODE)"}},
        {"required rebuilds its indexes", [this] { field("CLIENTS_ID", dtInteger, 0, 0, {foRequired, foHidden}); },
         "CLIENTS_ID", false, {"A idxCLIENT(CLIENTS_ID,CODE)"}},
        {"another type rebuilds its indexes", [this] { field("ORDERS_ID", dtString, 10, 0, {foRequired}); },
         "ORDERS_ID", false, {"A PRIMARY KEY(ORDERS_ID)"}},
        {"precision alone", [this] { field("AMOUNT", dtNumeric, 12, 4); }, "AMOUNT", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the changes of earlier cases would pile up and more than one column would
        // be altered.
        desc.Fields->Clear();
        c.change();
        TTableStruct *ts = compare();
        // The neighbours in a rebuilt index are not altered themselves, so one column item is
        // expected.
        ASSERT_EQ(ts->Fields->Count(), 1);
        const TFieldItem *f = ts->Fields->GetItem(0);
        EXPECT_EQ(f->FieldName, QString::fromLatin1(c.column));
        EXPECT_EQ(f->UpgradeAction, uaAlter);
        EXPECT_EQ(f->MetaOnly, c.metaOnly);
        EXPECT_EQ(items(*ts->Indexes), c.indexes);
        EXPECT_EQ(row(c.column).REBUILD_INDEX, !c.metaOnly);
        EXPECT_FALSE(row(c.column).RENAMED);
    }
}

TEST_F(StructEngine, CreateAlterAndDropItemsOnlyWhereTheyApply)
{
    field("CODE", dtString, 20, 0, {foRequired}, uaCreate);  // exists: ignored
    field("MISSING", dtInteger, 0, 0, {}, uaAlter);          // absent: ignored
    field("GONE", dtInteger, 0, 0, {}, uaDrop);              // absent: ignored
    field("PRICE", dtMoney, 0, 0, {foRequired}, uaCreate);   // new
    field("CLIENTS_ID", dtInteger, 0, 0, {}, uaDrop);        // its link goes with it
    TFieldItem *renamed = field("NOTE", dtMemo);
    renamed->NewName = QStringLiteral("REMARK");
    index("idxCODE", "CODE", {idxUnique}, uaDrop);
    // There is no such live index, so the drop leaves no item.
    index("idxNOPE", "CODE", {}, uaDrop);
    TLinkItem *absent = desc.Links->Add(); // no such link: ignored
    absent->MasterTable = QStringLiteral("CLIENTS");
    absent->MasterFields = QStringLiteral("CODE");
    absent->UpgradeAction = uaAlter;
    TTableStruct *ts = compare();
    // Live columns come first in live order, the new one last.
    EXPECT_EQ(items(*ts->Fields), QStringList({"D CLIENTS_ID", "A NOTE->REMARK", "C PRICE"}));
    EXPECT_TRUE(row("NOTE").RENAMED);
    // There are five live columns, and the one to be dropped still holds its number, so the new
    // column gets 6.
    EXPECT_EQ(row("PRICE").ORDER, 6);
    // A dropped index is written by name, without its columns.
    EXPECT_EQ(items(*ts->Indexes), QStringList({"D idxCODE()"}));
    // Nothing in the description drops this link; it follows from dropping CLIENTS_ID.
    EXPECT_EQ(items(*ts->Links), QStringList({"D CLIENTS"}));
    // The rename moves no column, the new one goes last: no rebuild order.
    EXPECT_EQ(ts->FieldsOrder, QString());
}

TEST_F(StructEngine, NewIndexWithTheColumnsOfALiveOneRenamesIt)
{
    // The columns match idxCLIENT in spite of the lower case and the space, and neither index is
    // unique. That makes it a rename, with the long name kept whole.
    index("IX_ORDERS_CLIENT_AND_CODE_FOR_THE_DAILY_LIST", "clients_id, code");
    // It has the column of idxCODE but not its uniqueness, so it cannot stand for that index and
    // is created beside it.
    index("idxCODE2", "CODE"); // not unique: a second index
    TTableStruct *ts = compare();
    EXPECT_EQ(items(*ts->Indexes), QStringList({"A idxCLIENT(CLIENTS_ID,CODE)->IX_ORDERS_CLIENT_AND_CODE_FOR_THE_DAILY_LIST",
                                                "C idxCODE2(CODE)"}));
}

TEST_F(StructEngine, LongIndexNamesAndKeyListsCompareAtFullLength)
{
    // An index name beyond 30 characters and a key list beyond 100.
    QStringList cols;
    QString create = QStringLiteral("create table WIDE(WIDE_ID int not null primary key");
    // Nine names of 32 characters that differ in the last digit. Eight of them with commas make 8
    // * 32 + 7 = 263 characters, well past 100.
    for (int i = 1; i <= 9; ++i) {
        cols << QStringLiteral("A_VERY_LONG_COLUMN_NAME_NUMBER_%1").arg(i);
        create += QStringLiteral(", ") + cols.last() + QStringLiteral(" int null");
    }
    access.ExecSQL(create + QStringLiteral(")"));
    const QString liveName = QStringLiteral("idxWIDE_INDEX_WITH_A_NAME_LONGER_THAN_THIRTY_A");
    const QString liveCols = cols.mid(0, 8).join(QLatin1Char(','));
    access.ExecSQL(QStringLiteral("create index %1 on WIDE(%2)").arg(liveName, liveCols));
    desc.TableName = QStringLiteral("WIDE");
    // The helper takes plain character strings, so the item is added empty and gets its computed
    // name and columns afterwards.
    index("", "")->Name = liveName; // the live index by its full name
    desc.Indexes->GetItem(0)->IndexFields = liveCols;
    // Differs from the live index only in the last character of its name
    // and of its key list: a new index, not the live one found or renamed.
    TIndexItem *other = index("", "");
    other->Name = liveName.chopped(1) + QLatin1Char('B');
    // Columns 1 to 7 and then 9, against 1 to 8 in the live index: a comparison cut short would
    // find the two equal.
    other->IndexFields = (cols.mid(0, 7) << cols[8]).join(QLatin1Char(','));
    // These two checks guard the test data: without the length and the shared beginning, the test
    // would prove nothing about cut texts.
    ASSERT_GT(liveCols.size(), 100);
    ASSERT_EQ(cols[8].left(cols[8].size() - 1), cols[7].left(cols[7].size() - 1));
    TTableStruct *ts = compare();
    // The key row of WIDE, the live index and the new one.
    ASSERT_EQ(engine.IndexRows.size(), 3);
    EXPECT_EQ(engine.IndexRows[1].NAME, liveName);
    EXPECT_EQ(engine.IndexRows[1].FIELDS, liveCols);
    EXPECT_EQ(items(*ts->Indexes), QStringList({QStringLiteral("C ") + other->GetDisplayName()}));
}

TEST_F(StructEngine, FieldsOrderRenumbersKnownNamesAndCountsUnknownOnes)
{
    struct Case
    {
        const char *order;
        const char *written; // FieldsOrder written back
    };
    // A listed name takes its position in the list, unknown names included in the count, and the
    // others keep their live number. In the last case ORDERS_ID gets 6 after five unknown names,
    // behind NOTE with 5. In the first nothing moves, so no order is written back.
    const Case cases[] = {
        {"ORDERS_ID,CODE,CLIENTS_ID,AMOUNT,NOTE", ""},
        // NOTE takes 1 beside ORDERS_ID, CODE 3 beside CLIENTS_ID: ties keep
        // the live order.
        {"note,UNKNOWN,CODE", "ORDERS_ID,NOTE,CODE,CLIENTS_ID,AMOUNT"},
        {"CODE,ORDERS_ID", "CODE,ORDERS_ID,CLIENTS_ID,AMOUNT,NOTE"},
        {"X,Y,Z,W,Q,ORDERS_ID", "CODE,CLIENTS_ID,AMOUNT,NOTE,ORDERS_ID"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order);
        desc.FieldsOrder = QString::fromLatin1(c.order);
        TTableStruct *ts = compare();
        EXPECT_EQ(ts->FieldsOrder, QString::fromLatin1(c.written));
        EXPECT_EQ(ts->Fields->Count(), 0); // the order alone marks no column
    }
    // A new column placed before a live one needs a rebuild too.
    desc.FieldsOrder = QStringLiteral("ORDERS_ID,PRICE");
    field("PRICE", dtMoney, 0, 0, {}, uaCreate);
    // PRICE takes 2 from the list and CODE has 2 from the live table; the tie goes to the live
    // column, so PRICE lands third.
    EXPECT_EQ(compare()->FieldsOrder, QStringLiteral("ORDERS_ID,CODE,PRICE,CLIENTS_ID,AMOUNT,NOTE"));
}

TEST_F(StructEngine, TableRowTriggersReplicationAndCustom)
{
    struct Case
    {
        const char *what;
        std::function<void(TTableStruct &)> change;
        // A bit set of trigger parts: 1 for insert, 2 for update, 4 for delete. Switching
        // replication touches all three and gives 7.
        int parts;
        TDropTriggerOptions drop;
        // 1 when replication is being switched on, 0 when it stays as it is.
        int replication;
        bool custom;
    };
    const QList<Case> cases = {
        {"insert part dropped", [](TTableStruct &d) { d.DropTriggers = {dtInsert}; }, 1, {dtInsert}, 0, false},
        {"update body written", [](TTableStruct &d) { d.UpdateBody->SetText("set @y = 2"); }, 2, {}, 0, false},
        {"delete head written", [](TTableStruct &d) { d.DeleteHead->SetText("declare @z int"); }, 4, {}, 0, false},
        {"replication on", [](TTableStruct &d) { d.Replication = true; }, 7, {}, 1, false},
        {"custom changed", [](TTableStruct &d) { d.Custom->SetText("Label=Commandes"); }, 0, {}, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one description, so it is emptied and named again; a body set by one
        // case would otherwise still be there in the next.
        desc.Clear();
        desc.TableName = QStringLiteral("ORDERS");
        c.change(desc);
        TTableStruct *ts = compare();
        EXPECT_EQ(ts->ChangedTriggerParts, c.parts);
        EXPECT_EQ(ts->DropTriggers, c.drop);
        EXPECT_EQ(ts->ReplicationChange, c.replication);
        EXPECT_EQ(ts->CustomChanged, c.custom);
        // Trigger texts that did not change are not carried.
        if (!(c.parts & 1)) {
            EXPECT_EQ(ts->InsertBody->Count(), 0);
        }
    }
}

TEST_F(StructEngine, LinksFollowTheirColumns)
{
    // Renaming the referencing column alters the link.
    TFieldItem *f = field("CLIENTS_ID", dtInteger, 0, 0, {foHidden});
    // The link item is not mentioned in the description. It has to be altered because its
    // referencing column gets another name.
    f->NewName = QStringLiteral("CLIENT_ID");
    // A new link to a master whose key comes from its metadata row, and one
    // to the table itself whose key is its primary key.
    field("PARENT_ID", dtInteger, 0, 0, {}, uaCreate);
    // No key of the master is given here, so the engine has to find it.
    TLinkItem *toClients = desc.Links->Add();
    toClients->MasterTable = QStringLiteral("CLIENTS");
    toClients->MasterFields = QStringLiteral("CODE");
    toClients->Kind = tlkParent;
    TLinkItem *self = desc.Links->Add();
    self->MasterTable = QStringLiteral("ORDERS");
    self->MasterFields = QStringLiteral("PARENT_ID");
    self->DeleteAction = daCascade;
    TTableStruct *ts = compare();
    // The live link comes first, then the described ones in their order; the indexes below rely on
    // that.
    ASSERT_EQ(engine.LinkRows.size(), 3);
    EXPECT_EQ(engine.LinkRows[0].UA, TStructMark::Alter);
    EXPECT_EQ(engine.LinkRows[0].NEW_REFERENCE, QStringLiteral("CLIENT_ID"));
    // Taken from KEY_FIELDS in the metadata row of CLIENTS, although the referencing column is
    // CODE.
    EXPECT_EQ(engine.LinkRows[1].KEY, QStringLiteral("CLIENTS_ID"));
    EXPECT_EQ(engine.LinkRows[2].KEY, QStringLiteral("ORDERS_ID"));
    // A column that is itself new gets the id of its link in the same load.
    EXPECT_EQ(row("PARENT_ID").LINK_ID, engine.LinkRows[2].LINK_ID);
    // A link is displayed by its master table, so the two to CLIENTS differ here just by their
    // action.
    EXPECT_EQ(items(*ts->Links), QStringList({"A CLIENTS", "C CLIENTS", "C ORDERS"}));
    EXPECT_EQ(ts->Links->GetItem(1)->Kind, tlkParent);
    EXPECT_EQ(ts->Links->GetItem(2)->DeleteAction, daCascade);
    // Everything up to here happens in the model; the database has not been written to.
    EXPECT_EQ(writes(start), QStringList());
}

TEST_F(StructEngine, CreateDescriptionGetsADefaultEmptyPrimaryKey)
{
    desc.TableName = QStringLiteral("NEWTAB");
    desc.UpgradeAction = uaCreate;
    field("NEWTAB_ID", dtAutoinc, 0, 0, {foRequired}, uaCreate);
    field("NAME", dtString, 50, 0, {}, uaCreate);
    TTableStruct *ts = compare();
    EXPECT_EQ(engine.GetCaptionPrefix(), QStringLiteral("New table"));
    EXPECT_EQ(items(*ts->Fields), QStringList({"C NEWTAB_ID", "C NAME"}));
    // The default key has an empty column list: the engine does not take NEWTAB_ID on its own.
    EXPECT_EQ(items(*ts->Indexes), QStringList({"C PRIMARY KEY()"}));
    EXPECT_EQ(ts->UpgradeAction, uaCreate);
    // With a declared key there is no default one.
    index("PRIMARY KEY", "NEWTAB_ID", {idxPrimary});
    // The columns added above are still in the description; the declared key takes the place of
    // the empty one instead of joining it.
    EXPECT_EQ(items(*compare()->Indexes), QStringList({"C PRIMARY KEY(NEWTAB_ID)"}));
}

TEST_F(StructEngine, BadBindingsAreRefusedOrReported)
{
    // Returns the message so that the checks can compare its text, and a marker when nothing is
    // thrown. Exceptions of other types pass through and fail the test.
    auto kernelError = [](const std::function<void()> &fn) {
        try {
            fn();
        } catch (const EDBKernelError &e) {
            return e.Message();
        }
        return QStringLiteral("<no error>");
    };
    TTableStruct loose;
    loose.SetName(QStringLiteral("LOOSE"));
    EXPECT_EQ(kernelError([&] { engine.LoadTableStruct(&loose); }),
              QStringLiteral("Not assigned DBVersion for TableStruct LOOSE"));
    // The next step in the chain: the description now has a version, but the version has no
    // access.
    TDBVersion bare;
    bare.SetName(QStringLiteral("DBVersion9"));
    loose.SetDBVersion(&bare);
    EXPECT_EQ(kernelError([&] { engine.LoadTableStruct(&loose); }),
              QStringLiteral("Not assigned DBAccess for DBVersion DBVersion9"));
    desc.UpgradeAction = uaDrop;
    EXPECT_EQ(kernelError([&] { engine.LoadTableStruct(&desc); }),
              QStringLiteral("Cannot edit TableStruct with upgarde action drop"));
    // An engine that has loaded nothing has no access to ask.
    TTableStructEngine fresh;
    EXPECT_EQ(kernelError([&] { fresh.GetServerType(); }), QStringLiteral("Table struct error: not assigned DBAccess."));

    // An alter of a missing table shows the server's error and loads nothing.
    desc.UpgradeAction = uaAlter;
    desc.TableName = QStringLiteral("NO_SUCH_TABLE");
    field("X", dtInteger);
    // Unlike the refusals above this does not throw: the error goes to the dialog, and the caller
    // learns of it from WrongTableName().
    engine.LoadTableStruct(&desc);
    EXPECT_TRUE(engine.WrongTableName());
    ASSERT_EQ(dialog->messages.size(), 1);
    EXPECT_TRUE(dialog->messages[0].contains(QStringLiteral("NO_SUCH_TABLE"))) << dialog->messages[0].toStdString();
    // The described column X must not appear either, since there is no live table to lay it over.
    EXPECT_TRUE(engine.FieldRows.isEmpty());

    // A name that is not a plain name stays a name.
    const QString hostile = QStringLiteral("CLIENTS where 1=0; drop table CLIENTS --");
    desc.TableName = hostile;
    engine.LoadTableStruct(&desc);
    EXPECT_TRUE(dialog->messages.last().contains(QStringLiteral("Invalid object name"))) << dialog->messages.last().toStdString();
    TTableStructEngine indexes;
    // The same name through the other way in, which reads the indexes without a description.
    indexes.OpenExistingTable(&access, hostile);
    ASSERT_EQ(indexes.IndexRows.size(), 1); // the empty key row only
    // If the name had been run as SQL text, its second statement would have removed this table.
    EXPECT_TRUE(TableExistsInDatabase(QStringLiteral("CLIENTS"), &access));
    EXPECT_EQ(writes(start), QStringList());
    EXPECT_EQ(kernel_db::JournalStarting(*db, {"drop"}, start), QStringList());
}

TEST_F(StructEngine, MetadataAndCatalogDisagreeing)
{
    // A METAFIELD row without its column is passed over; a column without
    // its row takes the server's type; a METATABLE row without its table is
    // a wrong table name.
    meta("DROPPED_LONG_AGO", 3, 10, 0, false, true);
    sql("alter table ORDERS add EXTRA varchar(7) null");
    sql("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('GHOST', 'GHOST_ID')");
    engine.LoadTableStruct(&desc);
    // Five described columns and EXTRA; the metadata row without a column adds none.
    EXPECT_EQ(engine.FieldRows.size(), 6);
    // With no metadata row, varchar(7) itself decides: type String, size 7.
    EXPECT_EQ(row("EXTRA").DT + QString::number(row("EXTRA").SIZE), QStringLiteral("String7"));
    desc.TableName = QStringLiteral("GHOST");
    engine.LoadTableStruct(&desc);
    EXPECT_TRUE(engine.WrongTableName());
}

TEST_F(StructEngine, ReadTableStructureOfATableWithoutMetadata)
{
    sql("exec sp_addtype 'tFirst', 'int'");
    // FLAG uses this type and is expected as Logical with size 0, not as a string of one
    // character.
    sql("exec sp_addtype 'tBool', 'varchar(1)'");
    // RAW has no METATABLE or METAFIELD rows, so the types come from the server: the identity
    // reads as Autoinc, float as Numeric 20,6. RAW_ID and PARENT_ID come back hidden, ID_CODE does
    // not.
    sql("create table RAW(RAW_ID int identity not null, PARENT_ID int null, ID_CODE varchar(12) not null, "
        "RATE float null, FLAG tBool null, WHEN_DONE datetime null, constraint PK_RAW primary key (RAW_ID))");
    sql("create index idxRAW_PARENT on RAW(PARENT_ID)");
    // The table is its own master here, with the kind P that makes PARENT_ID required although the
    // live column allows null.
    sql("insert TABLELINK values('RAW', 'RAW', 'RAW_ID', 'PARENT_ID', 'C', '', 'P')");
    TTableStruct target;
    target.SetDBVersion(&version);
    target.UpgradeAction = uaCreate;
    // The statements above are the test's own, so the count starts again after them.
    start = mark();
    ASSERT_TRUE(engine.ReadTableStructure(&target, QStringLiteral("RAW")));
    EXPECT_EQ(target.UpgradeAction, uaCreate);
    EXPECT_EQ(target.GetTableName(), QStringLiteral("RAW"));
    QStringList fields;
    for (int i = 0; i < target.Fields->Count(); ++i) {
        const TFieldItem *f = target.Fields->GetItem(i);
        fields << QStringLiteral("%1 %2 %3,%4%5%6")
                      .arg(f->FieldName, QString::fromLatin1(DataTypeNames[f->DataType]))
                      .arg(f->Size)
                      .arg(f->Precision)
                      .arg(f->Options.Contains(foRequired) ? " req" : "", f->Options.Contains(foHidden) ? " hid" : "");
        // What was read describes a table to be created, so its items carry create and not alter.
        EXPECT_EQ(f->UpgradeAction, uaCreate);
    }
    // Validation makes the column of the parent link required.
    EXPECT_EQ(fields, QStringList({"RAW_ID Autoinc 0,0 req hid", "PARENT_ID Integer 0,0 req hid", "ID_CODE String 12,0 req",
                                   "RATE Numeric 20,6", "FLAG Logical 0,0", "WHEN_DONE DateTime 0,0"}));
    EXPECT_EQ(items(*target.Indexes), QStringList({"C PRIMARY KEY(RAW_ID)", "C idxRAW_PARENT(PARENT_ID)"}));
    ASSERT_EQ(target.Links->Count(), 1);
    EXPECT_EQ(target.Links->GetItem(0)->MasterKeyFields, QStringLiteral("RAW_ID"));
    EXPECT_EQ(target.Links->GetItem(0)->UpgradeAction, uaCreate);
    // Both texts must be empty; joining them checks the two at once.
    EXPECT_EQ(target.FieldsOrder + target.MirrorKeyFields, QString());
    EXPECT_EQ(writes(start), QStringList());

    // A table that cannot be read is an error, and the target stays cleared.
    TTableStruct none;
    none.SetDBVersion(&version);
    // Here an unreadable table is thrown as an error, where LoadTableStruct reports it in a dialog
    // and returns.
    EXPECT_THROW(engine.ReadTableStructure(&none, QStringLiteral("NOT_THERE")), Exception);
    EXPECT_EQ(none.Fields->Count(), 0);
}

TEST_F(StructEngine, OpenExistingTableListsLiveIndexes)
{
    // Opened by access and name alone, with no description and no version involved.
    TTableStructEngine withKey;
    withKey.OpenExistingTable(&access, QStringLiteral("ORDERS"));
    QStringList names;
    for (const TStructIndexRow &r : withKey.IndexRows)
        names << r.NAME + QLatin1Char('(') + r.FIELDS + QLatin1Char(')');
    // The key comes first, and the indexes follow in the order they were created.
    EXPECT_EQ(names, QStringList({"PRIMARY KEY(ORDERS_ID)", "idxCODE(CODE)", "idxCLIENT(CLIENTS_ID,CODE)"}));

    // A table without a primary key, to see what stands in the key's row.
    sql("create table HEAP(A int null, B int null)");
    sql("create index idxHEAP_B on HEAP(B)");
    TTableStructEngine noKey;
    noKey.OpenExistingTable(&access, QStringLiteral("HEAP"));
    // One row for the missing key and one for the live index.
    ASSERT_EQ(noKey.IndexRows.size(), 2);
    EXPECT_EQ(noKey.IndexRows[0].NAME, QStringLiteral("PRIMARY KEY"));
    // The key row is there even without a key, marked to be created and with no columns yet.
    EXPECT_EQ(noKey.IndexRows[0].UA, TStructMark::Create);
    EXPECT_TRUE(noKey.IndexRows[0].FIELDS.isEmpty());
    EXPECT_EQ(noKey.IndexRows[1].FIELDS, QStringLiteral("B"));
}

TEST_F(StructEngine, MirrorKeysFollowRenamesAndDrops)
{
    sql("alter table ORDERS add MIRROR_ID int null");
    sql("alter table ORDERS add OLD_MIRROR int null");
    // Each pair is a key column and its mirror column. ORDERS_ID is the key of ORDERS and CODE is
    // not, so just the first pair can survive.
    sql("update METATABLE set MIRROR_KEY_FIELDS = 'ORDERS_ID=MIRROR_ID,CODE=OLD_MIRROR' where TABLE_NAME = 'ORDERS'");
    TFieldItem *f = field("MIRROR_ID", dtInteger);
    // The new name has to replace the old one on the right side of the pair.
    f->NewName = QStringLiteral("MIRROR_KEY");
    TTableStruct *ts = compare();
    // CODE is not a key column: its pair is not kept.
    EXPECT_EQ(ts->MirrorKeyFields, QStringLiteral("ORDERS_ID=MIRROR_KEY"));
    // Removes the rename first, so that the drop is the one item for this column.
    desc.Fields->Clear();
    field("MIRROR_ID", dtInteger, 0, 0, {}, uaDrop);
    // With its mirror column dropped the last pair goes too, and the text becomes empty.
    EXPECT_EQ(compare()->MirrorKeyFields, QString());
}
