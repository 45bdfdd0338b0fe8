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
if (update(DM_DOC_ID) or update(DM_LOTS_ID) or update(QUANTITY) or update(LACK) or
    update(SPOILAGE) or update(DM_WAREH_LOC_ID) or update(DM_DEM_GOODS_ID) or update(PRICE) or
    update(SUM_NDS) or update(NDS_IN_MONEY) or update(SUM_WOUT_NDS) or update(SALE_SUM) or
    update(MARKUP) or update(FM_DEVISE_ID) or update(DM_REPRICE_LOTS_ID) or
    update(DM_MEASURE_ID) or update(MEASURE_FACTOR))
  and exists (select * from inserted R
               inner join DM_DOC D on D.DM_DOC_ID = R.DM_DOC_ID
              where IsNull(D.VERIFIED, 0) = 1
                and D.DM_DOC_TYPE_ID <> 8)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to modify of verified document (Edit detail position).'
  goto error
end
