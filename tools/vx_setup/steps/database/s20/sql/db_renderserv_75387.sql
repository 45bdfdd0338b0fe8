ALTER procedure [dbo].[RenderServ](@BillDetID Int)
AS
BEGIN
  -- The line and its free lines are rendered unless a payment share still
  -- waits for its payment.
  declare @Rendered int
  if exists (select FM_BILLDET_PAY.FM_BILLDET_PAY_ID
               from FM_BILLDET
              inner join FM_BILLDET_PAY on FM_BILLDET_PAY.FM_BILLDET_ID = FM_BILLDET.FM_BILLDET_ID
               left outer loop join FM_CLINK on FM_CLINK.FM_CLINK_ID = FM_BILLDET_PAY.fm_clink_id
               left outer loop join FM_CONTR on FM_CONTR.FM_CONTR_ID = FM_CLINK.FM_CONTR_ID
              where FM_BILLDET.FM_BILLDET_ID = @BillDetID
                and isNull(FM_BILLDET.force_rendered, 0) = 0
                and isNull(FM_BILLDET_PAY.is_pay_full, 0) = 0
                and FM_BILLDET_PAY.price > 0
                and (FM_BILLDET_PAY.patients_id is not null or FM_CONTR.control_payments = 1))
    set @Rendered = 0
  else
    set @Rendered = 1
  update FM_BILLDET set rendered = @Rendered
   where FM_BILLDET_ID = @BillDetID
      or (main_billdet_id = @BillDetID and isNull(free_pay, 0) = 1)
END
