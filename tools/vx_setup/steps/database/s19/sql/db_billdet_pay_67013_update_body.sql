if update(CANCEL) or update(BLOCKED)
  update FM_BILLDET
     set CANCEL = case when
           exists(select fm_billdet_pay_id from fm_billdet_pay
                  where  fm_billdet_pay.fm_billdet_id = FM_BILLDET.FM_BILLDET_ID and
                         fm_billdet_pay.CANCEL = 1)
         then 1 else 0 end,
         BLOCKED = case when
           exists(select fm_billdet_pay_id from fm_billdet_pay
                  where  fm_billdet_pay.fm_billdet_id = FM_BILLDET.FM_BILLDET_ID and
                         fm_billdet_pay.BLOCKED = 1)
         then 1 else 0 end
  from FM_BILLDET
  join inserted on inserted.FM_BILLDET_ID = FM_BILLDET.FM_BILLDET_ID
