if exists (select * from sysobjects where name = 'MoveMsgMessagesRecordToLog' and xtype = 'P')
  drop procedure MoveMsgMessagesRecordToLog
GO
create procedure MoveMsgMessagesRecordToLog
  @MsgMessagesId int
as
begin
  declare @OwnTran int, @AttCount int, @RecCount int, @LogId int, @AttFirst int, @RecFirst int
  declare @ErrNo int, @ErrMsg nvarchar(2048)
  set nocount on
  set @OwnTran = case when @@trancount = 0 then 1 else 0 end
  if @OwnTran = 1
    begin transaction
  else
    save transaction MoveMsgMessagesRecordToLog
  begin try
    select @AttCount = count(*) from ATTACHMENTS where MSG_MESSAGES_ID = @MsgMessagesId
    select @RecCount = count(*) from MSG_RECEIVING where MESSAGES_ID = @MsgMessagesId
    exec up_get_id 'MSG_MESSAGES_LOG', 1, @LogId output
    if @AttCount > 0
      exec up_get_id 'ATTACHMENTS_LOG', @AttCount, @AttFirst output
    if @RecCount > 0
      exec up_get_id 'MSG_RECEIVING_LOG', @RecCount, @RecFirst output
    insert into MSG_MESSAGES_LOG (MSG_MESSAGES_LOG_ID, SENDER_ID, CREATE_DATE_TIME, CATEGORY, SUBJECT, BODY,
      PRIORITY, RESOURCE_ID, DEAD_DATE_TIME, DELIVER_ON, BODY_PLAIN, SOURCE, ROOT, SENDER_TYPE, SENDER_ADDRESS,
      ATTACHMENT_FILES, DELETED, SUCCESS, COMMENT, SEND_COUNT, SENT_DATE)
    select @LogId, SENDER_ID, CREATE_DATE_TIME, CATEGORY, SUBJECT, BODY,
      PRIORITY, RESOURCE_ID, DEAD_DATE_TIME, DELIVER_ON, BODY_PLAIN, SOURCE, ROOT, SENDER_TYPE, SENDER_ADDRESS,
      ATTACHMENT_FILES, DELETED, SUCCESS, COMMENT, SEND_COUNT, SENT_DATE
    from MSG_MESSAGES where MSG_MESSAGES_ID = @MsgMessagesId
    insert into ATTACHMENTS_LOG (ATTACHMENTS_LOG_ID, MSG_MESSAGES_LOG_ID, DOCS_ID, DOC_TYPE)
    select @AttFirst + (select count(*) from ATTACHMENTS a2
                        where a2.MSG_MESSAGES_ID = @MsgMessagesId and a2.ATTACHMENTS_ID < a.ATTACHMENTS_ID),
      @LogId, a.DOCS_ID, a.DOC_TYPE
    from ATTACHMENTS a where a.MSG_MESSAGES_ID = @MsgMessagesId
    insert into MSG_RECEIVING_LOG (MSG_RECEIVING_LOG_ID, MSG_MESSAGES_LOG_ID, USER_ID, READED, DELETED,
      READ_DATE_TIME, SAVED, MODERATION_REQUIRED, REMEMBER_ON, USER_TYPE, USER_ADDERSS, EXTERNAL_SEND_STATUS,
      EXTERNAL_SEND_MESSAGE)
    select @RecFirst + (select count(*) from MSG_RECEIVING r2
                        where r2.MESSAGES_ID = @MsgMessagesId and r2.MSG_RECEIVING_ID < r.MSG_RECEIVING_ID),
      @LogId, r.USER_ID, r.READED, r.DELETED, r.READ_DATE_TIME, r.SAVED, r.MODERATION_REQUIRED, r.REMEMBER_ON,
      r.USER_TYPE, r.USER_ADDERSS, r.EXTERNAL_SEND_STATUS, r.EXTERNAL_SEND_MESSAGE
    from MSG_RECEIVING r where r.MESSAGES_ID = @MsgMessagesId
    delete from ATTACHMENTS where MSG_MESSAGES_ID = @MsgMessagesId
    delete from MSG_RECEIVING where MESSAGES_ID = @MsgMessagesId
    delete from MSG_MESSAGES where MSG_MESSAGES_ID = @MsgMessagesId
    if @OwnTran = 1
      commit transaction
  end try
  begin catch
    select @ErrNo = error_number(), @ErrMsg = error_message()
    if @OwnTran = 1
      rollback transaction
    else if xact_state() = 1
      rollback transaction MoveMsgMessagesRecordToLog
    raiserror ('MoveMsgMessagesRecordToLog: %d: %s', 16, 1, @ErrNo, @ErrMsg)
  end catch
end
GO
