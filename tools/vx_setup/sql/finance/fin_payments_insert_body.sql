select @BillDetID = min(P.FM_BILLDET_ID)
  from inserted X inner join FM_BILLDET_PAY P on P.FM_BILLDET_PAY_ID = X.FM_BILLDET_PAY_ID
while @BillDetID is not null
begin
  exec RenderServ @BillDetID
  select @BillDetID = min(P.FM_BILLDET_ID)
    from inserted X inner join FM_BILLDET_PAY P on P.FM_BILLDET_PAY_ID = X.FM_BILLDET_PAY_ID
   where P.FM_BILLDET_ID > @BillDetID
end
