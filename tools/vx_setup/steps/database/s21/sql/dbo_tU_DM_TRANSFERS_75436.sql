/* no line of an accepted or verified document but a retail one is edited */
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
/* a retail line turned into a return, or back into a sale, enters or leaves
   its document's warehouse */
if update(RETAIL_ITEM_ID)
begin
  update T set
      TRANSFER_WH_IN = case when IsNull(R.RETAIL_ITEM_ID, 0) <> 0 then IsNull(D.DM_WAREHOUSES_ID, 0) else 0 end,
      TRANSFER_WH_OUT = case when IsNull(R.RETAIL_ITEM_ID, 0) <> 0 then 0 else IsNull(D.DM_WAREHOUSES_ID, 0) end
    from DM_TRANSFERS T
    inner join inserted R on R.DM_TRANSFERS_ID = T.DM_TRANSFERS_ID
    inner join deleted O on O.DM_TRANSFERS_ID = R.DM_TRANSFERS_ID
    inner join DM_DOC D on D.DM_DOC_ID = R.DM_DOC_ID
   where D.DM_DOC_TYPE_ID = 8
     and IsNull(R.RETAIL_ITEM_ID, 0) <> IsNull(O.RETAIL_ITEM_ID, 0)
end
