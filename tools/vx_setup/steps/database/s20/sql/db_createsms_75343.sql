IF OBJECT_ID ('[dbo].[CreateSMS]', 'P') IS NOT NULL DROP PROCEDURE [dbo].[CreateSMS];
GO
CREATE PROCEDURE [dbo].[CreateSMS]
  @patients_id INT,
  @phone varchar(20),
  @body varchar(4000)
AS
BEGIN
  /* Сообщение в очередь отправки от пользователя текущей сессии */
  declare @medecins_id int, @NEW_ID int
  set @medecins_id = (select top 1 USER_ID from KRN_SYS_SESSIONS with (nolock) where SESSION_ID = @@SPID)
  EXEC up_Get_ID 'SMS_MESSAGES', 1, @NEW_ID output
  insert into SMS_MESSAGES (SMS_MESSAGES_ID, PATIENTS_ID, PHONE, BODY, MEDECINS_ID, STATUS, SENDED_DATETIME)
  values (@NEW_ID, @patients_id, @phone, @body, @medecins_id, 1, GetDate())
END
GO
GRANT EXECUTE ON [dbo].[CreateSMS] TO [public]
