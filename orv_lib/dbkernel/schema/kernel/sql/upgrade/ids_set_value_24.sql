create procedure dbo.ids_set_value
  @KEY_NAME varchar(30),
  @NEW_VALUE int
with execute as '_ORV_IDS'
as
begin
  set nocount on
  declare @method int, @name sysname, @sql nvarchar(4000), @start int
  set @method = dbo.ids_get_method()
  set @start = @NEW_VALUE - 1
  if @method = 1
  begin
    update dbo.ID_VALUES set LAST_VALUE = @start where KEY_NAME = @KEY_NAME
    if @@rowcount = 0
      insert dbo.ID_VALUES(KEY_NAME, LAST_VALUE) values(@KEY_NAME, @start)
    return 0
  end
  if @method = 2
  begin
    select @name = TABLE_NAME from dbo.ID_VALUES_IDENT where KEY_NAME = @KEY_NAME
    if @name is null
    begin
      set @name = left('_KRN_' + replace(convert(varchar(36), newid()), '-', ''), 50)
      insert dbo.ID_VALUES_IDENT(KEY_NAME, TABLE_NAME) values(@KEY_NAME, @name)
    end
    else if object_id('dbo.' + quotename(@name), 'U') is not null
    begin
      set @sql = 'drop table dbo.' + quotename(@name)
      exec(@sql)
    end
    set @sql = 'create table dbo.' + quotename(@name) + '(ID int identity(' + convert(varchar(12), @start)
      + ', 1) not null, FAKE tinyint null)'
    exec(@sql)
    set @sql = 'insert dbo.' + quotename(@name) + ' with (tablockx) (FAKE) values(null) delete dbo.' + quotename(@name)
    exec(@sql)
    return 0
  end
  if @method = 3
  begin
    select @name = SEQ_NAME from dbo.ID_VALUES_SEQ where KEY_NAME = @KEY_NAME
    if @name is null
    begin
      set @name = 'seq_dbk_' + @KEY_NAME
      insert dbo.ID_VALUES_SEQ(KEY_NAME, SEQ_NAME) values(@KEY_NAME, @name)
    end
    else if exists(select * from sys.sequences where name = @name)
    begin
      set @sql = 'drop sequence dbo.' + quotename(@name)
      exec(@sql)
    end
    set @sql = 'create sequence dbo.' + quotename(@name) + ' as int start with ' + convert(varchar(12), @start)
      + ' increment by 1 no minvalue no maxvalue no cycle no cache'
    exec(@sql)
    set @sql = 'declare @v int set @v = next value for dbo.' + quotename(@name)
    exec(@sql)
    return 0
  end
  raiserror (100000, 16, 1, 'ids_set_value: invalid method')
  return -1
end
