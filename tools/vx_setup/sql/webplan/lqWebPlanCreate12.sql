CREATE PROCEDURE [dbo].[pl_GetModelParam]
  @ModelID int,
  @StartTime datetime OUTPUT,
  @EndTime datetime OUTPUT,
  @IntervalDuration datetime OUTPUT
AS
BEGIN
  SET NOCOUNT ON
  SELECT @StartTime = dbo.pl_fPlanTimeToTime(DEBUT_TRANCHE), @EndTime = dbo.pl_fPlanTimeToTime(fin_tranche),
         @IntervalDuration = dbo.pl_fPlanTimeToTime(DUREE_TRANCHE)
  FROM PL_PARAM
  WHERE PL_PARAM_ID = @ModelID
END
