// Moving the nodes of a batch's tree: every rule of the editor's buttons
// and drag and drop, and the unique captions of added reports.
#include "tests/stat/batch/batch_fixture.h"

#include "orv_lib/dbkernel/cache/dbcache.h"

namespace test_batchmove_cpp {

using batch_fixture::BatchTest;

// The tree as "A(B,C(D)),E".
QString Shape(const TBatchReportNode *n)
{
    // A leaf returns its bare caption, so no empty brackets appear in a shape: D under C gives
    // "C(D)" and not "C(D())".
    QString out = n->Caption();
    if (n->GetChildCount() == 0)
        return out;
    QStringList children;
    for (int i = 0; i < n->GetChildCount(); ++i)
        children << Shape(n->GetChild(i));
    return out + QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Roots are joined in their order, so "E,A(B,C(D))" and "A(B,C(D)),E" are different results. A
// batch without roots gives an empty string.
QString Shape(const TBatchReport &b)
{
    QStringList roots;
    for (int i = 0; i < b.RootCount(); ++i)
        roots << Shape(b.GetRoot(i));
    return roots.join(QLatin1Char(','));
}

// Keeps the order of the list, so "D,C" also states that D was returned before C.
QString Captions(const QList<TBatchReportNode *> &nodes)
{
    QStringList out;
    for (const TBatchReportNode *n : nodes)
        out << n->Caption();
    return out.join(QLatin1Char(','));
}

// What a case's move works on. The struct is filled after Tree() has run, so the lambdas get the
// nodes of the current case.
struct TTree {
    TBatchReport *batch;
    TBatchReportNode *a, *b, *c, *d, *e;
};

class BatchMove : public BatchTest
{
protected:
    // A(B,C(D)),E
    void Tree()
    {
        // A has to exist before the loop below, where B and C read it as their parent.
        a = Add(nullptr, QStringLiteral("Clients"));
        a->Rename(QStringLiteral("A"));
        // The tuples hold addresses of the parent pointers, not their values. D's row reads c in
        // its own turn, after C's row has set it; a copied value would still be null, or a node of
        // the case before. E's parent is none, which stays null, so E becomes a root.
        for (auto [n, parent, name] : {std::tuple{&b, &a, "B"}, {&c, &a, "C"}, {&d, &c, "D"}, {&e, &none, "E"}}) {
            *n = Add(*parent, QStringLiteral("Visits"));
            (*n)->Rename(QString::fromLatin1(name));
        }
    }
    TBatchReportNode *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr, *none = nullptr;
};

TEST_F(BatchMove, EveryRuleOfMovingANode)
{
    // Shape is the whole tree after the move. Linked holds the captions of the nodes the move
    // returns, in order, and is empty where it returns none.
    struct Case {
        const char *Name;
        std::function<QList<TBatchReportNode *>(const TTree &)> Move;
        const char *Shape;
        const char *Linked;
    };
    // In a swap the child takes the parent's place and the parent becomes its child: C(D) turns
    // into D(C), and the new upper node comes first in the returned list. Refused moves expect the
    // unchanged tree and an empty list.
    const Case cases[] = {
        {"a later sibling goes before", [](const TTree &t) { return t.batch->MoveNode(t.c, t.b, false); }, "A(C(D),B),E", ""},
        {"an earlier sibling goes after", [](const TTree &t) { return t.batch->MoveNode(t.b, t.c, false); }, "A(C(D),B),E", ""},
        {"roots change places", [](const TTree &t) { return t.batch->MoveNode(t.e, t.a, false); }, "E,A(B,C(D))", ""},
        {"with Ctrl a sibling's first child", [](const TTree &t) { return t.batch->MoveNode(t.b, t.c, true); },
         "A(C(B,D)),E", "B"},
        {"a child and its parent swap", [](const TTree &t) { return t.batch->MoveNode(t.d, t.c, false); },
         "A(B,D(C)),E", "D,C"},
        {"a parent dropped on its child swaps too", [](const TTree &t) { return t.batch->MoveNode(t.c, t.d, false); },
         "A(B,D(C)),E", "D,C"},
        {"any other target takes the node first", [](const TTree &t) { return t.batch->MoveNode(t.e, t.d, false); },
         "A(B,C(D(E)))", "E"},
        {"a root under another root", [](const TTree &t) { return t.batch->MoveNode(t.a, t.e, false); }, "E,A(B,C(D))", ""},
        {"not under its own descendant", [](const TTree &t) { return t.batch->MoveNode(t.a, t.d, false); }, "A(B,C(D)),E", ""},
        {"not onto itself", [](const TTree &t) { return t.batch->MoveNode(t.c, t.c, true); }, "A(B,C(D)),E", ""},
        {"up: before the previous sibling", [](const TTree &t) { return t.batch->MoveNodeUp(t.c); }, "A(C(D),B),E", ""},
        {"up: the first child swaps with its parent", [](const TTree &t) { return t.batch->MoveNodeUp(t.d); },
         "A(B,D(C)),E", "D,C"},
        {"up: the first root stays", [](const TTree &t) { return t.batch->MoveNodeUp(t.a); }, "A(B,C(D)),E", ""},
        {"down: after the next sibling", [](const TTree &t) { return t.batch->MoveNodeDown(t.b); }, "A(C(D),B),E", ""},
        {"down: the last sibling swaps with its first child", [](const TTree &t) { return t.batch->MoveNodeDown(t.c); },
         "A(B,D(C)),E", "D,C"},
        {"down: a last leaf stays", [](const TTree &t) { return t.batch->MoveNodeDown(t.e); }, "A(B,C(D)),E", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Name);
        // Each case starts from a fresh A(B,C(D)),E, since the move before it has changed the
        // tree. Tree() then sets the five pointers anew before they are used.
        batch->ClearTree();
        Tree();
        const QList<TBatchReportNode *> linked = k.Move(TTree{batch.get(), a, b, c, d, e});
        EXPECT_EQ(Shape(*batch), QString::fromLatin1(k.Shape));
        EXPECT_EQ(Captions(linked), QString::fromLatin1(k.Linked));
    }
}

TEST_F(BatchMove, NodeZerosOnlyChildMovedUpTakesItsPlaceAndBothLoseTheirData)
{
    // Clients becomes node 0 with Visits, linked by CLIENTS_ID, as its single child. The move up
    // therefore changes which node is number 0.
    clients = Add(nullptr, QStringLiteral("Clients"));
    visits = Add(clients, QStringLiteral("Visits"), QStringLiteral("CLIENTS_ID=Clients.CLIENTS_ID"));
    OpenRoot();
    batch->LoadData();
    // Both caches must exist before the move, or the null checks at the end would pass without the
    // move having dropped anything.
    ASSERT_NE(clients->Cache(), nullptr);
    ASSERT_NE(visits->Cache(), nullptr);
    // The new node 0 gets no link dialog; the former root does.
    EXPECT_EQ(Captions(batch->MoveNodeUp(visits)), QStringLiteral("Clients"));
    EXPECT_EQ(batch->GetNode(0), visits);
    EXPECT_EQ(Shape(*batch), QStringLiteral("Visits(Clients)"));
    EXPECT_EQ(clients->Cache(), nullptr);
    EXPECT_EQ(visits->Cache(), nullptr);
}

TEST_F(BatchMove, AddedReportsGetUniqueCaptions)
{
    // With no node in the tree the wanted caption comes back without a number.
    EXPECT_EQ(batch->UniqueCaption(QStringLiteral("Visits")), QStringLiteral("Visits"));
    for (const char *expected : {"Visits", "Visits 2", "Visits 3"}) {
        TBatchReportNode *n = Add(nullptr, QStringLiteral("Visits"));
        // The node is already in the tree when its caption is asked for, so it is passed along;
        // the first round must still give plain "Visits".
        const QString caption = batch->UniqueCaption(QStringLiteral("Visits"), n);
        // The next round depends on this rename: "Visits 3" is expected because "Visits" and
        // "Visits 2" are taken by then.
        n->Rename(caption);
        EXPECT_EQ(caption, QString::fromLatin1(expected));
    }
    // Letter case does not make a caption new.
    EXPECT_EQ(batch->UniqueCaption(QStringLiteral("VISITS")), QStringLiteral("VISITS 4"));
}

} // namespace test_batchmove_cpp
