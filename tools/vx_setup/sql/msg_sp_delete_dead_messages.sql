create procedure sp_delete_dead_messages
as
begin
  delete from MSG_MESSAGES
  where DEAD_DATE_TIME < getdate()
    and not exists (select 1 from MSG_RECEIVING r
                    where r.MESSAGES_ID = MSG_MESSAGES.MSG_MESSAGES_ID and r.SAVED = 1 and r.DELETED = 0)
end
