CREATE FUNCTION [dbo].[pl_fPlanTimeToTime] (@PlanTime int)
RETURNS datetime
AS
BEGIN
  -- hhmm on day zero: hours and minutes of the plan time
  RETURN DATEADD(minute, @PlanTime % 100, DATEADD(hour, @PlanTime / 100, CONVERT(datetime, 0)))
END
