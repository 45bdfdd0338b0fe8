CREATE FUNCTION [dbo].[pl_GetMedecinGridFunc] (@SubjID int, @DatePlan datetime, @ShowCancelled bit, @SubjAgenda int = 0, @PlDay int = 0)
RETURNS @Events TABLE (D1 datetime, D2 datetime, EType int, RecID int)
AS
BEGIN
  -- breaks of the day rule (2), appointments (1) and absences (3) of the day
  IF ISNULL(@SubjAgenda, 0) = 0
    SET @SubjAgenda = dbo.pl_GetSubjAgenda(@SubjID, @DatePlan)
  IF ISNULL(@PlDay, 0) = 0
    SET @PlDay = dbo.pl_GetPlDay(@SubjAgenda, @DatePlan, @SubjID)
  IF dbo.pl_GetDayEnabled(@DatePlan, @PlDay) = 1
    INSERT @Events (D1, D2, EType, RecID)
    SELECT @DatePlan + dbo.pl_fPlanTimeToTime(INT_FROM), @DatePlan + dbo.pl_fPlanTimeToTime(INT_TO), 2, PL_INT_ID
    FROM PL_INT
    WHERE PL_DAY_ID = @PlDay
  INSERT @Events (D1, D2, EType, RecID)
  SELECT @DatePlan + dbo.pl_fPlanTimeToTime(HEURE),
         @DatePlan + dbo.pl_fPlanTimeToTime(HEURE) + dbo.pl_fPlanTimeToTime(DUREE), 1, PLANNING_ID
  FROM PLANNING
  WHERE PL_SUBJ_ID = @SubjID AND DATE_CONS = @DatePlan AND ISNULL(STATUS, 0) = 0
    AND (ISNULL(@ShowCancelled, 0) <> 0 OR ISNULL(CANCELLED, 0) = 0)
  INSERT @Events (D1, D2, EType, RecID)
  SELECT FROM_DATE + dbo.pl_fPlanTimeToTime(FROM_TIME), TO_DATE + dbo.pl_fPlanTimeToTime(TO_TIME), 3, PL_EXCL_ID
  FROM PL_EXCL
  WHERE PL_SUBJ_ID = @SubjID AND OWNER_TYPE = 2 AND FROM_DATE <= @DatePlan AND TO_DATE >= @DatePlan
  RETURN
END
