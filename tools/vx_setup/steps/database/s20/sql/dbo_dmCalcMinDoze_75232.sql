ALTER FUNCTION [dbo].[dmCalcMinDose] (@meds_id INT, @drug_id INT, @target_meas_id INT)
RETURNS float
AS
BEGIN
  declare @min_doze float, @min_meas_id int, @unit_meas_id int, @result float

  select @min_doze = isnull(MIN_DOZE, 0), @min_meas_id = MIN_MEASURE_ID, @unit_meas_id = DM_MEASURE_ID
    from DM_MEDS
   where DM_MEDS_ID = @meds_id

  if @target_meas_id = @min_meas_id
    set @result = @min_doze
  else if @min_meas_id = @unit_meas_id
    set @result = @min_doze * dbo.dmCalcMeasureFactor(@drug_id, @meds_id, @target_meas_id)
  else
    -- from the minimum-dose unit through the stock unit (a factor of 0 gives 1 below)
    set @result = @min_doze * dbo.dmCalcMeasureFactor(@drug_id, @meds_id, @target_meas_id) /
                  nullif(dbo.dmCalcMeasureFactor(@drug_id, @meds_id, @min_meas_id), 0)

  if @result is null
    set @result = 1
  return @result
END
