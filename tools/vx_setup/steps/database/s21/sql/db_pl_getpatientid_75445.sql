CREATE PROCEDURE [dbo].[pl_GetPatientID]
  @field_name varchar(50),
  @field_value varchar(200),
  @pin_field_name varchar(50),
  @pin_value varchar(20),
  @result int output,
  @id int output,
  @fio varchar(200) output
AS
BEGIN
  SET NOCOUNT ON
  declare @sql nvarchar(1000), @real_pin varchar(20), @police_patient int
  set @id = null
  set @fio = null
  set @real_pin = null
  if @field_name = 'OMS_POLICE'
  begin
    set @police_patient = null
    select top 1 @police_patient = cp.PATIENTS_ID
      from FM_CLINK_PATIENTS cp
      join FM_CLINK cl on cl.FM_CLINK_ID = cp.FM_CLINK_ID
      join FM_CONTR ct on ct.FM_CONTR_ID = cl.FM_CONTR_ID
     where cp.POLICE = @field_value and ct.INSURANCE_TYPE = 'O'
    set @field_name = 'PATIENTS_ID'
    set @field_value = cast(@police_patient as varchar(200))
  end
  set @sql = N'select top 1 @id = patients_id, @fio = fio, @real_pin = '
  if IsNull(@pin_field_name, '') <> ''
    set @sql = @sql + QUOTENAME(@pin_field_name)
  else
    set @sql = @sql + N'''0'''
  set @sql = @sql + N' from patients where ' + QUOTENAME(@field_name) + N' = @field_value'
  exec sp_executesql @sql,
       N'@field_value varchar(200), @id int out, @fio varchar(200) out, @real_pin varchar(20) out',
       @field_value, @id out, @fio out, @real_pin out
  if @id is null
    set @result = 1
  else if IsNull(@pin_field_name, '') <> '' and IsNull(lower(@real_pin), '') <> IsNull(lower(@pin_value), '')
    set @result = 2
  else
    set @result = 0
END
