ALTER PROCEDURE dm_update_meds_measure
  @dm_meds_id int,
  @new_meas_id int
as
begin
  declare @old_meas_id int, @def_meas_id int, @dm_meds_measures_id int,
          @mf float, @meds_mf float, @oldMF float, @newMF float, @q float,
          @Nested int, @ErrMsg nvarchar(2048), @ErrSeverity int, @ErrState int
  -- All or nothing: a half conversion would leave stock, lots and documents
  -- in two units.  In a caller's transaction the procedure works under a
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
    select @mf = measure_factor, @meds_mf = meds_measure_factor
      from DM_MEDS_MEASURES
     where DM_MEDS_ID = @dm_meds_id and DM_MEASURE_ID = @new_meas_id
    if IsNull(@mf, 0) <> 0 and IsNull(@meds_mf, 0) <> 0
      set @oldMF = @mf / @meds_mf
    if IsNull(@old_meas_id, 0) <> 0 and IsNull(@new_meas_id, 0) <> 0 and IsNull(@oldMF, 0) <> 0
       and @old_meas_id <> @new_meas_id
    begin
      set @def_meas_id = null
      select top 1 @def_meas_id = DM_MEASURE_ID
        from DM_MEDS_MEASURES
       where DM_MEDS_ID = @dm_meds_id and IsNull(is_default, 0) = 1
      if @def_meas_id is null
        set @def_meas_id = @old_meas_id

      update DM_MEDS set DM_MEASURE_ID = @new_meas_id where DM_MEDS_ID = @dm_meds_id

      if not exists (select * from DM_MEDS_MEASURES where DM_MEDS_ID = @dm_meds_id and DM_MEASURE_ID = @old_meas_id)
      begin
        exec dbo.up_get_id 'dm_meds_measures', 1, @dm_meds_measures_id output
        insert into DM_MEDS_MEASURES (DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, measure_factor, is_default,
                                      meds_measure_factor)
        values (@dm_meds_measures_id, @dm_meds_id, @old_meas_id, 1, 0, 1)
      end

      update DM_MEDS_MEASURES set is_default = 0 where DM_MEDS_ID = @dm_meds_id
      update DM_MEDS_MEASURES set is_default = 1 where DM_MEDS_ID = @dm_meds_id and DM_MEASURE_ID = @def_meas_id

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

        alter table dm_lots disable trigger all
        update DM_LOTS set price = price / @newMF, dev_price = dev_price / @newMF, sale_sum = sale_sum / @newMF
         where DM_MEDS_ID = @dm_meds_id
        alter table dm_lots enable trigger all

        alter table dm_warehouse disable trigger all
        update DM_WAREHOUSE set quantity = quantity * @newMF, unconfirmed_expense = unconfirmed_expense * @newMF
         where DM_LOTS_ID in (select DM_LOTS_ID from DM_LOTS where DM_MEDS_ID = @dm_meds_id)
        alter table dm_warehouse enable trigger all

        update DM_MED_BACKLOG set quantity = quantity * @newMF where DM_MEDS_ID = @dm_meds_id

        -- The factor of a movement and of a demand line is that of its unit
        -- row; the new accounting unit has no row any more and counts 1.
        alter table dm_transfers disable trigger all
        update T set measure_factor = case when T.DM_MEASURE_ID = @new_meas_id then 1
                                           else mm.measure_factor / mm.meds_measure_factor end,
               price = T.price / @newMF, sum_nds = T.sum_nds / @newMF, nds_in_money = T.nds_in_money / @newMF,
               sum_wout_nds = T.sum_wout_nds / @newMF, sale_sum = T.sale_sum / @newMF
          from DM_TRANSFERS T
          left outer join DM_MEDS_MEASURES mm on mm.DM_MEDS_ID = @dm_meds_id and mm.DM_MEASURE_ID = T.DM_MEASURE_ID
         where T.DM_LOTS_ID in (select DM_LOTS_ID from DM_LOTS where DM_MEDS_ID = @dm_meds_id)
           and (mm.DM_MEDS_MEASURES_ID is not null or T.DM_MEASURE_ID = @new_meas_id)
        alter table dm_transfers enable trigger all

        alter table dm_dem_goods disable trigger all
        update G set measure_factor = case when G.DM_MEASURE_ID = @new_meas_id then 1
                                           else mm.measure_factor / mm.meds_measure_factor end,
               price = G.price / @newMF
          from DM_DEM_GOODS G
          left outer join DM_MEDS_MEASURES mm on mm.DM_MEDS_ID = @dm_meds_id and mm.DM_MEASURE_ID = G.DM_MEASURE_ID
         where G.DM_MEDS_ID = @dm_meds_id
           and (mm.DM_MEDS_MEASURES_ID is not null or G.DM_MEASURE_ID = @new_meas_id)
        alter table dm_dem_goods enable trigger all
      end
    end
    if @Nested = 0
      commit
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
