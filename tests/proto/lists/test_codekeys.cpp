// The code-key handler registry: lookup by table and code field names in
// any case, the first match in the order of adding, none registered, and
// the list owning its handlers.
#include "orv_lib/proto/lists/codekeys.h"

#include <gtest/gtest.h>

namespace test_codekeys {

// Answers both lookup names from fixed strings and ignores keys, so a test can register any pair
// of names and tell handlers apart by pointer.
class NamedHandler : public TCodeKeyHandler
{
public:
    NamedHandler(const QString &Table, const QString &Fields, int *Freed = nullptr)
        : table_(Table), fields_(Fields), freed_(Freed)
    {
    }
    ~NamedHandler() override
    {
        // The counter is optional. When given, it must outlive the handler, because the destructor
        // writes through this pointer.
        if (freed_)
            ++*freed_;
    }
    void GetTableName(QString &Name) override { Name = table_; }
    void GetCodeFields(QString &Names) override { Names = fields_; }
    void KeyPress(TKeyPressParams &) override {}
    void KeyDown(TKeyDownParams &) override {}

private:
    QString table_, fields_;
    int *freed_;
};

class CodeKeyRegistry : public ::testing::Test
{
protected:
    // The registry is shared by the process, so handlers left in it would be found by the next
    // test.
    void TearDown() override { FreeCodeKeyHandlerList(); }
    TCodeKeyHandler *add(const QString &Table, const QString &Fields, int *Freed = nullptr)
    {
        // Ownership passes to the list. The returned pointer serves for comparing and removing,
        // and is valid until the list drops the handler.
        return EnsureCodeKeyHandlerList().Add(std::make_unique<NamedHandler>(Table, Fields, Freed));
    }
};

TEST_F(CodeKeyRegistry, FindsTheFirstHandlerOfBothNamesInAnyCase)
{
    EXPECT_EQ(FindRegisteredObject(QStringLiteral("PATIENTS"), QStringLiteral("CODE")), nullptr);

    TCodeKeyHandler *byName = add(QStringLiteral("PATIENTS"), QStringLiteral("NAME"));
    TCodeKeyHandler *byCode = add(QStringLiteral("PATIENTS"), QStringLiteral("code"));
    TCodeKeyHandler *second = add(QStringLiteral("Patients"), QStringLiteral("Code"));
    TCodeKeyHandler *cyrillic = add(QStringLiteral("ПАЦИЕНТЫ"), QStringLiteral("КОД,ИМЯ"));
    (void)second;
    // Looking up "Patients" with "CODE" passes over byName, whose fields differ, and stops at
    // byCode. The equal handler added after it is not reached. "CODE,NAME" finds nothing, since
    // the field text must match as a whole.
    const struct {
        const char *Table, *Fields;
        TCodeKeyHandler *Expected;
    } cases[] = {
        {"Patients", "CODE", byCode}, // a table match with other fields goes on to later handlers
        {"patients", "Name", byName},
        {"пациенты", "код,имя", cyrillic},
        {"PATIENTS", "CODE,NAME", nullptr},
        {"PATIENT", "CODE", nullptr},
        {"", "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Table);
        EXPECT_EQ(FindRegisteredObject(QString::fromUtf8(c.Table), QString::fromUtf8(c.Fields)), c.Expected);
    }
}

TEST_F(CodeKeyRegistry, TheListOwnsItsHandlers)
{
    int freed = 0;
    TCodeKeyHandler *a = add(QStringLiteral("A"), QStringLiteral("CODE"), &freed);
    add(QStringLiteral("B"), QStringLiteral("CODE"), &freed);
    EXPECT_EQ(EnsureCodeKeyHandlerList().Count(), 2);
    EnsureCodeKeyHandlerList().Remove(a);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(FindRegisteredObject(QStringLiteral("A"), QStringLiteral("CODE")), nullptr);
    // Frees the remaining handler while the local counter still exists. Left to TearDown, its
    // destructor would write to a variable that is gone.
    FreeCodeKeyHandlerList();
    EXPECT_EQ(freed, 2);
    // A lookup after the end makes an empty list again.
    EXPECT_EQ(FindRegisteredObject(QStringLiteral("B"), QStringLiteral("CODE")), nullptr);
    EXPECT_EQ(EnsureCodeKeyHandlerList().Count(), 0);
}

} // namespace test_codekeys
