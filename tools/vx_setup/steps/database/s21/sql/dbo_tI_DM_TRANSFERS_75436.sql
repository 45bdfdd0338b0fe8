/* no line is added to an accepted or verified document but a retail one */
if exists (select * from inserted R
               inner join DM_DOC D on D.DM_DOC_ID = R.DM_DOC_ID
              where IsNull(D.ACCEPTED, 0) = 1
                and D.DM_DOC_TYPE_ID <> 8)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to modify of accepted document (Add detail position).'
  select @ERRCHILD = @ERRMSG
  goto error
end
if exists (select * from inserted R
               inner join DM_DOC D on D.DM_DOC_ID = R.DM_DOC_ID
              where IsNull(D.VERIFIED, 0) = 1
                and D.DM_DOC_TYPE_ID <> 8)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to modify of verified document (Add detail position).'
  select @ERRCHILD = @ERRMSG
  goto error
end
/* a new line enters and leaves the warehouses of its document */
update T set
    TRANSFER_WH_IN = case when D.DM_DOC_TYPE_ID in (1, 3, 12) then IsNull(D.DM_WAREHOUSES_ID, 0)
                          when D.DM_DOC_TYPE_ID = 4 then IsNull(D.DM_SOURCE_WH_ID, 0)
                          else 0 end,
    TRANSFER_WH_OUT = case when D.DM_DOC_TYPE_ID in (2, 4, 6, 7, 10, 11, 13) then IsNull(D.DM_WAREHOUSES_ID, 0)
                           else 0 end
  from DM_TRANSFERS T
  inner join inserted R on R.DM_TRANSFERS_ID = T.DM_TRANSFERS_ID
  inner join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
 where IsNull(D.DM_DOC_TYPE_ID, 0) <> 8
/* a retail return enters the retail document's warehouse, a sale leaves it */
update T set
    TRANSFER_WH_IN = case when IsNull(T.RETAIL_ITEM_ID, 0) <> 0 then IsNull(D.DM_WAREHOUSES_ID, 0) else 0 end,
    TRANSFER_WH_OUT = case when IsNull(T.RETAIL_ITEM_ID, 0) <> 0 then 0 else IsNull(D.DM_WAREHOUSES_ID, 0) end
  from DM_TRANSFERS T
  inner join inserted R on R.DM_TRANSFERS_ID = T.DM_TRANSFERS_ID
  inner join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
 where D.DM_DOC_TYPE_ID = 8
