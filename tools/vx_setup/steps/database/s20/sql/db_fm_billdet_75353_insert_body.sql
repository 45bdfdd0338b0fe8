
/* Талон без оплачиваемых услуг освобождает записи направлений; строка без цены получает
   состав услуги на дату и врача талона */
DECLARE cInsertedBilldet CURSOR LOCAL FOR
  SELECT FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID, DM_SERVPRICE_ID FROM inserted
OPEN cInsertedBilldet
FETCH NEXT FROM cInsertedBilldet INTO @BillDetId, @BillId, @ServId, @ServPrId
WHILE @@FETCH_STATUS = 0
BEGIN
  IF NOT EXISTS (SELECT * FROM FM_BILLDET B
                  WHERE B.FM_BILL_ID = @BillId AND IsNull(B.CANCEL, 0) = 0 AND IsNull(B.FREE_PAY, 0) = 0)
    UPDATE DIR_ANSW SET FM_BILL_ID = NULL WHERE FM_BILL_ID = @BillId
  IF IsNull(@ServPrId, 0) = 0
  BEGIN
    SELECT @BillDate = BILL_DATE, @MedecinId = MEDECINS1_ID FROM FM_BILL WHERE FM_BILL_ID = @BillId
    SET @ServPrId = NULL
    exec GetComposition @ServId, @BillDate, @MedecinId, @ServPrId OUTPUT
    UPDATE FM_BILLDET SET DM_SERVPRICE_ID = @ServPrId WHERE FM_BILLDET_ID = @BillDetId
  END
  FETCH NEXT FROM cInsertedBilldet INTO @BillDetId, @BillId, @ServId, @ServPrId
END
CLOSE cInsertedBilldet
DEALLOCATE cInsertedBilldet

/* Пациент строки - пациент ее талона */
UPDATE FM_BILLDET SET PATIENTS_ID = FM_BILL.PATIENTS_ID
  FROM inserted
  INNER JOIN FM_BILLDET ON FM_BILLDET.FM_BILLDET_ID = inserted.FM_BILLDET_ID
  INNER JOIN FM_BILL ON FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID

/* Оказана ли услуга: по записи талона, кроме строк с принудительной отметкой */
UPDATE FM_BILLDET SET DONE = CASE WHEN FM_BILL.MOTCONSU_ID IS NULL THEN 0 ELSE 1 END
  FROM inserted
  INNER JOIN FM_BILLDET ON FM_BILLDET.FM_BILLDET_ID = inserted.FM_BILLDET_ID
  INNER JOIN FM_BILL ON FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
 WHERE IsNull(FM_BILLDET.FORCE_DONE, 0) = 0
