/* Удаление списания по внесению розничной аптеки */
delete FM_ACCOUNT_TRAN
  from FM_ACCOUNT_TRAN
  inner join deleted on deleted.FM_ACCOUNT_TRAN_ID = FM_ACCOUNT_TRAN.FM_MAIN_TRAN_ID
 where deleted.TRAN_TYPE = 'Q'
   and FM_ACCOUNT_TRAN.TRAN_TYPE = 'R'

/* Удаление внесения по списанию розничной аптеки */
delete FM_ACCOUNT_TRAN
  from FM_ACCOUNT_TRAN
  inner join deleted on deleted.FM_MAIN_TRAN_ID = FM_ACCOUNT_TRAN.FM_ACCOUNT_TRAN_ID
 where deleted.TRAN_TYPE = 'R'
   and FM_ACCOUNT_TRAN.TRAN_TYPE = 'Q'

/* Удаление возврата розничной аптеки */
delete FM_ACCOUNT_TRAN
  from FM_ACCOUNT_TRAN
  inner join deleted on deleted.FM_MAIN_TRAN_ID = FM_ACCOUNT_TRAN.FM_MAIN_TRAN_ID
 where deleted.TRAN_TYPE in ('S', 'T')
   and FM_ACCOUNT_TRAN.TRAN_TYPE in ('S', 'T')
