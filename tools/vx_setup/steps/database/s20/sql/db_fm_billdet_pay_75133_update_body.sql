if update(CANCEL) or update(BLOCKED)
begin
  declare @Billdet table (billdetID int)

  insert into @Billdet (billdetID)
  select distinct FM_BILLDET_ID from inserted where FM_BILLDET_ID is not null

  -- a line is cancelled (blocked) when one of its payment rows is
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
  from @Billdet B
  inner loop join FM_BILLDET on FM_BILLDET.FM_BILLDET_ID = B.billdetID

  -- the sub-lines follow their main line
  update SUB
     set CANCEL = MAIN.CANCEL,
         BLOCKED = MAIN.BLOCKED
  from @Billdet B
  inner loop join FM_BILLDET MAIN on MAIN.FM_BILLDET_ID = B.billdetID
  inner loop join FM_BILLDET SUB on SUB.MAIN_BILLDET_ID = MAIN.FM_BILLDET_ID
end
