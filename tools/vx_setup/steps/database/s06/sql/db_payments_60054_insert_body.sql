declare ins cursor local for
  select FM_BILLDET_PAY.FM_BILLDET_ID, inserted.MAIN_PAYMENTS_ID,inserted.TRAN_AMOUNT from FM_BILLDET_PAY, inserted
    where inserted.FM_BILLDET_PAY_ID = FM_BILLDET_PAY.FM_BILLDET_PAY_ID
open ins
fetch next from ins into @BILLDETID, @MAINPAYMENTSID, @TRANAMOUNT
while @@fetch_status = 0
begin
  if @MAINPAYMENTSID is not null
    update FM_PAYMENTS set UNDO_AMOUNT = Coalesce(UNDO_AMOUNT,0) - @TRANAMOUNT where FM_PAYMENTS.FM_PAYMENTS_ID=@MAINPAYMENTSID
  exec RenderServ @BILLDETID
  fetch next from ins into @BILLDETID, @MAINPAYMENTSID, @TRANAMOUNT
end
close ins
deallocate ins
