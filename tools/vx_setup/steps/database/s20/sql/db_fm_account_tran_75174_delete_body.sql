-- the main transaction is written off when its lines balance it
update M
   set WRITTEN_OFF = case when isNull(M.tran_sum, 0) =
         -1 * (select sum(isNull(S.TRAN_SUM, 0)) from FM_ACCOUNT_TRAN S
               where S.FM_MAIN_TRAN_ID = T.FM_MAIN_TRAN_ID)
       then 1 else 0 end
from deleted T
inner loop join FM_ACCOUNT_TRAN M on M.FM_ACCOUNT_TRAN_ID = T.FM_MAIN_TRAN_ID
where M.FM_MAIN_TRAN_ID is null
