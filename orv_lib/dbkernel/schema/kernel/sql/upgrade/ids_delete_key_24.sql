create procedure dbo.ids_delete_key
  @KEY_NAME varchar(30)
with execute as '_ORV_IDS'
as
begin
  set nocount on
  declare @method int, @name sysname, @sql nvarchar(4000)
  set @method = dbo.ids_get_method()
  if @method = 1
  begin
    delete dbo.ID_VALUES where KEY_NAME = @KEY_NAME
    return 0
  end
  if @method = 2
  begin
    select @name = TABLE_NAME from dbo.ID_VALUES_IDENT where KEY_NAME = @KEY_NAME
    if @name is not null
    begin
      if object_id('dbo.' + quotename(@name), 'U') is not null
      begin
        set @sql = 'drop table dbo.' + quotename(@name)
        exec(@sql)
      end
      delete dbo.ID_VALUES_IDENT where KEY_NAME = @KEY_NAME
    end
    return 0
  end
  if @method = 3
  begin
    select @name = SEQ_NAME from dbo.ID_VALUES_SEQ where KEY_NAME = @KEY_NAME
    if @name is not null
    begin
      if exists(select * from sys.sequences where name = @name)
      begin
        set @sql = 'drop sequence dbo.' + quotename(@name)
        exec(@sql)
      end
      delete dbo.ID_VALUES_SEQ where KEY_NAME = @KEY_NAME
    end
    return 0
  end
  raiserror (100000, 16, 1, 'ids_delete_key: invalid method')
  return -1
end
