/* a new row carries every sum column, none of them NULL */
if not update(TRANSFERS_SUM) or
   not update(TRANSFERS_NDS) or
   not update(TRANSFERS_R_SUM) or
   not update(TRANSFERS_R_NDS)
   or exists (select * from inserted where TRANSFERS_SUM is null or TRANSFERS_NDS is null or TRANSFERS_R_SUM is null or TRANSFERS_R_NDS is null)
begin
  select @ERRNO = 50002, @ERRMSG = '[DM_TRANSFERS]:Cannot add NULL in Income sum fields!'
  select @ERRCHILD = @ERRMSG
  goto error
end
if exists (select * from inserted R
               inner join DM_DOC D on D.DM_DOC_ID = R.DM_DOC_ID
              where IsNull(D.ACCEPTED, 0) = 1
                and D.DM_DOC_TYPE_ID <> 8)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to modify of accepted document (Add detail position).'
  select @ERRCHILD = @ERRMSG
  goto error
end
/* a line of an expense document not yet accepted holds its quantity, summed per stock row */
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
