create procedure ProcessMessageViews
as
begin
  declare @ViewId int
  declare views_cursor cursor local for
    select MSG_EVENT_QUERIES_ID from MSG_EVENT_QUERIES
    where LAST_PROCESSED_DATE is null
       or datediff(minute, LAST_PROCESSED_DATE, getdate()) >= REFRESH_PERIOD
  open views_cursor
  fetch next from views_cursor into @ViewId
  while @@fetch_status = 0
  begin
    exec ProcessMessageView @ViewId
    fetch next from views_cursor into @ViewId
  end
  close views_cursor
  deallocate views_cursor
end
