CREATE PROCEDURE [dbo].[pl_GetSysVisitsList]
  @From datetime,
  @To datetime,
  @Cancelled int
AS
BEGIN
  -- every appointment within the window, of any status; @Cancelled does not filter
  SET NOCOUNT ON
  SELECT PLANNING.PLANNING_ID AS PlanningID, PLANNING.PATIENTS_ID AS PatientId, PLANNING.NOM AS PatLastName,
         PLANNING.PRENOM AS PatFirstName, PLANNING.PATRONYME AS PatPatronyme, PL_EXAM.NAME AS ExamName,
         PLANNING.DATE_START AS StartTime, PLANNING.DATE_END AS EndTime,
         dbo.pl_fPlanTimeToTime(PLANNING.DUREE) AS Duration, PLANNING.PL_SUBJ_ID AS SubjID, PL_SUBJ.NAME AS SubjName,
         PLANNING.CANCELLED AS Cancelled, '' AS CancelMotive
  FROM PLANNING
  LEFT JOIN PL_EXAM ON PL_EXAM.PL_EXAM_ID = PLANNING.PL_EXAM_ID
  LEFT JOIN PL_SUBJ ON PL_SUBJ.PL_SUBJ_ID = PLANNING.PL_SUBJ_ID
  WHERE PLANNING.DATE_START >= @From AND PLANNING.DATE_END <= @To
  ORDER BY PLANNING.DATE_START
END
