ALTER PROCEDURE [dbo].[CreateSMS]
  @patients_id INT,
  @phone varchar(20),
  @start_date datetime,
  @body varchar(4000),
  @RecID int = NULL,
  @RecType varchar(60) = NULL
AS
BEGIN
  /* —ообщение в очередь отправки от пользовател€ текущей сессии, с записью, к которой оно относитс€ */
  declare @medecins_id int, @NEW_ID int
  set @medecins_id = (select top 1 USER_ID from KRN_SYS_SESSIONS with (nolock) where SESSION_ID = @@SPID)
  EXEC up_Get_ID 'SMS_MESSAGES', 1, @NEW_ID output
  insert into SMS_MESSAGES (SMS_MESSAGES_ID, PATIENTS_ID, PHONE, BODY, MEDECINS_ID, STATUS, SENDED_DATETIME,
                            REC_ID, REC_TYPE)
  values (@NEW_ID, @patients_id, @phone, @body, @medecins_id, 1, @start_date, @RecID, @RecType)
END
GO
GRANT EXECUTE ON [dbo].[CreateSMS] TO [public]
