ALTER FUNCTION [dbo].[dmCalcMeasureFactor] (@drug_id INT, @med_id INT, @drug_meas_id INT)
RETURNS float
AS
BEGIN
  declare @unit_measure_id int, @measure_id int, @drug_factor float, @alt_factor float

  select @unit_measure_id = DM_MEASURE_ID
  from DM_MEDS
  where DM_MEDS_ID = @med_id

  if @drug_meas_id = @unit_measure_id
    return 1

  -- the measure of the drug's goods and its factor (1 without a row)
  set @drug_factor = 1
  select @measure_id = DM_MEASURE_ID, @drug_factor = cast(isnull(MEASURE_FACTOR, 1) as float)
  from PR_DRUGS_MEDS
  where PR_DRUGS_ID = @drug_id and DM_MEDS_ID = @med_id

  -- the alternative factor of the drug's measure, whatever that measure is
  set @alt_factor = 1
  select @alt_factor = cast(ISNULL(MEDS_MEASURE_FACTOR, 1) as float) /
    case when isnull(MEASURE_FACTOR, 0) = 0 then 1 else cast(MEASURE_FACTOR as float) end
  from DM_MEDS_MEASURES
  where DM_MEDS_ID = @med_id and DM_MEASURE_ID = @measure_id

  return @drug_factor * @alt_factor
END
