// The units of measure of the drug migration (normalized names, the first
// matching prefix, found or added rows) and the doctors' photos made JPEGs
// of at most 600 pixels: scaled, converted, left alone, or kept as they are
// when this system cannot read them.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/data/fields.h"
#include "tests/support/kernel_db.h"
#include "tools/vx_setup/migrations/imagefieldutils.h"
#include "tools/vx_setup/migrations/migratedrugs.h"
#include "tools/vx_setup/support/setupvalues.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

namespace test_migrateimages_cpp {

// The Russian literals are UTF-8 in the source and must be decoded as such.
QString u(const char *s) { return QString::fromUtf8(s); }

using RecordingDialog = test_support::RecordingDialog;

// Gives both groups of tests a database with a key counter table, a dialog that records, and
// helpers to declare a table with its metadata.
class MigrateDb : public kernel_db::StandinAccessTest
{
protected:
    MigrateDb() : StandinAccessTest(QStringLiteral("migrateimages")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        dialog = std::make_shared<RecordingDialog>();
        // Every message is kept and answered with OK, so a message neither blocks a test nor goes
        // unnoticed.
        dialog->recordAll = true;
        dialog->answer = RecordingDialog::Always(mbOK);
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
        access.ExecSQL("create table ID_VALUES(KEY_NAME varchar(30) not null primary key, LAST_VALUE int null)");
    }
    void TearDown() override
    {
        // Both helper objects are shared instances. They are freed while the database is still
        // open, and the next test gets new ones without the log callback of this one.
        FreeMigrateDrugs();
        FreeImageFieldUtils();
        TOrvAppComponentFactory::Instance().Reset();
        StandinAccessTest::TearDown();
    }
    // One field as METAFIELD describes it; the size matters for strings, which are cut to it.
    struct Column
    {
        const char *name;
        int type;
        int size;
    };
    // Writes the metadata rows, creates the real table from ddl and starts its key counter. The
    // column list and ddl must agree, since nothing here compares them, and the caller must run
    // LoadMetadata after its last table.
    void table(const char *name, const char *key, std::initializer_list<Column> columns, const char *ddl)
    {
        access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND, TRACE_LOG) "
                                      "values (%1, %2, '', 'T', 'F')")
                           .arg(SqlStr(QLatin1String(name)), SqlStr(QLatin1String(key))));
        // Raised before use, so the fields are numbered from 1 in the order of the list.
        int ord = 0;
        for (const Column &c : columns)
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values (%1, %2, %3, %4, 'F', 'T', %5, '')")
                               .arg(SqlStr(QLatin1String(name)), SqlStr(QLatin1String(c.name)), QString::number(++ord),
                                    QString::number(c.type), QString::number(c.size)));
        access.ExecSQL(QString::fromUtf8(ddl));
        // 100 is the last number given out, so the first row added by the code under test gets
        // 101.
        access.ExecSQL(QStringLiteral("insert into ID_VALUES values (%1, 100)").arg(SqlStr(QLatin1String(name))));
    }
    QVariant value(const QString &sql) { return access.SelectValue(sql); }
    std::shared_ptr<RecordingDialog> dialog;
};

// ---------------------------------------------------------------- measures

class Measures : public MigrateDb
{
protected:
    void SetUp() override
    {
        MigrateDb::SetUp();
        table("DM_MEASURE", "DM_MEASURE_ID",
              {{"DM_MEASURE_ID", dtInteger, 0},
               {"LABEL", dtString, 10},
               {"CODE", dtString, 10},
               {"FULL_NAME", dtString, 40},
               {"IS_GOODS", dtBoolean, 0},
               {"IS_PATDIREC", dtBoolean, 0}},
              "create table DM_MEASURE(DM_MEASURE_ID int not null primary key, LABEL varchar(10), "
              "CODE varchar(10), FULL_NAME varchar(40), IS_GOODS bit, IS_PATDIREC bit)");
        // The keys 1 and 2 are set by hand and lie below the counter, so a found unit and an added
        // one can be told apart by number.
        access.ExecSQL(u("insert DM_MEASURE values(1, 'амп.', 'A1', 'ампулы', 0, 0)"));
        access.ExecSQL(u("insert DM_MEASURE values(2, 'мл', 'ML', 'миллилитр', 0, 0)"));
        // The metadata was inserted with plain SQL, so it has to be loaded before field lengths
        // can be looked up.
        access.LoadMetadata();
    }
};

TEST_F(Measures, ShortNamesTakeTheFirstMatchingPrefix)
{
    // The full name decides when the short one is blank: an empty short name with флаконы gives
    // фл. In Bulk comes back merely in small letters.
    const struct
    {
        const char *shortName, *fullName, *expected;
    } cases[] = {
        {"Ампулы", "", "амп."},
        {"", "флаконы", "фл."},
        {"пластиковые контейнеры", "", "пласт."}, // line 37 wins over line 64
        {"пластмассовая емкость", "", "пласт."},
        {"&nbsp;Упак.", "", "уп."},
        {"In Bulk", "", "in bulk"},
        {"мл", "миллилитр", "мл"},
        {"  ", "  шприц-тюбик ", "шпр."},
    };
    TdmMigrateDrugs *dm = dmMigrateDrugs();
    // The short name passes through HtmlToPlainText first, which is what makes &nbsp;Упак. start
    // with its letters; the full name goes in as it is.
    for (const auto &c : cases)
        EXPECT_EQ(dm->ResolveShortName(HtmlToPlainText(u(c.shortName)), u(c.fullName)), u(c.expected))
            << c.shortName << " / " << c.fullName;
    EXPECT_TRUE(TdmMigrateDrugs::SameMeasureName(u("амп"), u("А.М,П.")));
    // Entities are decoded before blanks, commas and points are dropped, so &nbsp; vanishes while
    // &amp; stays as a plain ampersand.
    EXPECT_EQ(TdmMigrateDrugs::NormalizeMeasureName(u(" 5&nbsp;мл, &amp; доза.")), u("5мл&доза"));
}

TEST_F(Measures, GetAddMeasureFindsOrAddsTheUnit)
{
    TdmMigrateDrugs *dm = dmMigrateDrugs();
    // Points, blanks and letter case do not count.
    EXPECT_EQ(dm->GetAddMeasure(u("амп"), QString(), u("Ампулы"), &access), 1);
    EXPECT_EQ(dm->GetAddMeasure(u("М.Л."), QString(), QString(), &access), 2);
    // A code alone finds by the code; nothing given finds nothing.
    EXPECT_EQ(dm->FindMeasure(QString(), QStringLiteral("ml"), QString(), &access), 2);
    // -1 means not found, and empty arguments must give it instead of matching the first row.
    EXPECT_EQ(dm->FindMeasure(QString(), QString(), QString(), &access), -1);
    // The name belongs to row 1 and the code to row 2. Both must fit the same row, so neither is
    // returned.
    EXPECT_EQ(dm->FindMeasure(u("амп"), QStringLiteral("ML"), QString(), &access), -1);

    // No short name is given; it is derived from the full one, so флаконы is stored under the
    // label фл.
    const int added = dm->GetAddMeasure(QString(), QStringLiteral("FL"), u("флаконы"), &access);
    EXPECT_EQ(added, 101);
    EXPECT_EQ(value(QStringLiteral("select LABEL + '|' + CODE + '|' + FULL_NAME from DM_MEASURE where DM_MEASURE_ID = 101"))
                  .toString(),
              u("фл.|FL|флаконы"));
    // All three rows count, which shows that the new one has 0 in both flags: a null would not
    // satisfy the comparison.
    EXPECT_EQ(value(QStringLiteral("select count(*) from DM_MEASURE where IS_GOODS = 0 and IS_PATDIREC = 0")).toInt(), 3);
    // A second call finds the row just added.
    EXPECT_EQ(dm->GetAddMeasure(QString(), QString(), u("Флаконы"), &access), 101);
    // A full name longer than its column is cut before it is compared.
    EXPECT_EQ(dm->GetAddMeasure(u("сиропы"), QString(), u("сироп в бутылках темного стекла по 100 мл и более"), &access),
              102);
    // The name has 49 characters and the column holds 40, so it is stored cut in the middle of a
    // word.
    EXPECT_EQ(value(QStringLiteral("select FULL_NAME from DM_MEASURE where DM_MEASURE_ID = 102")).toString().size(), 40);
}

TEST_F(Measures, RefusalsNameTheReason)
{
    TdmMigrateDrugs *dm = dmMigrateDrugs();
    // Returns the message of the exception, or a marker when there was none, so a refusal that did
    // not happen shows as a readable difference.
    auto error = [](const std::function<void()> &fn) {
        try {
            fn();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QStringLiteral("<none>");
    };
    EXPECT_EQ(error([&] { dm->GetAddMeasure(u("амп"), QString(), QString(), nullptr); }),
              QStringLiteral("TdmMigrateDrugs.GetAddMeasure : ADBAccess is not assigned"));
    // A code is enough to find a unit but not to add one: with both names blank, one a space and
    // one an HTML blank, there is no label to store.
    EXPECT_EQ(error([&] { dm->GetAddMeasure(u(" "), QStringLiteral("X"), u("&nbsp;"), &access); }),
              u("TdmMigrateDrugs.GetAddMeasure :\r\nНевозможно добавить единицу измерения.\r\n"
                "Короткое название единицы измерения пустое."));
    EXPECT_EQ(error([&] { TrimStrToFieldLength(nullptr, u("x"), QStringLiteral("LABEL")); }),
              QStringLiteral("function TrimStrToFieldLength : ATP is not assigned"));
    // Still the two rows of SetUp, so no refused call left a row behind.
    EXPECT_EQ(value(QStringLiteral("select count(*) from DM_MEASURE")).toInt(), 2);
}

// ------------------------------------------------------------------ photos

QByteArray picture(int width, int height, const char *format)
{
    // Draws a picture of the given size with a rectangle of another colour in its middle and
    // returns it encoded in the given format.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QPainter p(&image);
    p.fillRect(width / 4, height / 4, width / 2, height / 2, QColor(230, 200, 40));
    // The painter has to let go of the image before it is saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

class Photos : public MigrateDb
{
protected:
    void SetUp() override
    {
        MigrateDb::SetUp();
        table("MEDECINS", "MEDECINS_ID", {{"MEDECINS_ID", dtInteger, 0}, {"NOM", dtString, 30}, {"PRENOM", dtString, 30}},
              "create table MEDECINS(MEDECINS_ID int not null primary key, NOM varchar(30), PRENOM varchar(30))");
        table("MEDECINS_INFO", "MEDECINS_INFO_ID",
              {{"MEDECINS_INFO_ID", dtInteger, 0},
               {"MEDECINS_ID", dtInteger, 0},
               {"Photo", dtGraphic, 0},
               {"PHOTO_FILE_EXT", dtString, 10}},
              "create table MEDECINS_INFO(MEDECINS_INFO_ID int not null primary key, MEDECINS_ID int, "
              "Photo image null, PHOTO_FILE_EXT varchar(10))");
        access.LoadMetadata();
        // Taken after LoadMetadata; the log callback refers to this fixture, and the base TearDown
        // frees the object before the fixture ends.
        utils = ImageFieldUtils();
        utils->Log = [this](const QString &line) { log << line; };
    }
    // Inserts a doctor and the photo row under the same id, so one number serves for both tables.
    // A null byte array becomes an SQL null, other bytes a hex literal.
    void doctor(int id, const QByteArray &photo, const char *ext)
    {
        access.ExecSQL(QStringLiteral("insert MEDECINS values(%1, 'Doe', 'Jane')").arg(id));
        access.ExecSQL(QStringLiteral("insert MEDECINS_INFO values(%1, %1, %2, %3)")
                           .arg(QString::number(id), photo.isNull() ? QStringLiteral("null") : QStringLiteral("0x") + QString::fromLatin1(photo.toHex()),
                                SqlStr(QLatin1String(ext))));
    }
    QByteArray photo(int id)
    {
        return value(QStringLiteral("select Photo from MEDECINS_INFO where MEDECINS_INFO_ID = %1").arg(id)).toByteArray();
    }
    QString ext(int id)
    {
        return value(QStringLiteral("select PHOTO_FILE_EXT from MEDECINS_INFO where MEDECINS_INFO_ID = %1").arg(id))
            .toString();
    }
    TdmImageFieldUtils *utils = nullptr;
    QStringList log;
};

TEST_F(Photos, LargeOrNonJpegPhotosBecomeJpegsOfAtMost600Pixels)
{
    const QByteArray smallJpeg = picture(500, 400, "JPG");
    // The length 6 is passed because the literal contains zero bytes, at which the text would
    // otherwise end.
    const QByteArray wmf = QByteArray("\xd7\xcd\xc6\x9a\x00\x00", 6) + QByteArray(60, '\x01');
    doctor(1, picture(1200, 900, "BMP"), "BMP");
    doctor(2, smallJpeg, "jpeg");
    doctor(3, picture(500, 300, "BMP"), "bmp");
    doctor(4, wmf, "WMF");
    doctor(5, QByteArray(), "BMP");
    doctor(6, picture(1201, 901, "JPG"), "JPG");

    // Three of six rows are rewritten: 1 and 6 for their width, 3 for its format. Row 2 already
    // fits, row 4 cannot be drawn and row 5 has no photo.
    EXPECT_EQ(utils->CheckAndConvertToJPEGAllMedPhotos(&access), 3);

    // Height follows width: 900 * 600 / 1200 = 450. The second picture is narrower than 600 and
    // changes its format but not its size.
    const struct
    {
        int id;
        QSize size;
    } converted[] = {{1, {600, 450}}, {3, {500, 300}}, {6, {600, 450}}}; // 901*600/1201 = 450.12
    for (const auto &c : converted) {
        QImage image;
        ASSERT_TRUE(image.loadFromData(photo(c.id), "JPG")) << c.id;
        EXPECT_EQ(image.size(), c.size) << c.id;
        EXPECT_EQ(ext(c.id), QStringLiteral("JPG")) << c.id;
    }
    // The same bytes, not just the same picture: a JPEG that fits is not encoded again, and its
    // extension keeps its spelling.
    EXPECT_EQ(photo(2), smallJpeg);
    EXPECT_EQ(ext(2), QStringLiteral("jpeg"));
    EXPECT_EQ(photo(4), wmf) << "a metafile is kept";
    EXPECT_EQ(ext(4), QStringLiteral("WMF"));
    // Just the metafile is logged; the empty photo is passed over without a line.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("WMF picture cannot be drawn"))) << log[0].toStdString();
    EXPECT_TRUE(value(QStringLiteral("select Photo from MEDECINS_INFO where MEDECINS_INFO_ID = 5")).isNull());
    EXPECT_TRUE(dialog->messages.isEmpty());
}

// The rows stand in the order of the walk: one to convert, one of an unknown kind, a damaged one,
// and one behind it that must not be reached.
TEST_F(Photos, AnUnknownExtensionIsShownAndADamagedPhotoStopsTheWalkAfterSavingTheOthers)
{
    doctor(1, picture(800, 600, "BMP"), "BMP");
    doctor(2, picture(100, 100, "PNG"), "PNG");
    doctor(3, QByteArray("not a picture at all"), "JPG");
    doctor(4, picture(700, 100, "BMP"), "BMP");
    const QByteArray damaged = photo(3);
    EXPECT_THROW(utils->CheckAndConvertToJPEGAllMedPhotos(&access), Exception);
    // The unknown extension costs a message and the walk goes on; what ends it is the damaged JPEG
    // in row 3.
    ASSERT_EQ(dialog->messages.size(), 1);
    EXPECT_EQ(dialog->messages[0], u("Неизвестное расширение файла изображения (.PNG)"));
    QImage first;
    ASSERT_TRUE(first.loadFromData(photo(1), "JPG")) << "the photo before the failure is saved";
    EXPECT_EQ(first.size(), QSize(600, 450));
    EXPECT_EQ(ext(2), QStringLiteral("PNG"));
    // The row that caused the error keeps its bytes.
    EXPECT_EQ(photo(3), damaged);
    EXPECT_EQ(ext(4), QStringLiteral("BMP")) << "the walk stopped before it";
}

TEST_F(Photos, ArgumentChecksAndHalvesRoundToEven)
{
    TImageControl image;
    QString e;
    TBlobField blob;
    TStringField text;
    auto error = [](const std::function<void()> &fn) {
        try {
            fn();
        } catch (const Exception &x) {
            return x.Message();
        }
        return QStringLiteral("<none>");
    };
    // Each call has one wrong argument among valid ones, so the message shows which check
    // answered.
    EXPECT_EQ(error([&] { utils->LoadImageFromBlobField(nullptr, &blob, &text, e); }),
              QStringLiteral("LoadImageFromBlobField : AImage is not assigned"));
    // The string field stands where the blob field belongs: it is assigned, so the check on its
    // type has to refuse it.
    EXPECT_EQ(error([&] { utils->LoadImageFromBlobField(&image, &text, &text, e); }),
              QStringLiteral("LoadImageFromBlobField : ABlobField has not a blob field type"));
    EXPECT_EQ(error([&] { utils->SaveImageToBlobField(&image, &blob, nullptr, true, e); }),
              QStringLiteral("SaveImageToBlobField : AFileExtField is not assigned"));
    EXPECT_EQ(error([&] { utils->CheckAndConvertToJPEGAllMedPhotos(nullptr); }),
              QStringLiteral("CheckAndConvertToJPEGAllMedPhotos : ADBAccess not assigned"));

    // 1000 x 5 fits to 600 x 3 (3.0); 1200 x 5 to 600 x 2 (2.5 to the even 2);
    // 1200 x 7 to 600 x 4 (3.5 to the even 4).
    for (const auto &[w, h, expected] : {std::tuple{1000, 5, 3}, {1200, 5, 2}, {1200, 7, 4}, {600, 7, 7}}) {
        TImageControl source, target;
        source.Picture.Image = QImage(w, h, QImage::Format_RGB32);
        TdmImageFieldUtils::FitToMaxWidth(&source, &target);
        EXPECT_EQ(target.Picture.Image.height(), expected) << w << "x" << h;
        // The limit itself is allowed: 600 x 7 keeps both sides, and wider pictures end at exactly
        // 600.
        EXPECT_EQ(target.Picture.Image.width(), std::min(w, 600));
    }
    // The extension comes without its point and in any letter case. PNG has no class here, which
    // is why the walk above reports it as unknown.
    EXPECT_EQ(GraphicClassForExtension(QStringLiteral("emf")), TGraphicKind::Metafile);
    EXPECT_EQ(GraphicClassForExtension(QStringLiteral("Jpeg")), TGraphicKind::Jpeg);
    EXPECT_EQ(GraphicClassForExtension(QStringLiteral("png")), TGraphicKind::None);
}

} // namespace test_migrateimages_cpp
