CREATE FUNCTION [dbo].[dmCalcActiveMeasureFactor] (@drug_id INT, @subst_id INT)
RETURNS float
AS
BEGIN
  declare @drug_quantity float, @subst_quantity float

  -- 1 for a drug without a row
  set @drug_quantity = 1
  select @drug_quantity = cast(ACTIVE_QUANTITY as float)
  from PR_DRUGS
  where PR_DRUGS_ID = @drug_id

  set @subst_quantity = 1
  select @subst_quantity = cast(ACTIVE_QUANTITY as float)
  from PR_DRUGS
  where PR_DRUGS_ID = @subst_id

  return @drug_quantity / @subst_quantity
END
