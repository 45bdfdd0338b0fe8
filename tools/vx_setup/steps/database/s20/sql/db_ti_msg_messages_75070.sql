ALTER TRIGGER tI_MSG_MESSAGES ON MSG_MESSAGES FOR INSERT AS
BEGIN
  DECLARE @NUMROWS int, @VALIDCNT int, @ERRNO int, @ERRMSG varchar(255), @USER_ID int
  SELECT @NUMROWS = @@rowcount
  IF @NUMROWS = 0
    RETURN

  SELECT @VALIDCNT = (SELECT count(*) FROM inserted, MEDECINS
                       WHERE inserted.SENDER_TYPE = 0 AND inserted.SENDER_ID = MEDECINS.MEDECINS_ID)
                   + (SELECT count(*) FROM inserted, PATIENTS
                       WHERE inserted.SENDER_TYPE = 1 AND inserted.SENDER_ID = PATIENTS.PATIENTS_ID)
                   + (SELECT count(*) FROM inserted WHERE inserted.SENDER_ID IS NULL)
  IF @VALIDCNT <> @NUMROWS
  BEGIN
    SELECT @ERRNO = 50001,
           @ERRMSG = 'Cannot INSERT MSG_MESSAGES because MEDECINS or PATIENTS does not exist.'
    GOTO ERROR
  END

  SELECT @USER_ID = USER_ID FROM KRN_SYS_SESSIONS WHERE SESSION_ID = @@SPID
  UPDATE MSG_MESSAGES
     SET KRN_CREATE_DATE = convert(varchar(30),GetDate(),20),
         KRN_CREATE_USER_ID = @USER_ID,
         KRN_MODIFY_DATE = convert(varchar(30),GetDate(),20),
         KRN_MODIFY_USER_ID = @USER_ID
    FROM MSG_MESSAGES, inserted
   WHERE MSG_MESSAGES.MSG_MESSAGES_ID = inserted.MSG_MESSAGES_ID
     AND (inserted.KRN_CREATE_DATE IS NULL OR inserted.KRN_CREATE_USER_ID IS NULL
          OR inserted.KRN_MODIFY_DATE IS NULL OR inserted.KRN_MODIFY_USER_ID IS NULL)
  RETURN

ERROR:
  raiserror @ERRNO @ERRMSG
  rollback transaction
END
