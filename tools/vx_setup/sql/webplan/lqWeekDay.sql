CREATE FUNCTION [dbo].[pl_WeekDay] (@Date datetime)
RETURNS int
AS
BEGIN
  -- Sunday 1 to Saturday 7, whatever the session's first day of the week
  DECLARE @Day int
  SET @Day = DATEPART(weekday, @Date)
  IF @@DATEFIRST <> 7
  BEGIN
    SET @Day = @Day + @@DATEFIRST
    IF @Day > 7
      SET @Day = @Day - 7
  END
  RETURN @Day
END
