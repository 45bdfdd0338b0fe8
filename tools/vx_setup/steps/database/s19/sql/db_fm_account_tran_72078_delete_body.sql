/* Удаляем оплаты */
delete FM_PAYMENTS
  from FM_PAYMENTS
  inner join deleted on deleted.FM_ACCOUNT_TRAN_ID = FM_PAYMENTS.FM_ACCOUNT_TRAN_ID
 where deleted.TRAN_TYPE = 'Z'

/* Удаляем куски аванса при удалении его заголовка (X) */
delete FM_ACCOUNT_TRAN
  from FM_ACCOUNT_TRAN
  inner join deleted on deleted.FM_ACCOUNT_TRAN_ID = FM_ACCOUNT_TRAN.FM_MAIN_TRAN_ID
 where deleted.TRAN_TYPE = 'X'
   and FM_ACCOUNT_TRAN.TRAN_TYPE in ('Z', 'Y')

/* Удаляем тех.возврат (F) при удалении заголовка аванса (Х) */
delete FM_ACCOUNT_TRAN
  from FM_ACCOUNT_TRAN
  inner join deleted on deleted.FM_MAIN_TRAN_ID = FM_ACCOUNT_TRAN.FM_ACCOUNT_TRAN_ID
 where deleted.TRAN_TYPE = 'X'
   and FM_ACCOUNT_TRAN.TRAN_TYPE = 'F'

/* Удаляем заголовок аванса (Х) при удалении его кусков (Z,Y) */
delete FM_ACCOUNT_TRAN
  from FM_ACCOUNT_TRAN
  inner join deleted on deleted.FM_MAIN_TRAN_ID = FM_ACCOUNT_TRAN.FM_ACCOUNT_TRAN_ID
 where deleted.TRAN_TYPE in ('Z', 'Y')
   and FM_ACCOUNT_TRAN.TRAN_TYPE = 'X'

