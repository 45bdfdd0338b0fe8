-- the payment row is paid in full when its payments cover the invoice
update B
   set IS_PAY_FULL = case when isNull(B.invoice_amount, 0) =
         (select sum(P.tran_amount) from fm_payments P
          where P.FM_BILLDET_PAY_ID = B.FM_BILLDET_PAY_ID and isnull(P.wodolg, 0) = 0)
       then 1 else 0 end
from inserted T
inner loop join FM_BILLDET_PAY B on B.FM_BILLDET_PAY_ID = T.FM_BILLDET_PAY_ID
