alter procedure dbo.up_get_id
  @KeyName varchar(30),
  @Shift integer,
  @ID integer output
with execute as '_ORV_IDS'
as
begin
  set nocount on
  declare @name sysname, @sql nvarchar(4000), @first sql_variant, @tries int
  if @Shift < 0
    raiserror ('E002-Error in up_get_id, invalid Shift', 16, 1)
  set @tries = 0
  while @tries < 2
  begin
    set @tries = @tries + 1
    begin try
      begin transaction
      select @name = SEQ_NAME from dbo.ID_VALUES_SEQ where KEY_NAME = @KeyName
      if @name is null
        raiserror ('no sequence', 16, 1)
      if @Shift = 0
      begin
        set @ID = null
        select @ID = convert(int, current_value) + 1 from sys.sequences where name = @name
        if @ID is null
          raiserror ('internal error in up_get_id', 16, 1)
      end
      else if @Shift = 1
      begin
        set @sql = 'set @v = next value for dbo.' + quotename(@name)
        exec sp_executesql @sql, N'@v int output', @v = @ID output
      end
      else
      begin
        set @sql = 'dbo.' + quotename(@name)
        exec sp_sequence_get_range @sequence_name = @sql, @range_size = @Shift, @range_first_value = @first output
        set @ID = convert(int, @first)
      end
      commit transaction
      return 0
    end try
    begin catch
      if @@trancount > 0
        rollback transaction
      if @tries > 1
      begin
        raiserror ('E001-Error in up_get_id', 16, 1)
        return 1
      end
    end catch
    begin try
      begin transaction
      set @name = 'seq_dbk_' + @KeyName
      if not exists(select * from dbo.ID_VALUES_SEQ where KEY_NAME = @KeyName)
        insert dbo.ID_VALUES_SEQ(KEY_NAME, SEQ_NAME) values(@KeyName, @name)
      set @sql = 'create sequence dbo.' + quotename(@name)
        + ' as int start with 0 increment by 1 no minvalue no maxvalue no cycle no cache'
      exec(@sql)
      set @sql = 'declare @v int set @v = next value for dbo.' + quotename(@name)
      exec(@sql)
      commit transaction
    end try
    begin catch
      if @@trancount > 0
        rollback transaction
      raiserror ('E001-Error in up_get_id', 16, 1)
      return 1
    end catch
  end
  return 0
end
