CREATE FUNCTION [dbo].[pl_GetDayEnabled] (@Date datetime, @PlDayID int)
RETURNS int
AS
BEGIN
  -- a rhythm of working and free days when the rule has one, else its ENABLED
  DECLARE @Work int, @Off int, @StartFrom datetime, @Enabled int
  SET @Date = DATEADD(day, DATEDIFF(day, 0, @Date), 0)
  SELECT @Work = INTERVAL_WORK, @Off = INTERVAL_OFF, @StartFrom = INTERVAL_STARTFROM, @Enabled = ENABLED
  FROM PL_DAY
  WHERE PL_DAY_ID = @PlDayID
  IF @Work > 0 AND @Off > 0 AND @StartFrom > 0
  BEGIN
    IF @Date < @StartFrom
      RETURN 0
    IF DATEDIFF(day, @StartFrom, @Date) % (@Work + @Off) >= @Work
      RETURN 0
    RETURN 1
  END
  RETURN @Enabled
END
