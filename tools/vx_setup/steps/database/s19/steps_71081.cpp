// The DATABASE steps from 71081 on: the debit amount of invoices, the
// floors of the stock functions on a date, prepaid tickets and service
// lines with the procedure that moves the cancellation date of a
// programme attachment along its paid prepaid periods, the update
// triggers of service lines and attachments, the glossary marks of the
// record forms.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_71081_cpp {

// ------------------------------------------------------------ helpers

// The texts one after the other through RIns in one transaction, then the
// grant line given.
void createInTransaction(TdmMedicine &dm, const QStringList &texts, const QString &grants)
{
    dm.StepAccess()->InTransaction([&] {
        for (const QString &text : texts)
            RunThroughRIns(dm, text);
        if (!grants.isEmpty())
            RunThroughRIns(dm, grants);
    });
}

// The prepaid-service key of FM_PARAMS as an integer: 0 without the row,
// when it is empty or no number.
int prepaidService(TdmMedicine &dm)
{
    const TStepRows r = OpenRows(dm, QStringLiteral("select prm_value from fm_params where prm_name = 'PREPAID_SERV_ID'"));
    if (r.IsEmpty())
        return 0;
    bool ok = false;
    const int key = r.Values.first().value(0).toString().trimmed().toInt(&ok);
    return ok ? key : 0;
}

QString renderPrepaiedBilldetText(bool alter)
{
    QString text = ResourceProcedureText(QStringLiteral("db_renderprepaiedbilldet_71086"));
    if (alter)
        text.replace(0, int(qstrlen("CREATE")), QStringLiteral("ALTER"));
    return text;
}

// ------------------------------------------------------------ the steps

// ---- invoices and stock functions

void SetVersion71081(TdmMedicine &dm)
{
    dm.RunBatchedUpdate(QStringLiteral("FM_INVOICE"), QStringLiteral("FM_INVOICE_ID"),
                        QStringLiteral("update FM_INVOICE set DEBT_AMOUNT = TOTAL_AMOUNT where "
                                       "FM_INVOICE.FM_INVOICE_ID between :FIRST_VALUE and :LAST_VALUE"));
}

// The quantity of a batch and of a product on a date is never below 0.
void SetVersion71082(TdmMedicine &dm)
{
    createInTransaction(dm,
                        {ResourceProcedureText(QStringLiteral("db_dmgetlotquantityondate_71082")),
                         ResourceProcedureText(QStringLiteral("db_dmgetquantityondate_71082"))},
                        QString());
}

// ---- prepaid tickets and service lines

void SetVersion71083(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_BILL").NoBooleanFill().AddField("IS_PREPAID", st::Logical, "", "Предоплатный талон");
    b.AlterTable("FM_BILLDET").NoBooleanFill().AddField("IS_PREPAID", st::Logical, "", "Предоплатная услуга");
}

// The lines of the prepaid service are prepaid, and so is a ticket with
// such a line; nothing changes without that service.  A ticket is marked
// from all its lines at once.
void SetVersion71084(TdmMedicine &dm)
{
    const int service = prepaidService(dm);
    if (service == 0)
        return;
    dm.RunBatchedUpdate(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID"),
                        QStringLiteral("update FM_BILLDET set IS_PREPAID = case when FM_SERV_ID = %1 then 1 else 0 end "
                                       "\r\nwhere FM_BILLDET_ID between :FIRST_VALUE and :LAST_VALUE")
                            .arg(service));
    dm.RunBatchedUpdate(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID"),
                        ResourceText(QStringLiteral("db_fm_bill_71084_prepaid")), QStringLiteral("1"));
}

// ---- glossary marks of the record forms

// The three pages of every model take its glossary marks.
void SetVersion71085(TdmMedicine &dm)
{
    dm.StepAccess()->LoadMetadata();
    std::unique_ptr<TDBCache> exams = LoadAll(dm, QStringLiteral("EXAMENS"), QStringLiteral("*"));
    exams->SetIndexFieldNames(QStringLiteral("MODELS_ID;EXAMEN_NUMBER"));
    std::unique_ptr<TDBCache> models = LoadAll(dm, QStringLiteral("MODELS"), QStringLiteral("*"));
    models->SetIndexFieldNames(QStringLiteral("MODELS_ID"));
    static const struct
    {
        int page;
        const char *mark;
    } pages[] = {{-1, "ANT_GLOSSAIRE"}, {-2, "FP_GLOSSAIRE"}, {-3, "DM_GLOSSAIRE"}};
    for (models->First(); !models->Eof(); models->Next()) {
        const int model = models->FieldByName(QStringLiteral("MODELS_ID"))->AsInteger();
        for (const auto &p : pages) {
            if (!exams->FindKey({model, p.page}))
                continue;
            exams->Edit();
            exams->FieldByName(QStringLiteral("GLOSSAIRE"))->SetValue(models->FieldByName(QLatin1String(p.mark))->Value());
            exams->Post();
        }
    }
}

// ---- the prepaid periods of programme attachments

void SetVersion71086(TdmMedicine &dm)
{
    createInTransaction(dm, {renderPrepaiedBilldetText(false)}, QStringLiteral("GRANT ALL ON RenderPrepaiedBilldet TO public"));
}

// A paid or unpaid prepaid line moves its attachment's end.
void SetVersion71087(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILLDET").TriggerSql(tpUpdateBody, "db_fm_billdet_71087_update_body");
}

void SetVersion71088(TdmMedicine &dm)
{
    createInTransaction(dm, {renderPrepaiedBilldetText(true)}, QStringLiteral("GRANT ALL ON RenderPrepaiedBilldet TO public"));
}

// A changed cancellation date marks the attachment changed only where the
// contract does not move it on payment.
void SetVersion71089(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_CLINK_PATIENTS").TriggerSql(tpUpdateBody, "db_fm_clink_patients_71089_update_body");
}

const TStepEntry Entries[] = {
    {"SetVersion71081", &SetVersion71081},          {"SetVersion71082", &SetVersion71082, {70333}},
    {"SetVersion71083", &SetVersion71083},          {"SetVersion71084", &SetVersion71084},
    {"SetVersion71085", &SetVersion71085},          {"SetVersion71086", &SetVersion71086},
    {"SetVersion71087", &SetVersion71087},          {"SetVersion71088", &SetVersion71088},
    {"SetVersion71089", &SetVersion71089},
};

} // namespace steps_71081_cpp

extern const TStepTable Steps71081 = CarryingStepTable("steps_71081.cpp", steps_71081_cpp::Entries);
