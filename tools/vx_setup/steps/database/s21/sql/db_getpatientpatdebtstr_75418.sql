CREATE PROCEDURE GetPatientPatDebtStr (@PatientID Int, @CheckDate Datetime, @DebtStr varchar(255) output,
                                       @DebtSums varchar(255) output)
AS
BEGIN
  SET NOCOUNT ON
  declare @ContrId int, @ContrCode varchar(100), @Invoiced money, @DevCode varchar(20), @DevId int,
          @Paid money, @Debt money
  set @DebtStr = ''
  set @DebtSums = ''
  declare InvPatCur cursor local fast_forward for
    select FM_CONTR.FM_CONTR_ID, FM_CONTR.CODE,
           Sum(FM_BILLDET_PAY.INVOICE_AMOUNT), FM_DEVISE.ABBRNAME, FM_DEVISE.FM_DEVISE_ID
      from FM_BILLDET_PAY WITH (NOLOCK)
      INNER LOOP JOIN FM_BILLDET WITH (NOLOCK) on FM_BILLDET.FM_BILLDET_ID = FM_BILLDET_PAY.FM_BILLDET_ID
      INNER LOOP JOIN FM_BILL WITH (NOLOCK) on FM_BILL.FM_BILL_ID = FM_BILLDET.FM_BILL_ID
      INNER LOOP JOIN FM_INVOICE WITH (NOLOCK) on FM_INVOICE.FM_INVOICE_ID = FM_BILLDET_PAY.FM_INVOICE_ID
                                and FM_INVOICE.INVOICE_STATE = 'V'
      INNER LOOP JOIN FM_DEVISE WITH (NOLOCK) on FM_DEVISE.FM_DEVISE_ID = FM_INVOICE.FM_DEVISE_ID
      LEFT OUTER LOOP JOIN FM_SERV WITH (NOLOCK) on FM_SERV.FM_SERV_ID = FM_BILLDET.FM_SERV_ID
      INNER LOOP JOIN FM_CLINK WITH (NOLOCK) on FM_CLINK.FM_CLINK_ID = FM_BILLDET_PAY.FM_CLINK_ID
      INNER LOOP JOIN FM_CONTR WITH (NOLOCK) on FM_CONTR.FM_CONTR_ID = FM_CLINK.FM_CONTR_ID
     where IsNull(FM_BILLDET_PAY.IS_PAY_FULL, 0) = 0
       and IsNull(FM_BILLDET_PAY.CANCEL, 0) = 0
       and FM_BILL.PATIENTS_ID = @PatientID
       and FM_BILLDET_PAY.FM_ORG_ID is not null
       and IsNull(FM_CONTR.CONTROL_PAYMENTS, 0) = 1
       and IsNull(FM_SERV.SERV_TYPE, '') <> 'Z'
       and (IsNull(FM_BILLDET.IS_PREPAID, 0) = 0 or FM_BILLDET.DATE_FROM <= @CheckDate)
     group by FM_CONTR.FM_CONTR_ID, FM_CONTR.CODE, FM_DEVISE.ABBRNAME, FM_DEVISE.FM_DEVISE_ID
    union all
    select 0, 'BY_PATIENT',
           Sum(FM_BILLDET_PAY.INVOICE_AMOUNT), FM_DEVISE.ABBRNAME, FM_DEVISE.FM_DEVISE_ID
      from FM_BILLDET_PAY WITH (NOLOCK)
      INNER LOOP JOIN FM_BILLDET WITH (NOLOCK) on FM_BILLDET.FM_BILLDET_ID = FM_BILLDET_PAY.FM_BILLDET_ID
      INNER LOOP JOIN FM_BILL WITH (NOLOCK) on FM_BILL.FM_BILL_ID = FM_BILLDET.FM_BILL_ID
      INNER LOOP JOIN FM_INVOICE WITH (NOLOCK) on FM_INVOICE.FM_INVOICE_ID = FM_BILLDET_PAY.FM_INVOICE_ID
                                and FM_INVOICE.INVOICE_STATE = 'V'
      INNER LOOP JOIN FM_DEVISE WITH (NOLOCK) on FM_DEVISE.FM_DEVISE_ID = FM_INVOICE.FM_DEVISE_ID
      LEFT OUTER LOOP JOIN FM_SERV WITH (NOLOCK) on FM_SERV.FM_SERV_ID = FM_BILLDET.FM_SERV_ID
     where IsNull(FM_BILLDET_PAY.IS_PAY_FULL, 0) = 0
       and IsNull(FM_BILLDET_PAY.CANCEL, 0) = 0
       and FM_BILL.PATIENTS_ID = @PatientID
       and FM_BILLDET_PAY.PATIENTS_ID = @PatientID
       and IsNull(FM_SERV.SERV_TYPE, '') <> 'Z'
       and (IsNull(FM_BILLDET.IS_PREPAID, 0) = 0 or FM_BILLDET.DATE_FROM <= @CheckDate)
     group by FM_BILLDET_PAY.PATIENTS_ID, FM_DEVISE.ABBRNAME, FM_DEVISE.FM_DEVISE_ID
  open InvPatCur
  fetch next from InvPatCur into @ContrId, @ContrCode, @Invoiced, @DevCode, @DevId
  while @@FETCH_STATUS = 0
  begin
    if @Invoiced > 0
    begin
      select @Paid = Sum(Coalesce(FM_PAYMENTS.TRAN_AMOUNT, 0) - Coalesce(FM_PAYMENTS.TAXE_AMOUNT, 0))
        from FM_PAYMENTS WITH (NOLOCK)
        INNER LOOP JOIN FM_BILLDET_PAY WITH (NOLOCK) on FM_BILLDET_PAY.FM_BILLDET_PAY_ID = FM_PAYMENTS.FM_BILLDET_PAY_ID
        INNER LOOP JOIN FM_BILLDET WITH (NOLOCK) on FM_BILLDET.FM_BILLDET_ID = FM_BILLDET_PAY.FM_BILLDET_ID
        INNER LOOP JOIN FM_BILL WITH (NOLOCK) on FM_BILL.FM_BILL_ID = FM_BILLDET.FM_BILL_ID
        INNER LOOP JOIN FM_INVOICE WITH (NOLOCK) on FM_INVOICE.FM_INVOICE_ID = FM_BILLDET_PAY.FM_INVOICE_ID
                                  and FM_INVOICE.INVOICE_STATE = 'V'
        INNER LOOP JOIN FM_DEVISE WITH (NOLOCK) on FM_DEVISE.FM_DEVISE_ID = FM_INVOICE.FM_DEVISE_ID
        LEFT OUTER LOOP JOIN FM_SERV WITH (NOLOCK) on FM_SERV.FM_SERV_ID = FM_BILLDET.FM_SERV_ID
        LEFT OUTER LOOP JOIN FM_CLINK WITH (NOLOCK) on FM_CLINK.FM_CLINK_ID = FM_BILLDET_PAY.FM_CLINK_ID
        LEFT OUTER LOOP JOIN FM_CONTR WITH (NOLOCK) on FM_CONTR.FM_CONTR_ID = FM_CLINK.FM_CONTR_ID
        LEFT OUTER LOOP JOIN FM_ORG WITH (NOLOCK) on FM_ORG.FM_ORG_ID = FM_BILLDET_PAY.FM_ORG_ID
       where FM_PAYMENTS.WODOLG = 0
         and IsNull(FM_BILLDET_PAY.IS_PAY_FULL, 0) = 0
         and IsNull(FM_BILLDET_PAY.CANCEL, 0) = 0
         and FM_BILL.PATIENTS_ID = @PatientID
         and IsNull(FM_SERV.SERV_TYPE, '') <> 'Z'
         and (IsNull(FM_BILLDET.IS_PREPAID, 0) = 0 or FM_BILLDET.DATE_FROM <= @CheckDate)
         and (IsNull(@ContrId, 0) = 0 or IsNull(FM_CONTR.FM_CONTR_ID, 0) = IsNull(@ContrId, 0))
         and FM_DEVISE.FM_DEVISE_ID = @DevId
      set @Debt = @Invoiced - IsNull(@Paid, 0)
      if @Debt > 0
      begin
        if @DebtStr <> ''
          set @DebtStr = @DebtStr + ', '
        set @DebtStr = @DebtStr + @ContrCode + ' - ' + Cast(@Debt as varchar) + ' ' + @DevCode
        if @DebtSums <> ''
          set @DebtSums = @DebtSums + ';'
        set @DebtSums = @DebtSums + Cast(@ContrId as varchar) + '-' + Cast(@Debt as varchar) + '-' +
                        Cast(@DevId as varchar)
      end
    end
    fetch next from InvPatCur into @ContrId, @ContrCode, @Invoiced, @DevCode, @DevId
  end
  close InvPatCur
  deallocate InvPatCur
END
