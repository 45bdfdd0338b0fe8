CREATE PROCEDURE GetPatientFizDebtStr (@PatientID Int, @CheckDate Datetime, @DebtStr varchar(255) output)
AS
BEGIN
  SET NOCOUNT ON
  declare @ContrId int, @ContrCode varchar(100), @Amount money, @DeviseCode varchar(20), @DeviseId int,
          @Paid money
  set @DebtStr = ''
  declare InvPatCur cursor local fast_forward for
    select FM_CLINK.FM_CONTR_ID, IsNull(FM_CONTR.CODE, 'BY_PATIENT'), Sum(FM_BILLDET_PAY.INVOICE_AMOUNT),
           FM_DEVISE.ABBRNAME, FM_DEVISE.FM_DEVISE_ID
      from FM_ORG
      INNER LOOP JOIN FM_BILLDET_PAY on FM_BILLDET_PAY.FM_ORG_ID = FM_ORG.FM_ORG_ID
                                    and FM_BILLDET_PAY.CANCEL = 0
      INNER LOOP JOIN FM_BILLDET on FM_BILLDET.FM_BILLDET_ID = FM_BILLDET_PAY.FM_BILLDET_ID
      INNER LOOP JOIN FM_INVOICE on FM_INVOICE.FM_INVOICE_ID = FM_BILLDET_PAY.FM_INVOICE_ID
                                and FM_INVOICE.INVOICE_STATE = 'V'
      INNER LOOP JOIN FM_DEVISE on FM_DEVISE.FM_DEVISE_ID = FM_INVOICE.FM_DEVISE_ID
      LEFT OUTER LOOP JOIN FM_SERV on FM_SERV.FM_SERV_ID = FM_BILLDET.FM_SERV_ID
      LEFT OUTER LOOP JOIN FM_CLINK on FM_CLINK.FM_CLINK_ID = FM_BILLDET_PAY.FM_CLINK_ID
      LEFT OUTER LOOP JOIN FM_CONTR on FM_CONTR.FM_CONTR_ID = FM_CLINK.FM_CONTR_ID
     where FM_ORG.PATIENTS_ID = @PatientID
       and IsNull(FM_SERV.SERV_TYPE, '') <> 'Z'
       and (IsNull(FM_BILLDET.IS_PREPAID, 0) = 0 or FM_BILLDET.DATE_FROM <= @CheckDate)
     group by FM_CLINK.FM_CONTR_ID, IsNull(FM_CONTR.CODE, 'BY_PATIENT'), FM_DEVISE.ABBRNAME, FM_DEVISE.FM_DEVISE_ID
  open InvPatCur
  fetch next from InvPatCur into @ContrId, @ContrCode, @Amount, @DeviseCode, @DeviseId
  while @@FETCH_STATUS = 0
  begin
    if @Amount > 0
    begin
      select @Paid = Sum(Coalesce(FM_PAYMENTS.TRAN_AMOUNT, 0) - Coalesce(FM_PAYMENTS.TAXE_AMOUNT, 0))
        from FM_ORG
        INNER LOOP JOIN FM_BILLDET_PAY on FM_BILLDET_PAY.FM_ORG_ID = FM_ORG.FM_ORG_ID
                                      and FM_BILLDET_PAY.CANCEL = 0
        INNER LOOP JOIN FM_PAYMENTS on FM_PAYMENTS.FM_BILLDET_PAY_ID = FM_BILLDET_PAY.FM_BILLDET_PAY_ID
        INNER LOOP JOIN FM_BILLDET on FM_BILLDET.FM_BILLDET_ID = FM_BILLDET_PAY.FM_BILLDET_ID
        INNER LOOP JOIN FM_INVOICE on FM_INVOICE.FM_INVOICE_ID = FM_BILLDET_PAY.FM_INVOICE_ID
                                  and FM_INVOICE.INVOICE_STATE = 'V'
        INNER LOOP JOIN FM_DEVISE on FM_DEVISE.FM_DEVISE_ID = FM_INVOICE.FM_DEVISE_ID
        LEFT OUTER LOOP JOIN FM_SERV on FM_SERV.FM_SERV_ID = FM_BILLDET.FM_SERV_ID
        LEFT OUTER LOOP JOIN FM_CLINK on FM_CLINK.FM_CLINK_ID = FM_BILLDET_PAY.FM_CLINK_ID
       where FM_PAYMENTS.WODOLG = 0
         and FM_ORG.PATIENTS_ID = @PatientID
         and FM_BILLDET.RENDERED = 0
         and IsNull(FM_SERV.SERV_TYPE, '') <> 'Z'
         and (IsNull(FM_BILLDET.IS_PREPAID, 0) = 0 or FM_BILLDET.DATE_FROM <= @CheckDate)
         and IsNull(FM_CLINK.FM_CONTR_ID, 0) = IsNull(@ContrId, 0)
         and FM_DEVISE.FM_DEVISE_ID = @DeviseId
      if @Amount - IsNull(@Paid, 0) > 0
      begin
        if @DebtStr <> ''
          set @DebtStr = @DebtStr + ', '
        set @DebtStr = @DebtStr + @ContrCode + ' - ' + Cast(@Amount - IsNull(@Paid, 0) as varchar) + ' ' + @DeviseCode
      end
    end
    fetch next from InvPatCur into @ContrId, @ContrCode, @Amount, @DeviseCode, @DeviseId
  end
  close InvPatCur
  deallocate InvPatCur
END
