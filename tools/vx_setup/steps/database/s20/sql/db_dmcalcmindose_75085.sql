CREATE FUNCTION [dbo].[dmCalcMinDose] (@meds_id INT, @drug_id INT, @measure_id INT)
RETURNS float
AS
BEGIN
  declare @min_doze float, @min_measure_id int, @unit_measure_id int
  declare @min_factor float, @drug_factor float, @result float

  set @min_factor = 1
  set @drug_factor = 1

  select @min_doze = MIN_DOZE, @min_measure_id = MIN_MEASURE_ID, @unit_measure_id = DM_MEASURE_ID
  from DM_MEDS
  where DM_MEDS_ID = @meds_id

  -- the alternative factor of the chosen measure
  if @min_measure_id <> @unit_measure_id
    select @min_factor = cast(ISNULL(MEDS_MEASURE_FACTOR, 1) as float) /
      case when isnull(MEASURE_FACTOR, 0) = 0 then 1 else cast(MEASURE_FACTOR as float) end
    from DM_MEDS_MEASURES
    where DM_MEDS_ID = @meds_id and DM_MEASURE_ID = @measure_id

  -- the drug's factor of the goods in the chosen measure
  if @measure_id <> @unit_measure_id
    select @drug_factor = cast(ISNULL(MEASURE_FACTOR, 1) as float)
    from PR_DRUGS_MEDS
    where PR_DRUGS_ID = @drug_id and DM_MEDS_ID = @meds_id and DM_MEASURE_ID = @measure_id

  set @result = @min_doze * @min_factor * @drug_factor
  if @result is null
    set @result = 1
  return @result
END
