select @BillDetID = FM_BILLDET_PAY.FM_BILLDET_ID,
       @MainPaymentsID = inserted.MAIN_PAYMENTS_ID,
       @TranAmount = inserted.TRAN_AMOUNT
  from inserted left outer join FM_BILLDET_PAY on FM_BILLDET_PAY.FM_BILLDET_PAY_ID = inserted.FM_BILLDET_PAY_ID
if @MainPaymentsID is not null
  update FM_PAYMENTS set UNDO_AMOUNT = Coalesce(UNDO_AMOUNT, 0) + Abs(@TranAmount)
   where FM_PAYMENTS_ID = @MainPaymentsID
exec RenderServ @BillDetID
