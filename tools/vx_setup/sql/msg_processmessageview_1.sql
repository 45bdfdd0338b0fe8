create procedure ProcessMessageView
  @ViewId int
as
begin
  declare @ViewName varchar(100), @Sql nvarchar(4000), @MappingId int
  declare @ViewKey varchar(100), @Sender int, @Category int, @ResourceId int, @Priority int,
    @ReceiverKind int, @Receiver int, @Subject varchar(100), @Body varchar(2047), @DeadDateTime datetime
  update MSG_EVENT_QUERIES set LAST_PROCESSED_DATE = getdate() where MSG_EVENT_QUERIES_ID = @ViewId
  select @ViewName = VIEW_NAME from MSG_EVENT_QUERIES where MSG_EVENT_QUERIES_ID = @ViewId
  create table #rows (VIEW_KEY varchar(100), Sender int, Category int, ResourceId int, Priority int,
    ReceiverKind int, Receiver int, Subject varchar(100), Body varchar(2047), DeadDateTime datetime)
  set @Sql = 'insert into #rows select VIEW_KEY, Sender, Category, ResourceId, Priority, ReceiverKind, Receiver, '
    + 'Subject, Body, DeadDateTime from ' + quotename(@ViewName)
  exec (@Sql)
  declare rows_cursor cursor local for
    select VIEW_KEY, Sender, Category, ResourceId, Priority, ReceiverKind, Receiver, Subject, Body, DeadDateTime
    from #rows r
    where not exists (select 1 from MSG_EVENT_MAPPING m
                      where m.EVENT_QUERIES_ID = @ViewId and m.VIEW_KEY = r.VIEW_KEY)
  open rows_cursor
  fetch next from rows_cursor into @ViewKey, @Sender, @Category, @ResourceId, @Priority, @ReceiverKind,
    @Receiver, @Subject, @Body, @DeadDateTime
  while @@fetch_status = 0
  begin
    exec SendMessage @Sender, @Category, @ResourceId, @ReceiverKind, @Receiver, @Subject, @Body, @Priority,
      @DeadDateTime
    exec up_get_id 'MSG_EVENT_MAPPING', 1, @MappingId output
    insert into MSG_EVENT_MAPPING (MSG_EVENT_MAPPING_ID, EVENT_QUERIES_ID, VIEW_KEY, PROCESSED_DATE_TIME)
    values (@MappingId, @ViewId, @ViewKey, getdate())
    fetch next from rows_cursor into @ViewKey, @Sender, @Category, @ResourceId, @Priority, @ReceiverKind,
      @Receiver, @Subject, @Body, @DeadDateTime
  end
  close rows_cursor
  deallocate rows_cursor
  drop table #rows
end
