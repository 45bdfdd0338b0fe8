CREATE FUNCTION GetPatientPatDebt (@PatientID Int, @CheckDate Datetime)
RETURNS numeric(10, 2)
AS
BEGIN
  declare @Invoiced Money, @Paid Money, @Debt Money
  select @Invoiced = Sum(FM_BILLDET_PAY.INVOICE_AMOUNT)
    from FM_BILLDET_PAY
    join FM_BILLDET on FM_BILLDET.FM_BILLDET_ID = FM_BILLDET_PAY.FM_BILLDET_ID
    join FM_INVOICE on FM_INVOICE.FM_INVOICE_ID = FM_BILLDET_PAY.FM_INVOICE_ID
   where FM_BILLDET_PAY.CANCEL = 0
     and FM_BILLDET_PAY.PATIENTS_ID = @PatientID
     and FM_BILLDET.RENDERED = 0
     and FM_INVOICE.INVOICE_STATE = 'V'
     and (Coalesce(FM_BILLDET.IS_PREPAID, 0) = 0 or FM_BILLDET.DATE_FROM <= @CheckDate)
  select @Paid = Sum(Coalesce(FM_PAYMENTS.TRAN_AMOUNT, 0) - Coalesce(FM_PAYMENTS.TAXE_AMOUNT, 0))
    from FM_PAYMENTS
    join FM_BILLDET_PAY on FM_BILLDET_PAY.FM_BILLDET_PAY_ID = FM_PAYMENTS.FM_BILLDET_PAY_ID
    join FM_BILLDET on FM_BILLDET.FM_BILLDET_ID = FM_BILLDET_PAY.FM_BILLDET_ID
    join FM_INVOICE on FM_INVOICE.FM_INVOICE_ID = FM_BILLDET_PAY.FM_INVOICE_ID
   where FM_PAYMENTS.WODOLG = 0
     and FM_BILLDET_PAY.CANCEL = 0
     and FM_BILLDET_PAY.PATIENTS_ID = @PatientID
     and FM_BILLDET.RENDERED = 0
     and FM_INVOICE.INVOICE_STATE = 'V'
     and (Coalesce(FM_BILLDET.IS_PREPAID, 0) = 0 or FM_BILLDET.DATE_FROM <= @CheckDate)
  set @Debt = Coalesce(@Invoiced, 0) - Coalesce(@Paid, 0)
  if @Debt < 0
    set @Debt = 0
  RETURN Cast(@Debt as numeric(10, 2))
END
