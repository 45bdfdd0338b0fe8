update MT
   set WRITTEN_OFF = case when isNull(MT.tran_sum, 0) =
                               -1 * (select sum(isNull(T.TRAN_SUM, 0)) from FM_ACCOUNT_TRAN T
                                      where T.FM_MAIN_TRAN_ID = inserted.FM_MAIN_TRAN_ID)
                          then 1 else 0 end
  from inserted
 inner loop join FM_ACCOUNT_TRAN MT on MT.FM_ACCOUNT_TRAN_ID = inserted.FM_MAIN_TRAN_ID
 where MT.FM_MAIN_TRAN_ID is null
