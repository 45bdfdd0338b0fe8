declare del cursor local fast_forward for
  select FM_BILLDET_PAY.FM_BILLDET_ID, deleted.MAIN_PAYMENTS_ID, deleted.TRAN_AMOUNT
    from deleted
   inner join FM_BILLDET_PAY on FM_BILLDET_PAY.FM_BILLDET_PAY_ID = deleted.FM_BILLDET_PAY_ID
open del
fetch next from del into @BILLDETID, @MAINPAYMENTSID, @TRANAMOUNT
while @@FETCH_STATUS = 0
begin
  if @MAINPAYMENTSID is not null
    update FM_PAYMENTS set UNDO_AMOUNT = UNDO_AMOUNT + @TRANAMOUNT where FM_PAYMENTS.FM_PAYMENTS_ID=@MAINPAYMENTSID
  exec RenderServ @BILLDETID
  fetch next from del into @BILLDETID, @MAINPAYMENTSID, @TRANAMOUNT
end
close del
deallocate del
