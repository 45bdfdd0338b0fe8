// Whether a data-aware control holds a value, as the data layer answers it.
#include "orv_lib/common/core/singletons.h"
#include "orv_lib/common/data/orvclientdataset.h"

#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace test_fieldvalues_cpp {

TEST(FieldValues, ControlsAskTheirFieldForAValue)
{
    InitDataFieldHelpers();
    auto ds = std::make_unique<TOrvClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    ds->CreateDataSet();
    ds->AppendRecord({QVariant(), QString()});
    TField *bound = nullptr;
    QLineEdit control;
    AddDataLinkQuery([&](QObject *c, TObject *&f) {
        f = bound;
        return c == &control;
    });
    const auto hasValue = [&](const char *field) {
        bound = ds->FieldByName(QString::fromLatin1(field));
        return GetComponentHelperCache()->GetHelper(&control)->HasValue();
    };
    // An empty text and a null number hold nothing; 0 is a value.
    EXPECT_FALSE(hasValue("NAME"));
    EXPECT_FALSE(hasValue("ID"));
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("x"));
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(0);
    EXPECT_TRUE(hasValue("NAME"));
    EXPECT_TRUE(hasValue("ID"));
    ClearComponentHelperHooks();
}

} // namespace test_fieldvalues_cpp
