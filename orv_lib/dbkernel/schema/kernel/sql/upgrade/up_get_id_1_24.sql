alter procedure dbo.up_get_id
  @KeyName varchar(30),
  @Shift integer,
  @ID integer output
with execute as '_ORV_IDS'
as
begin
  set nocount on
  declare @Last integer
  begin try
    begin transaction
    update dbo.ID_VALUES with (rowlock) set LAST_VALUE = isnull(LAST_VALUE, 0) + @Shift
    where KEY_NAME = @KeyName
    if @@rowcount = 0
      insert dbo.ID_VALUES(KEY_NAME, LAST_VALUE) values(@KeyName, @Shift)
    select @Last = LAST_VALUE from dbo.ID_VALUES with (updlock, rowlock) where KEY_NAME = @KeyName
    set @ID = @Last - @Shift + 1
    commit transaction
  end try
  begin catch
    if @@trancount > 0
      rollback transaction
    raiserror ('E001-Error in up_get_id', 16, 1)
    return 1
  end catch
  return 0
end
