declare del cursor local for
  select FM_BILLDET_PAY.FM_BILLDET_ID
    from deleted, FM_BILLDET_PAY
   where FM_BILLDET_PAY.FM_BILLDET_PAY_ID = deleted.FM_BILLDET_PAY_ID
open del
fetch next from del into @BillDetID
while @@fetch_status = 0
begin
  exec RenderServ @BillDetID
  fetch next from del into @BillDetID
end
close del
deallocate del
