exec sp_configure 'show advanced options', 1
reconfigure
go
exec sp_configure 'clr enabled', 1
reconfigure
go
if object_id('dbo.orv_guid', 'FS') is null and not exists(select * from sys.assemblies where name = 'clr_orv')
  create assembly clr_orv from :ASSEMBLY_PATH with permission_set = safe
go
if object_id('dbo.orv_guid', 'FS') is null
  exec('create function dbo.orv_guid() returns nvarchar(36) as external name clr_orv.clr_orv.orv_guid')
go
if object_id('dbo.KRN_SYS_NEW_GUID') is null
  raiserror ('Default dbo.KRN_SYS_NEW_GUID not found!', 16, 1)
go
if object_id('dbo.orv_guid', 'FS') is null
  raiserror ('Function dbo.orv_guid() not found!', 16, 1)
go
grant execute on dbo.orv_guid to public
go
if object_id('dbo.tmpUpdateGUID') is null
begin
  create table dbo.tmpUpdateGUID(
    tableName sysname not null,
    colName sysname not null,
    unbind bit not null,
    primary key (tableName, colName))
  insert dbo.tmpUpdateGUID(tableName, colName, unbind)
  select o.name, c.name, 1
  from sys.columns c join sys.objects o on o.object_id = c.object_id
  where c.default_object_id = object_id('dbo.KRN_SYS_NEW_GUID') and o.type = 'U'
end
go
declare @table sysname, @column sysname, @unbind bit, @sql nvarchar(4000), @failed int
set @failed = 0
declare guid_columns cursor local static for
  select tableName, colName, unbind from dbo.tmpUpdateGUID order by tableName, colName
open guid_columns
fetch next from guid_columns into @table, @column, @unbind
while @@fetch_status = 0 and @failed = 0
begin
  if @unbind = 1
  begin
    begin try
      set @sql = quotename(@table) + '.' + quotename(@column)
      exec sp_unbindefault @sql
      update dbo.tmpUpdateGUID set unbind = 0 where tableName = @table and colName = @column
    end try
    begin catch
      set @failed = 1
      raiserror ('Cannot unbind default from %s.%s: %s', 16, 1, @table, @column, error_message())
    end catch
  end
  if @failed = 0
  begin
    begin try
      set @sql = 'alter table ' + quotename(@table) + ' add constraint ' + quotename('DF_' + @table + '_' + @column)
        + ' default convert(varchar(36), dbo.orv_guid()) for ' + quotename(@column)
      exec(@sql)
      delete dbo.tmpUpdateGUID where tableName = @table and colName = @column
    end try
    begin catch
      set @failed = 1
      raiserror ('Cannot create default for %s.%s: %s', 16, 1, @table, @column, error_message())
    end catch
  end
  fetch next from guid_columns into @table, @column, @unbind
end
close guid_columns
deallocate guid_columns
if @failed = 0 and not exists(select * from dbo.tmpUpdateGUID)
  drop table dbo.tmpUpdateGUID
go
