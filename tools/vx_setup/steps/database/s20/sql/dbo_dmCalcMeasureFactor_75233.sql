ALTER FUNCTION [dbo].[dmCalcMeasureFactor] (@drug_id INT, @med_id INT, @target_meas_id INT)
RETURNS float
AS
BEGIN
  declare @unit_meas_id int, @drug_meas_id int, @drug_med_meas_id int, @act_meas_id int,
    @drug_med_mf float, @med_unit_mf float, @act_mf float

  -- the medicine's stock unit
  select @unit_meas_id = DM_MEASURE_ID
    from DM_MEDS
   where DM_MEDS_ID = @med_id

  if @target_meas_id = @unit_meas_id
    return 1

  -- the drug's packing and active-substance units, the substance in a packing
  -- (a null or 0 packing quantity counts as 1), and the unit and factor of the
  -- medicine in the drug
  set @act_mf = 1
  select @drug_meas_id = PACKING_MEASURE_ID, @act_meas_id = ACTIVE_MEASURE_ID,
         @act_mf = cast(isnull(ACTIVE_QUANTITY, 1) as float) /
                   case when isnull(PACKING_QUANTITY, 0) = 0 then 1 else cast(PACKING_QUANTITY as float) end
    from PR_DRUGS
   where PR_DRUGS_ID = @drug_id

  set @drug_med_mf = 1
  select @drug_med_meas_id = DM_MEASURE_ID, @drug_med_mf = isnull(MEASURE_FACTOR, 1)
    from PR_DRUGS_MEDS
   where PR_DRUGS_ID = @drug_id
     and DM_MEDS_ID = @med_id

  if @target_meas_id = @act_meas_id
  begin
    if @drug_meas_id = @unit_meas_id
      return @act_mf
    -- the active substance is counted in packings
    set @target_meas_id = @drug_meas_id
  end
  else
    set @act_mf = 1

  if @target_meas_id = @drug_meas_id
  begin
    if @drug_med_meas_id = @unit_meas_id
      return @drug_med_mf * @act_mf
    -- a packing holds the medicine in the drug's own unit
    set @target_meas_id = @drug_med_meas_id
  end
  else
    set @drug_med_mf = 1

  -- the alternative unit of the medicine (a missing, null or 0 divisor counts as 1)
  set @med_unit_mf = 1
  select @med_unit_mf = cast(isnull(MEDS_MEASURE_FACTOR, 1) as float) /
                        case when isnull(MEASURE_FACTOR, 0) = 0 then 1 else cast(MEASURE_FACTOR as float) end
    from DM_MEDS_MEASURES
   where DM_MEDS_ID = @med_id
     and DM_MEASURE_ID = @target_meas_id

  return @med_unit_mf * @drug_med_mf * @act_mf
END
