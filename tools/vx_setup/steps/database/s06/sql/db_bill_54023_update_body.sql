IF UPDATE(MEDECINS1_ID) OR UPDATE(BILL_DATE)
BEGIN
  SELECT TOP 1 @BillDate = BILL_DATE, @MedecId = MEDECINS1_ID FROM inserted
  DECLARE Servs CURSOR FOR
    SELECT bd.FM_SERV_ID, bd.DM_SERVPRICE_ID, bd.FM_BILLDET_ID
      FROM FM_BILLDET bd, DM_SERVPRICE sp, inserted
     WHERE bd.FM_BILL_ID = inserted.FM_BILL_ID
       AND sp.DM_SERVPRICE_ID = bd.DM_SERVPRICE_ID
       AND sp.IS_FACT = 'N'
  OPEN Servs
  FETCH NEXT FROM Servs INTO @ServId, @ServPrId, @BillDetId
  WHILE @@FETCH_STATUS = 0
  BEGIN
    exec GetComposition @ServId, @BillDate, @MedecId, @SelPrId OUTPUT
    IF @SelPrId <> @ServPrId
      UPDATE FM_BILLDET SET DM_SERVPRICE_ID = @SelPrId WHERE FM_BILLDET_ID = @BillDetId
    FETCH NEXT FROM Servs INTO @ServId, @ServPrId, @BillDetId
  END
  CLOSE Servs
  DEALLOCATE Servs
END
