update t set
    TRANSFER_ACCEPTED_DATE = datediff(day, 0, t.ACPT_RETAIL_DATE)
  from DM_TRANSFERS t
  join DM_DOC doc on doc.DM_DOC_ID = t.DM_DOC_ID
 where doc.DM_DOC_TYPE_ID = 8
   and t.IS_ACPT_RETAIL = 1
   and t.DM_TRANSFERS_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE
