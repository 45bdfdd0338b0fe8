CREATE PROCEDURE RenderServ
  @BillDetID Int
AS
if exists (select FM_BILLDET_PAY.FM_BILLDET_PAY_ID
             from FM_BILLDET
            inner join FM_BILLDET_PAY on FM_BILLDET_PAY.FM_BILLDET_ID = FM_BILLDET.FM_BILLDET_ID
                                     and FM_BILLDET_PAY.PRICE > 0
             left outer join FM_ORG on FM_ORG.FM_ORG_ID = FM_BILLDET_PAY.FM_ORG_ID
             left outer join FM_PAYMENTS on FM_PAYMENTS.FM_BILLDET_PAY_ID = FM_BILLDET_PAY.FM_BILLDET_PAY_ID
                                        and FM_PAYMENTS.WODOLG = 0
            where FM_BILLDET.FM_BILLDET_ID = @BillDetID
              and Coalesce(FM_BILLDET.FORCE_RENDERED, 0) = 0
              and (FM_BILLDET_PAY.PATIENTS_ID is not null or FM_ORG.PATIENTS_ID is not null)
            group by FM_BILLDET_PAY.FM_INVOICE_ID, FM_BILLDET_PAY.INVOICE_AMOUNT, FM_BILLDET_PAY.FM_BILLDET_PAY_ID
           having FM_BILLDET_PAY.FM_INVOICE_ID is null
               or FM_BILLDET_PAY.INVOICE_AMOUNT <> Cast(Sum(Coalesce(FM_PAYMENTS.TRAN_AMOUNT, 0) -
                                                            Coalesce(FM_PAYMENTS.TAXE_AMOUNT, 0)) as Money))
  UPDATE FM_BILLDET set RENDERED=0 where FM_BILLDET_ID=@BillDetID
else
  UPDATE FM_BILLDET set RENDERED=1 where FM_BILLDET_ID=@BillDetID
