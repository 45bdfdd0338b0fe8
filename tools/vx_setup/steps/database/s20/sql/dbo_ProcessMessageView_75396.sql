ALTER PROCEDURE [dbo].[ProcessMessageView]
  @JobId int,
  @ViewName sysname
AS
BEGIN
  -- An internal message for each row of the view not sent yet for this job
  -- and receiver; the view's name enters the statement as a quoted name.
  SET NOCOUNT ON
  declare @Sql nvarchar(4000), @Cursor cursor, @EventMappingId int
  declare @ViewKey varchar(20), @Sender int, @Category int, @ResourceId int, @Priority int, @Receiver int,
          @Subject varchar(100), @Body varchar(2047), @DeadDateTime DateTime
  set @Sql = N'set @Rows = cursor local forward_only for '
    + N'select v.VIEW_KEY, v.Sender, v.Category, v.ResourceId, v.Priority, v.Receiver, v.Subject, v.Body, '
    + N'v.DeadDateTime from ' + quotename(@ViewName) + N' v '
    + N'left outer loop join MSG_EVENT_MAPPING m on m.JOB_ID = @Job and m.RECEIVER = v.Receiver '
    + N'and m.VIEW_KEY = v.VIEW_KEY '
    + N'where m.MSG_EVENT_MAPPING_ID is null; '
    + N'open @Rows'
  exec sp_executesql @Sql, N'@Rows cursor output, @Job int', @Cursor output, @JobId
  fetch next from @Cursor into @ViewKey, @Sender, @Category, @ResourceId, @Priority, @Receiver, @Subject, @Body,
    @DeadDateTime
  while @@FETCH_STATUS = 0
  begin
    execute [SendRPL_message] @Sender = @Sender, @Category = @Category, @ResourceId = @ResourceId,
      @Receiver = @Receiver, @Subject = @Subject, @Body = @Body, @Priority = @Priority,
      @DeadDateTime = @DeadDateTime
    execute up_get_id 'MSG_EVENT_MAPPING', 1, @EventMappingId output
    insert into MSG_EVENT_MAPPING (MSG_EVENT_MAPPING_ID, JOB_ID, VIEW_KEY, PROCESSED_DATE_TIME, RECEIVER)
    values (@EventMappingId, @JobId, @ViewKey, GetDate(), @Receiver)
    fetch next from @Cursor into @ViewKey, @Sender, @Category, @ResourceId, @Priority, @Receiver, @Subject, @Body,
      @DeadDateTime
  end
  close @Cursor
  deallocate @Cursor
END
