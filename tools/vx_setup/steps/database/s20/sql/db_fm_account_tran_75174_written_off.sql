update FM_ACCOUNT_TRAN
   set WRITTEN_OFF = case when isNull(FM_ACCOUNT_TRAN.tran_sum, 0) =
         -1 * (select sum(isNull(S.TRAN_SUM, 0)) from FM_ACCOUNT_TRAN S
               where S.FM_MAIN_TRAN_ID = FM_ACCOUNT_TRAN.FM_ACCOUNT_TRAN_ID)
       then 1 else 0 end
where FM_ACCOUNT_TRAN.FM_ACCOUNT_TRAN_ID between :FIRST_VALUE and :LAST_VALUE
  and FM_ACCOUNT_TRAN.FM_MAIN_TRAN_ID is null
