if exists (select * from deleted R
               inner join DM_DOC D on D.DM_DOC_ID = R.DM_DOC_ID
              where IsNull(D.ACCEPTED, 0) = 1
                and D.DM_DOC_TYPE_ID <> 8)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to modify of accepted document (Delete detail position).'
  select @ERRPARENT = @ERRMSG
  goto error
end
if exists (select * from deleted R
               inner join DM_DOC D on D.DM_DOC_ID = R.DM_DOC_ID
              where IsNull(D.VERIFIED, 0) = 1
                and D.DM_DOC_TYPE_ID <> 8)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to modify of verified document (Delete detail position).'
  select @ERRPARENT = @ERRMSG
  goto error
end
/* the demands the lines serve follow them, one call per line */
declare DemCursor cursor local fast_forward for
  select dg.DM_DEMANDS_ID from deleted tr, DM_DEM_GOODS dg where tr.DM_DEM_GOODS_ID = dg.DM_DEM_GOODS_ID
open DemCursor
fetch next from DemCursor into @DemId
while @@fetch_status = 0
begin
  exec SetDemandStatusByDemId @DemId
  fetch next from DemCursor into @DemId
end
close DemCursor
deallocate DemCursor
