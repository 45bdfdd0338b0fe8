if (update(DM_DOC_ID) or update(DM_LOTS_ID) or update(QUANTITY) or update(LACK) or
    update(SPOILAGE) or update(DM_WAREH_LOC_ID) or update(DM_DEM_GOODS_ID) or update(PRICE) or
    update(SUM_NDS) or update(NDS_IN_MONEY) or update(SUM_WOUT_NDS) or update(SALE_SUM) or
    update(MARKUP) or update(FM_DEVISE_ID) or update(DM_REPRICE_LOTS_ID) or
    update(DM_MEASURE_ID) or update(MEASURE_FACTOR))
  and exists (select * from inserted R
               inner join DM_DOC D on D.DM_DOC_ID = R.DM_DOC_ID
              where IsNull(D.ACCEPTED, 0) = 1
                and D.DM_DOC_TYPE_ID <> 8)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to modify of accepted document (Edit detail position).'
  goto error
end
/* a changed line of an expense document not yet accepted moves the reserve:
   the old lines are taken off, the new ones added, summed per stock row */
if update(QUANTITY) or update(MEASURE_FACTOR) or update(DM_LOTS_ID) or update(DM_DOC_ID)
begin
  update w set UNCONFIRMED_EXPENSE = IsNull(w.UNCONFIRMED_EXPENSE, 0) - IsNull(r.QNT, 0)
    from DM_WAREHOUSE w
    inner join (select D.DM_WAREHOUSES_ID, R.DM_LOTS_ID, sum(R.QUANTITY * R.MEASURE_FACTOR) QNT
                  from deleted R
                  inner join DM_DOC D on D.DM_DOC_ID = R.DM_DOC_ID
                 where D.DM_DOC_TYPE_ID in (2, 13, 7, 6, 10, 11, 4)
                   and IsNull(D.ACCEPTED, 0) = 0
                 group by D.DM_WAREHOUSES_ID, R.DM_LOTS_ID) r
            on r.DM_WAREHOUSES_ID = w.DM_WAREHOUSES_ID
           and r.DM_LOTS_ID = w.DM_LOTS_ID
  update w set UNCONFIRMED_EXPENSE = IsNull(w.UNCONFIRMED_EXPENSE, 0) + IsNull(r.QNT, 0)
    from DM_WAREHOUSE w
    inner join (select D.DM_WAREHOUSES_ID, R.DM_LOTS_ID, sum(R.QUANTITY * R.MEASURE_FACTOR) QNT
                  from inserted R
                  inner join DM_DOC D on D.DM_DOC_ID = R.DM_DOC_ID
                 where D.DM_DOC_TYPE_ID in (2, 13, 7, 6, 10, 11, 4)
                   and IsNull(D.ACCEPTED, 0) = 0
                 group by D.DM_WAREHOUSES_ID, R.DM_LOTS_ID) r
            on r.DM_WAREHOUSES_ID = w.DM_WAREHOUSES_ID
           and r.DM_LOTS_ID = w.DM_LOTS_ID
end
/* the demands the lines serve follow them, one call per line */
declare DemCursor cursor local fast_forward for
  select dg.DM_DEMANDS_ID from inserted tr, DM_DEM_GOODS dg where tr.DM_DEM_GOODS_ID = dg.DM_DEM_GOODS_ID
open DemCursor
fetch next from DemCursor into @DemId
while @@fetch_status = 0
begin
  exec SetDemandStatusByDemId @DemId
  fetch next from DemCursor into @DemId
end
close DemCursor
deallocate DemCursor
