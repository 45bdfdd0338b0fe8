#pragma once
// The exporter type table: for each type number its INI name, its class
// and how to create it.  One hand-written list joins the creators of the
// exporter sources.

#include "orv_lib/rgen_lib/export/adoexport.h"

#include <array>
#include <memory>

using TExporterCreator = std::unique_ptr<TCustomExporter> (*)();
using TConnectionStringSettingsFn = TConnectionStringSettings (*)();

struct TExporterTypeRow
{
    int Index;
    const char *Name;
    const char *ClassName;
    TExporterCreator Create; // nullptr: not available on this system yet
    TConnectionStringSettingsFn Settings;
};

const std::array<TExporterTypeRow, ExporterTypeCount> &ExporterTypeTable();

// The exporter of the type (an index without a row gives the SQL
// exporter); raises when the type has no exporter here.
std::unique_ptr<TCustomExporter> CreateExporter(int type);
TConnectionStringSettings ExporterConnectionStringSettings(int type);
