ALTER FUNCTION [dbo].[dmCalcMinDose] (@meds_id INT, @drug_id INT, @measure_id INT)
RETURNS float
AS
BEGIN
  declare @min_doze float, @min_measure_id int, @unit_measure_id int
  declare @min_factor float, @measure_factor float, @result float

  set @min_factor = 1
  set @measure_factor = 1

  select @min_doze = MIN_DOZE, @min_measure_id = MIN_MEASURE_ID, @unit_measure_id = DM_MEASURE_ID
  from DM_MEDS
  where DM_MEDS_ID = @meds_id

  if @min_measure_id <> @measure_id
  begin
    -- the alternative factors of the minimum measure and of the chosen one
    select @min_factor = cast(ISNULL(MEDS_MEASURE_FACTOR, 1) as float) /
      case when isnull(MEASURE_FACTOR, 0) = 0 then 1 else cast(MEASURE_FACTOR as float) end
    from DM_MEDS_MEASURES
    where DM_MEDS_ID = @meds_id and DM_MEASURE_ID = @min_measure_id

    select @measure_factor = cast(ISNULL(MEDS_MEASURE_FACTOR, 1) as float) /
      case when isnull(MEASURE_FACTOR, 0) = 0 then 1 else cast(MEASURE_FACTOR as float) end
    from DM_MEDS_MEASURES
    where DM_MEDS_ID = @meds_id and DM_MEASURE_ID = @measure_id
  end

  set @result = @min_doze * @min_factor * @measure_factor
  if @result is null
    set @result = 1
  return @result
END
