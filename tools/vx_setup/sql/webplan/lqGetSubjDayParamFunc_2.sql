CREATE FUNCTION [dbo].[pl_GetSubjDayParamFunc] (@SubjID int, @DatePlan datetime, @SubjAgenda int = 0, @PlDay int = 0)
RETURNS @DayParam TABLE (DayStart datetime, DayEnd datetime, DayInterval datetime, ActiveDay int)
AS
BEGIN
  DECLARE @Interval int, @IntervalDuration datetime
  IF ISNULL(@SubjAgenda, 0) = 0
    SET @SubjAgenda = dbo.pl_GetSubjAgenda(@SubjID, @DatePlan)
  IF ISNULL(@PlDay, 0) = 0
    SET @PlDay = dbo.pl_GetPlDay(@SubjAgenda, @DatePlan, @SubjID)
  -- the slot length of the agenda, else of a booking model of the subject
  SELECT @Interval = DUREE_TRANCHE FROM PL_AGEND WHERE PL_AGEND_ID = @SubjAgenda
  IF ISNULL(@Interval, 0) = 0
    SELECT TOP 1 @Interval = PL_PARAM.DUREE_TRANCHE
    FROM PL_SUBJ_PARAM JOIN PL_PARAM ON PL_PARAM.PL_PARAM_ID = PL_SUBJ_PARAM.PL_PARAM_ID
    WHERE PL_SUBJ_PARAM.PL_SUBJ_ID = @SubjID
  SET @IntervalDuration = ISNULL(dbo.pl_fPlanTimeToTime(@Interval), 0)
  IF @PlDay > 0
    INSERT @DayParam (DayStart, DayEnd, DayInterval, ActiveDay)
    SELECT dbo.pl_fPlanTimeToTime(START_TIME), dbo.pl_fPlanTimeToTime(END_TIME), @IntervalDuration,
           ISNULL(dbo.pl_GetDayEnabled(@DatePlan, @PlDay), 0)
    FROM PL_DAY
    WHERE PL_DAY_ID = @PlDay
      AND ISNULL(PERIOD_FROM, @DatePlan) <= @DatePlan
      AND ISNULL(PERIOD_TO, @DatePlan) >= @DatePlan
  RETURN
END
