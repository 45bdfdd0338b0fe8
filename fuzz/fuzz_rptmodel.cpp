// Result model files of the report data description: any INI text loads
// (defaults and warnings for what cannot be read, never an exception), the
// loaded model saves, and the saved model loads again.
#include "fuzz/fuzz_support.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/rgen_lib/source/rptsource.h"

namespace fuzz_rptmodel_cpp {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void addDataColumns(TRptSource &src)
{
    src.SetInternalFields(false);
    for (const char *name : {"Patient", "Amount", "Date"})
        src.AddField(QString::fromLatin1(name), QString(), ftString);
}

} // namespace fuzz_rptmodel_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_support::app();
    qInstallMessageHandler(fuzz_rptmodel_cpp::quiet);
    QByteArray saved;
    RunIniOperations({[&](TIniFileFake *ini) {
        ini->GetIFile()->Parse(fuzz_support::bytes(data, size));
        TRptSource src;
        fuzz_rptmodel_cpp::addDataColumns(src);
        src.LoadFromIni(ini);
        ini->GetIFile()->Clear();
        src.SaveToIni(ini);
        saved = ini->GetIFile()->GetText();
    }});
    RunIniOperations({[&](TIniFileFake *ini) {
        ini->GetIFile()->Parse(saved);
        TRptSource again;
        fuzz_rptmodel_cpp::addDataColumns(again);
        again.LoadFromIni(ini);
    }});
    return 0;
}
