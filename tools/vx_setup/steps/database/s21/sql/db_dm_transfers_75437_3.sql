update t set
    TRANSFER_WH_IN = case when doc.DM_DOC_TYPE_ID in (1, 3, 12) then doc.DM_WAREHOUSES_ID
                          when doc.DM_DOC_TYPE_ID = 4 then doc.DM_SOURCE_WH_ID
                          else 0 end,
    TRANSFER_WH_OUT = case when doc.DM_DOC_TYPE_ID in (2, 4, 6, 7, 10, 11, 13) then doc.DM_WAREHOUSES_ID
                           else 0 end
  from DM_TRANSFERS t
  join DM_DOC doc on doc.DM_DOC_ID = t.DM_DOC_ID
 where IsNull(doc.DM_DOC_TYPE_ID, 0) <> 8
   and t.DM_TRANSFERS_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE
