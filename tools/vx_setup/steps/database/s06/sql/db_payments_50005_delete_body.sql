declare del cursor local for
  select FM_BILLDET_PAY.FM_BILLDET_ID, deleted.MAIN_PAYMENTS_ID, deleted.TRAN_AMOUNT
    from deleted left outer join FM_BILLDET_PAY on FM_BILLDET_PAY.FM_BILLDET_PAY_ID = deleted.FM_BILLDET_PAY_ID
open del
fetch next from del into @BillDetID, @MainPaymentsID, @TranAmount
while @@fetch_status = 0
begin
  if @MainPaymentsID is not null
    update FM_PAYMENTS set UNDO_AMOUNT = UNDO_AMOUNT + @TranAmount
     where FM_PAYMENTS_ID = @MainPaymentsID
  exec RenderServ @BillDetID
  fetch next from del into @BillDetID, @MainPaymentsID, @TranAmount
end
close del
deallocate del
