alter procedure dbo.up_get_id
  @KeyName varchar(30),
  @Shift integer = 1,
  @ID integer output
with execute as '_ORV_IDS'
as
begin
  set nocount on
  declare @name sysname, @sql nvarchar(4000), @own bit, @message nvarchar(2048), @severity int, @state int
  select @name = TABLE_NAME from dbo.ID_VALUES_IDENT where KEY_NAME = @KeyName
  if @name is null
  begin
    begin transaction
    set @name = left('_KRN_' + replace(convert(varchar(36), newid()), '-', ''), 50)
    insert dbo.ID_VALUES_IDENT(KEY_NAME, TABLE_NAME) values(@KeyName, @name)
    set @sql = 'create table dbo.' + quotename(@name) + '(ID int identity(0, 1) not null, FAKE tinyint null)'
    exec(@sql)
    set @sql = 'insert dbo.' + quotename(@name) + ' with (tablockx) (FAKE) values(null) delete dbo.' + quotename(@name)
    exec(@sql)
    commit transaction
  end
  if @@trancount > 0
  begin
    set @own = 0
    save transaction up_get_id
  end
  else
  begin
    set @own = 1
    begin transaction
  end
  begin try
    if @Shift < 0
      raiserror ('E002-Error in up_get_id, invalid Shift', 16, 1)
    if @Shift = 0
      set @ID = convert(int, ident_current('dbo.' + @name)) + 1
    else
    begin
      set @sql = 'insert dbo.' + quotename(@name) + ' with (tablockx) (FAKE) values(null) set @first = scope_identity()'
      exec sp_executesql @sql, N'@first int output', @first = @ID output
      if @Shift > 1
      begin
        set @sql = 'declare @i int set @i = 1 while @i < @n begin insert dbo.' + quotename(@name)
          + ' (FAKE) values(null) set @i = @i + 1 end'
        exec sp_executesql @sql, N'@n int', @n = @Shift
      end
    end
    if @own = 1
      rollback transaction
    else
      rollback transaction up_get_id
  end try
  begin catch
    select @message = error_message(), @severity = error_severity(), @state = error_state()
    if @own = 1
    begin
      if @@trancount > 0
        rollback transaction
    end
    else if xact_state() = 1
      rollback transaction up_get_id
    raiserror (@message, @severity, @state)
    return -1
  end catch
  return 0
end
