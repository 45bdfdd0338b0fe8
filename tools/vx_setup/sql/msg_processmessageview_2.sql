create procedure ProcessMessageView
  @JobId int,
  @ViewName varchar(100)
as
begin
  declare @Sql nvarchar(4000), @MappingId int
  declare @ViewKey varchar(100), @Sender int, @Category int, @ResourceId int, @Priority int,
    @Receiver int, @Subject varchar(100), @Body varchar(2047), @DeadDateTime datetime
  create table #rows (VIEW_KEY varchar(100), Sender int, Category int, ResourceId int, Priority int,
    Receiver int, Subject varchar(100), Body varchar(2047), DeadDateTime datetime)
  set @Sql = 'insert into #rows select VIEW_KEY, Sender, Category, ResourceId, Priority, Receiver, '
    + 'Subject, Body, DeadDateTime from ' + quotename(@ViewName)
  exec (@Sql)
  declare rows_cursor cursor local for
    select VIEW_KEY, Sender, Category, ResourceId, Priority, Receiver, Subject, Body, DeadDateTime
    from #rows r
    where not exists (select 1 from MSG_EVENT_MAPPING m
                      where m.JOB_ID = @JobId and m.RECEIVER = r.Receiver and m.VIEW_KEY = r.VIEW_KEY)
  open rows_cursor
  fetch next from rows_cursor into @ViewKey, @Sender, @Category, @ResourceId, @Priority, @Receiver,
    @Subject, @Body, @DeadDateTime
  while @@fetch_status = 0
  begin
    exec SendMessage @Sender, @Category, @ResourceId, @Receiver, @Subject, @Body, @Priority, @DeadDateTime
    exec up_get_id 'MSG_EVENT_MAPPING', 1, @MappingId output
    insert into MSG_EVENT_MAPPING (MSG_EVENT_MAPPING_ID, JOB_ID, RECEIVER, VIEW_KEY, PROCESSED_DATE_TIME)
    values (@MappingId, @JobId, @Receiver, @ViewKey, getdate())
    fetch next from rows_cursor into @ViewKey, @Sender, @Category, @ResourceId, @Priority, @Receiver,
      @Subject, @Body, @DeadDateTime
  end
  close rows_cursor
  deallocate rows_cursor
  drop table #rows
end
