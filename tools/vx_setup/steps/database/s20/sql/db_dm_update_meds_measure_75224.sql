create procedure dm_update_meds_measure
  @dm_meds_id int,
  @new_meas_id int
as
begin
  declare @old_meas_id int, @default_meas_id int, @dm_meds_measures_id int,
          @mf float, @meds_mf float, @oldMF float, @newMF float, @q float,
          @Nested int, @ErrMsg nvarchar(2048), @ErrSeverity int, @ErrState int
  -- All or nothing: in a caller's transaction the procedure works under a
  -- savepoint of its own and undoes only its own work on an error, else in
  -- a transaction of its own; the error is raised again.  The rollback
  -- enables the triggers disabled below again.
  set @Nested = @@TRANCOUNT
  if @Nested > 0
    save transaction dm_update_meds_measure
  else
    begin tran
  begin try
    select @old_meas_id = DM_MEASURE_ID from DM_MEDS where DM_MEDS_ID = @dm_meds_id
    select @mf = MEASURE_FACTOR, @meds_mf = MEDS_MEASURE_FACTOR
      from DM_MEDS_MEASURES
     where DM_MEDS_ID = @dm_meds_id and DM_MEASURE_ID = @new_meas_id
    if IsNull(@mf, 0) <> 0 and IsNull(@meds_mf, 0) <> 0
      set @oldMF = @mf / @meds_mf
    if IsNull(@old_meas_id, 0) <> 0 and IsNull(@new_meas_id, 0) <> 0 and IsNull(@oldMF, 0) <> 0
       and @old_meas_id <> @new_meas_id
    begin
      set @default_meas_id = null
      select top 1 @default_meas_id = DM_MEASURE_ID
        from DM_MEDS_MEASURES
       where DM_MEDS_ID = @dm_meds_id and is_default = 1
      if @default_meas_id is null
        set @default_meas_id = @old_meas_id

      update DM_MEDS set DM_MEASURE_ID = @new_meas_id where DM_MEDS_ID = @dm_meds_id

      if not exists (select * from DM_MEDS_MEASURES where DM_MEDS_ID = @dm_meds_id and DM_MEASURE_ID = @old_meas_id)
      begin
        exec dbo.up_get_id 'dm_meds_measures', 1, @dm_meds_measures_id output
        insert into DM_MEDS_MEASURES (DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, measure_factor, is_default,
                                      meds_measure_factor)
        values (@dm_meds_measures_id, @dm_meds_id, @old_meas_id, 1, 0, 1)
      end

      update DM_MEDS_MEASURES set is_default = 0 where DM_MEDS_ID = @dm_meds_id
      update DM_MEDS_MEASURES set is_default = 1 where DM_MEDS_ID = @dm_meds_id and DM_MEASURE_ID = @default_meas_id

      delete DM_MEDS_MEASURES where DM_MEDS_ID = @dm_meds_id and DM_MEASURE_ID = @new_meas_id

      if @oldMF <> 1
      begin
        select @newMF = null, @mf = null
        select @mf = measure_factor
          from DM_MEDS_MEASURES
         where DM_MEDS_ID = @dm_meds_id and DM_MEASURE_ID = @old_meas_id and IsNull(measure_factor, 0) <> 0
        set @q = @mf / @oldMF
        if @mf <= 1 and abs(@q - round(@q, 0)) < 0.01
          set @newMF = round(@q, 0)
        else
          set @newMF = round(@q, 6)
        -- Without a factor of the old unit no figure can be converted: the
        -- change is refused rather than the figures emptied.
        if IsNull(@newMF, 0) = 0
          raiserror('dm_update_meds_measure: the old unit of the product has no conversion factor.', 16, 1)

        update DM_MEDS_MEASURES set measure_factor =
               case when DM_MEASURE_ID = @old_meas_id then @newMF
                    when DM_MEASURE_ID = @new_meas_id then 1
                    when measure_factor * @newMF > 1
                         and abs(measure_factor * @newMF - round(measure_factor * @newMF, 0)) < 0.01
                      then round(measure_factor * @newMF, 0)
                    else measure_factor * @newMF end
         where DM_MEDS_ID = @dm_meds_id

        alter table DM_LOTS disable trigger all
        update DM_LOTS set price = price / @newMF, dev_price = dev_price / @newMF, sale_sum = sale_sum / @newMF
         where DM_MEDS_ID = @dm_meds_id
        alter table DM_LOTS enable trigger all

        alter table DM_WAREHOUSE disable trigger all
        update DM_WAREHOUSE set quantity = quantity * @newMF
         where DM_LOTS_ID in (select DM_LOTS_ID from DM_LOTS where DM_MEDS_ID = @dm_meds_id)
        alter table DM_WAREHOUSE enable trigger all

        update DM_MED_BACKLOG set quantity = quantity * @newMF where DM_MEDS_ID = @dm_meds_id

        alter table DM_TRANSFERS disable trigger all
        update DM_TRANSFERS set measure_factor = measure_factor * @newMF,
               price = price / @newMF, sum_nds = sum_nds / @newMF, nds_in_money = nds_in_money / @newMF,
               sum_wout_nds = sum_wout_nds / @newMF, sale_sum = sale_sum / @newMF
         where DM_LOTS_ID in (select DM_LOTS_ID from DM_LOTS where DM_MEDS_ID = @dm_meds_id)
           and exists (select * from DM_MEDS_MEASURES M
                        where M.DM_MEDS_ID = @dm_meds_id and M.DM_MEASURE_ID = DM_TRANSFERS.DM_MEASURE_ID)
        update DM_TRANSFERS set measure_factor = measure_factor * @newMF,
               price = price / @newMF, sum_nds = sum_nds / @newMF, nds_in_money = nds_in_money / @newMF,
               sum_wout_nds = sum_wout_nds / @newMF, sale_sum = sale_sum / @newMF
         where DM_LOTS_ID in (select DM_LOTS_ID from DM_LOTS where DM_MEDS_ID = @dm_meds_id)
           and DM_MEASURE_ID = @new_meas_id
        alter table DM_TRANSFERS enable trigger all

        alter table DM_DEM_GOODS disable trigger all
        update DM_DEM_GOODS set measure_factor = measure_factor * @newMF, price = price / @newMF
         where DM_MEDS_ID = @dm_meds_id
           and exists (select * from DM_MEDS_MEASURES M
                        where M.DM_MEDS_ID = @dm_meds_id and M.DM_MEASURE_ID = DM_DEM_GOODS.DM_MEASURE_ID)
        update DM_DEM_GOODS set measure_factor = measure_factor * @newMF, price = price / @newMF
         where DM_MEDS_ID = @dm_meds_id and DM_MEASURE_ID = @new_meas_id
        alter table DM_DEM_GOODS enable trigger all
      end
    end
    if @Nested = 0
      commit tran
  end try
  begin catch
    select @ErrMsg = ERROR_MESSAGE(), @ErrSeverity = ERROR_SEVERITY(), @ErrState = ERROR_STATE()
    if @Nested = 0
    begin
      if @@TRANCOUNT > 0
        rollback tran
    end
    else if XACT_STATE() = 1
      rollback transaction dm_update_meds_measure
    raiserror(@ErrMsg, @ErrSeverity, @ErrState)
  end catch
end
