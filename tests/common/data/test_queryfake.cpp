// The placeholder query: a stored component holding one loads and writes
// back the same; the query opens over its field definitions.
#include "orv_lib/common/data/queryfake.h"
#include "orv_lib/platform/rtl/compstreamprops.h"

#include <gtest/gtest.h>

namespace test_queryfake_cpp {

// A stored owner: a plain component that streams its children.
class TQueryFakeHolder : public TComponent
{
public:
    using TComponent::TComponent;
    // Has to match the name registered in registerHolder and the one stored in the stream, as the
    // written bytes are compared.
    QString ClassName() const override { return QStringLiteral("TQueryFakeHolder"); }
};

// The stream reader creates objects by their stored class name, so this must run before loading.
// The registry is shared, hence the Unregister at the end of the test.
void registerHolder()
{
    TStreamClassInfo info;
    info.ClassName = QStringLiteral("TQueryFakeHolder");
    info.Create = [](QObject *owner) -> TComponent * { return new TQueryFakeHolder(owner); };
    TStreamClassRegistry::Register(info);
}

TStreamProperty prop(const char *name, const TStreamValue &v) { return {QString::fromLatin1(name), v}; }

// Builds a stream by hand, loads it and compares the bytes written back, so the order and the
// stored form of the properties have to survive as well as their values.
TEST(QueryFake, AStreamHoldingOneLoadsAndWritesBackTheSame)
{
    RegisterQueryFakeClass();
    registerHolder();
    TStreamComponent query;
    query.ClassName = QStringLiteral("TQueryFake");
    query.Name = QStringLiteral("qPatients");
    query.Properties = {prop("Active", TStreamValue::Boolean(true)),
                        prop("DatabaseName", TStreamValue::String(QStringLiteral("KRN_DATABASE_1"))),
                        prop("SQL.Strings", TStreamValue::Strings({QStringLiteral("select * from PATIENT"),
                                                                   QStringLiteral("where ID = :ID")})),
                        prop("Filter", TStreamValue::String(QStringLiteral("ID > 3"))),
                        prop("Filtered", TStreamValue::Boolean(true))};
    TStreamComponent holder;
    holder.ClassName = QStringLiteral("TQueryFakeHolder");
    holder.Name = QStringLiteral("dmOld");
    holder.Children = {query};
    const QByteArray bytes = WriteComponentStream(holder);

    std::unique_ptr<TComponent> root(CreateComponentFromStream(ReadComponentStream(bytes, QStringLiteral("old.dfm")),
                                                               nullptr, QStringLiteral("old.dfm")));
    ASSERT_TRUE(root);
    // The query belongs to the object tree of root and is freed with it, so q must not be deleted
    // here.
    auto *q = root->findChild<TQueryFake *>(QStringLiteral("qPatients"));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->DatabaseName, QStringLiteral("KRN_DATABASE_1"));
    // Text() ends every line with a line break, the last one included.
    EXPECT_EQ(q->SQL()->Text(), QStringLiteral("select * from PATIENT\r\nwhere ID = :ID\r\n"));
    EXPECT_EQ(q->Filter(), QStringLiteral("ID > 3"));
    EXPECT_TRUE(q->Filtered());
    // The stored Active value is kept apart from the real state: the query stays closed after
    // loading, yet True can be written back and the bytes still match.
    EXPECT_TRUE(q->StoredActive);
    EXPECT_FALSE(q->Active()); // nothing runs on load
    EXPECT_EQ(WriteComponentStream(ComponentToStream(root.get())), bytes);

    // A property no query stores is refused with a clear error.
    TStreamComponent bad = holder;
    // The unknown property goes into the child query, not the holder, so the refusal has to come
    // from reading the nested component.
    bad.Children[0].Properties.append(prop("Colour", TStreamValue::Integer(3)));
    EXPECT_THROW(CreateComponentFromStream(bad, nullptr, QStringLiteral("bad.dfm")), EReadError);
    TStreamClassRegistry::Unregister(QStringLiteral("TQueryFakeHolder"));
}

TEST(QueryFake, OpensOverItsFieldDefinitionsAndGivesBackItsActivity)
{
    // No SQL text or database name is set: one field definition is enough to open an empty set
    // that accepts records.
    TQueryFake q;
    q.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    // Callers save the activity, open the query and later restore it; here the saved value is
    // false, so restoring closes the query.
    const bool was = q.Active();
    q.Open();
    EXPECT_TRUE(q.Active());
    EXPECT_TRUE(q.IsEmpty());
    q.AppendRecord({7});
    EXPECT_EQ(q.FieldValue(QStringLiteral("ID")).toInt(), 7);
    q.SetActive(was);
    EXPECT_FALSE(q.Active());
}

} // namespace test_queryfake_cpp
