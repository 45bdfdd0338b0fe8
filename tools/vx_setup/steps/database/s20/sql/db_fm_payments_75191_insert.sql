declare ins cursor local fast_forward for
  select FM_BILLDET_PAY.FM_BILLDET_ID, inserted.MAIN_PAYMENTS_ID, inserted.TRAN_AMOUNT
    from inserted
   inner join FM_BILLDET_PAY on FM_BILLDET_PAY.FM_BILLDET_PAY_ID = inserted.FM_BILLDET_PAY_ID
open ins
fetch next from ins into @BILLDETID, @MAINPAYMENTSID, @TRANAMOUNT
while @@FETCH_STATUS = 0
begin
  if @MAINPAYMENTSID is not null
    update FM_PAYMENTS set UNDO_AMOUNT = Coalesce(UNDO_AMOUNT,0) - @TRANAMOUNT where FM_PAYMENTS.FM_PAYMENTS_ID=@MAINPAYMENTSID
  exec RenderServ @BILLDETID
  fetch next from ins into @BILLDETID, @MAINPAYMENTSID, @TRANAMOUNT
end
close ins
deallocate ins
