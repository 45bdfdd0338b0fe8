update FM_BILL set IS_PREPAID = D.IS_PREPAID
from FM_BILL
inner join (select FM_BILL_ID, max(case when IS_PREPAID = 1 then 1 else 0 end) as IS_PREPAID
              from FM_BILLDET group by FM_BILL_ID) D on D.FM_BILL_ID = FM_BILL.FM_BILL_ID
where FM_BILL.FM_BILL_ID between :FIRST_VALUE and :LAST_VALUE
