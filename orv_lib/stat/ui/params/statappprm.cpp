#include "orv_lib/stat/ui/params/statappprm.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/stat/ui/params/statprm.h"

#include <QtCore/QDate>
#include <QtCore/QLocale>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

namespace statappprm_cpp {

// Guards the rate lookup against the changes it makes itself (one for the
// process, as every frame shares the user-interface thread).
bool &rateLookupRunning()
{
    static bool running = false;
    return running;
}

const QString conversion = QStringLiteral("Conversion");

} // namespace statappprm_cpp

TfrmStatAppPrm::TfrmStatAppPrm(QWidget *Owner) : TorvCustomForm(Owner)
{
    setObjectName(QStringLiteral("frmStatAppPrm"));
    setWindowTitle(QStringLiteral("frmStatAppPrm"));
    pCustom = new QFrame(this);
    pCustom->setObjectName(QStringLiteral("pCustom"));
    pCustom->setFrameShape(QFrame::NoFrame);
    pCustom->setGeometry(0, 0, 640, 34);
    pDevise = new QFrame(pCustom);
    pDevise->setObjectName(QStringLiteral("pDevise"));
    pDevise->setGeometry(0, 0, 640, 34);
    lDevise = new QLabel(QStringLiteral(" Валюта"), pDevise);
    lDevise->setObjectName(QStringLiteral("lDevise"));
    lDevise->setGeometry(8, 8, 60, 20);
    fDevise = new TDBLookup(pDevise);
    fDevise->setObjectName(QStringLiteral("fDevise"));
    fDevise->setGeometry(70, 6, 220, 22);
    Label3 = new QLabel(QStringLiteral("Cours date:"), pDevise);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(300, 8, 70, 20);
    fBaseDate = new QDateEdit(pDevise);
    fBaseDate->setObjectName(QStringLiteral("fBaseDate"));
    fBaseDate->setCalendarPopup(true);
    fBaseDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    fBaseDate->setGeometry(372, 6, 110, 22);
    Label4 = new QLabel(QStringLiteral("Cours:"), pDevise);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setGeometry(492, 8, 40, 20);
    fCours = new QLineEdit(pDevise);
    fCours->setObjectName(QStringLiteral("fCours"));
    fCours->setGeometry(534, 6, 100, 22);
    CDSDevise = new TOrvClientDataSet(this);
    CDSDevise->SetName(QStringLiteral("CDSDevise"));
    DSDevise = new TDataSource(this);
    DSDevise->SetName(QStringLiteral("DSDevise"));
    DSDevise->SetDataSet(CDSDevise);
}

TfrmStatAppPrm::~TfrmStatAppPrm() = default;

void TfrmStatAppPrm::FormCreate()
{
    TorvCustomForm::FormCreate();
    fDevise->SetDataSource(DSDevise);
    fDevise->SetDataField(QStringLiteral("DEVISE_ID"));
    fDevise->SetLabelFields(QStringLiteral("LIB"));
    ResetValues();
    fCours->installEventFilter(this);
    connect(fBaseDate, &QDateEdit::dateChanged, this, [this] { pckChange(); });
    connect(fCours, &QLineEdit::editingFinished, this, [this] {
        if (!CDSDevise->Active())
            return;
        CDSDevise->Edit();
        const QString text = fCours->text().trimmed();
        if (text.isEmpty())
            CDSDevise->FieldByName(QStringLiteral("COURS"))->Clear();
        else
            SetFieldFromText(CDSDevise->FieldByName(QStringLiteral("COURS")), text);
        CDSDevise->Post();
    });
    DSDevise->OnDataChange = [this](TObject *, TField *Field) { dataChanged(Field); };
}

void TfrmStatAppPrm::SaveExtra(TIniFileFake &) {}
void TfrmStatAppPrm::LoadExtra(TIniFileFake &) {}

void TfrmStatAppPrm::SaveValues(TIniFileFake &Ini)
{
    for (int i = 0; i < CDSDevise->FieldCount(); ++i) {
        TField *f = CDSDevise->Fields()[i];
        QString text = f->AsString();
        if (f->DataType() == ftDateTime || f->DataType() == ftDate)
        {
            int y = 0, m = 0, d = 0;
            if (!f->IsNull())
                DecodeDate(f->AsDateTime(), y, m, d);
            text = f->IsNull() ? QString() : QString::asprintf("%02d/%02d/%04d", d, m, y);
        }
        Ini.WriteString(statappprm_cpp::conversion, f->FieldName(), text);
    }
}

void TfrmStatAppPrm::LoadValues(TIniFileFake &Ini)
{
    if (!CDSDevise->Active())
        return;
    {
        loading_ = true;
        const auto done = OnScopeExit([&] {
            loading_ = false;
            if (CDSDevise->State() == dsEdit)
                CDSDevise->Cancel();
        });
        CDSDevise->Edit();
        for (int i = 0; i < CDSDevise->FieldCount(); ++i) {
            TField *f = CDSDevise->Fields()[i];
            const QString text = Ini.ReadString(statappprm_cpp::conversion, f->FieldName(), QString());
            if (!text.isEmpty())
                SetFieldFromText(f, text);
        }
        CDSDevise->Post();
    }
    showRecord();
}

double TfrmStatAppPrm::LookupRate() { return 1.0; }

void TfrmStatAppPrm::ResetValues()
{
    CDSDevise->Close();
    CDSDevise->FieldDefs().Clear();
    CDSDevise->FieldDefs().Add(QStringLiteral("DEVISE_ID"), ftInteger, 0);
    CDSDevise->FieldDefs().Add(QStringLiteral("BASE_DATE"), ftDateTime, 0);
    CDSDevise->FieldDefs().Add(QStringLiteral("COURS"), ftFloat, 0);
    CDSDevise->SetLogChanges(false);
    CDSDevise->CreateDataSet();
    CDSDevise->FieldByName(QStringLiteral("BASE_DATE"))->SetDisplayLabel(QStringLiteral("Cours date"));
    TField *cours = CDSDevise->FieldByName(QStringLiteral("COURS"));
    cours->SetDisplayFormat(QStringLiteral("#,##0.000000;;#"));
    cours->SetEditFormat(QStringLiteral("#.######;;#"));
    CDSDevise->FieldByName(QStringLiteral("DEVISE_ID"))->OnChange = [](TField *Sender) {
        if (Sender->AsInteger() <= 0)
            Sender->SetAsInteger(1);
    };
    loading_ = true;
    CDSDevise->Append();
    CDSDevise->Post();
    loading_ = false;
    showRecord();
}

void TfrmStatAppPrm::ApplyToForm(TStatFilterRows &) {}
void TfrmStatAppPrm::AddDescriptionLines(QStringList &) {}

void TfrmStatAppPrm::SaveToIni(TIniFileFake &Ini)
{
    SaveValues(Ini);
    SaveExtra(Ini);
}

void TfrmStatAppPrm::LoadFromIni(TIniFileFake &Ini)
{
    LoadValues(Ini);
    LoadExtra(Ini);
}

void TfrmStatAppPrm::ClearValues()
{
    if (CDSDevise->Active())
        ResetValues();
}

void TfrmStatAppPrm::FilterRecord(TDataSet *, bool &Accept) { Accept = true; }

bool TfrmStatAppPrm::BindSource(QObject *Source, TStatReport *, TDataSet *)
{
    bool converts = false;
    if (auto *batch = dynamic_cast<IStatPrmBatchReport *>(Source)) {
        for (int i = 0; i < batch->NodeCount() && !converts; ++i) {
            const IStatPrmBatchNode *node = batch->Node(i);
            const TDBRequest *r = node ? node->NodeDefinitionRequest() : nullptr;
            converts = r && r->HasCurrencyConversion();
        }
    } else if (auto *request = qobject_cast<TDBRequest *>(Source)) {
        converts = request->HasCurrencyConversion();
    } else {
        const QString name = Source ? QString::fromLatin1(Source->metaObject()->className()) : QStringLiteral("nil");
        throw Exception(name + QStringLiteral(": unrecognized request source."));
    }
    pDevise->setVisible(converts);
    if (converts)
        ResetValues();
    return converts;
}

double TfrmStatAppPrm::GetRate()
{
    if (!CDSDevise->Active())
        return 0;
    if (CDSDevise->State() == dsEdit || CDSDevise->State() == dsInsert)
        CDSDevise->Post();
    return CDSDevise->FieldByName(QStringLiteral("COURS"))->AsFloat();
}

bool TfrmStatAppPrm::RateChanged()
{
    const double rate = GetRate();
    const bool changed = rate != lastRate_;
    lastRate_ = rate;
    return changed;
}

bool TfrmStatAppPrm::AddConditions(TDBRequest *) { return false; }
bool TfrmStatAppPrm::ResolveFrameParam(TParam &) { return false; }
bool TfrmStatAppPrm::CountsAsFilter(TFieldProps *) { return true; }
bool TfrmStatAppPrm::NeedsRecordFilter(TDataSet *) { return false; }

void TfrmStatAppPrm::pckChange()
{
    if (loading_ || !CDSDevise->Active())
        return;
    const QDate d = fBaseDate->date();
    TDateTime value = 0;
    if (!TryEncodeDate(d.year(), d.month(), d.day(), value))
        return;
    TField *f = CDSDevise->FieldByName(QStringLiteral("BASE_DATE"));
    if (!f->IsNull() && f->AsDateTime() == value)
        return;
    CDSDevise->Edit();
    f->SetAsDateTime(value);
    CDSDevise->Post();
}

void TfrmStatAppPrm::dataChanged(TField *Field)
{
    if (!Field || loading_ || statappprm_cpp::rateLookupRunning())
        return;
    const QString name = Field->FieldName();
    if (name != QLatin1String("DEVISE_ID") && name != QLatin1String("BASE_DATE"))
        return;
    {
        statappprm_cpp::rateLookupRunning() = true;
        const auto done = OnScopeExit([] { statappprm_cpp::rateLookupRunning() = false; });
        const bool editing = CDSDevise->State() == dsEdit || CDSDevise->State() == dsInsert;
        if (!editing)
            CDSDevise->Edit();
        TField *date = CDSDevise->FieldByName(QStringLiteral("BASE_DATE"));
        if (date->IsNull() || date->AsDateTime() == 0)
            date->SetAsDateTime(Date());
        CDSDevise->FieldByName(QStringLiteral("COURS"))->SetAsFloat(LookupRate());
        if (!editing)
            CDSDevise->Post();
    }
    showRecord();
}

void TfrmStatAppPrm::showRecord()
{
    if (!CDSDevise->Active())
        return;
    const bool was = loading_;
    loading_ = true;
    TField *date = CDSDevise->FieldByName(QStringLiteral("BASE_DATE"));
    if (!date->IsNull()) {
        int y = 0, m = 0, d = 0;
        DecodeDate(date->AsDateTime(), y, m, d);
        fBaseDate->setDate(QDate(y, m, d));
    }
    fCours->setText(CDSDevise->FieldByName(QStringLiteral("COURS"))->AsString());
    loading_ = was;
}

bool TfrmStatAppPrm::eventFilter(QObject *Watched, QEvent *Event)
{
    // The keypad's decimal key types the locale's separator; the main
    // keyboard's "." stays as typed.
    if (Watched == fCours && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (key->key() == Qt::Key_Period && (key->modifiers() & Qt::KeypadModifier) &&
            !(key->modifiers() & Qt::ShiftModifier)) {
            fCours->insert(QLocale().decimalPoint());
            return true;
        }
    }
    return TorvCustomForm::eventFilter(Watched, Event);
}
