CREATE PROCEDURE [dbo].[pl_GetMedecinGrid]
  @SubjID int,
  @DatePlan datetime
AS
BEGIN
  -- breaks of the day rule (2), appointments (1) and absences (3) of the day
  SET NOCOUNT ON
  DECLARE @Agenda int, @PlDay int
  SET @Agenda = dbo.pl_GetSubjAgenda(@SubjID, @DatePlan)
  SET @PlDay = dbo.pl_GetPlDay(@Agenda, @DatePlan, @SubjID)
  SELECT StartTime, EndTime, EventType, RecID
  FROM (SELECT 1 AS Part, @DatePlan + dbo.pl_fPlanTimeToTime(INT_FROM) AS StartTime,
               @DatePlan + dbo.pl_fPlanTimeToTime(INT_TO) AS EndTime, 2 AS EventType, PL_INT_ID AS RecID
        FROM PL_INT
        WHERE PL_DAY_ID = @PlDay
        UNION ALL
        SELECT 2, @DatePlan + dbo.pl_fPlanTimeToTime(HEURE),
               @DatePlan + dbo.pl_fPlanTimeToTime(HEURE) + dbo.pl_fPlanTimeToTime(DUREE), 1, PLANNING_ID
        FROM PLANNING
        WHERE PL_SUBJ_ID = @SubjID AND DATE_CONS = @DatePlan AND ISNULL(STATUS, 0) = 0
          AND ISNULL(CANCELLED, 0) = 0
        UNION ALL
        SELECT 3, FROM_DATE + dbo.pl_fPlanTimeToTime(FROM_TIME), TO_DATE + dbo.pl_fPlanTimeToTime(TO_TIME), 3, PL_EXCL_ID
        FROM PL_EXCL
        WHERE PL_SUBJ_ID = @SubjID AND OWNER_TYPE = 2 AND FROM_DATE <= @DatePlan AND TO_DATE >= @DatePlan) Events
  ORDER BY Part
END
