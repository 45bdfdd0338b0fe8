#pragma once
// dBase exporters: level 4 (TDBaseExporter3), level 3 (TDBaseExporter4)
// and level 3 with OEM text (TDBaseExporterOEM), written by our own dBase
// writer.  Field names are shortened to 10 characters; numeric sizes come
// from the field tuner.

#include "orv_lib/rgen_lib/export/adoexport.h"

#include <QtCore/QStringList>

#include <memory>

struct TDbfFieldDef;
class TDBAccess;
class TDBCache;
class TDBaseExporter3;

// The short dBase name of a field: the name itself when it has at most 10
// characters, else its first 8 followed by the first two-digit counter
// (01, 02, ...) whose result is not yet in names; the result is added to
// names (compared ignoring case).
QString DbfShortFieldName(const QString &name, QStringList &names);

// Sizes of numeric fields.
class TDbfFieldDefTuner : public TObject
{
public:
    explicit TDbfFieldDefTuner(TDBaseExporter3 *exporter) : Exporter(exporter) {}
    virtual void Tune(TDbfFieldDef &def) = 0;
    TDBaseExporter3 *Exporter;
};

// Numeric fields: 19 digits and 6 decimals unless the field's metadata say
// otherwise; size kept within 1..19, precision not negative.
// Without metadata properties the server is asked: the cache's request,
// compiled for one record, fills a temporary table once per tuner, whose
// column precision and scale give the size.
class TFloatFieldTuner : public TDbfFieldDefTuner
{
public:
    using TDbfFieldDefTuner::TDbfFieldDefTuner;
    // Drops the temporary table.
    ~TFloatFieldTuner() override;
    void Tune(TDbfFieldDef &def) override;
    QString FieldName;
    int Size = 19;
    int Precision = 6;

private:
    bool askServer(TDBCache *cache);
    TDBAccess *access_ = nullptr;
    bool probed_ = false;
};

class TDBaseExporter3 : public TCustomExporter
{
public:
    TDBaseExporter3();
    ~TDBaseExporter3() override;

    bool UsesFileName() override { return true; }
    void WriteData() override;

    QStringList Names;
    int TableLevel = 4;
    bool ForceOemText = false;
    std::unique_ptr<TDbfFieldDefTuner> Tuner;

    // The dBase definition of a field (name from the short-name rule).
    TDbfFieldDef FieldDef(TField *field);
    // The table file: the folder and base name of FileName with ".dbf".
    QString TableFileName() const;
};

class TDBaseExporter4 : public TDBaseExporter3
{
public:
    TDBaseExporter4() { TableLevel = 3; }
};

class TDBaseExporterOEM : public TDBaseExporter3
{
public:
    TDBaseExporterOEM()
    {
        TableLevel = 3;
        ForceOemText = true;
    }
};

std::unique_ptr<TCustomExporter> CreateDBaseExporter3();
std::unique_ptr<TCustomExporter> CreateDBaseExporter4();
std::unique_ptr<TCustomExporter> CreateDBaseExporterOEM();
