CREATE PROCEDURE GetPatientFizDebtStr (@PatientID Int, @CheckDate Datetime, @DebtStr varchar(255) output)
AS
BEGIN
  SET NOCOUNT ON
  declare @ContrID int, @ContrCode varchar(100), @DeviseID int, @DeviseName varchar(20),
          @Invoiced money, @Paid money, @Debt money
  set @DebtStr = ''
  declare Debts cursor local fast_forward for
    select FM_CLINK.FM_CONTR_ID, IsNull(FM_CONTR.CODE, 'BY_PATIENT'), FM_INVOICE.FM_DEVISE_ID, FM_DEVISE.ABBRNAME,
           Sum(FM_BILLDET_PAY.INVOICE_AMOUNT)
      from FM_ORG
      INNER LOOP JOIN FM_BILLDET_PAY on FM_BILLDET_PAY.FM_ORG_ID = FM_ORG.FM_ORG_ID
                                    and FM_BILLDET_PAY.CANCEL = 0
      INNER LOOP JOIN FM_BILLDET on FM_BILLDET.FM_BILLDET_ID = FM_BILLDET_PAY.FM_BILLDET_ID
      INNER LOOP JOIN FM_INVOICE on FM_INVOICE.FM_INVOICE_ID = FM_BILLDET_PAY.FM_INVOICE_ID
      left join FM_CLINK on FM_CLINK.FM_CLINK_ID = FM_BILLDET_PAY.FM_CLINK_ID
      left join FM_CONTR on FM_CONTR.FM_CONTR_ID = FM_CLINK.FM_CONTR_ID
      left join FM_DEVISE on FM_DEVISE.FM_DEVISE_ID = FM_INVOICE.FM_DEVISE_ID
     where FM_ORG.PATIENTS_ID = @PatientID
       and FM_INVOICE.INVOICE_STATE = 'V'
       and (Coalesce(FM_BILLDET.IS_PREPAID, 0) = 0 or FM_BILLDET.DATE_FROM <= @CheckDate)
     group by FM_CLINK.FM_CONTR_ID, FM_CONTR.CODE, FM_INVOICE.FM_DEVISE_ID, FM_DEVISE.ABBRNAME
  open Debts
  fetch next from Debts into @ContrID, @ContrCode, @DeviseID, @DeviseName, @Invoiced
  while @@FETCH_STATUS = 0
  begin
    if @Invoiced > 0
    begin
      select @Paid = Sum(Coalesce(FM_PAYMENTS.TRAN_AMOUNT, 0) - Coalesce(FM_PAYMENTS.TAXE_AMOUNT, 0))
      from FM_ORG
      INNER LOOP JOIN FM_BILLDET_PAY on FM_BILLDET_PAY.FM_ORG_ID = FM_ORG.FM_ORG_ID
                                    and FM_BILLDET_PAY.CANCEL = 0
      INNER LOOP JOIN FM_PAYMENTS on FM_PAYMENTS.FM_BILLDET_PAY_ID = FM_BILLDET_PAY.FM_BILLDET_PAY_ID
      INNER LOOP JOIN FM_BILLDET on FM_BILLDET.FM_BILLDET_ID = FM_BILLDET_PAY.FM_BILLDET_ID
      INNER LOOP JOIN FM_INVOICE on FM_INVOICE.FM_INVOICE_ID = FM_BILLDET_PAY.FM_INVOICE_ID
      left join FM_CLINK on FM_CLINK.FM_CLINK_ID = FM_BILLDET_PAY.FM_CLINK_ID
     where FM_ORG.PATIENTS_ID = @PatientID
       and FM_PAYMENTS.WODOLG = 0
       and FM_BILLDET.RENDERED = 0
       and FM_INVOICE.INVOICE_STATE = 'V'
       and (Coalesce(FM_BILLDET.IS_PREPAID, 0) = 0 or FM_BILLDET.DATE_FROM <= @CheckDate)
       and Coalesce(FM_CLINK.FM_CONTR_ID, 0) = Coalesce(@ContrID, 0)
       and FM_INVOICE.FM_DEVISE_ID = @DeviseID
      set @Debt = @Invoiced - Coalesce(@Paid, 0)
      if @Debt > 0
      begin
        if @DebtStr <> ''
          set @DebtStr = @DebtStr + ', '
        set @DebtStr = @DebtStr + @ContrCode + ' - ' + Convert(varchar(30), @Debt) + ' ' + @DeviseName
      end
    end
    fetch next from Debts into @ContrID, @ContrCode, @DeviseID, @DeviseName, @Invoiced
  end
  close Debts
  deallocate Debts
END
