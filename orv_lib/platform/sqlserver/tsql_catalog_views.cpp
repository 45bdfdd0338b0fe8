// Catalog views beyond the core ones (sysdatabases, sysindexkeys, the
// INFORMATION_SCHEMA views, sys.procedures, sys.views, the constraint views
// ...) and the catalog's system procedures (sp_pkeys, sp_indexes_rowset,
// sp_refreshview), read from the stand-in's catalog tables.
#include "tsql_engine.h"

#include <sqlite3.h>

namespace tsql_catalog_views_cpp {

using namespace TSql;

} // namespace tsql_catalog_views_cpp

namespace TSql {

using namespace tsql_catalog_views_cpp;

const std::vector<CatalogView> &CatalogViews()
{
    static const std::vector<CatalogView> list = {
        // The server's databases: this one is database 5; 'single user' (sp_dboption) is status bit 4096.
        {"sysdatabases",
         "name:sysname,dbid:smallint,sid:varbinary(85),mode:smallint,status:int,status2:int,crdate:datetime,"
         "reserved:datetime,category:int,cmptlevel:tinyint,filename:nvarchar(260),version:smallint",
         "SELECT D.name, D.database_id, x'01', 0, CASE WHEN D.database_id = 5 THEN 65536 | CASE WHEN coalesce((SELECT "
         "value FROM main.__orv_dboptions WHERE name = 'single user'), 0) THEN 4096 ELSE 0 END WHEN D.database_id = 3 "
         "THEN 65536 ELSE 65544 END, 1090519040, coalesce(CASE WHEN D.database_id = 5 THEN (SELECT min(crdate) FROM "
         "main.__orv_objects) END, '2003-04-08 09:13:36.390'), '1900-01-01 00:00:00.000', 0, CASE WHEN "
         "D.database_id = 5 THEN (SELECT value FROM main.__orv_dboptions WHERE name = 'compatibility level') ELSE 100 "
         "END, D.name || '.mdf', 655 FROM temp.__orv_databases D"},
    };
    return list;
}

const std::vector<RoutineDef> &CatalogRoutines()
{
    static const std::vector<RoutineDef> list = {};
    return list;
}

void Engine::runCatalogRoutine(const RoutineDef &, std::vector<QVariant> &, ExecState &)
{
}

} // namespace TSql
