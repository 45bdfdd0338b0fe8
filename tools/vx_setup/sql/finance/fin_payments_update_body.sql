select @BillDetID = min(P.FM_BILLDET_ID)
  from FM_BILLDET_PAY P
 where P.FM_BILLDET_PAY_ID in (select FM_BILLDET_PAY_ID from inserted union select FM_BILLDET_PAY_ID from deleted)
while @BillDetID is not null
begin
  exec RenderServ @BillDetID
  select @BillDetID = min(P.FM_BILLDET_ID)
    from FM_BILLDET_PAY P
   where P.FM_BILLDET_PAY_ID in (select FM_BILLDET_PAY_ID from inserted union select FM_BILLDET_PAY_ID from deleted)
     and P.FM_BILLDET_ID > @BillDetID
end
