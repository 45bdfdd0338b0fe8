CREATE PROCEDURE [dbo].[pl_PlanTimeToTime]
  @PlanTime int
AS
BEGIN
  SET NOCOUNT ON
  SELECT TOP 1 dbo.pl_fPlanTimeToTime(@PlanTime) AS RealTime FROM PL_SUBJ
END
