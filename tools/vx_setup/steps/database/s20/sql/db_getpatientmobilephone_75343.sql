if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[GetPatientMobilePhone]') and xtype in (N'FN', N'IF', N'TF'))
drop function [dbo].[GetPatientMobilePhone]
GO
CREATE FUNCTION [dbo].[GetPatientMobilePhone] (@patients_id INT, @type INT = 0)
RETURNS varchar(20)
AS
BEGIN
  /* Мобильный телефон пациента для отправки SMS.
     @type: 0 - без проверки согласия, 1 - SMS (NOT_SEND_SMS), 2 - рассылки (NOT_SEND_MAILING_SMS) */
  declare @phone varchar(20)
  if IsNull(@type, -1) not in (0, 1, 2)
    return ''
  if not exists (select * from PATIENTS where PATIENTS_ID = @patients_id)
    return ''
  if exists (select * from PATIENTS
              where PATIENTS_ID = @patients_id
                and ((@type = 1 and IsNull(NOT_SEND_SMS, 0) = 1) or (@type = 2 and IsNull(NOT_SEND_MAILING_SMS, 0) = 1)))
    return ''
  select @phone = left(MOBIL_TELEFON, 20) from PATIENTS where PATIENTS_ID = @patients_id
  return @phone
END
GO
GRANT EXECUTE ON [dbo].[GetPatientMobilePhone] TO [public]
