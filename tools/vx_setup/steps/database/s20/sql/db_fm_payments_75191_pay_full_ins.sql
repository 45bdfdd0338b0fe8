update FM_BILLDET_PAY
   set IS_PAY_FULL = case when isNull(FM_BILLDET_PAY.invoice_amount, 0) =
                               (select sum(P.tran_amount) from fm_payments P
                                 where P.FM_BILLDET_PAY_ID = FM_BILLDET_PAY.FM_BILLDET_PAY_ID
                                   and isnull(P.wodolg, 0) = 0)
                          then 1 else 0 end
 where FM_BILLDET_PAY.FM_BILLDET_PAY_ID in (select inserted.FM_BILLDET_PAY_ID from inserted)
