update t set
    TRANSFER_ACCEPTED_DATE = datediff(day, 0, doc.ACCEPT_DATE),
    IS_ACPT_RETAIL = 1,
    ACPT_RETAIL_DATE = convert(datetime, convert(varchar(19), doc.KRN_MODIFY_DATE, 120), 120)
  from DM_TRANSFERS t
  join DM_DOC doc on doc.DM_DOC_ID = t.DM_DOC_ID
 where IsNull(doc.ACCEPTED, 0) = 1
   and IsNull(doc.DM_DOC_TYPE_ID, 0) <> 8
   and t.DM_TRANSFERS_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE
