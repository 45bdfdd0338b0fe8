ALTER PROCEDURE RenderServ
  @BillDetID Int
AS
declare
  @InvoiceID Int,
  @BillDetPayID Int,
  @InvoiceAmount Money,
  @PayAmount Money,
  @ForceRendered Int
select @ForceRendered = Coalesce(FM_BILLDET.FORCE_RENDERED, 0)
  from FM_BILLDET
 where FM_BILLDET.FM_BILLDET_ID = @BillDetID
   and Coalesce(FM_BILLDET.FORCE_RENDERED, 0) <> 1
if @ForceRendered = 0
begin
  select @InvoiceID = FM_BILLDET_PAY.FM_INVOICE_ID,
         @BillDetPayID = FM_BILLDET_PAY.FM_BILLDET_PAY_ID,
         @InvoiceAmount = FM_BILLDET_PAY.INVOICE_AMOUNT,
         @PayAmount = Cast(Sum(Coalesce(FM_PAYMENTS.TRAN_AMOUNT, 0) - Coalesce(FM_PAYMENTS.TAXE_AMOUNT, 0)) as Money)
    from FM_BILLDET
    left outer join FM_BILLDET_PAY on FM_BILLDET_PAY.FM_BILLDET_ID = FM_BILLDET.FM_BILLDET_ID
                                  and FM_BILLDET_PAY.PATIENTS_ID is not null
                                  and FM_BILLDET_PAY.PRICE > 0
    left outer join FM_PAYMENTS on FM_PAYMENTS.FM_BILLDET_PAY_ID = FM_BILLDET_PAY.FM_BILLDET_PAY_ID
                               and FM_PAYMENTS.WODOLG = 0
   where FM_BILLDET.FM_BILLDET_ID = @BillDetID
   group by FM_BILLDET_PAY.FM_INVOICE_ID, FM_BILLDET_PAY.INVOICE_AMOUNT, FM_BILLDET_PAY.FM_BILLDET_PAY_ID
  if @BillDetPayID is not null and (@InvoiceID is null or @InvoiceAmount <> @PayAmount)
    UPDATE FM_BILLDET set RENDERED=0 where FM_BILLDET_ID=@BillDetID
  else
    UPDATE FM_BILLDET set RENDERED=1 where FM_BILLDET_ID=@BillDetID
end
