CREATE FUNCTION [dbo].[pl_fTimeToPlanTime] (@DTime datetime)
RETURNS int
AS
BEGIN
  RETURN DATEPART(hour, @DTime) * 100 + DATEPART(minute, @DTime)
END
