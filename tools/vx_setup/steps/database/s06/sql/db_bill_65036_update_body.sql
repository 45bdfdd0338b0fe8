IF (UPDATE (MEDECINS1_ID) OR UPDATE (BILL_DATE))
BEGIN
  DECLARE Servs CURSOR FOR
    SELECT bd.FM_SERV_ID, bd.DM_SERVPRICE_ID, bd.FM_BILLDET_ID, sp.IS_FACT, inserted.BILL_DATE, inserted.MEDECINS1_ID
      FROM FM_BILLDET bd
      JOIN inserted ON bd.FM_BILL_ID = inserted.FM_BILL_ID
      LEFT OUTER JOIN DM_SERVPRICE sp ON sp.DM_SERVPRICE_ID = bd.DM_SERVPRICE_ID
  OPEN Servs
  FETCH NEXT FROM Servs INTO @ServId, @SelPrId, @BillDetId, @IsFact, @BillDate, @MedecId
  WHILE @@FETCH_STATUS = 0
  BEGIN
    IF IsNull(@IsFact, '') <> 'F'
    BEGIN
      exec GetComposition @ServId, @BillDate, @MedecId, @ServPrId OUTPUT
      IF IsNull(@ServPrId, 0) <> IsNull(@SelPrId, 0)
        UPDATE FM_BILLDET SET DM_SERVPRICE_ID = @ServPrId WHERE FM_BILLDET_ID = @BillDetId
    END
    FETCH NEXT FROM Servs INTO @ServId, @SelPrId, @BillDetId, @IsFact, @BillDate, @MedecId
  END
  CLOSE Servs
  DEALLOCATE Servs
END

IF (UPDATE (PATIENTS_ID))
BEGIN
UPDATE FM_BILLDET SET FM_BILLDET.PATIENTS_ID = inserted.PATIENTS_ID FROM FM_BILLDET,inserted
  WHERE FM_BILLDET.FM_BILL_ID = inserted.FM_BILL_ID
END

IF (UPDATE (MOTCONSU_ID) OR UPDATE(MOTCONSU_DIR_ID))
BEGIN
  /* Прописываем событие по записи, к которой привязан талон */
  /* Для предоплатных талонов берем событие по направлению   */
  UPDATE FM_BILL SET MOTCONSU_EV_ID = CASE WHEN inserted.MOTCONSU_ID IS NOT NULL THEN MOTCONSU.MOTCONSU_EV_ID ELSE MOTCONSU_DIR.MOTCONSU_EV_ID END
  FROM FM_BILL inner join inserted ON FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
    left outer join MOTCONSU ON MOTCONSU.MOTCONSU_ID = inserted.MOTCONSU_ID
    left outer join MOTCONSU MOTCONSU_DIR ON MOTCONSU_DIR.MOTCONSU_ID = inserted.MOTCONSU_DIR_ID
END

