CREATE PROCEDURE pl_GetPatientID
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
  declare @sql nvarchar(1000), @real_pin varchar(20)
  set @id = null
  set @fio = null
  set @real_pin = null
  set @sql = N'select top 1 @id = patients_id, @fio = fio, @real_pin = '
  if IsNull(@pin_field_name, '') <> ''
    set @sql = @sql + QUOTENAME(@pin_field_name)
  else
    set @sql = @sql + N'''0'''
  set @sql = @sql + N' from patients where ' + QUOTENAME(@field_name) + N' = @field_value'
  exec sp_executesql @sql,
       N'@field_value varchar(200), @id int output, @fio varchar(200) output, @real_pin varchar(20) output',
       @field_value, @id output, @fio output, @real_pin output
  if @id is null
    set @result = 1
  else if IsNull(@pin_field_name, '') <> '' and IsNull(lower(@real_pin), '') <> IsNull(lower(@pin_value), '')
    set @result = 2
  else
    set @result = 0
END
