#pragma once
// The structure engine's ground: a connected access on a fresh stand-in
// with the schema engine's metadata tables, a recording dialog in the
// application factory, and a table description bound to version 2
// ("DBVersion2") of that access.  The tests add their tables and columns.

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "tests/support/kernel_db.h"
#include "tests/support/recording_dialog.h"

#include <memory>

namespace struct_engine_fixture {

class StructEngineTest : public kernel_db::StandinAccessTest
{
protected:
    explicit StructEngineTest(const QString &database) : StandinAccessTest(database) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        dialog = std::make_shared<test_support::RecordingDialog>();
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
        kernel_db::CreateSchemaMetadataTables(access);
    }
    void TearDown() override
    {
        TOrvAppComponentFactory::Instance().Reset();
        StandinAccessTest::TearDown();
    }

    // The description descName of table, to be applied with action.
    void describe(const QString &table, const QString &descName, TUpgradeAction action)
    {
        version.SetName(QStringLiteral("DBVersion2"));
        version.SetAccess(&access);
        desc.SetName(descName);
        desc.SetDBVersion(&version);
        desc.TableName = table;
        desc.UpgradeAction = action;
    }
    // A column the description creates, with its custom data (UTF-8) or
    // its precision.
    TFieldItem *field(const char *name, TDataType type, int size, const char *custom)
    {
        TFieldItem *f = field(name, type, size);
        f->Custom->SetText(QString::fromUtf8(custom));
        return f;
    }
    TFieldItem *field(const char *name, TDataType type, int size = 0, int prec = 0)
    {
        TFieldItem *f = desc.Fields->Add();
        f->FieldName = QString::fromLatin1(name);
        f->DataType = type;
        f->Size = size;
        f->Precision = prec;
        f->UpgradeAction = uaCreate;
        return f;
    }

    std::shared_ptr<test_support::RecordingDialog> dialog;
    TDBVersion version;
    TTableStruct desc;
};

} // namespace struct_engine_fixture
