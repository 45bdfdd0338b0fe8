// Light queries: parameter parsing and literal binding, rows from the
// stand-in, the joined server error, and fetching into client data sets.
#include "tests/dbkernel/kernel_fixture.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/recordfetch.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

using kernel_fixture_h::KernelDb;
using kernel_fixture_h::TTestLightQuery;

namespace test_lightquery_cpp {
QStringList names(const TParams &ps)
{
    QStringList out;
    for (int i = 0; i < ps.Count(); ++i)
        out << ps.Items(i)->Name;
    return out;
}
} // namespace test_lightquery_cpp

TEST(LightParams, ParsingSkipsLiteralsAndDoubleColons)
{
    TParams ps;
    ParseSQLParams(QStringLiteral("select ':X', a::b, :ID, :ID2 from T where c=:Id and d=':Z' and e=:\"my p\""), ps);
    EXPECT_EQ(test_lightquery_cpp::names(ps), QStringList({"ID", "ID2", "my p"}));
    const struct {
        const char *text, *names;
    } cases[] = {
        {":A", "A"},
        {"[x]]:X] 'it''s :Y' \":Z\" :B", "B"},
        {":C 'open :X", "C"},
        {"[open :X", ""},
        {"a:::D", "D"},
        {":E 'x' \"y\" [z] 'open", "E"},
        {"'a:b' [c:d] :F 'g'", "F"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TParams more;
        ParseSQLParams(QString::fromLatin1(c.text), more);
        EXPECT_EQ(test_lightquery_cpp::names(more).join(u','), QString::fromLatin1(c.names));
    }
}

// A query's text is what its lines join to, whatever breaks the text set
// had, and follows the lines when they change afterwards; its parameters
// follow the text.
TEST(LightText, TheTextIsWhatTheLinesJoinTo)
{
    const char *texts[] = {"select 1", "select 1\r\n", "a\nb\n", "a\r\nb\r\n", "a\rb\r\n", "a\r\n\n",
                           "\r\n", "a\r\n\r\n", "a\r\n\r", "\na\r\n", "select :P\r\nfrom T\r\n", ""};
    TTestLightQuery q(nullptr);
    for (const char *t : texts) {
        SCOPED_TRACE(t);
        q.SetSQL(QString::fromLatin1(t));
        EXPECT_EQ(q.GetSQLText(), q.SQL()->Text());
        EXPECT_EQ(q.Params().Count(), QString::fromLatin1(t).contains(u':') ? 1 : 0);
        q.SQL()->Add(QStringLiteral("where :Q = 1"));
        EXPECT_EQ(q.GetSQLText(), q.SQL()->Text());
        EXPECT_NE(q.Params().FindParam(QStringLiteral("Q")), nullptr);
    }
}

// Long texts with one stray CR or LF anywhere (around every run of
// characters read at once): the text is what its lines join to.
TEST(LightText, AStrayBreakAnywhereInALongTextIsJoinedAsALine)
{
    const QString joined = QStringLiteral("select A, B, C from SOME_TABLE\r\nwhere A = 1 and B = 2\r\n"
                                          "order by C desc, A asc, B\r\n");
    TTestLightQuery q(nullptr);
    TStringList lines;
    q.SetSQL(joined);
    EXPECT_EQ(q.GetSQLText(), joined);
    // Ended by its break, by none, by a bare CR.
    for (const QString &base : {joined, joined.chopped(2), joined.chopped(1)})
        for (qsizetype at = 0; at < base.size(); ++at)
            for (QChar c : {QChar(u'\r'), QChar(u'\n'), QChar(u'x')}) {
                QString text = base;
                text[at] = c;
                SCOPED_TRACE(text.toStdString());
                lines.SetText(text);
                q.SetSQL(text);
                EXPECT_EQ(q.GetSQLText(), lines.Text());
            }
}

// The lines of a text set whole are there whenever they are read, through a
// pointer taken before as well, and reading them leaves an open query open;
// a change of them after the text changes the text.
TEST_F(KernelDb, LinesOfATextSetWholeAreReadWithoutAChange)
{
    exec(QStringLiteral("create table P(ID int not null)"));
    exec(QStringLiteral("insert into P values (1)"));
    TTestLightQuery q(connection.get());
    TStringList *lines = q.SQL();
    q.SetSQL(QStringLiteral("select ID\r\nfrom P\r\nwhere ID = :ID\r\n"));
    q.ParamByName(QStringLiteral("ID"))->SetAsInteger(1);
    q.Open();
    ASSERT_TRUE(q.Active());
    EXPECT_EQ(lines->Count(), 3);
    EXPECT_EQ(lines->Strings(1), QStringLiteral("from P"));
    EXPECT_EQ(lines->IndexOf(QStringLiteral("where ID = :ID")), 2);
    EXPECT_TRUE(q.Active());
    EXPECT_EQ(q.FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    // A text without a last break: lines as split, the text as they join.
    q.SetSQL(QStringLiteral("select ID from P where ID = :ID"));
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(lines->Count(), 1);
    EXPECT_EQ(q.GetSQLText(), QStringLiteral("select ID from P where ID = :ID\r\n"));
    lines->Put(0, QStringLiteral("select ID from P where ID > :LOW"));
    EXPECT_EQ(q.GetSQLText(), QStringLiteral("select ID from P where ID > :LOW\r\n"));
    EXPECT_EQ(q.Params().FindParam(QStringLiteral("ID")), nullptr);
    EXPECT_NE(q.Params().FindParam(QStringLiteral("LOW")), nullptr);
    // Set whole again and replaced by other lines before they were read.
    q.SetSQL(QStringLiteral("select 1 as A\r\n"));
    lines->SetText(QStringLiteral("select 2 as B"));
    EXPECT_EQ(lines->Count(), 1);
    EXPECT_EQ(q.GetSQLText(), QStringLiteral("select 2 as B\r\n"));
    q.SetSQL(QStringLiteral("select 3 as C\r\n"));
    lines->Clear();
    EXPECT_EQ(lines->Count(), 0);
    EXPECT_EQ(q.GetSQLText(), QString());
    // Lines broken otherwise than by CR LF: the text as they join, not taken
    // for one joined by CR LF.
    TTestLightQuery other(connection.get());
    other.SQL()->SetLineBreak(QStringLiteral("\n"));
    other.SetSQL(QStringLiteral("select 1 as A\r\nfrom P"));
    EXPECT_EQ(other.GetSQLText(), QStringLiteral("select 1 as A\nfrom P\n"));
    EXPECT_FALSE(other.IsKnownJoinedText(other.GetSQLText()));
    EXPECT_EQ(other.SQL()->Count(), 2);
}

// The adapter's query sends a text as its lines join, whether the text went
// as it is (already in that form) or as lines; a text set after another of
// either kind replaces it, and the parameters follow the text sent.
TEST(LightText, TheAdaptersQuerySendsWhatTheLinesJoinTo)
{
    const char *texts[] = {"select 1\r\n", "select 1", "a\nb\n", "select :P\r\nfrom T\r\n", "a\rb\r\n",
                           "\r\n",         "a\r\n\r", "select :Q\nfrom T", "",          "a\r\n\r\n",
                           "select 1\rfrom T\r\n", "select 1\r\nfrom T\nwhere 1=1\r\n", "select 1\r\r\n",
                           "select 1 from T where A = 1\r\n"};
    THookADOQuery q;
    for (const char *t : texts) {
        SCOPED_TRACE(t);
        const QString text = QString::fromLatin1(t);
        TADOQuery lines;
        lines.SetSQLText(text);
        q.SetSentText(text);
        EXPECT_EQ(q.SentText(), lines.SQLText());
        EXPECT_EQ(q.Parameters().Count(), text.contains(u':') ? 1 : 0);
    }
}

// A long list is searched through its index: each name found as a search
// along the list finds it, after names are changed, added or deleted too.
TEST(LightParams, ALongListFindsTheFirstOfEachNameAfterChanges)
{
    QStringList markers;
    for (int i = 0; i < 40; ++i)
        markers << QStringLiteral(":P%1").arg(i);
    markers << QStringLiteral(":p5");
    TParams ps;
    ParseSQLParams(QStringLiteral("values(") + markers.join(u',') + u')', ps);
    ASSERT_EQ(ps.Count(), 40);
    EXPECT_EQ(ps.FindParam(QStringLiteral("p39")), ps.Items(39));
    ps.Items(3)->Name = QStringLiteral("RENAMED");
    EXPECT_EQ(ps.FindParam(QStringLiteral("P3")), nullptr);
    EXPECT_EQ(ps.FindParam(QStringLiteral("renamed")), ps.Items(3));
    ps.CreateParam(ftInteger, QStringLiteral("P7"), ptInput);
    EXPECT_EQ(ps.FindParam(QStringLiteral("P7")), ps.Items(7));
    ps.CreateParam(ftInteger, QStringLiteral("P40"), ptInput);
    EXPECT_EQ(ps.FindParam(QStringLiteral("P40")), ps.Items(41));
    ps.Delete(0);
    EXPECT_EQ(ps.FindParam(QStringLiteral("P1")), ps.Items(0));
    EXPECT_EQ(ps.FindParam(QStringLiteral("P0")), nullptr);
    TParams copy;
    copy.Assign(ps);
    EXPECT_EQ(copy.FindParam(QStringLiteral("P20")), copy.Items(19));
}

TEST(LightParams, ALookupWithAPositionFindsWhatOneWithoutFinds)
{
    QStringList markers;
    for (int i = 0; i < 20; ++i)
        markers << QStringLiteral(":P%1").arg(i);
    TParams ps;
    ParseSQLParams(QStringLiteral("values(") + markers.join(u',') + u')', ps);
    const QStringList names = {QStringLiteral("P0"), QStringLiteral("p4"), QStringLiteral("P4"),
                               QStringLiteral("P19"), QStringLiteral("P20"), QStringLiteral("NONE")};
    const auto agree = [&](const char *when) {
        for (const QString &n : names)
            for (int hint : {-1, 0, 4, 19, 20, 99})
                EXPECT_EQ(ps.FindParam(n, hint), ps.FindParam(n)) << when << " " << qPrintable(n) << " at " << hint;
    };
    agree("first");
    // A parameter renamed after its key was made, one added under a name
    // there already and one under a new name.
    ps.Items(4)->Name = QStringLiteral("P0");
    agree("renamed");
    ps.CreateParam(ftInteger, QStringLiteral("p4"), ptInput);
    ps.CreateParam(ftInteger, QStringLiteral("P20"), ptInput);
    agree("added");
    EXPECT_EQ(ps.FindParam(QStringLiteral("P20"), 21), ps.Items(21));
    EXPECT_EQ(ps.FindParam(QStringLiteral("P0"), 4), ps.Items(0));
}

TEST(LightParams, BindingLiterals)
{
    TParams ps;
    ps.CreateParam(ftInteger, QStringLiteral("ID"), ptInput)->SetAsInteger(7);
    ps.CreateParam(ftString, QStringLiteral("NAME"), ptInput)->SetAsString(QStringLiteral("O'Hara"));
    ps.CreateParam(ftString, QStringLiteral("Q"), ptInput)->SetAsString(QStringLiteral("say \"hi\""));
    TParam *d = ps.CreateParam(ftDateTime, QStringLiteral("D"), ptInput);
    d->SetAsDateTime(EncodeDateTime(2024, 1, 2, 3, 4, 5, 6));
    ps.CreateParam(ftInteger, QStringLiteral("N"), ptInput)->SetValue(QVariant());
    const QString out = BindParamsToText(
        QStringLiteral("select * from T where (ID=:ID) and ID2=:ID2 and NAME=:NAME and Q=:Q and D=:D and N=:N "
                       "and X=':ID'"),
        ps);
    EXPECT_EQ(out, QStringLiteral("select * from T where (ID=7) and ID2=:ID2 and NAME='O''Hara' and Q=:Q and "
                                  "D={ts '2024-01-02 03:04:05.006'} and N=NULL and X=':ID'"));
    EXPECT_EQ(ReplaceBackticks(QStringLiteral("select 'a`b' from T")), QStringLiteral("select 'a'+char(96)+'b' from T"));

    // Markers in any case, at the very end, escaped, inside literals, and
    // texts with colons but no marker.
    const struct {
        const char *text, *bound;
    } cases[] = {
        {"ID=:id and N=:Id", "ID=7 and N=7"},
        {"X=:ID", "X=7"},
        {"X=::ID and Y=:ID", "X=::ID and Y=7"},
        {"X=':ID:' + :ID + ':ID'", "X=':ID:' + 7 + ':ID'"},
        {"X=:IDX and Y=:I and Z=':'", "X=:IDX and Y=:I and Z=':'"},
        {"X=':' and Y=:NAME", "X=':' and Y='O''Hara'"},
        {"no colon at all", "no colon at all"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BindParamsToText(QString::fromUtf8(c.text), ps), QString::fromUtf8(c.bound)) << c.text;
}

// Binding a list at once gives the text that binding its parameters one
// after another gives: literals with colons and quotes, adjacent and
// undelimited markers, names the same ignoring case (the first one binds).
TEST(LightParams, BindingAListAtOnceIsBindingItsParametersInTurn)
{
    TParams ps;
    ps.CreateParam(ftString, QStringLiteral("A"), ptInput)->SetAsString(QStringLiteral("x :B y'z"));
    ps.CreateParam(ftInteger, QStringLiteral("B"), ptInput)->SetAsInteger(2);
    ps.CreateParam(ftDateTime, QStringLiteral("D"), ptInput)->SetAsDateTime(EncodeDateTime(2024, 5, 6, 7, 8, 9, 0));
    ps.CreateParam(ftInteger, QStringLiteral("b"), ptInput)->SetAsInteger(99);
    ps.CreateParam(ftBlob, QStringLiteral("BL"), ptInput);
    ps.CreateParam(ftFloat, QStringLiteral("F"), ptInput)->SetAsFloat(1.5);
    ps.CreateParam(ftString, QStringLiteral("N"), ptInput)->SetValue(QVariant());
    const char *texts[] = {
        "X=:A and Y=:B",      ":A,:B;:D)",          ":A:B :B",        "'q':A :B",   ":D :B\r\n:b",
        "[x:B] :B ':B' \":B\" :BL :F :N", "::B :B", ":B", "select 1", ":A\n:D:B,:F",
    };
    for (const char *t : texts) {
        SCOPED_TRACE(t);
        const QString text = QString::fromUtf8(t);
        QString inTurn = text;
        for (int k = 0; k < ps.Count(); ++k) {
            TParams one;
            TParam *p = one.CreateParam(ps.Items(k)->DataType, ps.Items(k)->Name, ptInput);
            p->SetValue(ps.Items(k)->Value());
            inTurn = BindParamsToText(inTurn, one);
        }
        EXPECT_EQ(BindParamsToText(text, ps), inTurn);
    }
    EXPECT_EQ(BindParamsToText(QStringLiteral(":A :B"), ps), QStringLiteral("'x :B y''z' 2"));
}

TEST_F(KernelDb, LightQueryReturnsRowsWithParameters)
{
    exec(QStringLiteral("create table P(ID int not null, NAME varchar(30) null, NOTE varchar(30) null)"));
    exec(QStringLiteral("insert into P values (1, 'Anna', 'x\"y')"));
    exec(QStringLiteral("insert into P values (2, 'O''Hara', null)"));
    exec(QStringLiteral("insert into P values (3, 'Boris', null)"));
    TTestLightQuery q(connection.get());
    q.SetSQL(QStringLiteral("select ID, NAME from P where ID >= :FROM_ID and (NAME = :NAME or NOTE = :NOTE) "
                            "order by ID"));
    q.ParamByName(QStringLiteral("FROM_ID"))->SetAsInteger(2);
    q.ParamByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("O'Hara"));
    // A double quote keeps the value a real parameter.
    q.ParamByName(QStringLiteral("NOTE"))->SetAsString(QStringLiteral("x\"y"));
    q.Open();
    EXPECT_TRUE(q.Active());
    ASSERT_EQ(q.GetRecordCount(), 1);
    EXPECT_EQ(q.GetFieldValue(QStringLiteral("ID")).toInt(), 2);
    EXPECT_FALSE(connection->IsQueryBusy());
    // A changed text closes the query and keeps the values of the names
    // that stay.
    q.SetSQL(QStringLiteral("select ID from P where NAME = :NAME"));
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.ParamByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("O'Hara"));
    q.Open();
    EXPECT_EQ(q.GetRecordCount(), 1);
    // An empty text leaves the query closed without error.
    TTestLightQuery empty(connection.get());
    empty.Open();
    EXPECT_FALSE(empty.Active());
}

TEST_F(KernelDb, ServerErrorsAreJoined)
{
    exec(QStringLiteral("create table P(ID int not null primary key)"));
    TTestLightQuery q(connection.get());
    // Two statement-ending errors in one batch.
    q.SetSQL(QStringLiteral("insert into P values (1)\r\ninsert into P values (1)\r\n"
                            "insert into P values (1)"));
    try {
        q.ExecSQL();
        FAIL();
    } catch (const EOleException &e) {
        const QStringList lines = e.Message().split(QStringLiteral("\r\n"));
        EXPECT_GE(lines.size(), 2) << e.Message().toStdString();
        EXPECT_TRUE(connection->IsErrorCode(e, e.ErrorCode));
        EXPECT_NE(e.ErrorCode, 0);
    }
}

// The parameters follow the text: set again, the same text keeps its
// parameters' values; emptied and set again, it has them without values; a
// new text keeps the values of the names it shares, longer or shorter.
TEST_F(KernelDb, ParametersFollowTheText)
{
    TTestLightQuery q(connection.get());
    const auto state = [&] {
        QStringList out;
        for (int i = 0; i < q.Params().Count(); ++i) {
            const TParam *p = q.Params().Items(i);
            out << p->Name + u'=' + (p->IsNull() ? QStringLiteral("null") : p->AsString());
        }
        return out.join(u',').toStdString();
    };
    const QString ab = QStringLiteral("select :A, :B");
    q.SQL()->SetText(ab);
    q.ParamByName(QStringLiteral("A"))->SetAsInteger(1);
    q.ParamByName(QStringLiteral("B"))->SetAsString(QStringLiteral("x"));
    q.SQL()->SetText(ab);
    EXPECT_EQ(state(), "A=1,B=x");
    q.SQL()->Clear();
    EXPECT_EQ(state(), "");
    q.SQL()->SetText(ab);
    EXPECT_EQ(state(), "A=null,B=null");
    q.ParamByName(QStringLiteral("B"))->SetAsString(QStringLiteral("y"));
    q.SQL()->SetText(QStringLiteral("select :B, :C, :D"));
    EXPECT_EQ(state(), "B=y,C=null,D=null");
    q.SQL()->SetText(ab);
    EXPECT_EQ(state(), "A=null,B=y");
    q.SQL()->Clear();
    q.SQL()->SetText(QStringLiteral("select :E"));
    EXPECT_EQ(state(), "E=null");
    q.SQL()->Clear();
    q.SQL()->SetText(ab);
    EXPECT_EQ(state(), "A=null,B=null");
    // Another query given a text parsed before gets parameters of its own.
    q.ParamByName(QStringLiteral("A"))->SetAsInteger(5);
    TTestLightQuery other(connection.get());
    other.SQL()->SetText(ab);
    ASSERT_EQ(other.Params().Count(), 2);
    EXPECT_TRUE(other.ParamByName(QStringLiteral("A"))->IsNull());
    other.ParamByName(QStringLiteral("B"))->SetAsString(QStringLiteral("z"));
    EXPECT_EQ(state(), "A=5,B=null");
}

// The parameters a text has are made when first asked for: whatever the
// texts, closings (which make untyped parameters strings), values set and
// readings in between, the list is the one made at every change of the text.
TEST(LightParams, AListMadeOnFirstNeedIsTheListMadeAtOnce)
{
    const QString texts[] = {QStringLiteral("select :A, :B"), QStringLiteral("select :b, :C\r\nfrom T"),
                             QStringLiteral("select 1"), QString(), QStringLiteral("exec P :C, ':D', :a"),
                             QStringLiteral("select :A")};
    const auto toStrings = [](TParams &ps) {
        for (int i = 0; i < ps.Count(); ++i) {
            TParam *p = ps.Items(i);
            if (p->DataType == ftUnknown) {
                const QVariant v = p->Value();
                p->DataType = ftString;
                p->SetValue(v.isValid() && !v.isNull() ? QVariant(v.toString()) : v);
            }
        }
    };
    const auto state = [](const TParams &ps) {
        QStringList out;
        for (int i = 0; i < ps.Count(); ++i) {
            const TParam *p = ps.Items(i);
            out << QStringLiteral("%1:%2:%3:%4:%5")
                       .arg(p->Name)
                       .arg(int(p->DataType))
                       .arg(p->Value().isValid())
                       .arg(p->Value().toString())
                       .arg(p->Bound());
        }
        return out.join(u',').toStdString();
    };
    std::mt19937 random(2024);
    for (int round = 0; round < 400; ++round) {
        TLightQuery q;
        q.ParamCheck = round % 2 == 0;
        TParams model;
        std::string script;
        const int steps = 1 + int(random() % 9);
        for (int step = 0; step < steps; ++step) {
            const int what = int(random() % 10);
            if (what < 6) {
                const QString &text = texts[what];
                script += char('0' + what);
                const bool same = text == q.GetSQLText(); // then nothing changes
                q.SetSQL(text);
                if (!same) {
                    toStrings(model); // the change closes the query first
                    ParseParams(model, text);
                }
            } else if (what < 8) {
                script += 'x';
                q.Close();
                toStrings(model);
            } else if (what == 8) {
                script += 'v';
                ASSERT_EQ(q.Params().Count(), model.Count()) << script;
                if (model.Count() > 0) {
                    model.Items(model.Count() - 1)->SetAsInteger(step);
                    q.Params().Items(q.Params().Count() - 1)->SetAsInteger(step);
                }
            } else {
                script += 'r';
                ASSERT_EQ(state(q.Params()), state(model)) << script;
            }
        }
        ASSERT_EQ(state(q.Params()), state(model)) << script;
        ASSERT_EQ(q.GetParamCount(), model.Count()) << script;
    }
}

// One query sends texts with and without parameter markers by turns: each
// goes with its own parameters (none without markers) and answers its own.
TEST_F(KernelDb, TextsWithAndWithoutMarkersByTurns)
{
    TTestLightQuery q(connection.get());
    q.BindADOParamsToQueryText = false;
    const auto answer = [&](bool markers, int value) {
        q.ParamCheck = markers;
        q.SetSQL(markers ? QStringLiteral("select :V as X, :V + 1 as Y\r\n")
                         : QStringLiteral("select %1 as X, ':V' as Y\r\n").arg(value));
        if (markers)
            q.ParamByName(QStringLiteral("V"))->SetAsInteger(value);
        q.Open();
        const auto *adapter = qobject_cast<TADOQueryAdapter *>(q.Adapter());
        EXPECT_EQ(adapter->HookQuery()->Parameters().Count(), markers ? 1 : 0);
        const int x = q.GetFieldValue(QStringLiteral("X")).toInt();
        EXPECT_EQ(q.FieldByName(QStringLiteral("Y"))->AsString(),
                  markers ? QString::number(value + 1) : QStringLiteral(":V"));
        q.Close();
        return x;
    };
    EXPECT_EQ(answer(true, 1), 1);
    EXPECT_EQ(answer(false, 2), 2);
    EXPECT_EQ(answer(true, 3), 3);
    EXPECT_EQ(answer(true, 4), 4);
    EXPECT_EQ(answer(false, 5), 5);
}

// Texts with a backtick in a literal and without, each sent twice running
// and by turns: every one goes with its backticks spelled out.
TEST_F(KernelDb, BackticksAreSpelledOutInEveryTextSent)
{
    TTestLightQuery q(connection.get());
    q.ParamCheck = false;
    const QString plain = QStringLiteral("select 'ab' as X\r\n"), ticked = QStringLiteral("select 'a`b' as X\r\n");
    for (const QString &text : {plain, plain, ticked, ticked, plain, ticked}) {
        SCOPED_TRACE(text.toStdString());
        q.SetSQL(text);
        q.Open();
        const auto *adapter = qobject_cast<TADOQueryAdapter *>(q.Adapter());
        EXPECT_EQ(adapter->HookQuery()->SentText(), ReplaceBackticks(text));
        EXPECT_EQ(q.FieldByName(QStringLiteral("X"))->AsString(),
                  text == ticked ? QStringLiteral("a`b") : QStringLiteral("ab"));
        q.Close();
    }
}

TEST_F(KernelDb, FetchCopiesRowsIntoClientDataSet)
{
    exec(QStringLiteral("create table P(ID int not null, NAME varchar(30) null, KRN_GUID varchar(32) null)"));
    for (int i = 1; i <= 5; ++i)
        exec(QStringLiteral("insert into P values (%1, 'n%1', 'g%1')").arg(i));
    TTestLightQuery q(connection.get());
    q.SetSQL(QStringLiteral("select * from P order by ID"));
    q.Open();
    TOrvClientDataSet target;
    target.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    target.FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
    target.FieldDefs().Add(QStringLiteral("KRN_GUID"), ftString, 32);
    target.CreateDataSet();
    q.FetchInto(&target, QString(), false);
    ASSERT_EQ(target.RecordCount(), 5);
    target.First();
    EXPECT_EQ(target.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("n1"));
    // A keyed fetch appends only the rows whose key is missing.
    target.Last();
    target.Delete();
    target.SetIndexFieldNames(QStringLiteral("ID"));
    EXPECT_EQ(FetchRecordsInto(q.GetDataSet(), &target, QStringLiteral("ID"), false, false), 1);
    EXPECT_EQ(target.RecordCount(), 5);
    EXPECT_THROW(FetchRecordsInto(q.GetDataSet(), &target, QStringLiteral("NOPE"), false, false), EDBKernelError);
    // Copying without audit fields leaves them untouched.
    q.First();
    target.First();
    target.Edit();
    target.FieldByName(QStringLiteral("KRN_GUID"))->SetAsString(QStringLiteral("mine"));
    target.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("changed"));
    q.CopyRecordTo(&target);
    target.Post();
    EXPECT_EQ(target.FieldByName(QStringLiteral("KRN_GUID"))->AsString(), QStringLiteral("mine"));
    EXPECT_EQ(target.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("n1"));
}

namespace test_lightquery_cpp {
// Sets TZ (empty: unset) for the life of the object.
class ZoneScope
{
public:
    explicit ZoneScope(const char *zone)
    {
        const char *was = std::getenv("TZ");
        hadZone_ = was != nullptr;
        if (hadZone_)
            saved_ = was;
        if (*zone)
            setenv("TZ", zone, 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ~ZoneScope()
    {
        if (hadZone_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_ = false;
    std::string saved_;
};
} // namespace test_lightquery_cpp

// A date only carried arrives as written whatever the local zone: through
// the light query (as a parameter and as text) and through the driver,
// midnight, the last milliseconds, both ends of the range, a time the zone
// skips in spring and one it repeats in autumn; NULL stays NULL.
TEST_F(KernelDb, DatesArriveAsWrittenInAnyZone)
{
    struct Case {
        int y, mo, d, h, mi, s, ms;
        const char *text;
    };
    const Case cases[] = {
        {2024, 5, 6, 0, 0, 0, 0, "2024-05-06 00:00:00.000"},
        {2024, 5, 6, 13, 14, 15, 997, "2024-05-06 13:14:15.997"},
        {1753, 1, 1, 0, 0, 0, 0, "1753-01-01 00:00:00.000"},
        {9999, 12, 31, 23, 59, 59, 997, "9999-12-31 23:59:59.997"},
        {2024, 3, 31, 2, 30, 0, 0, "2024-03-31 02:30:00.000"},   // skipped in spring
        {2024, 10, 27, 2, 30, 0, 0, "2024-10-27 02:30:00.000"},  // repeated in autumn
    };
    exec(QStringLiteral("create table DT(ID int not null, V datetime null)"));
    TADOConnection *ado = static_cast<TADOProvider *>(connection->Provider())->MainConnection();
    // A zone with daylight saving (changing at 02:00 and 03:00), then none set.
    for (const char *zone : {"CET-1CEST,M3.5.0,M10.5.0/3", ""}) {
        test_lightquery_cpp::ZoneScope scope(zone);
        exec(QStringLiteral("delete from DT"));
        int id = 0;
        TTestLightQuery asParam(connection.get());
        asParam.BindADOParamsToQueryText = false;
        TTestLightQuery asText(connection.get());
        TADOCommand command;
        command.SetConnection(ado);
        command.SetCommandText(QStringLiteral("insert into DT values (:ID, :V)"));
        const auto insert = [&](const QVariant &value) {
            // The work query's way: the same text set again for each row.
            for (TTestLightQuery *q : {&asParam, &asText}) {
                q->SQL()->Clear();
                q->SQL()->SetText(QStringLiteral("insert into DT values (:ID, :V)"));
                q->ParamByName(QStringLiteral("ID"))->SetAsInteger(++id);
                TParam *v = q->ParamByName(QStringLiteral("V"));
                v->DataType = ftDateTime;
                if (value.isNull())
                    v->SetValue(QVariant());
                else
                    v->SetAsDateTime(value.toDouble());
                q->ExecSQL();
            }
            command.Parameters().ParamByName(QStringLiteral("ID")).Value = ++id;
            TParameter &v = command.Parameters().ParamByName(QStringLiteral("V"));
            v.DataType = TDbType::DateTime;
            v.Value = value.isNull() ? QVariant() : QVariant(DateTimeToWallClock(value.toDouble()));
            command.Execute();
        };
        for (const Case &c : cases)
            insert(EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms));
        insert(QVariant());
        TTestLightQuery read(connection.get());
        read.SetSQL(QStringLiteral("select ID, convert(varchar(23), V, 121) as T from DT order by ID"));
        read.Open();
        for (const Case &c : cases)
            for (const char *path : {"parameter", "text", "driver"}) {
                ASSERT_FALSE(read.Eof());
                EXPECT_EQ(read.FieldByName(QStringLiteral("T"))->AsString(), QString::fromLatin1(c.text))
                    << path << (*zone ? " in a zone with daylight saving" : " with TZ unset");
                read.Next();
            }
        for (const char *path : {"parameter", "text", "driver"}) {
            ASSERT_FALSE(read.Eof());
            EXPECT_TRUE(read.FieldByName(QStringLiteral("T"))->IsNull()) << path;
            read.Next();
        }
        EXPECT_TRUE(read.Eof());
    }
}

TEST_F(KernelDb, OpeningCursorHoldsOnlyWhileAQueryOpens)
{
    exec(QStringLiteral("create table P(ID int not null)"));
    QList<bool> seen;
    db->SetBatchTrace([&](int, const QString &, const QList<TSqlParam> &, bool) { seen << connection->IsOpeningCursor(); });
    const auto untrace = OnScopeExit([&] { db->SetBatchTrace(nullptr); });
    TTestLightQuery q(connection.get());
    q.SetSQL(QStringLiteral("select ID from P"));
    q.Open();
    q.Close();
    TTestLightQuery e(connection.get());
    e.SetSQL(QStringLiteral("insert P values (1)"));
    e.ExecSQL();
    // A failing open leaves the flag down too.
    TTestLightQuery bad(connection.get());
    bad.SetSQL(QStringLiteral("select NOPE from P"));
    EXPECT_ANY_THROW(bad.Open());
    EXPECT_EQ(seen, (QList<bool>{true, false, true}));
    EXPECT_FALSE(connection->IsOpeningCursor());
}
