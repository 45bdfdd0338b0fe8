// The user-department rows of the users' departments, and the conversion
// of a field to numeric(19,4), for the steps that call them.
#include "tools/vx_setup/steps/engine/usersync.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/fields.h"
#include "tools/vx_setup/steps/engine/stepcontext.h"
#include "tools/vx_setup/steps/engine/stepengine.h"
#include "tools/vx_setup/steps/engine/stepkit.h"

#include <QtCore/QStringList>

#include <memory>

// Walks the type 1 users once, probes MEDDEP for each user's department pair and inserts a row
// where the probe comes back empty; the other function reads a field's stored properties and files
// an altered declaration with the caller's TDbStruct. Both work through dm.StepAccess(), but only
// the first writes rows itself. The users query stays open for the whole loop, so its four TField
// pointers are looked up once and read the current user on each pass.
void Synchronize_MEDDEP_and_MEDECINS(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    const std::unique_ptr<TLightQuery> users = OpenQuery(
        access, QStringLiteral("select MEDECINS_ID, FM_DEP_ID, SPECIALISATION_ID, ARCHIVE from MEDECINS where TYPE = 1"));
    if (users->Eof())
        return;
    // Stays empty when VERSION has no DATABASE row, and the progress title is then just "Version
    // ". The inner block frees this query before the loop starts.
    QString version;
    {
        const std::unique_ptr<TLightQuery> q =
            OpenQuery(access, QStringLiteral("select VERSION from VERSION where MODULE = 'DATABASE'"));
        if (!q->Eof())
            version = q->GetField(0)->AsString();
    }
    const std::unique_ptr<TStepProgress> progress =
        dm.StartProgress(QStringLiteral("Version ") + version, users->GetRecordCount());

    // The probe keeps one text and only changes its parameters; the insert gets a new text for
    // each row, since its column list depends on which user fields are null.
    TLightQuery existing, insert;
    existing.SetAccess(access);
    existing.MacroCheck = false;
    existing.SetSQL(QStringLiteral("select MEDDEP_ID, MEDECINS_ID, FM_DEP_ID from MEDDEP where "
                                   "(MEDECINS_ID = :MEDECINS_ID) and (FM_DEP_ID = :FM_DEP_ID)"));
    insert.SetAccess(access);
    insert.MacroCheck = false;
    TField *user = users->FieldByName(QStringLiteral("MEDECINS_ID"));
    TField *department = users->FieldByName(QStringLiteral("FM_DEP_ID"));
    TField *speciality = users->FieldByName(QStringLiteral("SPECIALISATION_ID"));
    TField *archive = users->FieldByName(QStringLiteral("ARCHIVE"));
    for (users->First(); !users->Eof(); users->Next()) {
        if (!department->IsNull()) {
            existing.Close();
            existing.ParamByName(QStringLiteral("MEDECINS_ID"))->SetAsInteger(user->AsInteger());
            existing.ParamByName(QStringLiteral("FM_DEP_ID"))->SetAsInteger(department->AsInteger());
            existing.Open();
            // Read before Close, because Eof speaks of the open result.
            const bool missing = existing.Eof();
            existing.Close();
            if (missing) {
                // The key is drawn only once the row is known to be missing, so a repeated run
                // uses up no keys for pairs already there.
                const int key = access->GetID(QStringLiteral("MEDDEP"), QString(), 1);
                QStringList columns = {QStringLiteral("MEDDEP_ID"), QStringLiteral("MEDECINS_ID"),
                                       QStringLiteral("FM_DEP_ID")};
                if (!speciality->IsNull())
                    columns << QStringLiteral("SPECIALISATION_ID");
                if (!archive->IsNull())
                    columns << QStringLiteral("ARCHIVE");
                insert.Close();
                // The first colon stands in the literal, the others come from the separator: with
                // a null ARCHIVE the text ends "SPECIALISATION_ID) values (:MEDDEP_ID,
                // :MEDECINS_ID, :FM_DEP_ID, :SPECIALISATION_ID)".
                insert.SetSQL(QStringLiteral("insert MEDDEP (") + columns.join(QStringLiteral(", ")) +
                              QStringLiteral(") values (:") + columns.join(QStringLiteral(", :")) +
                              QStringLiteral(")"));
                insert.ParamByName(QStringLiteral("MEDDEP_ID"))->SetAsInteger(key);
                insert.ParamByName(QStringLiteral("MEDECINS_ID"))->SetAsInteger(user->AsInteger());
                insert.ParamByName(QStringLiteral("FM_DEP_ID"))->SetAsInteger(department->AsInteger());
                // These null tests must match those that built the column list, since a parameter
                // exists only for a column named there.
                if (!speciality->IsNull())
                    insert.ParamByName(QStringLiteral("SPECIALISATION_ID"))->SetAsInteger(speciality->AsInteger());
                if (!archive->IsNull())
                    insert.ParamByName(QStringLiteral("ARCHIVE"))->SetAsInteger(archive->AsBoolean() ? 1 : 0);
                insert.ExecSQL();
            }
        }
        progress->Step();
    }
}

void ConvertFieldToNumeric(TdmMedicine &dm, TDbStruct *AStruc, const QString &FieldName)
{
    if (!AStruc)
        RaiseDBKernelError(QStringLiteral("procedure TdmMedicine710.ConvertFieldToNumeric: AStruc is not assigned"));
    TDBAccess *access = dm.StepAccess();
    if (!access->TablePropsList || access->TablePropsList->Count() == 0)
        access->LoadMetadata();
    // The table is taken from AStruc's current description, so the step must have declared it
    // before this call.
    const TTableProps *table = access->FindTableProps(AStruc->CurrentTable()->TableName);
    const TFieldProps *field = table ? table->FindField(FieldName) : nullptr;
    if (!field)
        return;
    TFieldOptions options;
    if (field->Required)
        options.Include(foRequired);
    if (!field->Visible)
        options.Include(foHidden);
    // 19 digits in all with 4 after the point, which leaves 15 before it.
    AStruc->AddField(FieldName, QString(), dtNumeric, 19, 4, options, uaAlter, field->GetLabel());
}
