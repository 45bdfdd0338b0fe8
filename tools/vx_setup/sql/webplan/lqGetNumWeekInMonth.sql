CREATE FUNCTION [dbo].[pl_GetNumWeekInMonth] (@PlanDateTime datetime)
RETURNS int
AS
BEGIN
  -- week of the month (Monday to Sunday), the week of the 1st being 1
  DECLARE @Day int, @PrevWeekDay int
  SET @Day = DAY(@PlanDateTime)
  SET @PrevWeekDay = dbo.pl_WeekDay(@PlanDateTime - @Day)
  RETURN (@Day + @PrevWeekDay - 2) / 7 + 1
END
