create procedure RenderServ @BillDetID Int
as
begin
  declare @InvoiceID int,
          @InvoiceAmount money,
          @TranAmount money
  select @InvoiceID = P.FM_INVOICE_ID,
         @InvoiceAmount = P.INVOICE_AMOUNT,
         @TranAmount = cast(sum(isnull(M.TRAN_AMOUNT, 0)) as money)
    from FM_BILLDET D
    left outer join FM_BILLDET_PAY P on P.FM_BILLDET_ID = D.FM_BILLDET_ID and P.PATIENTS_ID is not null
    left outer join FM_PAYMENTS M on M.FM_BILLDET_PAY_ID = P.FM_BILLDET_PAY_ID
   where D.FM_BILLDET_ID = @BillDetID
   group by P.FM_INVOICE_ID, P.INVOICE_AMOUNT, P.FM_BILLDET_PAY_ID
  if @InvoiceID is null or @InvoiceAmount <> @TranAmount
    update FM_BILLDET set RENDERED = 0 where FM_BILLDET_ID = @BillDetID
  else
    update FM_BILLDET set RENDERED = 1 where FM_BILLDET_ID = @BillDetID
end
