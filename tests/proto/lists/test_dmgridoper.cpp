// The grid operator's data module: its texts, the three picture lists of
// the search-mode combos and the filter description template.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/config/cfgres.h"
#include "orv_lib/proto/lists/dmgridoper.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace test_dmgridoper {

// Creates a fresh module under its own owner for each test, so changes to the filter template do
// not carry over.
class GridOperatorModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registered before creation, so that CreateDataModule finds what it needs for this class.
        RegisterGridOperatorModule();
        dm.reset(CreateDataModule<TdmGridOperator>(&owner));
    }
    TComponent owner;
    // Declared after the owner so that it is destroyed before it. The module then leaves its owner
    // in time. In the other order the owner would delete the module and this pointer would delete
    // it again.
    std::unique_ptr<TdmGridOperator> dm;
};

TEST_F(GridOperatorModule, TextsByNumber)
{
    // The position in this table is the text's number, counted from 1: "Равно" is 4 and "Итого:"
    // is 12. Inserting a text in the middle shifts the numbers of all that follow.
    const char *const texts[] = {"Начинается с",
                                 "Содержит",
                                 "Кончается на",
                                 "Равно",
                                 "Все значения",
                                 "Ошибка",
                                 "Не определен грид.",
                                 "Не определен источник данных для грида.",
                                 "Не определен DataSet",
                                 "DataSet должен быть типа TDbCache.",
                                 "Подсуммы:",
                                 "Итого:",
                                 "Выделенные",
                                 "Очистить все фильтры"};
    int n = 0;
    for (const char *t : texts)
        EXPECT_EQ(dm->LC1->GetConst(++n), QString::fromUtf8(t)) << n;
    EXPECT_EQ(dm->LC1->objectName(), QStringLiteral("LC1"));
}

TEST_F(GridOperatorModule, OnePicturePerOperatorEachOfItsOwn)
{
    // The number of pictures must match the operators of each combo: 6 for strings, 5 for numbers
    // and 6 for dates.
    const struct {
        TCfgImageList *List;
        const char *Name;
        int Count;
    } lists[] = {{dm->ImgStrLstCombo, "ImgStrLstCombo", 6},
                 {dm->ImgNumLstCombo, "ImgNumLstCombo", 5},
                 {dm->ImgDateLstCombo, "ImgDateLstCombo", 6}};
    for (const auto &l : lists) {
        SCOPED_TRACE(l.Name);
        EXPECT_EQ(l.List->objectName(), QString::fromLatin1(l.Name));
        EXPECT_EQ(l.List->Width, 19);
        EXPECT_EQ(l.List->Height, 12);
        // Stops the test on a wrong count, since the loop below would otherwise ask for pictures
        // that do not exist.
        ASSERT_EQ(l.List->Count, l.Count);
        QSet<QByteArray> seen;
        for (int i = 0; i < l.Count; ++i) {
            // One common format makes the bytes of two pictures comparable and gives each pixel an
            // alpha value. A row takes 19 * 4 = 76 bytes without padding, so a picture is 76 * 12
            // = 912 bytes.
            const QImage img = l.List->Image(i).convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(img.size(), QSize(19, 12));
            // The byte array copies the pixels, so the set can keep them after the image of this
            // round is gone.
            const QByteArray bits(reinterpret_cast<const char *>(img.constBits()), int(img.sizeInBytes()));
            EXPECT_FALSE(seen.contains(bits)) << "picture " << i << " repeats another";
            seen.insert(bits);
            // One pixel that is not fully transparent is enough, and both loops stop at it.
            bool drawn = false;
            for (int y = 0; y < img.height() && !drawn; ++y)
                for (int x = 0; x < img.width() && !drawn; ++x)
                    drawn = qAlpha(img.pixel(x, y)) != 0;
            EXPECT_TRUE(drawn) << "picture " << i << " is empty";
        }
    }
}

// The three lists side by side, four times as large, for a look by eye.
TEST_F(GridOperatorModule, PicturesOnRequest)
{
    // Runs on demand: without the variable the test is skipped and writes nothing. The named
    // folder has to exist, as saving does not create it.
    const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "ORV_SCREENSHOT_DIR not set";
    TCfgImageList *lists[] = {dm->ImgStrLstCombo, dm->ImgNumLstCombo, dm->ImgDateLstCombo};
    // The sheet is 124 by 42 pixels. The sixth picture of a row starts at 2 + 5 * 19 = 97 and ends
    // before 116, and the third row starts at 28 and ends before 40, so all of them fit.
    QImage sheet(6 * 19 + 10, 3 * 12 + 6, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < lists[r]->Count; ++i)
            p.drawImage(2 + i * 19, 2 + r * 13, lists[r]->Image(i));
    // The painter must let go of the image before it is scaled and saved.
    p.end();
    EXPECT_TRUE(sheet.scaled(sheet.size() * 4).save(QDir(out).filePath(QStringLiteral("gridoper_combo_images.png"))));
}

TEST_F(GridOperatorModule, FilterTemplateFieldsInOrder)
{
    // The order matters as well as the content, because fields are compared by index. A size of 0
    // stands for types whose size is not compared.
    const struct {
        const char *Name;
        TFieldType Type;
        int Size;
    } fields[] = {
        {"SHOW", ftBoolean, 0},         {"FILTER_ID", ftInteger, 0},   {"GROUP_ID", ftInteger, 0},
        {"SUB_ID", ftInteger, 0},       {"SGROUP_ID", ftInteger, 0},   {"GROUP_TITLE", ftString, 150},
        {"SUB_TITLE", ftString, 150},   {"SGROUP_TITLE", ftString, 150}, {"TITLE", ftString, 150},
        {"TABLE_ALIAS", ftString, 30},  {"REQUEST", ftInteger, 0},     {"FILTER_LIST", ftMemo, 0},
        {"FILTER_KIND", ftString, 1},   {"FID", ftInteger, 0},         {"FILTER_SOURCE", ftString, 1},
        {"PRM_NAME", ftString, 30},     {"REFERENCE", ftString, 255},  {"TYPE", ftString, 1},
        {"F1", ftString, 5},            {"OP_CTRL", ftInteger, 0},     {"F2", ftString, 5},
        {"TABLE_NAME", ftString, 30},   {"NAME", ftString, 30},        {"CTRL", ftInteger, 0},
        {"LOOKUP_TABLE", ftString, 30}, {"ALIAS", ftString, 30},       {"GLOBAL", ftBoolean, 0},
        {"HIDDEN", ftBoolean, 0},       {"IN_TYPE", ftString, 1},      {"GLOBAL_ID", ftInteger, 0},
        {"ORDER", ftInteger, 0},        {"IN1", ftInteger, 0},         {"IN2", ftInteger, 0},
        {"DEF_VALUE", ftString, 15},    {"FTYPE", ftString, 1},        {"EXPR", ftMemo, 0},
        {"USE_TIME", ftBoolean, 0},     {"SPLIT_CTRL", ftInteger, 0},  {"YEAR4", ftBoolean, 0},
        {"AGGREGATE", ftBoolean, 0},    {"AF_BTN", ftInteger, 0},      {"AF_LIST1", ftInteger, 0},
        {"AF_LIST2", ftInteger, 0},     {"AF_EXISTS", ftBoolean, 0},   {"REQUIRED", ftBoolean, 0},
        {"CONV", ftBoolean, 0},
    };
    TOrvClientDataSet *flt = dm->TFlt;
    EXPECT_EQ(flt->objectName(), QStringLiteral("TFlt"));
    EXPECT_TRUE(flt->Filtered());
    EXPECT_EQ(flt->FilterOptions(), int(foCaseInsensitive));
    // The loop indexes the table of expected fields by the data set's own count, so a longer data
    // set must stop here.
    ASSERT_EQ(flt->FieldCount(), int(std::size(fields)));
    for (int i = 0; i < flt->FieldCount(); ++i) {
        SCOPED_TRACE(fields[i].Name);
        TField *f = flt->Fields()[i];
        EXPECT_EQ(f->FieldName(), QString::fromLatin1(fields[i].Name));
        EXPECT_EQ(f->DataType(), fields[i].Type);
        if (fields[i].Type == ftString) {
            EXPECT_EQ(f->Size(), fields[i].Size);
        }
    }

    // The template holds rows; its filter ignores letter case.
    flt->CreateDataSet();
    for (const char *alias : {"Pat", "doc"}) {
        flt->Append();
        flt->FieldByName("ALIAS")->SetAsString(QString::fromLatin1(alias));
        flt->FieldByName("FILTER_LIST")->SetAsString(QStringLiteral("1\r\n2"));
        flt->Post();
    }
    // Filtering is already on, so setting the text is enough to apply it. 'PAT' matches the stored
    // "Pat" and hides "doc", which leaves 1 row.
    flt->SetFilter(QStringLiteral("ALIAS = 'PAT'"));
    EXPECT_EQ(flt->RecordCount(), 1);
    flt->First();
    EXPECT_EQ(flt->FieldByName("ALIAS")->AsString(), QStringLiteral("Pat"));
}

TEST_F(GridOperatorModule, LivesAndDiesWithItsOwner)
{
    auto *owner2 = new TComponent;
    auto *module = CreateDataModule<TdmGridOperator>(owner2);
    // Becomes null when the module is destroyed. The raw pointer would not show this and must not
    // be used after the owner is deleted.
    QPointer<TdmGridOperator> watch(module);
    EXPECT_EQ(module->ClassName(), QStringLiteral("TdmGridOperator"));
    delete owner2;
    EXPECT_TRUE(watch.isNull());
}

} // namespace test_dmgridoper
