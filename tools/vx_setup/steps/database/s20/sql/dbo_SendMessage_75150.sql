ALTER PROCEDURE [dbo].[SendMessage]
  @SenderType int,
  @Sender int,
  @SenderAddress varchar(100),
  @Category int,
  @ResourceId int,
  @ReceiverType int,
  @Receiver int,
  @ReceiverAddress varchar(100),
  @Subject varchar(100),
  @Body varchar(2047),
  @Priority int,
  @DeadDateTime DateTime,
  @Source int,
  @Root int,
  @ModerationRequired bit
AS
BEGIN
  declare @MessageId int, @ReceivingId int

  -- a message from an outside source counts as deleted by its sender
  execute up_get_id 'MSG_MESSAGES', 1, @MessageId output
  insert into MSG_MESSAGES (MSG_MESSAGES_ID, SENDER_ID, CREATE_DATE_TIME, DEAD_DATE_TIME, PRIORITY, CATEGORY,
    RESOURCE_ID, SUBJECT, BODY, BODY_PLAIN, SOURCE, ROOT, SENDER_TYPE, SENDER_ADDRESS, DELETED)
  values (@MessageId, @Sender, GetDate(), @DeadDateTime, @Priority, @Category,
    @ResourceId, @Subject, @Body, @Body, @Source, @Root, @SenderType, @SenderAddress,
    case when @SenderType = 0 then 0 else 1 end)

  if @Receiver IS NULL return;

  -- not sent outside yet (0)
  execute up_get_id 'MSG_RECEIVING', 1, @ReceivingId output
  insert into MSG_RECEIVING (MSG_RECEIVING_ID, MESSAGES_ID, DELETED, READED, SAVED, USER_ID, USER_TYPE, USER_ADDERSS,
    EXTERNAL_SEND_STATUS, MODERATION_REQUIRED)
  values (@ReceivingId, @MessageId, 0, 0, 0, @Receiver, @ReceiverType, @ReceiverAddress, 0, @ModerationRequired)
END
