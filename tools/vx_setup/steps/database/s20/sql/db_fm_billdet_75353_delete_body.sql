
/* The fact prices of the deleted lines go with them */
DELETE DM_SERVPRICE FROM DM_SERVPRICE, deleted
WHERE DM_SERVPRICE.DM_SERVPRICE_ID = deleted.DM_SERVPRICE_ID AND
      DM_SERVPRICE.IS_FACT = 'F'

/* The attachments of the deleted lines are marked changed */
update FM_CLINK_PATIENTS set CHANGED = 1
from deleted, FM_CLINK_PATIENTS
where deleted.FM_CLINK_PATIENTS_ID = FM_CLINK_PATIENTS.FM_CLINK_PATIENTS_ID

/* The problem log of the deleted lines */
delete FM_PROBLEM_LOG
from deleted, FM_PROBLEM_LOG
where deleted.FM_BILLDET_ID = FM_PROBLEM_LOG.FM_BILLDET_ID

/* Imported lines of records lose the state of their link */
update DATA_MOTCONSU_BILLDET set STATUS = null
from deleted, DATA_MOTCONSU_BILLDET
where deleted.FM_BILLDET_ID = DATA_MOTCONSU_BILLDET.FM_BILLDET_ID


/* Талон без оплачиваемых услуг освобождает записи направлений */
update DIR_ANSW set FM_BILL_ID = null
where DIR_ANSW.FM_BILL_ID in (select deleted.FM_BILL_ID from deleted)
  and not exists (select * from FM_BILLDET B
                   where B.FM_BILL_ID = DIR_ANSW.FM_BILL_ID
                     and IsNull(B.CANCEL, 0) = 0 and IsNull(B.FREE_PAY, 0) = 0)
