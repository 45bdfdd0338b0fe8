update t set
    TRANSFER_WH_IN = case when IsNull(t.RETAIL_ITEM_ID, 0) <> 0 then doc.DM_WAREHOUSES_ID else 0 end,
    TRANSFER_WH_OUT = case when IsNull(t.RETAIL_ITEM_ID, 0) = 0 then doc.DM_WAREHOUSES_ID else 0 end
  from DM_TRANSFERS t
  join DM_DOC doc on doc.DM_DOC_ID = t.DM_DOC_ID
 where doc.DM_DOC_TYPE_ID = 8
   and t.DM_TRANSFERS_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE
