CREATE PROCEDURE RenderServ
  @BillDetID Int
AS
if exists (select FM_BILLDET_PAY.FM_BILLDET_PAY_ID
             from FM_BILLDET
            inner join FM_BILLDET_PAY on FM_BILLDET_PAY.FM_BILLDET_ID = FM_BILLDET.FM_BILLDET_ID
             left outer join FM_CLINK on FM_CLINK.FM_CLINK_ID = FM_BILLDET_PAY.FM_CLINK_ID
             left outer join FM_CONTR on FM_CONTR.FM_CONTR_ID = FM_CLINK.FM_CONTR_ID
            where FM_BILLDET.FM_BILLDET_ID = @BillDetID
              and Coalesce(FM_BILLDET.FORCE_RENDERED, 0) = 0
              and isnull(FM_BILLDET_PAY.IS_PAY_FULL, 0) = 0
              and FM_BILLDET_PAY.PRICE > 0
              and (FM_CONTR.CONTROL_PAYMENTS = 1 or FM_BILLDET_PAY.PATIENTS_ID is not null))
  UPDATE FM_BILLDET set RENDERED=0 where FM_BILLDET_ID=@BillDetID
else
  UPDATE FM_BILLDET set RENDERED=1 where FM_BILLDET_ID=@BillDetID
