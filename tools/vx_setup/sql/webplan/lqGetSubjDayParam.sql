CREATE PROCEDURE [dbo].[pl_GetSubjDayParam]
  @SubjID int,
  @DatePlan datetime,
  @StartTime datetime OUTPUT,
  @EndTime datetime OUTPUT,
  @IntervalDuration datetime OUTPUT,
  @DayEnabled int OUTPUT
AS
BEGIN
  SET NOCOUNT ON
  DECLARE @Agenda int, @PlDay int, @Interval int
  SELECT @StartTime = 0, @EndTime = 0, @IntervalDuration = 0, @DayEnabled = 0
  SET @Agenda = dbo.pl_GetSubjAgenda(@SubjID, @DatePlan)
  SET @PlDay = dbo.pl_GetPlDay(@Agenda, @DatePlan, @SubjID)
  -- the slot length of the agenda, else of a booking model of the subject
  SELECT @Interval = DUREE_TRANCHE FROM PL_AGEND WHERE PL_AGEND_ID = @Agenda
  IF ISNULL(@Interval, 0) = 0
    SELECT TOP 1 @Interval = PL_PARAM.DUREE_TRANCHE
    FROM PL_SUBJ_PARAM JOIN PL_PARAM ON PL_PARAM.PL_PARAM_ID = PL_SUBJ_PARAM.PL_PARAM_ID
    WHERE PL_SUBJ_PARAM.PL_SUBJ_ID = @SubjID
  IF @Interval IS NOT NULL
    SET @IntervalDuration = dbo.pl_fPlanTimeToTime(@Interval)
  SET @DayEnabled = ISNULL(dbo.pl_GetDayEnabled(@DatePlan, @PlDay), 0)
  SELECT @StartTime = dbo.pl_fPlanTimeToTime(START_TIME), @EndTime = dbo.pl_fPlanTimeToTime(END_TIME)
  FROM PL_DAY
  WHERE PL_DAY_ID = @PlDay
END
