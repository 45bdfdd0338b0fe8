IF UPDATE(MEDECINS1_ID) OR UPDATE(BILL_DATE)
BEGIN
  SELECT TOP 1 @BillDate = BILL_DATE, @MedecId = MEDECINS1_ID FROM inserted
  DECLARE Servs CURSOR FOR
    SELECT bd.FM_SERV_ID, bd.DM_SERVPRICE_ID, bd.FM_BILLDET_ID, sp.IS_FACT
      FROM FM_BILLDET bd
      JOIN inserted ON bd.FM_BILL_ID = inserted.FM_BILL_ID
      LEFT OUTER JOIN DM_SERVPRICE sp ON sp.DM_SERVPRICE_ID = bd.DM_SERVPRICE_ID
  OPEN Servs
  FETCH NEXT FROM Servs INTO @ServId, @ServPrId, @BillDetId, @IsFact
  WHILE @@FETCH_STATUS = 0
  BEGIN
    IF IsNull(@IsFact, '') <> 'F'
    BEGIN
      exec GetComposition @ServId, @BillDate, @MedecId, @SelPrId OUTPUT
      IF IsNull(@SelPrId, 0) <> IsNull(@ServPrId, 0)
        UPDATE FM_BILLDET SET DM_SERVPRICE_ID = @SelPrId WHERE FM_BILLDET_ID = @BillDetId
    END
    FETCH NEXT FROM Servs INTO @ServId, @ServPrId, @BillDetId, @IsFact
  END
  CLOSE Servs
  DEALLOCATE Servs
END
