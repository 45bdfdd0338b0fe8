// Data blocks, Base64 texts and the list exports' buffer rule.
#include "sign_fixture.h"

namespace test_datablocks_cpp {

using signtest::Lib;

// A block's life is followed from AllocData to FreeData, with a second TData pointing at the same
// memory on the way.
TEST(SignDataBlocks, AllocFreeZerroAndAssigned)
{
    TData d{nullptr, 0};
    SIGNBOOL ok = 0, assigned = 1;
    EXPECT_EQ(Lib().AllocData(&d, 100, &ok), 0u);
    ASSERT_TRUE(ok);
    EXPECT_EQ(d.Size, 100u);
    Lib().AssignedData(&d, &assigned);
    EXPECT_TRUE(assigned);
    // The struct copy duplicates the pointer, not the bytes, so one block now has two holders.
    // Releasing through both would free it twice, which is why the copy is cleared with ZerroData
    // and d alone goes to FreeData.
    TData copy = d;
    Lib().ZerroData(&copy, &ok);   // forgets without releasing
    EXPECT_TRUE(ok);
    EXPECT_EQ(copy.Data, nullptr);
    Lib().FreeData(&d, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(d.Data, nullptr);
    EXPECT_EQ(d.Size, 0u);
    Lib().AssignedData(&d, &assigned);
    EXPECT_FALSE(assigned);

    // d is empty again after FreeData, so reusing it loses no memory. The size -1 has to be
    // refused as negative instead of being read as a huge unsigned size.
    Lib().AllocData(&d, -1, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(d.Data, nullptr);
}

TEST(SignDataBlocks, EqualData)
{
    const QByteArray abc("abc"), abc2("abc"), abcd("abcd"), abd("abd");
    struct Case { TData a, b; bool equal; } cases[] = {
        {{nullptr, 0}, {nullptr, 0}, true},
        {signtest::View(abc), signtest::View(abc2), true},
        {signtest::View(abc), signtest::View(abd), false},
        {signtest::View(abc), {signtest::View(abcd).Data, 4}, false},   // same first bytes, other size
        {signtest::View(abc), {nullptr, 0}, false},
    };
    for (const Case &c : cases) {
        // The start value 2 converts to true, so a call that left eq unwritten would fail the
        // unequal rows.
        SIGNBOOL eq = 2;
        EXPECT_EQ(Lib().EqualData(&c.a, &c.b, &eq), 0u);
        EXPECT_EQ(bool(eq), c.equal);
    }
}

// The steps depend on each other: the size query sets len, the two buffers are sized from it, and
// the text from the last write is decoded back.
TEST(SignDataBlocks, DataToStringWritesLinesOf64WithSizeQuery)
{
    QByteArray bytes;
    // 100 bytes make 34 Base64 groups, or 136 characters. They split into lines of 64, 64 and 8,
    // and three line breaks bring the text to 142, so the query must answer 143.
    for (int i = 0; i < 100; ++i)
        bytes += char(i);
    const TData d = signtest::View(bytes);
    uint32_t len = 0;
    SIGNBOOL ok = 0;
    // A null buffer turns the call into a size query, which counts as a success here.
    Lib().DataToString(&d, nullptr, &len, &ok);
    ASSERT_TRUE(ok);
    const QByteArray b64 = bytes.toBase64();
    const QByteArray expected = b64.left(64) + "\r\n" + b64.mid(64, 64) + "\r\n" + b64.mid(128) + "\r\n";
    EXPECT_EQ(len, uint32_t(expected.size() + 1));   // the size includes the zero

    // With 142 bytes the text would fit but its zero would not. The call must refuse, put the
    // needed size in smallLen and leave the buffer as it was.
    QByteArray small(int(len) - 1, 'x');
    uint32_t smallLen = uint32_t(small.size());
    Lib().DataToString(&d, small.data(), &smallLen, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(smallLen, len);
    EXPECT_EQ(small, QByteArray(int(len) - 1, 'x'));

    // The 0xff filling makes the later check of the last byte meaningful, because a zero there can
    // come from the call alone.
    QByteArray buf(int(len), '\xff');
    Lib().DataToString(&d, buf.data(), &len, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(len, uint32_t(expected.size()));   // the written length excludes it
    EXPECT_EQ(buf.left(int(len)), expected);
    EXPECT_EQ(buf[int(len)], '\0');

    TData back{nullptr, 0};
    Lib().StringToData(buf.constData(), &back, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(signtest::Take(back), bytes);
}

TEST(SignDataBlocks, MalformedBase64GivesOkFalseAndNoData)
{
    // The texts cover no content, characters outside the alphabet, a stray character after a
    // complete group, data after padding and an incomplete group. A valid start such as QUJD must
    // not yield a partial block.
    for (const char *text : {"", "\r\n", "@@@@", "QUJD*", "QUJDRA=x", "Q"}) {
        TData d{reinterpret_cast<uint8_t *>(1), 5};   // stale contents are forgotten
        SIGNBOOL ok = 1;
        // The return value stays 0 even for bad text, so callers have to look at ok to learn the
        // outcome.
        EXPECT_EQ(Lib().StringToData(text, &d, &ok), 0u) << text;
        EXPECT_FALSE(ok) << text;
        EXPECT_EQ(d.Data, nullptr) << text;
        EXPECT_EQ(d.Size, 0u) << text;
    }
    TData d{nullptr, 0};
    SIGNBOOL ok = 1;
    Lib().StringToData(nullptr, &d, &ok);
    EXPECT_FALSE(ok);
}

TEST(SignLists, ProviderListBufferRule)
{
    uint32_t len = 0;
    // Starting at -1, the success value, proves that the call itself writes the 0.
    SIGNBOOL32 fits = -1;
    EXPECT_EQ(Lib().getProviderList(nullptr, &len, &fits), 0u);
    EXPECT_EQ(fits, 0);
    ASSERT_GT(len, 0u);

    QByteArray small(int(len) - 1, 'x');
    uint32_t smallLen = uint32_t(small.size());
    Lib().getProviderList(small.data(), &smallLen, &fits);
    EXPECT_EQ(fits, 0);
    EXPECT_EQ(smallLen, len);
    EXPECT_EQ(small, QByteArray(int(len) - 1, 'x'));   // nothing copied

    // A buffer of exactly len bytes is enough, since no room for a zero is needed, unlike with
    // DataToString.
    QByteArray buf(int(len), 'x');
    Lib().getProviderList(buf.data(), &len, &fits);
    EXPECT_EQ(fits, -1);
    EXPECT_TRUE(buf.endsWith("\r\n"));   // no terminating zero
    EXPECT_TRUE(buf.contains("Default RSA Provider=1\r\n"));
    EXPECT_TRUE(buf.contains("=75\r\n"));

    uint32_t typeLen = 4096;
    QByteArray types(4096, '\0');
    Lib().getProviderTypeList(types.data(), &typeLen, &fits);
    EXPECT_EQ(fits, -1);
    EXPECT_EQ(types.left(int(typeLen)),
              "RSA Full (Signature and Key Exchange)=1\r\n"
              "GOST R 34.10-2001 Signature with Diffie-Hellman Key Exchange=75\r\n");
}

TEST(SignLists, StoreListNamesKnownStoresOfALocation)
{
    Lib();
    signtest::UserStore(QStringLiteral("MY"));
    signtest::UserStore(QStringLiteral("ROOT"));
    signtest::UserStore(QStringLiteral("Private stuff"));   // no localized name: left out
    QByteArray buf(4096, '\0');
    uint32_t len = uint32_t(buf.size());
    SIGNBOOL32 fits = 0;
    Lib().getStoreList(SIGN_STORE_CURRENT_USER, buf.data(), &len, &fits);
    EXPECT_EQ(fits, -1);
    const QByteArray text = buf.left(int(len));
    EXPECT_TRUE(text.contains("MY=Personal\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("ROOT=Trusted Root Certification Authorities\r\n"));
    EXPECT_FALSE(text.contains("Private stuff"));
    EXPECT_TRUE(text.endsWith("\r\n"));

    // The previous call replaced len with the written length, so the capacity must be set again
    // before the buffer is reused.
    len = uint32_t(buf.size());
    Lib().getStoreList(0, buf.data(), &len, &fits);   // no location: empty list
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(fits, -1);
}

} // namespace test_datablocks_cpp
