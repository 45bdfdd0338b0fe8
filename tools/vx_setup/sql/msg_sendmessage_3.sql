create procedure SendMessage
  @Sender int,
  @Category int,
  @ResourceId int,
  @Receiver int,
  @Subject varchar(100),
  @Body varchar(2047),
  @Priority int,
  @DeadDateTime datetime
as
begin
  declare @MessageId int, @ReceivingId int
  exec up_get_id 'MSG_MESSAGES', 1, @MessageId output
  insert into MSG_MESSAGES (MSG_MESSAGES_ID, SENDER_ID, CREATE_DATE_TIME, CATEGORY, SUBJECT, BODY, BODY_PLAIN, PRIORITY,
    RESOURCE_ID, DEAD_DATE_TIME)
  values (@MessageId, @Sender, getdate(), @Category, @Subject, @Body, @Body, @Priority, @ResourceId, @DeadDateTime)
  exec up_get_id 'MSG_RECEIVING', 1, @ReceivingId output
  insert into MSG_RECEIVING (MSG_RECEIVING_ID, MESSAGES_ID, USER_ID, DELETED, READED, SAVED)
  values (@ReceivingId, @MessageId, @Receiver, 0, 0, 0)
end
