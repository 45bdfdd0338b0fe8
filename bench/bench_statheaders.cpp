// Reading the headers of 1,000 statistic report definition files beside
// parsing the same files with the INI engine alone: the header reads one
// section of an image that the engine parses anyway.  Each round starts
// from an empty INI cache.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "bench/sidebyside.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

// A definition of the usual size: its REPORT section, two tables with
// their sections, twelve select fields and a filter list.
QByteArray definition(int n)
{
    QByteArray t = "[APPEARANCE]\r\nGROUPS=1\r\nCOLUMNS=0\r\n[FIELDS]\r\nCount=12\r\n";
    for (int f = 0; f < 12; ++f)
        t += "F" + QByteArray::number(f) + "=p,FIELD" + QByteArray::number(f) + ",P_F" + QByteArray::number(f)
             + ",\"\",0,,,\"\",0," + QByteArray::number(f + 1) + ",1,0,0,0,0,0,0,0,0,0,1,0,\"\",\"\",0,0,0,0,,\"\",,,0\r\n";
    t += "[F3_FILTERS]\r\nCount=3\r\nL0=one\r\nL1=two\r\nL2=three\r\n";
    t += "[p]\r\nSQL=1\r\nSQL0=^@^ p.ACTIVE = 1^@^\r\nLOOKUPS=1\r\nL0=\"DOCTOR\",\"\",0,DOC,13,1,0,0,\"\",0,0,\"\",0\r\n";
    t += "[REPORT]\r\nREPORT_NAME=#rus#Отчёт " + QByteArray::number(n) + "#eng#Report " + QByteArray::number(n)
         + "\r\nGROUP_ID=" + QByteArray::number(n % 17) + "\r\nVERSION=3\r\nReportKind=0\r\nGLOBAL=T\r\nLOCKED=F\r\n"
           "COMMENT=monthly\r\nTOPROWS=100\r\nCntLoadAddIncrementReq=2000\r\nCntLoadAddLimitReq=0\r\nTOPROWS_REPORT=500\r\n"
           "RESULT=0\r\nSAVE_BINARY=0\r\nEMPTY_ON_VOIDFILTER=0\r\nSQLOptimization=F\r\nSELECTFILE=T\r\nCustomWhere=F\r\n"
           "PromptOnReplaceFile=T\r\nEXCELNUMBERS=F\r\nUseLookupMasterFilters=0\r\nUSETOPROWS=T\r\nFilterID=14\r\n"
           "NoLock=0\r\nUseFastReport=0\r\nMaxDOP=0\r\nSELECTDISTINCT=F\r\n";
    t += "[TABLES]\r\nROOT=PATIENTS,\"\",p,\"\",1,,0,,,1,\"\",\"\",0\r\np1=VISITS,\"ID=PATIENT_ID\",v,\"\",0,,0,,,0,\"\",\"\",0\r\n"
         "Roots=0\r\n[v]\r\nSQL=0\r\n[VIEW]\r\nAutoLinks=0\r\n";
    return t;
}

void BM_HeadersSideBySide(benchmark::State &state)
{
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 1000; ++i) {
        files << dir.filePath(QStringLiteral("rep%1.ini").arg(i));
        QFile f(files.back());
        f.open(QIODevice::WriteOnly);
        f.write(definition(i));
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> own, anchor;
    for (auto _ : state) {
        FreeIniFileCash();
        auto t0 = Clock::now();
        for (const QString &file : files) {
            TIniFileFake ini(file);
            benchmark::DoNotOptimize(ini.GetIFile());
        }
        anchor.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        FreeIniFileCash();
        t0 = Clock::now();
        for (const QString &file : files)
            benchmark::DoNotOptimize(LoadStatReportFile(nullptr, file));
        own.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    FreeIniFileCash();
    ReportSideBySide(state, own, anchor, "headers_ms", "parse_ms");
}
BENCHMARK(BM_HeadersSideBySide)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
