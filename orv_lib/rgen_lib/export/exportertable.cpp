/*
 * Maps an exporter type number to the functions that create the exporter and describe its
 * connection string settings. CreateExporter and ExporterConnectionStringSettings both look the
 * number up through row(), which falls back to the SQL row. The lookup goes by position and does
 * not compare Index, so the rows must stand in the order of the type constants.
 */
#include "orv_lib/rgen_lib/export/exportertable.h"

#include "orv_lib/rgen_lib/export/dbaseexport.h"
#include "orv_lib/rgen_lib/export/directexport.h"
#include "orv_lib/rgen_lib/export/driverexport.h"
#include "orv_lib/rgen_lib/export/xmlexport.h"

namespace exportertable_cpp {
TConnectionStringSettings noSettings() { return TCustomExporter::GetConnectionStringSettings(); }
TConnectionStringSettings driverSettings() { return TSQLExporter::GetConnectionStringSettings(); }
TConnectionStringSettings xsltSettings() { return TXSLTExporter::GetConnectionStringSettings(); }
} // namespace exportertable_cpp

const std::array<TExporterTypeRow, ExporterTypeCount> &ExporterTypeTable()
{
    using exportertable_cpp::driverSettings;
    using exportertable_cpp::noSettings;
    using exportertable_cpp::xsltSettings;
    // Built on the first call and shared afterwards. A new type needs its row at the position of
    // its number and a matching ExporterTypeCount; a row left out at the end would be filled with
    // null pointers. Settings must be set in each row, as it is called without a test. Name does
    // not identify a row: "Text Exporter" and "Excel Exporter" each occur twice.
    static const std::array<TExporterTypeRow, ExporterTypeCount> table{{
        {etDBase, "DBase Exporter", "TDBaseExporter", CreateDBaseExporter, driverSettings},
        {etDBase3, "DBase Exporter 3", "TDBaseExporter3", CreateDBaseExporter3, noSettings},
        {etDBase4, "DBase Exporter 4", "TDBaseExporter4", CreateDBaseExporter4, noSettings},
        {etExcel, "Excel Exporter", "TExcelExporter", CreateExcelExporter, driverSettings},
        {etSQL, "SQL Exporter", "TSQLExporter", CreateSQLExporter, driverSettings},
        {etText, "Text Exporter", "TTextExporter", CreateTextExporter, driverSettings},
        {etXML, "XML Exporter", "TXMLExporter", CreateXMLExporter, noSettings},
        {etClientXML, "XML Exporter 2", "TClientXMLExporter", CreateClientXMLExporter, noSettings},
        {etXSLT, "XML XSLT Exporter", "TXSLTExporter", CreateXSLTExporter, xsltSettings},
        {etDotNetXSLT, "Net XSLT Exporter", "TDotNetXSLTexporter", CreateDotNetXSLTexporter, xsltSettings},
        {etTextDirect, "Text Exporter", "TTextDirectExport", CreateTextDirectExport, noSettings},
        {etExcelText, "Excel Exporter", "TExcelTextExporter", CreateExcelTextExporter, noSettings},
        {etXLSX, "XLSX Excel Exporter", "TXLSXExporter", CreateXLSXExporter, noSettings},
        {etDBaseOEM, "DBase Exporter OEM", "TDBaseExporterOEM", CreateDBaseExporterOEM, noSettings},
    }};
    return table;
}

namespace exportertable_cpp {
const TExporterTypeRow &row(int type)
{
    const auto &table = ExporterTypeTable();
    // The range is tested before the conversion to size_t, where -1 would become a huge index. So
    // -1 and ExporterTypeCount both give the SQL row.
    return (type >= 0 && type < ExporterTypeCount) ? table[size_t(type)] : table[etSQL];
}
} // namespace exportertable_cpp

std::unique_ptr<TCustomExporter> CreateExporter(int type)
{
    const TExporterTypeRow &r = exportertable_cpp::row(type);
    if (!r.Create)
        throw Exception(QStringLiteral("The exporter \"%1\" (%2) is not available on this system")
                            .arg(QString::fromLatin1(r.Name), QString::fromLatin1(r.ClassName)));
    return r.Create();
}

TConnectionStringSettings ExporterConnectionStringSettings(int type) { return exportertable_cpp::row(type).Settings(); }
