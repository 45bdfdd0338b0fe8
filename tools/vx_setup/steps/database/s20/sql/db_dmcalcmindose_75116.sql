ALTER FUNCTION [dbo].[dmCalcMinDose] (@meds_id INT, @drug_id INT, @measure_id INT)
RETURNS float
AS
BEGIN
  declare @min_doze float, @min_measure_id int, @unit_measure_id int, @result float

  -- a goods item without a minimum dose has none (0) in its minimum measure
  select @min_doze = isnull(MIN_DOZE,0), @min_measure_id = MIN_MEASURE_ID, @unit_measure_id = DM_MEASURE_ID
  from DM_MEDS
  where DM_MEDS_ID = @meds_id

  if @min_measure_id = @measure_id
    set @result = @min_doze
  else
    set @result = @min_doze * [dbo].dmCalcMeasureFactor(@drug_id, @meds_id, @measure_id)

  if @result is null
    set @result = 1
  return @result
END
