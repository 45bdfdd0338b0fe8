#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"

#include <QtCore/QSet>

#include "tests/common/lang/lang_fixture.h"

#include <gtest/gtest.h>

namespace {

struct LcCase {
    const char *ask;
    const char *expected;
};

TEST(TLC, LookupByNameAndNumber)
{
    TLC lc;
    lc.SetConsts(QStringList{QStringLiteral("1=A"), QStringLiteral("1=B"), QStringLiteral("Title=Liste"),
                             QStringLiteral("2=a=b"), QStringLiteral("4="), QStringLiteral("sep=x{sb:LineBreak}y"),
                             QStringLiteral("ref=<{SB:Title}|{sb:Missing}>")});
    const LcCase cases[] = {
        {"1", "A"},         // the first line of a name wins
        {"TITLE", "Liste"}, // names ignore case
        {"2", "a=b"},       // the text may hold "="
        {"4", ""},          // an empty text
        {"3", "3"},         // a missing line yields its key
        {"sep", "x\r\ny"},
        {"ref", "<Liste|Missing>"}, // markers in capitals too; a missing reference yields its name
    };
    for (const LcCase &c : cases)
        EXPECT_EQ(lc.GetConstByName(QString::fromUtf8(c.ask)), QString::fromUtf8(c.expected)) << c.ask;
    EXPECT_EQ(lc.GetConst(1), QStringLiteral("A"));
    EXPECT_EQ(lc.GetConst(77), QStringLiteral("77"));
}

TEST(TLC, ReferencesThatLoopOrNeverCloseEnd)
{
    TLC lc;
    lc.SetConsts(QStringList{QStringLiteral("self=x{sb:self}"), QStringLiteral("twice={sb:twice}{sb:twice}"),
                             QStringLiteral("a={sb:b}"), QStringLiteral("b={sb:a}"), QStringLiteral("open=x{sb:open")});
    EXPECT_TRUE(lc.GetConstByName(QStringLiteral("self")).startsWith(QStringLiteral("xxx")));
    EXPECT_FALSE(lc.GetConstByName(QStringLiteral("twice")).isEmpty());
    EXPECT_FALSE(lc.GetConstByName(QStringLiteral("a")).isEmpty());
    EXPECT_EQ(lc.GetConstByName(QStringLiteral("open")), QStringLiteral("x{sb:open"));
}

TEST(TLC, RowsRemovedAfterIndexingAreNotReadPastTheEnd)
{
    TLC lc;
    lc.SetConsts(QStringList{QStringLiteral("1=A"), QStringLiteral("2=B"), QStringLiteral("3=C")});
    EXPECT_EQ(lc.GetConst(3), QStringLiteral("C"));
    lc.Consts()->Delete(2);
    lc.Consts()->Delete(1);
    EXPECT_EQ(lc.GetConst(3), QStringLiteral("3"));
    EXPECT_EQ(lc.GetConst(1), QStringLiteral("A"));
    // Assigning the lines empties the index.
    lc.SetConsts(QStringList{QStringLiteral("1=Z")});
    EXPECT_EQ(lc.GetConst(1), QStringLiteral("Z"));
}

TEST(TLC, FormatConstPassesThroughTheHandlerAndReportsBadFormats)
{
    LangTestEnv env;
    QObject owner;
    owner.setObjectName(QStringLiteral("fOwner"));
    TLC lc(&owner);
    lc.setObjectName(QStringLiteral("lc"));
    lc.SetConsts(QStringList{QStringLiteral("1=%d of %s"), QStringLiteral("2=%d")});
    EXPECT_EQ(lc.FormatConst(1, 3, QStringLiteral("five")), QStringLiteral("3 of five"));
    TInternationalLang seen = Lang_ANY;
    lc.OnGetConst = [&](TObject *, TInternationalLang lang, int index, const QVariantList &, QString &s) {
        seen = lang;
        s += QStringLiteral("!") + QString::number(index);
    };
    EXPECT_EQ(lc.FormatConst(1, 3, QStringLiteral("five")), QStringLiteral("3 of five!1"));
    EXPECT_EQ(seen, lang_Default);
    try {
        lc.FormatConst(2, QStringLiteral("text"));
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Translate error: invalid format string [fOwner.lc(2)]\r%d"));
    }
}

} // namespace

namespace {

// The start-error sentences: every code up to 32, each named case with and
// without a name, the gaps (text 25 with the code) and success (empty).
TEST(StartErrors, EveryCodeHasItsSentence)
{
    const QString name = QStringLiteral("/opt/help/clinic.chm");
    const struct {
        int code;
        const char *text; // "%s": the name goes there
    } named[] = {
        {0, "Системе не хватает памяти, выполняемый файл испорчен или произошло ошибочное перераспределение памяти."},
        {2, "Указанный файл (%s) не найден."},
        {3, "Указанный каталог (%s) не найден."},
        {5, "Была попытка динамически связаться с задачей, была ошибка многопроцессорного выполнения или ошибка защиты сети."},
        {6, "Библиотека требует отдельных сегментов данных для каждой задачи."},
        {8, "Недостаточно памяти для запуска приложения."},
        {10, "Ошибочная версия Windows."},
        {11, "Ошибочный выполняемый файл (%s). Или это не приложение Windows, или ошибка в .ехе файле."},
        {12, "Приложение (%s) спроектировано для другой операционной системы."},
        {13, "Приложение (%s) спроектировано для MS-DOS 4.0."},
        {14, "Неизвестный тип выполняемого файла (%s)."},
        {15, "Попытка запустить приложение (%s), работающее только на более ранних версиях Windows."},
        {16, "Попытка запустить второй экземпляр приложения (%s), содержащего сегменты данных, не помеченные «только для чтения»."},
        {19, "Попытка запустить архивированный файл (%s). Файл должен быть разархивирован, прежде чем его можно будет загрузить."},
        {20, "Ошибочный файл одной из DLL, требуемой для приложения."},
        {21, "Приложение (%s) требует 32-битного расширения Windows."},
        {26, "Нарушение права доступа."},
        {27, "Файл (%s), связанный с указанной операцией не полный или ошибочный."},
        {28, "Транзакция DDE не может быть выполнена из-за нехватки времени."},
        {29, "Транзакция DDE закончилась ошибкой."},
        {30, "Транзакция DDE не может быть выполнена, поскольку выполняется другая транзакция DDE."},
        {31, "Нет приложения, связанного с файлом (%s) указанного типа, или нет файла, связанного с указанной операцией."},
        {32, "Не найдена библиотека DLL."},
    };
    QSet<int> seen;
    for (const auto &c : named) {
        SCOPED_TRACE(c.code);
        seen << c.code;
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(GetErrorCodeMessage(c.code, name), QString(text).replace(QStringLiteral("%s"), name));
        EXPECT_EQ(GetErrorCodeMessage(c.code, QString()), QString(text).replace(QStringLiteral("%s"), QString()));
    }
    for (int code = 0; code <= 32; ++code) {
        if (!seen.contains(code)) {
            EXPECT_EQ(GetErrorCodeMessage(code, name), QStringLiteral("Ошибка вызова OnHelp : Результат = %1").arg(code))
                << code;
        }
    }
    EXPECT_EQ(GetErrorCodeMessage(-5, name), QStringLiteral("Ошибка вызова OnHelp : Результат = -5"));
    EXPECT_TRUE(GetErrorCodeMessage(33, name).isEmpty());
    EXPECT_TRUE(GetErrorCodeMessage(42, QString()).isEmpty());
    // The help caller's own text stays text 1.
    EXPECT_EQ(GetOrvLocalData()->HelpLC->GetConst(1), QStringLiteral("Не задан файл справки."));
}

} // namespace
