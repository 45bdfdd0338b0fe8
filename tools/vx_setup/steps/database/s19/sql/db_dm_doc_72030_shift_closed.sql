update DM_DOC set SHIFT_CLOSED = 1
 where DM_DOC_TYPE_ID = 8
   and exists (select * from FM_ACCOUNT_TRAN
                where FM_ACCOUNT_TRAN.DM_DOC_ID = DM_DOC.DM_DOC_ID
                  and FM_ACCOUNT_TRAN.SHIFT_CLOSED = 1)
   and DM_DOC_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE
